// The story save slots (user_data\story\Story01.dat .. Story99.dat for slots
// 0..98) and Challenge.dat: whole game-state record files, their list as the
// title and the map menu show it, and the lives rule that follows a load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/draw_core.h"
#include "platform/clock.h"
#include "play/player_file.h"
#include "play/story_data.h"

// One line of the slot list: what the slot's file held when it was last read.
struct cStorySlot {
  int32_t m_nState = kFileMissing;  // eFileRead: kFileLoaded is a used slot
  os::SYSTEMTIME m_Time{};          // the save time of a used slot

  bool Used() const { return m_nState == kFileLoaded; }
  // A file that is there but cannot be read (damaged or newer): the slot
  // cannot be continued; a new story may take it, the file kept aside first.
  bool Unreadable() const { return m_nState == kFileDamaged || m_nState == kFileNewer; }
};

// The slot list: one line per story slot.
extern std::vector<cStorySlot> g_StorySlots;

// The slot's file: "user_data\story\Story" + slot + 1 in two digits + ".dat".
std::string MakeStorySlotPath(int32_t slot);

// Writes the record to its slot (0..98) with the save time set to now; the
// slot's line becomes used with that time only when the file was written. A
// file in the slot that cannot be read is moved aside first. False (logged)
// when nothing was written.
bool SaveStorySlot(cStoryData& story, int32_t slot);
// The slot's line becomes used with the given save time (nothing for a slot
// the list does not hold).
void SetSlotInfo(std::vector<cStorySlot>& slots, int32_t slot, const os::SYSTEMTIME& time);
// Reads slot `slot` into the record: 1 when read, with the lives rule of the
// story (play mode 0) and the save slot set to `slot`; 0 (the record
// unchanged) when the file is missing, damaged or newer, or the slot is not
// 0..98.
int32_t LoadStorySlot(cStoryData& story, int32_t slot);
// Makes the slot free for a new story: a file there that cannot be read is
// moved aside (kept whole as "<file>.bak", or the next free backup name, as
// PrepareOverwrite does), and the slot's line becomes unused. False (logged)
// when a file is still there afterwards: a whole story, or one that could not
// be moved.
bool FreeStorySlot(std::vector<cStorySlot>& slots, int32_t slot);
// Reads Challenge.dat into the record, with the lives rule of the challenge
// (play mode 1). Anything but kFileLoaded leaves the record unchanged.
eFileRead LoadChallengeData(cStoryData& story);
// Writes the record to Challenge.dat, moving an unreadable file aside first.
// False (logged) when nothing was written.
bool SaveChallengeData(cStoryData& story);
// Reads every slot's file and notes per line whether it is used (with its
// save time), missing or unreadable.
void ScanStorySlots(std::vector<cStorySlot>& slots);

// The lives after a load in a play mode: endless in an endless mode; a
// record saved with endless lives gets the mode's start lives otherwise.
void ApplyLivesRule(cStoryData& story, int32_t playMode);

// "yyyy/mm/dd hh:mm" and a line feed.
std::string FormatSlotTime(const os::SYSTEMTIME& time);
// Draws `count` lines of the slot list from line `first` at (x, y) in a box
// 320 dots wide, 16 dots per line: the slot number, the save date of a used
// slot or dashes for an unreadable one, and a separator in colour 240 under
// every line but the last.
void DrawSlotList(DDSURFACEDATA* surface, int32_t x, int32_t y, const std::vector<cStorySlot>& slots,
                  int32_t first, int32_t count);
