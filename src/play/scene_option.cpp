/*
 * Runs the option screen. Enter picks the offered items and builds the screen, Begin fades in, and
 * OptionPhase alternates between choosing a row (sub-step 1) and editing that row's value
 * (sub-step 2). End fades out, applies the music switch and writes the options. Editing works
 * through a pointer into g_OptionData, its range, and the value it had when editing began, so
 * cancel can restore it. Editing pushes a level on the shared g_MenuCursor and leaving pops it, so
 * the chosen row stays reachable as m_pPrev.
 */
#include "play/scene_option.h"

#include <algorithm>
#include <memory>

#include "common/checked_at.h"
#include "common/main_window.h"
#include "common/util.h"
#include "media/bgm.h"
#include "media/blit.h"
#include "media/font.h"
#include "media/sound.h"
#include "media/surface.h"
#include "platform/clock.h"
#include "play/hbt_palette.h"
#include "play/highlight_anim.h"
#include "play/letters_as_typed.h"
#include "play/play_sound.h"
#include "play/player_file.h"
#include "play/scene_manager.h"
#include "project/globals.h"
#include "project/paths.h"
#include "project/options.h"
#include "project/system_data.h"

namespace {

// Ids are indices into the system data's option menu; only offered ids are shown, each on the row
// of its place in m_nItemId.
enum eOptionItem : int32_t {
  kItemPalette = 0,
  kItemBgm = 1,
  kItemSeVolume = 2,
  kItemRankMode = 3,
  kItemRankName = 4,
  kItemBack = 5,
};
constexpr int32_t kTitleItemOptions = 5;  // its caption heads the screen
// Row i is drawn at y 96 + 16 i, so the third offered item sits at y 128; the cursor uses the same
// origin and step.
constexpr int32_t kRowsY = 96, kRow = 16;
// Captions start at x 64 and values at x 208; the list cursor sits 16 pixels left of each, at 48
// while choosing and at 192 while editing.
constexpr int32_t kCaptionX = 64, kValueX = 208;
constexpr int32_t kCursorX = 48, kValueCursorX = 192;

// The top level of the shared cursor; after the Push in Choose this is the value's level, not the
// row's.
MenuCursorLevel& Cursor() { return *g_MenuCursor.m_pCur; }

// The option an item edits and its range; null for the name and for back.
int32_t* OptionValue(int32_t id, int32_t& lo, int32_t& hi) {
  // lo is always 0 and hi is set on every path, 0 when no value is returned, so callers get
  // defined bounds for every item.
  cOptionData& o = g_OptionData;
  lo = 0;
  switch (id) {
    case kItemPalette: hi = kPaletteNoMax; return &o.m_nPaletteNo;
    // Music is edited as the integer 0 or 1 and wraps between them in either direction.
    case kItemBgm: hi = 1; return &o.m_bBgm;
    case kItemSeVolume: hi = kSeVolumeMax; return &o.m_nSeVolume;
    case kItemRankMode: hi = kRankModeMax; return &o.m_nRankMode;
    default: hi = 0; return nullptr;
  }
}

// Draws the current value of item `id` in font 1 at x 208, beside its caption; the back item and
// unknown ids draw nothing.
void DrawValue(DDSURFACEDATA* surface, int32_t id, int32_t y) {
  const cOptionData& o = g_OptionData;
  Font& font = g_Font[1];
  switch (id) {
    case kItemPalette: font.DrawTextF(surface, kValueX, y, "%d", o.m_nPaletteNo); break;
    case kItemBgm: font.DrawText(surface, kValueX, y, o.m_bBgm == 0 ? "OFF" : "ON"); break;
    case kItemSeVolume: font.DrawTextF(surface, kValueX, y, "%d", o.m_nSeVolume); break;
    case kItemRankMode:
      // The rank mode shows its name from the system data, indexed by the mode through CheckedAt.
      font.DrawText(surface, kValueX, y, CheckedAt(g_SystemData.m_vRankModeNames, o.m_nRankMode).c_str());
      break;
    case kItemRankName: {
      LettersAsTyped letters;
      font.DrawText(surface, kValueX, y, o.m_strRankName.c_str());
      break;
    }
    default: break;
  }
}

}  // namespace

void RegisterOptionScene() {
  RegisterSceneFactory(kSceneOption, [] { return std::make_unique<cOptionScene>(); });
}

