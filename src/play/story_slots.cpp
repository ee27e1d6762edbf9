/*
 * Reads and writes whole game-state records to the numbered slot files and to the challenge file,
 * and keeps a slot list in step with them. Every read goes through ReadStoryFile, which loads into
 * a scratch record, applies the play mode's lives rule and only then copies over the caller's
 * record, so a failed read changes nothing. SaveStorySlot stamps the save time before writing and
 * marks the slot's line used only after the write succeeds. ScanStorySlots rebuilds every line
 * from disk, and DrawSlotList renders lines from such a list.
 */
#include "play/story_slots.h"

#include "common/checked_at.h"
#include "common/log.h"
#include "common/util.h"
#include "media/font.h"
#include "media/surface.h"
#include "platform/files.h"
#include "project/globals.h"
#include "project/paths.h"
#include "project/system_data.h"

// Every line starts as missing until ScanStorySlots or a save fills it.
std::vector<cStorySlot> g_StorySlots(kStorySlotCount);

namespace {

constexpr int32_t kSlotListWidth = 320;
constexpr int32_t kSlotLineHeight = 16;
constexpr uint32_t kSlotSeparatorColour = 240;

// Reads a game-state file into a fresh record and hands it over only whole.
eFileRead ReadStoryFile(const std::string& path, cStoryData& story, int32_t playMode) {
  cStoryData loaded;
  const eFileRead found = ReadPlayerFile(path.c_str(), loaded, kMaxStoryFileBytes);
  if (found != kFileLoaded) return found;
  // The rule runs on the scratch copy, so the caller never holds a loaded record with the wrong
  // lives.
  ApplyLivesRule(loaded, playMode);
  story = loaded;
  return kFileLoaded;
}

bool WriteStoryFile(const std::string& path, cStoryData& story) {
  cStoryData probe;
  return SavePlayerFile(path.c_str(), story, probe, false, kMaxStoryFileBytes);
}

}  // namespace

std::string MakeStorySlotPath(int32_t slot) {
  std::string number, path;
  // Slot 0 gives "01" and slot 98 gives "99".
  Format(number, "%02d", slot + 1);
  Format(path, "%s%s.dat", g_DataPath[kPathStorySlot], number.c_str());
  return path;
}

void ApplyLivesRule(cStoryData& story, int32_t playMode) {
  // With endless lives for the mode, both the start and the current lives become kEndless.
  // Otherwise only a saved kEndless is replaced, by m_vLives[playMode]. Finite saved lives and
  // m_nInitLives are left as they were.
  if (CheckedAt(g_SystemData.m_vEndlessLives, playMode) != 0) {
    story.m_nInitLives = kEndless;
    story.m_nLives = kEndless;
  } else if (story.m_nLives == kEndless) {
    story.m_nLives = CheckedAt(g_SystemData.m_vLives, playMode);
  }
}

bool SaveStorySlot(cStoryData& story, int32_t slot) {
  if (slot < 0 || slot >= kStorySlotCount) {
    LogPrintfTrace("save failed : story slot %d", slot);
    return false;
  }
  // The record keeps this new time even when the write below fails.
  os::GetLocalTime(&story.m_SaveTime);
  if (!WriteStoryFile(MakeStorySlotPath(slot), story)) return false;
  SetSlotInfo(g_StorySlots, slot, story.m_SaveTime);
  return true;
}

void SetSlotInfo(std::vector<cStorySlot>& slots, int32_t slot, const os::SYSTEMTIME& time) {
  if (slot < 0 || size_t(slot) >= slots.size()) return;
  cStorySlot& line = slots[size_t(slot)];
  line.m_nState = kFileLoaded;
  line.m_Time = time;
}

int32_t LoadStorySlot(cStoryData& story, int32_t slot) {
  if (slot < 0 || slot >= kStorySlotCount) return 0;
  if (ReadStoryFile(MakeStorySlotPath(slot), story, 0) != kFileLoaded) return 0;
  // The slot it was read from is the one it goes back to, whatever the file says.
  story.m_nSaveSlot = slot;
  return 1;
}

bool FreeStorySlot(std::vector<cStorySlot>& slots, int32_t slot) {
  if (slot < 0 || slot >= kStorySlotCount) return false;
  // One place for the look and the move both.
  std::string path;
  cStoryData probe;
  if (!PlacePlayerFile(MakeStorySlotPath(slot).c_str(), path) ||
      !PrepareOverwrite(path.c_str(), probe, false, kMaxStoryFileBytes))
    return false;
  // A file still there after PrepareOverwrite is a readable story or one that could not be moved,
  // so the slot is not freed.
  if (os::FileExists(path)) {
    LogPrintfTrace("file kept : %s ( a whole story )", LogName(path).c_str());
    return false;
  }
  // The list may be shorter than kStorySlotCount, so it is bounds-checked separately.
  if (size_t(slot) < slots.size()) slots[size_t(slot)] = cStorySlot{};
  return true;
}

eFileRead LoadChallengeData(cStoryData& story) { return ReadStoryFile(g_DataPath[kPathChallengeData], story, 1); }

bool SaveChallengeData(cStoryData& story) { return WriteStoryFile(g_DataPath[kPathChallengeData], story); }

void ScanStorySlots(std::vector<cStorySlot>& slots) {
  for (int32_t i = 0; i < int32_t(slots.size()); ++i) {
    cStoryData loaded;
    cStorySlot& line = slots[size_t(i)];
    // Lines past kStorySlotCount are marked missing without touching disk. A fresh record per line
    // keeps one file's time from leaking into the next.
    line.m_nState = i < kStorySlotCount ? ReadPlayerFile(MakeStorySlotPath(i).c_str(), loaded, kMaxStoryFileBytes) : kFileMissing;
    line.m_Time = line.m_nState == kFileLoaded ? loaded.m_SaveTime : os::SYSTEMTIME{};
  }
}

std::string FormatSlotTime(const os::SYSTEMTIME& t) {
  std::string text;
  Format(text, "%04d/%02d/%02d %02d:%02d\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

void DrawSlotList(DDSURFACEDATA* surface, int32_t x, int32_t y, const std::vector<cStorySlot>& slots,
                  int32_t first, int32_t count) {
  if (count <= 0) return;
  Font& font = g_Font[1];
  font.DrawFrame(surface, x, y, kSlotListWidth, kSlotLineHeight * count);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = first + i;
    const int32_t lineY = y + kSlotLineHeight * i;
    font.DrawTextF(surface, x + 16, lineY, "%d", slot + 1);
    const cStorySlot& line = CheckedAt(slots, slot);
    // A missing slot shows only its number.
    if (line.Used()) font.DrawTextF(surface, x + 64, lineY, "%s", FormatSlotTime(line.m_Time).c_str());
    else if (line.Unreadable()) font.DrawText(surface, x + 64, lineY, "----/--/-- --:--");
    // With count 3, separators fall at y+15 and y+31, and none is drawn under the last line.
    if (i + 1 < count) DDFillRect(surface, x, lineY + kSlotLineHeight - 1, kSlotListWidth, 1, kSlotSeparatorColour);
  }
}
