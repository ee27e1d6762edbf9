// Puts the program's globals back after a test, so that the tests pass in
// one process in any order. A saver keeps copies of the objects it is given
// and writes them back, last kept first, when it goes; the named savers below
// keep one area of the program each. A suite whose tests set such globals
// keeps them with a fixture, once for all its tests:
//
//   class play_Thing : public q4test::Keeping<q4test::KeepGame, q4test::KeepLog> {};
//   TEST_F(play_Thing, ...) { ... }
//
// or, where the suite has a fixture of its own, with a member declared first
// (built before the fixture's SetUp, gone after its TearDown):
//
//   class media_Thing : public testing::Test {
//     q4test::KeepDrawing keep_;
//     ...
//   };
//
// State that only a setter reaches (a hook, a test answer of the platform)
// is put back by its setter: to the value read through a getter where there
// is one, else to the default that the program starts with.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/boot_data.h"
#include "app/dialog.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/system_ini.h"
#include "app/window_data.h"
#include "common/draw_state.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/save_data.h"
#include "common/state_digest.h"
#include "common/thread.h"
#include "media/device_restore.h"
#include "media/draw_core.h"
#include "media/draw_d3d.h"
#include "media/highlight_colors.h"
#include "media/input.h"
#include "media/pixel_effects.h"
#include "media/surface.h"
#include "platform/d3d9.h"
#include "platform/ending.h"
#include "platform/ddraw.h"
#include "platform/display.h"
#include "play/play_settings.h"
#include "play/ranking.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/scene_world_map.h"
#include "play/screen_effect.h"
#include "play/story_data.h"
#include "play/story_slots.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "project/database_view.h"
#include "project/globals.h"
#include "project/options.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "runtime/block_map.h"
#include "runtime/chara.h"
#include "runtime/chara_graphic.h"
#include "runtime/effect_obj.h"
#include "runtime/effect_run.h"
#include "runtime/game_obj.h"
#include "runtime/flow_runner.h"
#include "runtime/hit_judge.h"
#include "runtime/hold.h"
#include "runtime/item_cmds.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/script.h"
#include "runtime/shot_formation.h"
#include "runtime/shot_obj.h"
#include "stage/cmd_arrange.h"
#include "stage/cmd_param_table.h"
#include "stage/flow_project.h"
#include "stage/palette_common.h"
#include "stage/palette_inherit.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace q4test {

namespace guard_detail {
template <class T>
struct IsAtomic : std::false_type {};
template <class T>
struct IsAtomic<std::atomic<T>> : std::true_type {};
// The savers of a fixture, made in the order named and put back in reverse.
template <class... Keeps>
struct Kept {};
template <class First, class... Rest>
struct Kept<First, Rest...> {
  First first;
  Kept<Rest...> rest;
};
}  // namespace guard_detail

class SavedGlobals {
 public:
  SavedGlobals() = default;
  SavedGlobals(const SavedGlobals&) = delete;
  SavedGlobals& operator=(const SavedGlobals&) = delete;
  ~SavedGlobals() {
    for (auto it = restores_.rbegin(); it != restores_.rend(); ++it) (*it)();
  }

  // Keeps the value of `object` (an atomic by its value, an array or other
  // plain memory by its bytes, anything else by a copy).
  template <class T>
  SavedGlobals& Keep(T& object) {
    if constexpr (guard_detail::IsAtomic<T>::value) {
      const auto value = object.load();
      restores_.push_back([&object, value] { object.store(value); });
    } else if constexpr (std::is_trivially_copyable_v<T>) {
      auto bytes = std::make_shared<std::string>(reinterpret_cast<const char*>(&object), sizeof(T));
      restores_.push_back([&object, bytes] { std::memcpy(static_cast<void*>(&object), bytes->data(), sizeof(T)); });
    } else {
      auto copy = std::make_shared<T>(object);
      restores_.push_back([&object, copy] { object = *copy; });
    }
    return *this;
  }
  template <class... T>
  SavedGlobals& KeepAll(T&... objects) {
    (Keep(objects), ...);
    return *this;
  }
  // Runs `restore` when the saver goes, in the same last-first order.
  SavedGlobals& Then(std::function<void()> restore) {
    restores_.push_back(std::move(restore));
    return *this;
  }
  // Keeps what `get` reads and gives it to `set` when the saver goes.
  template <class Get, class Set>
  SavedGlobals& Through(Get get, Set set) {
    auto value = get();
    restores_.push_back([value, set] { set(value); });
    return *this;
  }

 private:
  std::vector<std::function<void()>> restores_;
};

