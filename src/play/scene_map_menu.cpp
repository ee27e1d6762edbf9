/*
 * Runs the menu opened from the world map: it lists the system data's map-menu items and sends
 * each chosen item to its own phase (saving the story to a slot, switching auto-save, going back
 * to the world map or to the title). Enter collects the offered item ids; MenuPhase turns the
 * chosen id into a phase index by adding kPhaseSave, so ids follow the order of the sub-phases in
 * the table. Each sub-phase starts at m_nSubStep 0, runs on a cursor level pushed by MenuPhase,
 * and returns through BackToMenu, which pops that level and resets the sub-step. Choose serves the
 * two-line prompts of auto-save and return to title.
 */
#include "play/scene_map_menu.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/checked_at.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/font.h"
#include "media/framed_box.h"
#include "media/sound.h"
#include "media/surface.h"
#include "play/highlight_anim.h"
#include "play/play_sound.h"
#include "play/player_file.h"
#include "play/ranking.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "play/story_slots.h"
#include "project/globals.h"
#include "project/system_data.h"

namespace {

constexpr int32_t kMenuX = 264, kMenuY = 192;
constexpr int32_t kRow = 16;
constexpr int32_t kCaptionY = 260;
constexpr int32_t kSlotListX = 152, kSlotListY = 160;
constexpr int32_t kMaxVisibleSlots = 10;
constexpr int32_t kSaveConfirmY = 400;
constexpr int32_t kAutoSaveY = 224;
constexpr int32_t kNoSlotY = 232;
constexpr int32_t kToTitleY = 224;
constexpr int32_t kFrameColour = 240;
constexpr int32_t kScreenColour = 16;
constexpr int32_t kMaxSumDigits = 10;

// System texts of the sub-menus (each a pair: do it, or not).
constexpr int32_t kSumText = 4;        // "トータルスコア"
constexpr int32_t kSaveText = 12;      // "セーブする", "やっぱりやめる"
constexpr int32_t kAutoSaveText = 14;  // "オートセーブＯＮ", "オートセーブＯＦＦ"
constexpr int32_t kNoSlotText = 16;    // "保存先が不明です！..."
constexpr int32_t kToTitleText = 17;   // "タイトルへ戻る", "やっぱりやめる"

MenuCursorLevel& Cursor() { return *g_MenuCursor.m_pCur; }

// Fills the whole 640x480 back buffer with kScreenColour before each redraw.
void ClearScreen() { DDFillRect(&BackBuffer, 0, 0, 640, 480, kScreenColour); }

}  // namespace

void RegisterMapMenuScene() {
  RegisterSceneFactory(kSceneMapMenu, [] { return std::make_unique<cMapMenuScene>(); });
}

cMapMenuScene::cMapMenuScene() : cMenuScene(kSceneMapMenu) {
  SetPhases<cMapMenuScene>({&cMapMenuScene::MenuPhase, &cMapMenuScene::SavePhase, &cMapMenuScene::AutoSavePhase,
                            &cMapMenuScene::BackPhase, &cMapMenuScene::ToTitlePhase});
}

cMapMenuScene::~cMapMenuScene() { ReleaseScenePictures({kPicBox, kPicIcons}); }

void cMapMenuScene::Enter() {
  RequestSceneBgm(1);
  LoadScenePictures({kPicBox, kPicIcons});
  // At most kMaxItems ids are offered, and they are copied into the fixed array m_nItemId.
  const std::vector<int32_t> ids = OfferedItems(g_SystemData.m_vMapMenu, kMaxItems);
  m_nItemCount = int32_t(ids.size());
  std::copy(ids.begin(), ids.end(), m_nItemId);
  ResetMenuCursor(g_MenuCursor);
}

void cMapMenuScene::DrawMapMenuItems() {
  int32_t longest = 0;
  for (int32_t row = 0; row < m_nItemCount; ++row)
    longest = std::max(longest, SjisStrLen(CheckedAt(g_SystemData.m_vMapMenu, m_nItemId[row]).m_strCaption.c_str()));
  // Width is the longest caption plus one 16-pixel column for the cursor: six characters give 112
  // pixels; height is 16 per item.
  DDDrawFramedBox(&BackBuffer, kMenuX, kMenuY, kRow * (longest + 1), kRow * m_nItemCount, &g_SurfaceTable[kPicBox], 1,
                  kFrameColour);
  for (int32_t row = 0; row < m_nItemCount; ++row)
    g_Font[1].DrawText(&BackBuffer, kMenuX + kRow, kMenuY + kRow * row,
                       CheckedAt(g_SystemData.m_vMapMenu, m_nItemId[row]).m_strCaption.c_str());
}

