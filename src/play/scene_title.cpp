/*
 * Runs the title screen. Enter picks the offered items, preselects the last start mode and builds
 * one scene surface with the menu image. MenuPhase hands the chosen id to Decide, which sets the
 * scene manager's start mode, play mode and next scene, or moves to a slot phase. Both slot phases
 * share SlotPhase, which scans the slots into g_StorySlots, shows a scrolling list and passes the
 * chosen slot to NewStoryInSlot or ContinueFromSlot. Entering a list pushes a cursor level, and
 * cancelling it pops back to the menu's level.
 */
#include "play/scene_title.h"

#include <algorithm>
#include <memory>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/font.h"
#include "media/framed_box.h"
#include "media/input.h"
#include "media/sound.h"
#include "media/surface.h"
#include "play/game_start.h"
#include "play/highlight_anim.h"
#include "play/play_sound.h"
#include "play/player_file.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "play/story_slots.h"
#include "project/globals.h"
#include "project/paths.h"
#include "project/system_data.h"

namespace {

// Ids are indices into the system data's title menu; Decide acts on the id, not on the row.
enum eTitleItem : int32_t {
  kItemNewStory = 0,
  kItemContinue = 1,
  kItemChallenge = 2,
  kItemFree = 3,
  kItemReplay = 4,
  kItemOptions = 5,
  kItemQuit = 6,
};
// Play modes index the system data's ranking table in SetPlayMode.
constexpr int32_t kModeStory = 0, kModeChallenge = 1, kModeFree = 2, kModeReplay = 3;

// Each menu row is 32 pixels high, both for strips of the menu picture and for font-2 captions.
constexpr int32_t kItemHeight = 32;
// The slot list starts at x 160, y 160, with rows 16 pixels apart and at most ten visible.
constexpr int32_t kSlotListX = 160, kSlotListY = 160;
constexpr int32_t kMaxVisibleSlots = 10;
constexpr int32_t kFrameColour = 240;

MenuCursorLevel& Cursor() { return *g_MenuCursor.m_pCur; }

// The scene manager's words of a play mode: the mode and its ranking switch.
void SetPlayMode(int32_t mode) {
  g_SceneMgr.m_nPlayMode = mode;
  // The switch is read through CheckedAt with the mode as index, so each mode used needs its entry
  // in the table.
  g_SceneMgr.m_bRanking = CheckedAt(g_SystemData.m_vRanking, mode).m_bOn;
}

// The challenge record for the challenge list. A missing file starts the
// challenge afresh without a word; a damaged or newer one is reported and
// kept aside first, so that the fresh record never overwrites it.
void LoadChallengeForTitle() {
  const eFileRead read = LoadChallengeData(g_StoryData);
  // A record that loaded is used as it is.
  if (read == kFileLoaded) return;
  if (read != kFileMissing) {
    const char* path = g_DataPath[kPathChallengeData];
    cStoryData probe;
    PrepareOverwrite(path, probe, false, kMaxStoryFileBytes);
    LogPrintfMsg("%s を読み込めません！\n元のファイルは別の名前で残し、チャレンジの記録を新しく始めます。", LogName(path).c_str());
  }
  // After the reset the list gets one entry per save slot, and a negative slot count gives none.
  g_StoryData.Reset();
  g_StoryData.m_vChallenge.resize(size_t(std::max(g_SystemData.m_nSlotCount, 0)));
}

}  // namespace

void RegisterTitleScene() {
  RegisterSceneFactory(kSceneTitle, [] { return std::make_unique<cTitleScene>(); });
}

cTitleScene::cTitleScene() : cMenuScene(kSceneTitle) {
  // Three phase methods, the menu and the two slot lists; Begin and End run the fades.
  SetPhases<cTitleScene>({&cTitleScene::MenuPhase, &cTitleScene::NewGamePhase, &cTitleScene::ContinuePhase});
}