// The log and the trace: their paths and switches, the state digest's
// included, and the record of a failure that ended the program, cleared for
// the test so that its first failure writes its line.
class KeepLog {
 public:
  KeepLog() {
    saved_.KeepAll(g_LogPath, g_TracePath, g_bTraceOn, g_bTraceStarted);
    saved_.Through(StateDigestOn, SetStateDigestOn);
    saved_.Through(ClosedOnFailure, SetClosedOnFailure);
    SetClosedOnFailure(false);
    // The program's end, which a failure after it does not record.
    saved_.Through(os::Ending, os::SetEndingForTest);
    os::SetEndingForTest(false);
  }

 private:
  SavedGlobals saved_;
};

// The record files' shared state: the data version, the version and the
// newer-file flag of the file opened last, the carriage-return switch.
class KeepRecordFiles {
 public:
  KeepRecordFiles() { saved_.KeepAll(g_DataVersion, g_ReadVersion, g_bNewerFile, g_bStripCR); }

 private:
  SavedGlobals saved_;
};

// The drawing layer: the back-end and its objects, the mode, the pixel
// formats, the palettes and the blend table, the surface and font tables, the
// special surfaces, the surfaces of characters, effects and swords, the
// sources of a device restore; and the display's test answers (desktop
// depth, refresh rate, video memory, Direct3D settings, the present handler),
// which go back to the real ones.
class KeepDrawing {
 public:
  KeepDrawing() {
    saved_.Then([] {
      os::SetTestDesktopBpp(0);
      os::SetTestMonitorFrequency(0);
      os::SetTestVideoMemory(0);
      os::SetD3DTestSettings(os::D3DTestSettings{});
      os::SetPresentHandler(nullptr);
    });
    saved_.KeepAll(bD3D, g_DDhWnd, g_DDWidth, g_DDHeight, g_DDBpp, g_DDBackCount, g_DDVSync, g_DDRefreshRate,
                   g_DDUseRefresh, g_DDSurfaceTable, g_DDBmpTable, g_DDSurfaceCount, g_dwTransColor, g_rcClient,
                   g_nDesktopBpp, g_PixelFormat, g_BackPixelFormat, g_FontTable);
    saved_.KeepAll(lpDTCon, lpDD, lpDDPal, lpClipper, lpDDCon, lpD3D, lpDevice, g_pfnD3DRectBatch, g_TextureList);
    saved_.KeepAll(BackBuffer, VirBackBuffer, WorkSD, PrimarySD, FadeSD, g_SurfaceTable, g_DigitSurfs, g_pEffWorkSD,
                   g_CharaExcSurfs, g_EffectSurfs, g_SwordSurfs);
    saved_.KeepAll(g_Palette, g_WorkPalette, g_HiliteColors, g_BlendTable);
    saved_.KeepAll(g_bDDInit, g_DDWindowMode, g_DrawBackEnd, g_pFullScreenMesBox, g_RestoreSources,
                   g_bDDVideoStretch);
  }

 private:
  SavedGlobals saved_;
};

