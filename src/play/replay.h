// Replays: the player's input of one attempt at a stage, run-length coded,
// with the random seed of the attempt, saved together with the stage as
// loaded and the game state at the attempt's start, so that the attempt plays
// back exactly.
//
// Replay file (user_data\rpl4\*.rpl4_833), little-endian:
//   int32 data version
//   the stage body, as cStage::SaveForReplay writes it (with its end marker
//   from version 173 on)
//   int32 1, int32 seed, int32 0          the replay record's registered part
//   int32 n1, n1 x uint16                 channel 1 values (the direction word)
//   int32 n2, n2 x uint16                 channel 2 values (the button word)
//   int32 n1, n1 x uint32                 channel 1 run lengths
//   int32 n2, n2 x uint32                 channel 2 run lengths
//   the game-state record body            (from version 173 on)
// Run i of a channel says for how many frames value i held; each channel has
// as many runs as values, and every run is at least 1 frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "platform/chosen_file.h"

class cStage;
class cStoryData;

class cReplayData : public cSaveData {
 public:
  int32_t m_nSeed = 0;
  std::vector<uint16_t> m_vValue1;
  std::vector<uint16_t> m_vValue2;
  std::vector<uint32_t> m_vRun1;
  std::vector<uint32_t> m_vRun2;
  // Playback state (not stored): per channel the value being played and the
  // frames of its run already played.
  uint32_t m_nPos1 = 0;
  uint32_t m_nPlayed1 = 0;
  uint32_t m_nPos2 = 0;
  uint32_t m_nPlayed2 = 0;
  // The data version of the file the record was read from (a record made
  // here: the current one); playback follows the rules of that version.
  // Not stored; copied with the record.
  int32_t m_nFileVersion = g_DataVersion;
  // The file the record was read from, as it was chosen (LoadReplayFile);
  // empty for a record made here or read by a name. Not stored; copied with
  // the record.
  os::ChosenFile m_File;

  cReplayData() { Register(g_DataVersion); }
  cReplayData(const cReplayData& source) : cSaveData(source) { *this = source; }
  // Copies the seed and the four arrays; the playback state stays.
  cReplayData& operator=(const cReplayData& source);
  void RegisterFields(int32_t version) override;
  // The registered part, then the four arrays. An array that the file cannot
  // hold, channels whose value and run counts differ, a run of 0 frames or a
  // channel with no value (a record that plays no frame) mark the file
  // damaged.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;

  // Appends one frame: per channel, the last run grows when the word repeats.
  void RecordFrame(uint16_t word1, uint16_t word2);
  // The next frame into the two words: 0, or 1 at the end of the record
  // (nothing written).
  int32_t PlayFrame(uint16_t* word1, uint16_t* word2);
  // Empties both channels (the seed stays).
  void ClearFrames();
  void ResetPlayback();
  bool HasFrames() const { return !m_vValue1.empty(); }
  // Whether a file of the record's version holds the game state of the
  // attempt's start (from version 173 on).
  bool HoldsGameState() const;
};

extern cReplayData g_Replay1;  // the current attempt: recorded, played back, saved by F1
extern cReplayData g_Replay2;  // the previous attempt: saved by F2

// Writes a replay file: the play stage (with what play may change taken from
// `stageOrg`), the replay, the snapshot, at the place PlacePlayerFile gives
// it (common/player_file.h): 1, or 0 when it could not be written or that
// place lies outside the game folder.
int32_t SaveReplayFile(cReplayData& replay, const char* path, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot);
// The same at a file the player chose in the save dialog, where the form
// below on a chosen file says.
int32_t SaveReplayFile(cReplayData& replay, const os::ChosenFile& file, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot);
// Reads a replay file into the replay, the stage (`stageOrg` takes its
// settings and loses its element lists) and, from version 173 on, the
// snapshot. The file is read whole first: 1 when it was, and only then is
// anything changed; 0 when it cannot be opened, is newer or is damaged, or
// lies outside the game folder (read only where PlacePlayerFile places it).
// The replay's playback starts from its first frame. `path` naming the file
// the replay was read from (its m_File: a replay read again at its restart)
// reads that same file, as it was chosen.
int32_t LoadReplayFile(cReplayData& replay, const char* path, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot);
// The same from a file the player chose in the open dialog, which the replay
// then keeps as its m_File. Where a chosen file is read and written: a row
// of the dialog's list by its path on disk, below the game folder (the kernel
// judges it so as it opens it; several rows may show one name); a name typed
// that names a place outside the game folder by its full path, there, as
// the player chose it; any other name (typed bare, or inside the game
// folder) as the forms on a name read and write it, inside the game folder
// only. The file's path names it in the log and the messages (GameFolderName:
// inside the game folder relative to it).
int32_t LoadReplayFile(cReplayData& replay, const os::ChosenFile& file, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot);
// The same over a file opened for reading (null: 0), which it closes.
int32_t ReadReplayFile(cDataFile* file, cReplayData& replay, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot);
// Proposes the name to save a replay of the stage at `stagePath` under, as a
// full path into `out`: "user_data\rpl4\<stage file name without
// extension>__yyyy__mm_dd__hh_mm.rpl4_833" at the local time, or with
// " (2)" .. " (999)" before the extension while the name is taken. The stage's
// name is shortened so that the file's name, so numbered, and the full path
// are ones the system takes. An empty stage path proposes the game folder
// itself (the full path of an empty name) and gives 1. 0, with `out` empty,
// when the game folder lies too deep for any such path.
int32_t MakeReplayFileName(std::string& out, const char* stagePath);

// Once per frame of play: F1 saves the current attempt, F2 the previous one
// (F1 first), through the window thread's save dialog. A key held with an
// empty record is refused with sound 3, at most once per 60 calls; a key
// acts again only after it was released. Nothing in replay playback (start
// mode 4) or while the system data keeps no replays. 1 when a save was
// requested and done.
int32_t CheckReplaySaveKeys();
// Asks the window thread to let the player choose a replay and load it; 1
// when one was loaded.
int32_t RequestWindowThread();
