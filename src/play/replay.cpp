#include "play/replay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/player_file_scope.h"
#include "common/util.h"
#include "platform/clock.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/text.h"
#include "play/player_file.h"
#include "play/story_data.h"
#include "play/story_progress.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

cReplayData g_Replay1;
cReplayData g_Replay2;

namespace {

// Files before this version end after the replay record.
constexpr int32_t kSnapshotSince = 173;
constexpr int32_t kLastSuffix = 999;
constexpr const char* kReplayFolder = "user_data\\rpl4\\";

template <class T>
void LoadArray(std::vector<T>& list, cDataFile* file, const char* what) {
  if (!file->Damaged()) LoadValueVector(list, file, what);
}

// One channel: the values are taken from the run at `pos`.
void PlayChannel(const std::vector<uint16_t>& values, std::vector<uint32_t>& runs, uint32_t& pos,
                 uint32_t& played, uint16_t* word) {
  *word = CheckedAt(values, int32_t(pos));
  // At least: a run can never be overrun, however it was made.
  if (++played >= CheckedAt(runs, int32_t(pos))) {
    played = 0;
    ++pos;
  }
}

void RecordChannel(std::vector<uint16_t>& values, std::vector<uint32_t>& runs, uint16_t word) {
  if (!values.empty() && values.back() == word && !runs.empty()) {
    ++runs.back();
  } else {
    values.push_back(word);
    runs.push_back(1);
  }
}

// The bytes a name in the system's form takes on disk (UTF-8).
size_t HostBytes(const std::string& name) { return os::Cp932ToUtf8(name).size(); }

// `name` without its last characters, as many as it takes for its name on
// disk to hold at most `bytes` bytes; never half a double-byte character.
std::string CutToHostBytes(const std::string& name, size_t bytes) {
  size_t end = 0, used = 0;
  while (end < name.size()) {
    const size_t next = os::SjisNextChar(name, end);
    used += HostBytes(name.substr(end, next - end));
    if (used > bytes) break;
    end = next;
  }
  return name.substr(0, end);
}

}  // namespace

cReplayData& cReplayData::operator=(const cReplayData& source) {
  cSaveData::operator=(source);
  m_nSeed = source.m_nSeed;
  m_vValue1 = source.m_vValue1;
  m_vValue2 = source.m_vValue2;
  m_vRun1 = source.m_vRun1;
  m_vRun2 = source.m_vRun2;
  m_nFileVersion = source.m_nFileVersion;
  m_File = source.m_File;
  return *this;
}

void cReplayData::RegisterFields(int32_t) { PushInt32Field(this, &m_nSeed); }

void cReplayData::Load(cDataFile* file) {
  cSaveData::Load(file);
  LoadArray(m_vValue1, file, "replay channel 1 value count");
  LoadArray(m_vValue2, file, "replay channel 2 value count");
  LoadArray(m_vRun1, file, "replay channel 1 run count");
  LoadArray(m_vRun2, file, "replay channel 2 run count");
  if (file->Damaged()) return;
  if (m_vValue1.size() != m_vRun1.size() || m_vValue2.size() != m_vRun2.size()) {
    file->MarkDamaged("replay run counts");
    return;
  }
  // Playback ends where either channel ends: a channel with no value plays
  // no frame, and the attempt would start over and over at once.
  if (m_vValue1.empty() || m_vValue2.empty()) {
    file->MarkDamaged("replay without a frame");
    return;
  }
  for (const std::vector<uint32_t>* runs : {&m_vRun1, &m_vRun2})
    for (uint32_t run : *runs)
      if (run == 0) {
        file->MarkDamaged("replay run of no frame");
        return;
      }
}

void cReplayData::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveValueVector(m_vValue1, file);
  SaveValueVector(m_vValue2, file);
  SaveValueVector(m_vRun1, file);
  SaveValueVector(m_vRun2, file);
}

void cReplayData::RecordFrame(uint16_t word1, uint16_t word2) {
  RecordChannel(m_vValue1, m_vRun1, word1);
  RecordChannel(m_vValue2, m_vRun2, word2);
}

int32_t cReplayData::PlayFrame(uint16_t* word1, uint16_t* word2) {
  if (m_nPos1 >= m_vValue1.size() || m_nPos2 >= m_vValue2.size()) return 1;
  PlayChannel(m_vValue1, m_vRun1, m_nPos1, m_nPlayed1, word1);
  PlayChannel(m_vValue2, m_vRun2, m_nPos2, m_nPlayed2, word2);
  return 0;
}

void cReplayData::ClearFrames() {
  m_vValue1.clear();
  m_vValue2.clear();
  m_vRun1.clear();
  m_vRun2.clear();
}

void cReplayData::ResetPlayback() {
  m_nPos1 = m_nPlayed1 = m_nPos2 = m_nPlayed2 = 0;
}