// OptionPhase is the only phase method handed over; the fades run through Begin and End.
cOptionScene::cOptionScene() : cMenuScene(kSceneOption) { SetPhases<cOptionScene>({&cOptionScene::OptionPhase}); }

cOptionScene::~cOptionScene() {
  // The same pictures Enter loaded, and the surfaces built for the screen.
  ReleaseScenePictures({kPicIcons, kPicBox});
  ReleaseSceneSurfs();
}

void cOptionScene::ApplySeVolume() {
  // Every copy of an effect: each play takes the next copy, and all of them
  // must sound at the new volume.
  const int32_t volume = SeVolumeOfLevel(g_OptionData.m_nSeVolume);
  for (DSSOUNDDATA& effect : g_SoundObjs)
    for (int32_t b = 0; b < effect.nBuffers; ++b) DS_SetVolume(effect, b, volume, 0);
}

void cOptionScene::ApplyBgmOption() {
  // The manager's state is written only by the window thread, in answer to
  // messages this thread waited for, so reading it here races with nothing.
  const bool on = g_OptionData.m_bBgm != 0, running = g_Bgm.m_bInit != 0;
  // Nothing is sent when the manager already matches the switch, and then the scene manager's
  // music request is left untouched.
  if (on == running) return;
  FrameSteps().SendToMainWindow(kMsgApplyBgmOption, 0, 0);
  g_SceneMgr.m_nBgmTune = 0;
  g_SceneMgr.m_bBgmKeep = 0;
}

void cOptionScene::RequestRankName() {
  // The flag is cleared before the message goes out, so a reply from an earlier request cannot end
  // this wait; the loop polls it every millisecond until it turns nonzero.
  g_bRankReply.store(0);
  FrameSteps().SendToMainWindow(WM_USER + 1, 0, 0);
  while (g_bRankReply.load() == 0) os::Sleep(1);
}

void cOptionScene::Enter() {
  RequestSceneBgm(3);
  LoadScenePictures({kPicIcons, kPicBox});
  ResetMenuCursor(g_MenuCursor);
  const std::vector<int32_t> ids = OfferedItems(g_SystemData.m_vOptionMenu, kMaxItems);
  // At most kMaxItems ids are copied; the count and ids must be set before BuildOptionScreen,
  // because drawing reads them.
  m_nItemCount = int32_t(ids.size());
  std::copy(ids.begin(), ids.end(), m_nItemId);
  BuildOptionScreen();
  // Sub-step 0 makes OptionPhase reset the cursor on its first frame.
  m_nSubStep = 0;
}

void cOptionScene::DrawOptionScreen(DDSURFACEDATA* surface) {
  DDClear(surface, 0);
  g_Font[2].DrawFrame(surface, 1, 1, 638, 478);
  const std::string& title = CheckedAt(g_SystemData.m_vTitleMenu, kTitleItemOptions).m_strCaption;
  // The heading is centred on x 320 at 32 pixels a character: a title of 4 characters starts at
  // 320 - 64 = 256.
  g_Font[2].DrawTextF(surface, 320 - 32 * SjisStrLen(title.c_str()) / 2, 32, "%s", title.c_str());
  for (int32_t i = 0; i < m_nItemCount; ++i) {
    const int32_t y = kRowsY + kRow * i;
    g_Font[1].DrawText(surface, kCaptionX, y, CheckedAt(g_SystemData.m_vOptionMenu, m_nItemId[i]).m_strCaption.c_str());
    DrawValue(surface, m_nItemId[i], y);
  }
}

void cOptionScene::Begin() {
  // In 8-bit colour the screen is redrawn on every fade frame before it is shown.
  if (g_DDBpp == 8) RedrawScreen();
  ShowOptionScreen();
  if (FadeInStep()) m_nPhase = kPhaseOptions;
}

void cOptionScene::End() {
  // End runs every frame until the fade-out reports done; everything after runs once.
  if (!FadeOutStep()) return;
  DDClear(&BackBuffer, 16);
  ApplyBgmOption();
  // Written every time the scene is left. A failure is logged by the writer
  // and told to the player; the options stay as they are for this run.
  if (!SaveOptionData(g_DataPath[kPathOptionData])) ShowSaveFailed(g_DataPath[kPathOptionData]);
  ResetMenuCursor(g_MenuCursor);
  // The manager records where it came from, then switches to the scene Choose set, which here is
  // the title.
  g_SceneMgr.m_nPrevScene = kSceneOption;
  g_SceneMgr.m_nScene = g_SceneMgr.m_nNextScene;
}