void cMapMenuScene::ShowCenteredCaption() {
  const int32_t sum = g_StoryData.m_nBestSum;
  // Shown only when the setting is on and a best sum of at least 1 exists.
  if (g_SystemData.m_bShowTotalScore == 0 || sum < 1) return;
  const std::string& text = SystemText(kSumText);
  // Digits are capped at 10 for the width: a seven-character label with 12345 gives 16 * 12 = 192,
  // so x = 224.
  const int32_t width = kRow * (SjisStrLen(text.c_str()) + std::min(CountDigits(sum), kMaxSumDigits));
  const int32_t x = 320 - width / 2;
  g_Font[1].DrawFrame(&BackBuffer, x, kCaptionY, width, kRow);
  g_Font[1].DrawTextF(&BackBuffer, x, kCaptionY, "%s%d", text.c_str(), sum);
}

void cMapMenuScene::DrawMapMenu() {
  ClearScreen();
  DrawMapMenuItems();
  ShowCenteredCaption();
  AnimateHighlightColors();
}

void cMapMenuScene::Begin() {
  DrawMapMenu();
  // The cursor starts at the menu's origin, its first row.
  DrawListCursor(&BackBuffer, kMenuX, kMenuY);
  if (FadeInStep()) m_nPhase = kPhaseMenu;
}

void cMapMenuScene::End() {
  if (!FadeOutStep()) return;
  LeaveScene(false);
  // Phase -1 makes a later run of this object call Enter again.
  m_nPhase = -1;
}

void cMapMenuScene::MenuPhase() {
  MoveCursor(g_MenuCursor, Dirs(), kMenuX, kMenuY, 0, kRow, 1, m_nItemCount);
  PlayCursorSE(Dirs(), kCursorSEVertical, 0);
  if (Decided()) {
    PlaySE(kSeDecide);
    // The row is held inside the item range before it indexes m_nItemId.
    const int32_t row = std::clamp(Cursor().nRow, int32_t(0), m_nItemCount - 1);
    m_nPhase = m_nItemId[row] + kPhaseSave;
    // The sub-phase gets a fresh cursor level; BackToMenu pops it.
    g_MenuCursor.Push(0);
    return;
  }
  if (Cancelled()) {
    PlaySE(kSeCancel);
    m_nPhase = kPhaseBack;
    return;
  }
  DrawMapMenu();
  DrawListCursor(&BackBuffer, Cursor().nX, Cursor().nY);
}

void cMapMenuScene::BackToMenu() {
  // Resetting the sub-step makes the next sub-phase entry set itself up again.
  g_MenuCursor.Pop(1);
  m_nSubStep = 0;
  m_nPhase = kPhaseMenu;
}

void cMapMenuScene::DrawSlots() {
  ClearScreen();
  DrawSlotList(&BackBuffer, kSlotListX, kSlotListY, g_StorySlots, m_nListTop, m_nVisibleRows);
}

void cMapMenuScene::SaveToSlot(int32_t slot, bool savedSound) {
  const int32_t before = g_StoryData.m_nSaveSlot;
  // The slot is set before saving so the written file records it; a failed save puts the previous
  // slot back, sounds a refusal and shows the slot's path.
  g_StoryData.m_nSaveSlot = slot;
  if (SaveStorySlot(g_StoryData, slot)) {
    if (savedSound) PlaySE(kSeSaved);
    return;
  }
  g_StoryData.m_nSaveSlot = before;
  PlaySE(kSeRefused);
  ShowSaveFailed(MakeStorySlotPath(slot));
}