cTitleScene::~cTitleScene() {
  ReleaseScenePictures({kPicTitle, kPicMenu, kPicIcons, kPicBox});
  ReleaseSceneSurfs();
}

void cTitleScene::Enter() {
  RequestSceneBgm(0);
  LoadScenePictures({kPicTitle, kPicMenu, kPicIcons, kPicBox});
  ResetMenuCursor(g_MenuCursor);

  const std::vector<int32_t> ids = OfferedItems(g_SystemData.m_vTitleMenu, kMaxItems);
  m_nItemCount = int32_t(ids.size());
  std::copy(ids.begin(), ids.end(), m_nItemId);

  // The last choice stands preselected. A start mode that no shown item has
  // stays the position unless it lies past the shown items, which would
  // decide for an id that is not shown.
  int32_t row = g_SceneMgr.m_nStartMode;
  // For example, with ids 0, 1, 5 and 6 shown, start mode 5 gives row 2. Start mode 3 is not shown
  // and stays row 3, which is on screen. Start mode 4 gives row 4, past the rows, so row 0 is
  // used.
  for (int32_t i = 0; i < m_nItemCount; ++i)
    if (m_nItemId[i] == g_SceneMgr.m_nStartMode) row = i;
  if (row < 0 || row >= m_nItemCount) row = 0;
  Cursor().nRow = row;
  Cursor().nX = m_nMenuX;
  Cursor().nY = m_nMenuY + kItemHeight * row;

  // With a menu picture the menu is centred on x 288: a picture 256 wide gives x 160.
  if (g_SystemData.m_bTitlePicture != 0) m_nMenuX = 288 - g_SurfaceTable[kPicMenu].nWidth / 2;
  BuildMenuImage();
  m_nSubStep = 0;
}

void cTitleScene::BuildMenuImage() {
  // Releasing first makes the surface added below the front of g_SceneSurfs, the one DrawTitle and
  // Begin use.
  ReleaseSceneSurfs();
  int32_t width = 0;
  if (g_SystemData.m_bTitlePicture != 0) {
    // Picture mode: the picture's width plus the 32-pixel indent the strips are drawn at.
    width = g_SurfaceTable[kPicMenu].nWidth + 32;
  } else {
    int32_t longest = 0;
    for (int32_t i = 0; i < m_nItemCount; ++i)
      longest = std::max(longest,
                         SjisStrLen(CheckedAt(g_SystemData.m_vTitleMenu, m_nItemId[i]).m_strCaption.c_str()));
    // Captions take 32 pixels a character from x 32, plus 2 for the frame: a longest caption of 5
    // characters gives 32·5 + 34 = 194.
    width = 32 * longest + 34;
  }
  // The height is 32 per row plus 2 (7 items give 226); if no surface is made, nothing is drawn
  // into it.
  DDSURFACEDATA* image = AddSceneSurface(width, kItemHeight * m_nItemCount + 2, 1, 1);
  if (image) DrawMenuItems(image);
}

void cTitleScene::DrawMenuItems(DDSURFACEDATA* surface) {
  if (g_SystemData.m_bTitlePicture != 0) {
    DDFillRect(surface, 0, 0, surface->nWidth, surface->nHeight, 0);
    DDSURFACEDATA& strips = g_SurfaceTable[kPicMenu];
    // Each row copies the strip of its item id, not of its row: id 5 comes from y 160 of the menu
    // picture.
    for (int32_t row = 0; row < m_nItemCount; ++row)
      DDBltFast(surface, 32, kItemHeight * row, strips.nWidth, kItemHeight, &strips, 0, kItemHeight * m_nItemId[row],
                0);
    return;
  }
  // Otherwise a framed box in colour 240 fills the surface, inset by one pixel, and captions go
  // over it at x 32.
  DDDrawFramedBox(surface, 1, 1, surface->nWidth - 2, surface->nHeight - 2, &g_SurfaceTable[kPicBox], 1,
                  kFrameColour);
  for (int32_t row = 0; row < m_nItemCount; ++row)
    g_Font[2].DrawText(surface, 32, kItemHeight * row,
                       CheckedAt(g_SystemData.m_vTitleMenu, m_nItemId[row]).m_strCaption.c_str());
}

