#include "stage/stage_loader.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/thread.h"
#include "common/util.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "stage/stage_file.h"
#include "stage/stage_load_fault.h"
#include "stage/stage_record.h"

cCharaDef g_HeroDef;

namespace {

constexpr const char* kStageExtension = "stg4";

std::atomic<StageLoadFault> g_StageLoadFault{nullptr};
std::atomic<bool> g_bStageLoadNoMemory{false};

// One read on the loader thread. The caller and the thread share it, so that
// a thread given up on by cThread::Exit still has what it reads into.
struct StageLoadJob {
  std::string strFile;
  cStage stage;
  std::atomic<int32_t> bLoadOk{0};
  std::atomic<bool> bCancel{false};
  // The read ran out of memory: the game ends with that message, and the
  // file is not told as unreadable.
  std::atomic<bool> bNoMemory{false};
};

unsigned StageLoadThread(void* argument) {
  std::unique_ptr<std::shared_ptr<StageLoadJob>> held(static_cast<std::shared_ptr<StageLoadJob>*>(argument));
  StageLoadJob& job = **held;
  StageLoadCancelScope cancel(&job.bCancel);
  // An error thrown by the read (no memory, broken data) fails the load and
  // ends the game in order, not the process.
  bool ok = false;
  try {
    if (StageLoadFault fault = g_StageLoadFault.load()) fault();
    ok = job.stage.LoadFile(job.strFile.c_str());
  } catch (const std::bad_alloc&) {
    job.bNoMemory = true;
    EndOnCaughtError("StageLoadThread");
  } catch (...) {
    EndOnCaughtError("StageLoadThread");
  }
  if (ok) job.bLoadOk = 1;
  return ok ? 1 : 0;
}

}  // namespace

void SetStageLoadFault(StageLoadFault fault) { g_StageLoadFault.store(fault); }

bool StageLoadRanOutOfMemory() { return g_bStageLoadNoMemory.load(); }

void CopyStageSettings(cStage& to, cStage& from) {
  to.CopyFrom(from);
  to.vBackLayer = from.vBackLayer;
  to.vNameRecord = from.vNameRecord;
  for (size_t i = 0; i < kStageIntSetCount; ++i) to.aIntSet[i] = from.aIntSet[i];
  to.vStageFlags = from.vStageFlags;
  ClearBlockList(to.vPlacedBlock);
  ClearCharaDefList(to.vPlacedChara);
  ClearItemList(to.vPlacedItem);
  ClearBlockList(to.vPaletteBlock);
  ClearCharaDefList(to.vPaletteChara);
  ClearItemList(to.vPaletteItem);
}

int32_t CheckStageTrailer(const char* path) {
  // Only the version and the last four bytes: the loader thread reads the
  // whole file once, after this.
  FILE* file = os::OpenFile(path, "rb");
  if (!file) return 1;  // the read reports it
  int32_t version = 0;
  bool ok = true;
  // A file too short for a version, or newer than this program, is refused
  // by the read itself.
  if (std::fread(&version, sizeof version, 1, file) == 1 && uint32_t(version) <= uint32_t(g_DataVersion) &&
      version >= kStageMarkerChecked) {
    uint32_t marker = 0;
    ok = std::fseek(file, -long(sizeof marker), SEEK_END) == 0 && std::fread(&marker, sizeof marker, 1, file) == 1 &&
         marker == kStageEndMarker;
  }
  std::fclose(file);
  if (ok) return 1;
  ErrBoxAndEndF("ステージファイル %s が破損しています！", path);
  return 0;
}

int32_t LoadStageFile(const char* path, int32_t bNewest, cStage* pStageOut, cCharaDef* pHeroOut) {
  g_bStageLoadNoMemory = false;
  if (!path) path = "";
  // A name longer than a path can be would be cut to another file's name.
  if (std::strlen(path) >= size_t(kMaxPathBytes)) {
    ErrBoxF("ステージファイル %s の読み込みに失敗しました！", path);
    return 0;
  }
  auto job = std::make_shared<StageLoadJob>();
  job->stage.bNewest = bNewest;
  if (bNewest) {
    if (!FindLastNumberedFileStr(job->strFile, path, kStageExtension)) return 0;
  } else {
    Format(job->strFile, "%s", path);
  }
  ToRelativePathStr(job->strFile);
  // Stage names come from the game's data and from replay files, which are
  // shared between players: a name that leaves the game folder is refused
  // like a missing file.
  if (!IsInsideGameFolder(job->strFile.c_str())) {
    // The name, and where the file really lies, so that the reason is seen
    // (a link in the folder may lead anywhere).
    std::string where;
    os::LiesInWorkingFolder(job->strFile, &where);
    LogPrintfMsg("ステージファイル %s の読み込みに失敗しました！\nゲームフォルダの外にあるファイルは読み込みません（%s）。\n\n"
                 "The stage file lies outside the game folder: the player reads only the files inside it.",
                 LogName(path).c_str(), LogName(where.empty() ? "?" : where).c_str());
    return 0;
  }
  job->stage.strFile = job->strFile;

  if (!CheckStageTrailer(job->strFile.c_str())) return 0;
  // The program's end stopped the trailer's read: no read starts now.
  if (os::Ending()) return 0;

  auto argument = std::make_unique<std::shared_ptr<StageLoadJob>>(job);
  if (!thLoadStage.Create(&StageLoadThread, argument.get())) {
    // No thread for the read: the system has no room left for one (its
    // stack above all). That is no memory, not a file that cannot be read.
    g_bStageLoadNoMemory = true;
    MemoryErr();
    return 0;
  }
  argument.release();  // the thread owns it now
  // The caller's messages keep flowing while the thread reads.
  for (;;) {
    if (thLoadStage.WaitFor(0) != os::WAIT_TIMEOUT) break;
    os::MSG msg;
    if (!os::PeekMessage(&msg, nullptr, 0, 0, os::PM_REMOVE)) continue;
    if (msg.message == WM_QUIT) {
      TraceWrite("msg.message == WM_QUIT");
      job->bCancel = true;
      thLoadStage.Exit();
      return 0;
    }
    os::TranslateMessage(&msg);
    os::DispatchMessage(&msg);
  }
  thLoadStage.Exit();

  if (!job->bLoadOk) {
    g_bStageLoadNoMemory = job->bNoMemory.load();
    if (!job->bNoMemory) ErrBoxF("ステージファイル %s の読み込みに失敗しました！", job->strFile.c_str());
    return 0;
  }
  job->stage.bLoadOk = 1;
  g_Stage = std::move(job->stage);
  g_StageFilePath = g_Stage.strFile;

  if (!g_Stage.HasHero()) {
    ErrBoxAndEnd("主人公が配置されていないのでプレイできません！");
    return 0;
  }
  if (pStageOut) CopyStageSettings(*pStageOut, g_Stage);
  if (pHeroOut) *pHeroOut = CheckedAt(g_Stage.vPlacedChara, g_Stage.FindHero());
  return 1;
}