namespace {

// Writes the replay file `file` (null: it could not be made; `name` names it
// in the log).
int32_t WriteReplayFile(cDataFile* file, const std::string& name, cReplayData& replay, cStage& stage,
                        cStage& stageOrg, cStoryData& snapshot) {
  if (!file) {
    LogPrintfTrace("save failed : %s ( %s )", LogName(name).c_str(), os::LastErrorText().c_str());
    return 0;
  }
  stage.SaveForReplay(file, stageOrg);
  replay.Save(file);
  snapshot.Save(file);
  return CloseDataFile(file) ? 1 : 0;
}

// Opens the replay file `name` to read it. The open refuses a file larger
// than any record before reading it, on the handle it reads.
cDataFile* OpenReplayFileRead(const std::string& name) { return OpenDataFileRead(name.c_str()); }

// Opens the replay file at `onDisk`, a path on disk below the game folder,
// to read it; `name` names it in the log and the messages.
cDataFile* OpenReplayFileOnDisk(const std::string& name, const std::string& onDisk) {
  std::string bytes, why;
  if (os::ReadFileOnDisk(onDisk, bytes, os::kMaxRecordFileBytes, &why))
    return OpenDataBytesRead(std::move(bytes), name.c_str());
  if (!why.empty() && !os::Ending()) LogPrintfTrace("file refused : %s ( %s )", LogName(name).c_str(), why.c_str());
  return nullptr;
}

}  // namespace

int32_t SaveReplayFile(cReplayData& replay, const char* path, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot) {
  // Written only inside the game folder, where its place lies.
  std::string name;
  if (!PlacePlayerFile(path, name)) return 0;
  return WriteReplayFile(OpenDataFileWrite(name.c_str()), name, replay, stage, stageOrg, snapshot);
}

int32_t SaveReplayFile(cReplayData& replay, const os::ChosenFile& file, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot) {
  const std::string name = GameFolderName(file.path);
  // A row of the list: that file, whatever other file shows the same name.
  if (!file.onDisk.empty())
    return WriteReplayFile(OpenDataFileWriteOnDisk(name.c_str(), file.onDisk), name, replay, stage, stageOrg,
                           snapshot);
  // Typed by its full path outside the game folder: written there, as the
  // player chose it.
  if (!os::PathIsRelative(name))
    return WriteReplayFile(OpenDataFileWrite(name.c_str()), name, replay, stage, stageOrg, snapshot);
  return SaveReplayFile(replay, name.c_str(), stage, stageOrg, snapshot);
}

int32_t LoadReplayFile(cReplayData& replay, const char* path, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot) {
  // The file the replay was read from, read again: as it was chosen.
  if (path && *path && replay.m_File.path == path) {
    const os::ChosenFile again = replay.m_File;
    return LoadReplayFile(replay, again, stage, stageOrg, snapshot);
  }
  // Cleared first, so that afterwards it tells whether this file was refused as newer.
  g_bNewerFile = 0;
  // Read only inside the game folder, where its place lies.
  std::string name;
  if (!PlacePlayerFile(path && *path ? path : "err", name)) return 0;
  if (!ReadReplayFile(OpenReplayFileRead(name), replay, stage, stageOrg, snapshot)) return 0;
  replay.m_File = os::ChosenFile();
  return 1;
}

int32_t LoadReplayFile(cReplayData& replay, const os::ChosenFile& file, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot) {
  g_bNewerFile = 0;
  const std::string name = GameFolderName(file.path);
  cDataFile* data = nullptr;
  if (!file.onDisk.empty()) {
    // A row of the list: that file, whatever other file shows the same name.
    data = OpenReplayFileOnDisk(name, file.onDisk);
  } else if (!os::PathIsRelative(name)) {
    // Typed by its full path outside the game folder: read there, as the
    // player chose it.
    data = OpenReplayFileRead(name);
  } else {
    // Typed bare, or inside the game folder: read only inside it, where its
    // place lies.
    std::string placed;
    if (!PlacePlayerFile(name.empty() ? "err" : name.c_str(), placed)) return 0;
    data = OpenReplayFileRead(placed);
  }
  if (!ReadReplayFile(data, replay, stage, stageOrg, snapshot)) return 0;
  replay.m_File = os::ChosenFile{name, file.onDisk};
  return 1;
}