void cTitleScene::DrawTitle() {
  // The full title picture is redrawn under the menu every frame.
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &g_SurfaceTable[kPicTitle], 0, 0, 0);
  if (!g_SceneSurfs.empty()) {
    DDSURFACEDATA& image = g_SceneSurfs.front();
    // A lost surface is drawn again before use and marked as restored.
    if (image.bLost != 0) {
      DrawMenuItems(&image);
      image.bLost = 0;
    }
    DDBltFast(&BackBuffer, m_nMenuX, m_nMenuY, image.nWidth, image.nHeight, &image, 0, 0, DDBLT_COLORKEY);
  }
  AnimateHighlightColors();
}

void cTitleScene::Begin() {
  // In 8-bit colour the menu image is redrawn on every fade frame.
  if (g_DDBpp == 8 && !g_SceneSurfs.empty()) DrawMenuItems(&g_SceneSurfs.front());
  DrawTitle();
  if (FadeInStep()) m_nPhase = kPhaseMenu;
}

void cTitleScene::End() {
  if (!FadeOutStep()) return;
  LeaveScene(true);
}

void cTitleScene::MenuPhase() {
  // Menu rows are 32 pixels apart from the menu's origin.
  MoveCursor(g_MenuCursor, Dirs(), m_nMenuX, m_nMenuY, 0, kItemHeight, 1, m_nItemCount);
  PlayCursorSE(Dirs(), kCursorSEVertical, 0);
  if (Decided()) {
    PlaySE(kSeDecide);
    const int32_t row = std::clamp(Cursor().nRow, int32_t(0), m_nItemCount - 1);
    Decide(m_nItemId[row]);
    return;
  }
  DrawTitle();
  DrawMenuCursor(&BackBuffer, Cursor().nX, Cursor().nY);
}

void cTitleScene::Decide(int32_t id) {
  // The start mode is stored for every id, even quit, so Enter preselects it next time.
  g_SceneMgr.m_nStartMode = id;
  switch (id) {
    case kItemNewStory:
    case kItemContinue:
      SetPlayMode(kModeStory);
      // The pushed level is the slot list's; sub-step 0 makes SlotPhase scan the slots on its
      // first frame.
      g_MenuCursor.Push(0);
      m_nSubStep = 0;
      m_nPhase = id == kItemNewStory ? kPhaseNewGame : kPhaseContinue;
      break;
    case kItemChallenge:
      SetPlayMode(kModeChallenge);
      // The challenge record is loaded, or begun afresh, before the challenge scene is chosen.
      LoadChallengeForTitle();
      g_SceneMgr.m_nNextScene = kSceneChallenge;
      m_nPhase = kPhaseEnd;
      break;
    case kItemFree:
      SetPlayMode(kModeFree);
      // Free play and replay leave only when the request returns true; otherwise the menu stays,
      // with the play mode already set.
      if (RequestStageFile()) {
        g_SceneMgr.m_nNextScene = kScenePlay;
        m_nPhase = kPhaseEnd;
      }
      break;
    case kItemReplay:
      SetPlayMode(kModeReplay);
      if (RequestWindowThread()) {
        g_SceneMgr.m_nNextScene = kScenePlay;
        m_nPhase = kPhaseEnd;
      }
      break;
    case kItemOptions:
      g_SceneMgr.m_nNextScene = kSceneOption;
      m_nPhase = kPhaseEnd;
      break;
    case kItemQuit:
      // Quit changes no phase: the menu keeps running until the window closes.
      PostMainWindowClose();
      break;
    default:
      break;
  }
}

void cTitleScene::NewGamePhase() { SlotPhase(false); }

void cTitleScene::ContinuePhase() { SlotPhase(true); }

