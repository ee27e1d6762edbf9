// The demo project loaded as start-up loads it, in process, for the play
// scene's benchmark and its in-process tests: make_demo (built beside the
// running program) writes it into a temporary folder, which becomes the
// working folder; then the database, the system data, the drawing layer
// (headless) with its palette and fonts, the common palette and a stage given
// at start-up. When it goes, the working folder and the globals that it and
// the play on it set are put back.
//
//   DemoProject project(1, "data\\stg4\\w02-1.stg4_001");   // Direct3D, 32 bits
//   if (project.ok) { cGameScene scene; scene.Enter(); ... }
#pragma once
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "common/util.h"
#include "../global_guard.h"
#include "media/draw_core.h"
#include "media/font.h"
#include "media/surface.h"
#include "platform/files.h"
#include "play/game_start.h"
#include "play/play_settings.h"
#include "play/scene_manager.h"
#include "play/stage_images.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/effect_run.h"
#include "runtime/play_displays.h"
#include "stage/cmd_param_table.h"
#include "stage/palette_common.h"

namespace q4demo {

// The demo project in a temporary folder, made once per process, made the
// working folder.
inline bool EnterDemoFolder() {
  static std::string folder;
  if (folder.empty()) {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    std::string dir = std::string(exe, size_t(n));
    dir = dir.substr(0, dir.rfind('/'));
    char made[] = "/tmp/q4_play_demo_XXXXXX";
    if (!::mkdtemp(made)) return false;
    const std::string command = "'" + dir + "/make_demo' '" + made + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    if (!os::CopyFolder(std::string(made) + "/default", std::string(made) + "/data")) return false;
    folder = made;
  }
  return ::chdir(folder.c_str()) == 0;
}

struct DemoProject {
  q4test::KeepWorkingFolder keepFolder;
  q4test::KeepLog keepLog;
  q4test::KeepGame keepGame;
  q4test::KeepDrawing keepDrawing;
  q4test::SavedGlobals keepTables;
  bool ok = false;
  DemoProject(int d3d, const char* stage, int bpp = 32) {
    // The scene names each stage's back pictures in the bitmap table.
    keepTables.KeepAll(g_BmpTable, g_DataVersion);
    if (!EnterDemoFolder()) return;
    g_DataVersion = 833;
    BuildCmdParamTable();
    if (!g_Database.LoadAll()) return;
    g_Database.MakeEffectWorkCopies();
    ResizeAnimeTables(g_AnimeRun);
    ResizeEffectTables(g_EffectRun);
    BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
    BuildScrEffectTables(g_ScrEffFwd, g_ScrEffRev);
    if (!LoadSystemData()) return;
    if (!DDInit(d3d, nullptr, 640, 480, bpp, 0, 0, 1, 60, 0, g_SurfaceTable, g_BmpTable.data(), kSurfaceCount)) return;
    drawing = true;
    DDLoadPaletteFromFile(g_Palette, g_BmpTable[0].szFile);
    g_dwTransColor = PalNumToRGB(0);
    const int32_t first[] = {1, 2};
    if (!DDLoadSurfaceTable(g_SurfaceTable, first, 2)) return;
    if (!FontInitTable(g_Font, g_FontTable, kFontCount)) return;
    InitDigitSurfaces(g_DigitSurfs, g_DigitDescs, kFontCount, g_Font, g_FontTable);
    if (!LoadCommonPalette()) return;
    g_bFreeStage = 1;
    if (!StartGame(stage, 1)) return;
    g_SceneMgr.m_nPlayMode = 2;
    g_SceneMgr.m_nStartMode = 3;
    g_SceneMgr.m_nPrevScene = 0;
    g_SceneMgr.m_nScene = kScenePlay;
    ok = true;
  }
  ~DemoProject() {
    if (!drawing) return;
    ReleaseStageImages();
    ReleaseViewSurfaces();
    ClearPlayDisplays();
    for (Font& f : g_Font) f.Release();
    for (DDSURFACEDATA& sd : g_DigitSurfs) DDReleaseSurface(&sd);
    for (DDSURFACEDATA& sd : g_SurfaceTable) DDReleaseSurface(&sd);
    DDEnd();
  }
  DemoProject(const DemoProject&) = delete;
  DemoProject& operator=(const DemoProject&) = delete;
  bool drawing = false;
};

}  // namespace q4demo