namespace {

// Far beyond any stage (16 million blocks a side), and far from overflowing
// the set-up's cell arithmetic.
constexpr int32_t kMaxStageCells = 1 << 24;
// Eight million block cells: a stage thousands of blocks wide and high.
constexpr uint64_t kMaxBlockMapCells = uint64_t(1) << 23;

// The checks the stage loader makes of a stage file, made of the stage inside
// a replay: its end marker (from version 174 on) and a hero to play; and what
// set-up indexes by: the characters' factions, and a size it can compute with.
bool ReplayStageIsPlayable(cDataFile* file, const cStage& stage, size_t markerEnd) {
  if (file->Damaged()) return false;
  if (file->Version() >= kStageMarkerChecked) {
    uint32_t marker = 0;
    const size_t after = file->Position();
    if (markerEnd < sizeof marker || !file->Seek(markerEnd - sizeof marker) || !file->Read(&marker, sizeof marker) ||
        !file->Seek(after))
      return false;
    if (marker != kStageEndMarker) {
      file->MarkDamaged("stage end marker");
      return false;
    }
  }
  if (!stage.HasHero()) {
    file->MarkDamaged("stage without a hero");
    return false;
  }
  // Set-up puts every character into the list of its faction.
  for (const std::vector<cCharaDef>* list : {&stage.vPlacedChara, &stage.vPaletteChara})
    for (const cCharaDef& chara : *list)
      if (DefFaction(chara) < 0 || DefFaction(chara) >= kFactionCount) {
        file->MarkDamaged("character faction");
        return false;
      }
  // A size no stage has: one whose cell arithmetic would overflow at set-up,
  // or whose block map (rows times the width rounded up to a power of two,
  // margins included) could not be held.
  bool sizeOk = stage.nWidth >= 0 && stage.nWidth <= kMaxStageCells && stage.nHeight >= 0 &&
                stage.nHeight <= kMaxStageCells;
  if (sizeOk) {
    int32_t shift = 0;
    for (uint32_t w = uint32_t(stage.nWidth) + 19; w != 0; w >>= 1) ++shift;
    sizeOk = (uint64_t(stage.nHeight) + 20) << shift <= kMaxBlockMapCells;
  }
  if (!sizeOk) {
    file->MarkDamaged("stage size");
    return false;
  }
  return true;
}

}  // namespace

int32_t ReadReplayFile(cDataFile* file, cReplayData& replay, cStage& stage, cStage& stageOrg,
                       cStoryData& snapshot) {
  if (!file) return 0;
  const int32_t version = file->Version();
  cStage loadedStage;
  cReplayData loadedReplay;
  cStoryData loadedSnapshot;
  {
    // A replay is the player's file: damage of any kind refuses it, and
    // nothing in it may close the game.
    cPlayerFileScope scope(file);
    try {
      loadedStage.Load(file);
      if (ReplayStageIsPlayable(file, loadedStage, file->Position())) loadedReplay.Load(file);
      if (version >= kSnapshotSince && !file->Damaged()) loadedSnapshot.Load(file);
    } catch (const std::out_of_range&) {
      file->MarkDamaged("bad index");
    } catch (const std::bad_alloc&) {
      file->MarkDamaged("too large to read");
    }
    // Read whole, with more after its end: kept, as another writer may add
    // to it, but said.
    if (!file->Damaged() && file->Remaining() > 0)
      LogPrintfTrace("file has trailing bytes : %s ( %zu bytes after the record, ignored )",
                     LogName(file->Name()).c_str(), file->Remaining());
  }
  if (!CloseDataFile(file)) return 0;

  loadedStage.strFile = stage.strFile;
  stage = std::move(loadedStage);
  stage.bLoadOk = 1;
  CopyStageSettings(stageOrg, stage);
  replay = loadedReplay;
  replay.m_nFileVersion = version;
  replay.ResetPlayback();
  if (version >= kSnapshotSince) snapshot = loadedSnapshot;
  return 1;
}

bool cReplayData::HoldsGameState() const { return m_nFileVersion >= kSnapshotSince; }

int32_t MakeReplayFileName(std::string& out, const char* stagePath) {
  out.clear();
  std::string cwd;
  if (!os::GetCurrentDirectory(cwd)) return 0;
  if (!stagePath || !*stagePath) {
    // No stage file to name it after: the save dialog opens on the game
    // folder and the player names the file.
    out = cwd;
    return 1;
  }
  std::string name = SafeFileComponent(stagePath);
  MakeNumberedStageName(name, g_StoryData.m_bKeyed, g_StoryData.m_nKeyA, g_StoryData.m_nKeyB);
  RemoveExtensionStr(name);

  os::SYSTEMTIME now{};
  os::GetLocalTime(&now);
  std::string stamp, extension;
  Format(stamp, "__%04d__%02d_%02d__%02d_%02d.", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
  Format(extension, "rpl4_%d", g_DataVersion);
  // The stage's name is shortened so that the file's name, numbered up to
  // " (999)", is one the system takes, and so is its full path.
  const size_t fixed = stamp.size() + std::strlen(" (999)") + extension.size();
  const size_t folder = HostBytes(cwd + "\\" + kReplayFolder);
  if (fixed >= os::kMaxNameBytes || folder + fixed >= size_t(kMaxPathBytes)) return 0;
  const size_t room = std::min(os::kMaxNameBytes - fixed, size_t(kMaxPathBytes) - 1 - folder - fixed);
  name = CutToHostBytes(SafeFileComponent(name), room);
  const std::string base = kReplayFolder + name + stamp + extension;

  std::string path = base;
  for (int32_t n = 2; n <= kLastSuffix && os::FileExists(path); ++n)
    if (!MakeNumberedNameStr(path, base, n)) return 0;
  if (!ToFullPathStr(path)) return 0;
  out = path;
  return 1;
}