void cTitleScene::SlotPhase(bool continuing) {
  if (m_nSubStep == 0) {
    // A new story skips the list only when the game has no save slots; continuing always shows it.
    if (!continuing && g_SystemData.m_bSaveSlots == 0) {
      // A game without save slots starts the story at once.
      StartGameDefault();
      g_SceneMgr.m_nNextScene = kSceneWorldMap;
      m_nPhase = kPhaseEnd;
      return;
    }
    // The first frame of a list scans the slots once, clears the cursor level and scrolls to the
    // top.
    ScanStorySlots(g_StorySlots);
    Cursor() = MenuCursorLevel{};
    m_nListTop = 0;
    m_nSubStep = 1;
  }

  const int32_t slots = int32_t(g_StorySlots.size());
  // At most ten rows show: 14 slots scroll through a window of 10.
  m_nVisibleRows = std::min(slots, kMaxVisibleSlots);
  MoveListCursor(g_MenuCursor, Dirs(), 1, m_nListTop, kSlotListY, 16, kSlotListX, m_nVisibleRows, slots, 0);
  PlayCursorSE(Dirs(), kCursorSEVertical, 0);
  if (Decided()) {
    const int32_t slot = Cursor().nRow;
    // The line is copied, so it keeps the state that was scanned even after FreeStorySlot changes
    // g_StorySlots.
    const cStorySlot line = CheckedAt(g_StorySlots, slot);
    // No sound here: each handler plays its own decide or refusal.
    if (continuing) ContinueFromSlot(slot, line);
    else NewStoryInSlot(slot, line);
    return;
  }
  if (Cancelled()) {
    PlaySE(kSeCancel);
    // Popping restores the menu's level, so the menu cursor comes back on the item that was
    // chosen.
    g_MenuCursor.Pop(1);
    m_nPhase = kPhaseMenu;
    m_nSubStep = 0;
    return;
  }
  // The slot list is drawn over the bare title picture, without the menu image.
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &g_SurfaceTable[kPicTitle], 0, 0, 0);
  AnimateHighlightColors();
  DrawSlotList(&BackBuffer, kSlotListX, kSlotListY, g_StorySlots, m_nListTop, m_nVisibleRows);
  DrawListCursor(&BackBuffer, Cursor().nX, Cursor().nY);
}

void cTitleScene::NewStoryInSlot(int32_t slot, const cStorySlot& line) {
  // A new story needs a slot without a story in it: a free one, or one whose
  // file cannot be read, which is kept aside first.
  if (line.Used()) {
    PlaySE(kSeRefused);
    return;
  }
  // An unreadable slot must be freed first; if that fails, the refusal is shown with the slot's
  // path and no story starts.
  if (line.Unreadable() && !FreeStorySlot(g_StorySlots, slot)) {
    PlaySE(kSeRefused);
    ShowSaveFailed(MakeStorySlotPath(slot));
    return;
  }
  PlaySE(kSeDecide);
  StartGameDefault();
  // The story belongs to this slot with auto-save on, so the world map saves it there when it
  // comes back from a stage.
  g_StoryData.m_nSaveSlot = slot;
  g_StoryData.m_bAutoSave = 1;
  g_SceneMgr.m_nNextScene = kSceneWorldMap;
  m_nPhase = kPhaseEnd;
}

void cTitleScene::ContinueFromSlot(int32_t slot, const cStorySlot& line) {
  // Loading is tried only for a used slot; a used slot that fails to load falls through to the
  // refusal.
  if (line.Used() && LoadStorySlot(g_StoryData, slot)) {
    PlaySE(kSeDecide);
    g_SceneMgr.m_nNextScene = kSceneWorldMap;
    m_nPhase = kPhaseEnd;
    return;
  }
  PlaySE(kSeRefused);
  // A free slot has nothing to continue; a file that cannot be read is told.
  if (line.Unreadable()) ShowCannotContinue(MakeStorySlotPath(slot), line.m_nState == kFileNewer);
}
