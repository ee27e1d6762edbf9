/*
 * Shared parts of the menu scenes. Scene-owned surfaces are kept in g_SceneSurfs, with their
 * descriptors in a parallel list. Surface-table pictures are loaded and released here, with the
 * main window asked to close on failure. The file also filters menu items, draws cursors from the
 * icon sheet, and gives cMenuScene its input and screen handling. Each frame Run reads input and
 * then calls RunPhases. BuildScreen must make the first scene surface before RedrawScreen or
 * ShowScreen draw anything; both skip drawing while the list is empty.
 */
#include "play/menu_scene.h"

#include <vector>

#include "common/checked_at.h"
#include "common/main_window.h"
#include "media/blit.h"
#include "media/input.h"
#include "media/screen_effects.h"
#include "media/surface.h"
#include "play/highlight_anim.h"
#include "play/scene_challenge.h"
#include "play/scene_manager.h"
#include "play/scene_map_menu.h"
#include "play/scene_option.h"
#include "play/scene_title.h"
#include "play/scene_world_map.h"
#include "play/stage_images.h"
#include "project/globals.h"
#include "project/system_data.h"

std::vector<DDSURFACEDATA> g_SceneSurfs;
std::vector<BmpTableEntry> g_SceneSurfDescs;

void ReleaseSceneSurfs() {
  DDReleaseSurfaceVector(g_SceneSurfs);
  // Both lists are emptied together so they stay index for index in step.
  g_SceneSurfs.clear();
  g_SceneSurfDescs.clear();
}

DDSURFACEDATA* AddSceneSurface(int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory) {
  // DDAddSurface appends to both lists, so back() is the new surface. A later append may
  // reallocate the vector and move it.
  if (!DDAddSurface(g_SceneSurfs, g_SceneSurfDescs, width, height, colourKey, ddMemory, 0, 0)) {
    EndForMissingPicture(nullptr);
    return nullptr;
  }
  return &g_SceneSurfs.back();
}

bool LoadScenePictures(std::initializer_list<int32_t> slots) {
  // The loader takes a pointer and a count, so the slots are copied into contiguous storage.
  const std::vector<int32_t> list(slots);
  const char* failedFile = nullptr;
  if (DDLoadSurfaceTable(g_SurfaceTable, list.data(), int32_t(list.size()), &failedFile)) return true;
  EndForMissingPicture(failedFile);
  return false;
}

void ReleaseScenePictures(std::initializer_list<int32_t> slots) {
  for (int32_t slot : slots) DDReleaseSurface(&g_SurfaceTable[slot]);
}

std::vector<int32_t> OfferedItems(const std::vector<cCmd>& menu, size_t max) {
  std::vector<int32_t> ids;
  // Enabled items 0, 2 and 3 with max 2 give {0, 2}; a menu with none enabled gives {0}.
  for (size_t i = 0; i < menu.size() && ids.size() < max; ++i)
    if (menu[i].m_bEnabled != 0) ids.push_back(int32_t(i));
  if (ids.empty()) ids.push_back(0);
  return ids;
}

const std::string& SystemText(int32_t i) { return CheckedAt(g_SystemData.m_vTexts, i); }

void DrawMenuCursor(DDSURFACEDATA* dst, int32_t x, int32_t y) {
  // On the icon sheet the menu cursor is at (0, 0), the list cursor at x 64 and the chosen mark at
  // x 80, all drawn colour-keyed.
  DDBltFast(dst, x, y, 32, 32, &g_SurfaceTable[kPicIcons], 0, 0, DDBLT_COLORKEY);
}

void DrawListCursor(DDSURFACEDATA* dst, int32_t x, int32_t y) {
  DDBltFast(dst, x, y, 16, 16, &g_SurfaceTable[kPicIcons], 64, 0, DDBLT_COLORKEY);
}

void DrawChosenMark(DDSURFACEDATA* dst, int32_t x, int32_t y) {
  DDBltFast(dst, x, y, 16, 16, &g_SurfaceTable[kPicIcons], 80, 0, DDBLT_COLORKEY);
}

void cMenuScene::Run() {
  cInputRec& rec = CheckedAt(g_InputRecs, 0);
  LatchButtons(rec, kButtonDecide | kButtonCancel);
  const uint16_t pageButtons = rec.m_wButton & (kButtonPanel | kButtonPage);
  // Held 4 last frame and 12 now gives a new press of 8. Because m_wHeldButtons starts at 0xFFFF,
  // nothing counts as new on the scene's first frame.
  m_wNewPress = uint16_t(pageButtons & ~m_wHeldButtons);
  m_wHeldButtons = pageButtons;
  RunPhases();
}

uint16_t cMenuScene::Dirs() const { return CheckedAt(g_InputRecs, 0).m_wDir; }

uint16_t cMenuScene::Buttons() const { return CheckedAt(g_InputRecs, 0).m_wButton; }

bool cMenuScene::FadeInStep() {
  return DDFadeIn(g_WorkPalette, 0, 255, 0, 0, 0, double(g_SceneMgr.m_nFadeSpeed), g_Palette, false);
}

bool cMenuScene::FadeOutStep() {
  return DDFadeOut(g_WorkPalette, 0, 255, 0, 0, 0, double(g_SceneMgr.m_nFadeSpeed), g_Palette, false);
}

void cMenuScene::LeaveScene(bool resetCursor) {
  DDClear(&BackBuffer, 16);
  if (resetCursor) ResetMenuCursor(g_MenuCursor);
  // The previous scene is recorded before the switch so the next scene can tell where it came
  // from.
  g_SceneMgr.m_nPrevScene = m_nSelf;
  g_SceneMgr.m_nScene = g_SceneMgr.m_nNextScene;
}

void cMenuScene::RequestSceneBgm(int32_t slot) {
  // Both system-data lists are indexed by the same slot, each bounds-checked.
  RequestBgm(CheckedAt(g_SystemData.m_vSceneBgm, slot), CheckedAt(g_SystemData.m_vSceneBgmKeep, slot), slot);
}

void RegisterMenuScenes() {
  RegisterTitleScene();
  RegisterWorldMapScene();
  RegisterMapMenuScene();
  RegisterChallengeScene();
  RegisterOptionScene();
}

void cMenuScene::BuildScreen() {
  ReleaseSceneSurfs();
  // The screen is made right after the release, so it is always the front scene surface. On
  // failure the close request has already been made and nothing is drawn.
  if (DDSURFACEDATA* screen = AddSceneSurface(640, 480, 1, 0)) DrawScreen(screen);
}

void cMenuScene::RedrawScreen() {
  if (!g_SceneSurfs.empty()) DrawScreen(&g_SceneSurfs.front());
}

void cMenuScene::ShowScreen() {
  if (!g_SceneSurfs.empty()) {
    DDSURFACEDATA& screen = g_SceneSurfs.front();
    // A restored surface is drawn again only once; clearing bLost stops a redraw on every frame.
    if (screen.bLost != 0) {
      DrawScreen(&screen);
      screen.bLost = 0;
    }
    DDBltFast(&BackBuffer, 0, 0, 640, 480, &screen, 0, 0, 0);
  }
  // The highlight colours advance even when the scene has no screen surface.
  AnimateHighlightColors();
}