void cMapMenuScene::SavePhase() {
  if (m_nSubStep == 0) {
    // The cursor starts on the current save slot, the list top is that row, and at most ten slots
    // are visible.
    Cursor() = MenuCursorLevel{};
    Cursor().nRow = g_StoryData.m_nSaveSlot;
    ScanStorySlots(g_StorySlots);
    m_nVisibleRows = std::min(int32_t(g_StorySlots.size()), kMaxVisibleSlots);
    m_nListTop = Cursor().nRow;
    m_nSubStep = 1;
  }
  const int32_t slots = int32_t(g_StorySlots.size());
  if (m_nSubStep == 1) {
    MoveListCursor(g_MenuCursor, Dirs(), 1, m_nListTop, kSlotListY, kRow, kSlotListX, m_nVisibleRows, slots, 0);
    PlayCursorSE(Dirs(), kCursorSEVertical, 0);
    if (Decided()) {
      PlaySE(kSeDecide);
      g_MenuCursor.Push(0);
      // The confirm prompt opens on row 1, the do-not choice.
      Cursor().nRow = 1;
      m_nSubStep = 2;
      return;
    }
    if (Cancelled()) {
      PlaySE(kSeCancel);
      BackToMenu();
      return;
    }
    DrawSlots();
    DrawListCursor(&BackBuffer, Cursor().nX, Cursor().nY);
    return;
  }

  const int32_t x = GetCenteredTextX(320, kSaveText, 2, 1);
  MoveCursor(g_MenuCursor, Dirs(), x, kSaveConfirmY, 0, kRow, 1, 2);
  PlayCursorSE(Dirs(), kCursorSEVertical, 0);
  if (Decided() || Cancelled()) {
    if (!Decided()) PlaySE(kSeCancel);
    else if (Cursor().nRow == 0) SaveToSlot(g_MenuCursor.m_pPrev->nRow, true);
    else PlaySE(kSeDecide);
    g_MenuCursor.Pop(1);
    m_nSubStep = 1;
    return;
  }
  DrawSlots();
  DrawTextList(&BackBuffer, x, kSaveConfirmY, kSaveText, 2, 1);
  // The chosen mark shows, at the previous level's position, which slot is being confirmed.
  DrawChosenMark(&BackBuffer, g_MenuCursor.m_pPrev->nX, g_MenuCursor.m_pPrev->nY);
  DrawListCursor(&BackBuffer, Cursor().nX, Cursor().nY);
}

void cMapMenuScene::AutoSavePhase() {
  if (m_nSubStep == 0) {
    Cursor() = MenuCursorLevel{};
    // Row 0 is on, row 1 off, so the cursor opens on the current setting.
    Cursor().nRow = g_StoryData.m_bAutoSave != 0 ? 0 : 1;
    // A negative save slot means none is known yet, which leads to the notice at sub-step 2.
    m_nSubStep = g_StoryData.m_nSaveSlot < 0 ? 2 : 1;
    return;
  }
  if (m_nSubStep == 2) {
    // No slot is known yet: the story must be saved once first.
    if (Decided() || Cancelled()) {
      PlaySE(Decided() ? kSeDecide : kSeCancel);
      BackToMenu();
      return;
    }
    ClearScreen();
    g_Font[1].DrawText(&BackBuffer, GetCenteredTextX(320, kNoSlotText, 1, 0), kNoSlotY,
                       SystemText(kNoSlotText).c_str());
    return;
  }
  // kNoChoice means still waiting; cancel has already sounded inside Choose; otherwise the chosen
  // row.
  const int32_t choice = Choose(kAutoSaveText, kAutoSaveY);
  if (choice == kNoChoice) return;
  if (choice != kChoiceCancelled) {
    PlaySE(kSeDecide);
    // The switch goes on first, so that the file written holds it on.
    g_StoryData.m_bAutoSave = choice == 0 ? 1 : 0;
    // Switching auto-save on saves at once with the decide sound alone.
    if (choice == 0) SaveToSlot(g_StoryData.m_nSaveSlot, false);
  }
  BackToMenu();
}

void cMapMenuScene::BackPhase() {
  m_nSubStep = 0;
  // The end phase does the fade-out; the world map comes next.
  m_nPhase = kPhaseEnd;
  g_SceneMgr.m_nNextScene = kSceneWorldMap;
}

void cMapMenuScene::ToTitlePhase() {
  if (m_nSubStep == 0) {
    Cursor() = MenuCursorLevel{};
    // Opens on row 1, stay in the menu; only row 0 ends to the title, and row 1 or cancel returns
    // to the menu.
    Cursor().nRow = 1;
    m_nSubStep = 1;
  }
  const int32_t choice = Choose(kToTitleText, kToTitleY);
  if (choice == kNoChoice) return;
  if (choice != kChoiceCancelled) PlaySE(kSeDecide);
  if (choice == 0) {
    m_nPhase = kPhaseEnd;
    g_SceneMgr.m_nNextScene = kSceneTitle;
  } else {
    BackToMenu();
  }
}

int32_t cMapMenuScene::Choose(int32_t first, int32_t y) {
  // Both lines are centred on x 320 from the two system texts starting at `first`.
  const int32_t x = GetCenteredTextX(320, first, 2, 1);
  MoveCursor(g_MenuCursor, Dirs(), x, y, 0, kRow, 1, 2);
  PlayCursorSE(Dirs(), kCursorSEVertical, 0);
  // Decide returns the row without a sound; the callers play it.
  if (Decided()) return Cursor().nRow;
  if (Cancelled()) {
    PlaySE(kSeCancel);
    return kChoiceCancelled;
  }
  ClearScreen();
  DrawTextList(&BackBuffer, x, y, first, 2, 1);
  DrawListCursor(&BackBuffer, Cursor().nX, Cursor().nY);
  return kNoChoice;
}