// The game's data and the state of play: the record files' shared state,
// the stage and its copy, the pictures' table, the system data, the database and the view the
// stage records have of it, the common palette and the stage palette
// installed, the story and its snapshots, the replays, the world map, the
// options, the rankings, the key configuration and input records, the play
// state, the hooks the runtime calls and its command tables, the block map,
// the scroll axes, the running-effect tables, the scene manager's settings
// (and the scenes a test made, deleted), the play scene, the frame steps and
// the frame counters.
class KeepGame {
 public:
  KeepGame() {
    // The stage, the project's data and the views the stage records have of them.
    saved_.KeepAll(g_Stage, g_StageOrg, g_StageFilePath, g_HeroDef, g_SystemData, g_CommonPalette);
    // The pictures' table, whose back-picture rows a stage's set-up fills.
    saved_.Keep(g_BmpTable);
    saved_.KeepAll(g_Database.m_vAnimeSet, g_Database.m_vAnime, g_Database.m_vBmpCharaExc, g_Database.m_vSwordType,
                   g_Database.m_vEffect, g_Database.m_vCharaEffect, g_Database.m_vScrEffect, g_Database.m_vPicture,
                   g_Database.m_vSound, g_Database.m_vBgm, g_Database.m_vCharaEffectWork,
                   g_Database.m_vScrEffectWork);
    // (The flow project is put back after the view, which sets it too.)
    saved_.Through(GetFlowProject, SetFlowProject);
    saved_.Through(InstalledDatabase, InstallDatabaseView);
    saved_.Through(InstalledStagePalette, SetStagePalette);
    saved_.KeepAll(g_AnimeRun, g_EffectRun, g_CmdParamTable);
    // The player's state and files.
    saved_.KeepAll(g_StoryData, g_StorySnap1, g_StorySnap2, g_StorySlots, g_WorldMapData, g_WorldMapMemory,
                   g_OptionData, g_RankingData, g_KeyConfig, g_InputRecs, g_bEnglish, g_bFreeStage);
    for (cReplayData* replay : {&g_Replay1, &g_Replay2})
      saved_.KeepAll(*replay, replay->m_nPos1, replay->m_nPlayed1, replay->m_nPos2, replay->m_nPlayed2,
                     replay->m_nFileVersion);
    // Play.
    saved_.Through(GetArrangeVars, SetArrangeVars);
    saved_.Through(GetTriggerWatch, SetTriggerWatch);
    saved_.Through(GetSummonHost, SetSummonHost);
    saved_.Through(GetHoldRunner, SetHoldRunner);
    saved_.Through(GetPlayOutcomes, SetPlayOutcomes);
    saved_.Through(GetDefeatRewards, SetDefeatRewards);
    saved_.KeepAll(g_CmdExecTable, g_ItemCmdTable);
    saved_.KeepAll(g_PlayState, g_nPlaybackVersion, g_nSystemCounter, g_nBlockOriginX, g_nBlockOriginY, g_BlockMap,
                   g_nBlockMapShift, g_nBlockMapRows, g_ObjAxisX, g_ObjAxisY, g_WaitRequest, g_vJudgeSchedule,
                   g_nScriptError, g_nStageFrames, g_nNextStage, g_strNextStage);
    saved_.KeepAll(g_ScreenEffect, g_ScreenColour, g_ScrEffect, g_CharaEffFwd, g_CharaEffRev, g_ScrEffFwd, g_ScrEffRev,
                   g_nIconPair);
    // The play scene, the frame step and the frame counters; the scenes the
    // test left are deleted before anything is put back.
    saved_.Keep(g_pGameScene);
    cFrameSteps* const steps = SetFrameSteps(nullptr);
    SetFrameSteps(steps);
    saved_.Then([steps] { SetFrameSteps(steps); });
    saved_.KeepAll(g_SceneMgr.m_nScene, g_SceneMgr.m_nNextScene, g_SceneMgr.m_nPrevScene, g_SceneMgr.m_nStartMode,
                   g_SceneMgr.m_nPlayMode, g_SceneMgr.m_nChallengeRow, g_SceneMgr.m_nChallengeTop,
                   g_SceneMgr.m_bRanking, g_SceneMgr.m_nFps, g_SceneMgr.m_nFadeSpeed, g_SceneMgr.m_nBgmTune,
                   g_SceneMgr.m_bBgmKeep);
    saved_.KeepAll(g_nFrameCount, g_nFpsNow, g_dwFrameWorkTime, g_dwWorkTimeRing, g_nWorkTimeIndex, g_nFpsAvg);
    saved_.KeepAll(g_bRankReply, g_bFileSelReply, g_nFileSelResult, g_bActive);
    saved_.Then([] { g_SceneMgr.DeleteScenes(); });
  }

 private:
  KeepRecordFiles recordFiles_;
  SavedGlobals saved_;
};

// The working folder.
class KeepWorkingFolder {
 public:
  KeepWorkingFolder() : folder_(std::filesystem::current_path()) {}
  ~KeepWorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(folder_, ec);
  }
  KeepWorkingFolder(const KeepWorkingFolder&) = delete;
  KeepWorkingFolder& operator=(const KeepWorkingFolder&) = delete;

 private:
  std::filesystem::path folder_;
};

// The start-up and the main window: System.ini's settings, the boot and
// window records, the main window's handles, the running flags, the reply
// flags of the game thread's requests and the window thread's work; and the
// game frame and the start-up dialog, which go back to the defaults.
class KeepApp {
 public:
  KeepApp() {
    saved_.Then([] {
      SetGameFrame(nullptr);
      SetStartupDialog(nullptr);
    });
    cWindowThreadWork* const work = SetWindowThreadWork(nullptr);
    SetWindowThreadWork(work);
    saved_.Then([work] { SetWindowThreadWork(work); });
    saved_.KeepAll(g_SysIni, g_BootData, g_WindowData, g_hWnd, g_MainWnd.m_hWnd, g_MainWndObject.m_hWnd);
    saved_.KeepAll(g_bNoFlip, g_bFromEditor, g_bRunning, g_bActive, g_bHookCtrl, g_bRankReply, g_bFileSelReply,
                   g_nFileSelResult);
    // The program's end, which the window's close begins.
    saved_.Through(os::Ending, os::SetEndingForTest);
  }

 private:
  SavedGlobals saved_;
};

// A test fixture keeping the areas named, for every test of its suite; the
// last named is put back first.
template <class... Keeps>
class Keeping : public testing::Test {
 private:
  guard_detail::Kept<Keeps...> keeps_;
};

}  // namespace q4test