void cOptionScene::ApplyNow() {
  // Only the colour table and the effect volume act while editing; music waits for End, and the
  // rank mode acts on nothing here.
  if (m_nEditId == kItemPalette) LoadHbtPalette(g_OptionData.m_nPaletteNo);
  else if (m_nEditId == kItemSeVolume) ApplySeVolume();
}

void cOptionScene::OptionPhase() {
  if (m_nSubStep == 0) {
    // Sub-step 0 is seen on entry and after leaving for the title; it puts the row cursor's level
    // back to its defaults.
    Cursor() = MenuCursorLevel{};
    m_nSubStep = 1;
  }
  if (m_nSubStep == 1) Choose();
  else Edit();
}

void cOptionScene::Choose() {
  // The cursor is at x 48, with rows 16 apart from y 96, over m_nItemCount rows.
  MoveCursor(g_MenuCursor, Dirs(), kCursorX, kRowsY, 0, kRow, 1, m_nItemCount);
  PlayCursorSE(Dirs(), kCursorSEVertical, 0);
  if (Decided()) {
    PlaySE(kSeDecide);
    // The row is clamped before indexing, so an out-of-range cursor still picks a shown item: with
    // 3 items, row 5 picks the third.
    m_nEditId = m_nItemId[std::clamp(Cursor().nRow, int32_t(0), m_nItemCount - 1)];
    // OptionValue also fills m_nMin and m_nMax; a nonnull result means the item has a number to
    // edit.
    if (int32_t* value = OptionValue(m_nEditId, m_nMin, m_nMax)) {
      m_pValue = value;
      // Kept so that cancelling in Edit can put it back.
      m_nOldValue = *value;
      // Pushing keeps the row's level as m_pPrev, where Edit reads its y.
      g_MenuCursor.Push(0);
      m_nSubStep = 2;
    } else if (m_nEditId == kItemRankName) {
      // The name dialog blocks until it is answered; the screen is rebuilt to show the name, and
      // choosing goes on.
      RequestRankName();
      RedrawScreen();
    } else if (m_nEditId == kItemBack) {
      g_SceneMgr.m_nNextScene = kSceneTitle;
      m_nSubStep = 0;
      m_nPhase = kPhaseEnd;
    }
    return;
  }
  // Cancel leaves for the title, just as the back item does.
  if (Cancelled()) {
    PlaySE(kSeCancel);
    g_SceneMgr.m_nNextScene = kSceneTitle;
    m_nSubStep = 0;
    m_nPhase = kPhaseEnd;
    return;
  }
  ShowOptionScreen();
  DrawListCursor(&BackBuffer, Cursor().nX, Cursor().nY);
}

void cOptionScene::Edit() {
  const uint16_t dir = Dirs();
  // Up adds 1 and down subtracts 1, then the value wraps around the range: with 0..3, 3 going up
  // becomes 4 and wraps to 0, and 0 going down becomes 3.
  if (dir & (kCursorDirUp | kCursorDirDown)) {
    if (dir & kCursorDirUp) ++*m_pValue;
    if (dir & kCursorDirDown) --*m_pValue;
    if (*m_pValue < m_nMin) *m_pValue = m_nMax;
    if (*m_pValue > m_nMax) *m_pValue = m_nMin;
    // Each step is applied and the screen rebuilt at once, so the value is seen and heard while
    // still being edited.
    ApplyNow();
    RedrawScreen();
  }
  PlayCursorSE(dir, kCursorSEVertical, 0);
  if (Decided()) {
    PlaySE(kSeDecide);
    // Deciding keeps the new value: it pops back to the row's level and returns to choosing.
    g_MenuCursor.Pop(1);
    m_nSubStep = 1;
    return;
  }
  if (Cancelled()) {
    PlaySE(kSeCancel);
    *m_pValue = m_nOldValue;
    // Applying the restored value reverts the colour table or the volume as well.
    ApplyNow();
    g_MenuCursor.Pop(1);
    m_nSubStep = 1;
    RedrawScreen();
    return;
  }
  ShowOptionScreen();
  // m_pPrev is the row's level saved by the Push in Choose; its y places the chosen mark and the
  // value cursor at x 192 on the same line.
  const MenuCursorLevel& row = *g_MenuCursor.m_pPrev;
  DrawChosenMark(&BackBuffer, row.nX, row.nY);
  DrawListCursor(&BackBuffer, kValueCursorX, row.nY);
}
