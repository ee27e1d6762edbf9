/*
 * Runs the world map. A cursor walks a grid of tiles and nodes, the view follows it, and standing
 * on a stage entry shows its text, value and ranking panel. Enter places the cursor from the story
 * data, renders the view into the map-render picture and, after a stage, auto-saves. Begin may
 * start a stage that must be played, or put the cursor back after a quit. MapPhase moves the
 * cursor and asks for confirmation, and ConfirmPhase loads and starts the stage. g_WorldMapMemory
 * keeps the rendered view and the cursor animation across scenes.
 */
#include "play/scene_world_map.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/draw_queue.h"
#include "media/font.h"
#include "media/sound.h"
#include "media/surface.h"
#include "play/highlight_anim.h"
#include "play/play_sound.h"
#include "play/player_file.h"
#include "play/ranking.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "play/story_progress.h"
#include "play/story_slots.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/compare_value.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

// Outlives each scene: the rendered view's position, whether it is rendered, the render count and
// the cursor's animation count.
cWorldMapMemory g_WorldMapMemory;

namespace {

// The cursor stays fixed on screen at cell (9, 7) of the view: 9·32 = 288 and 7·32 = 224.
constexpr int32_t kCursorX = 288, kCursorY = 224;
// 20 by 15 cells of 32 pixels fill the 640 by 480 screen.
constexpr int32_t kViewColumns = 20, kViewRows = 15;
constexpr int32_t kViewLeft = 9, kViewUp = 7;  // the cursor's cell within the view
constexpr int32_t kCell = 32;
constexpr int32_t kPanelX = 367, kPanelY = 64, kPanelWidth = 272, kPanelHeight = 352;
constexpr int32_t kInfoCentre = 304;
constexpr int32_t kConfirmY = 260;
constexpr int32_t kConfirmText = 10;  // "ステージに挑む", then "やっぱりやめる"
constexpr int32_t kValueText = 2;     // "スコア"
constexpr int32_t kModeStory = 0;
// The count runs 1..80: the cursor shows its first frame for 1..40 and its second for 41..80, and
// then the count restarts.
constexpr int32_t kAnimeSecondFrame = 40, kAnimePeriod = 80;
constexpr int32_t kMaxLifeDigits = 10;

// Only stage entries count as stages, and a null entry does not.
bool IsStage(const cWorldNodeEntry* entry) { return entry && entry->m_nType == kEntryStage; }

const cWorldTile& TileAt(int32_t column, int32_t row) {
  // MapCellIndex clamps the position, and both the cell and the tile type are looked up through
  // CheckedAt.
  const uint32_t type = CheckedAt(g_WorldMapData.m_vCell, cWorldMapScene::MapCellIndex(column, row));
  return CheckedAt(g_WorldMapData.m_vTile, int32_t(type));
}

bool StoryRankingOn() { return CheckedAt(g_SystemData.m_vRanking, kModeStory).m_bOn != 0; }

// A text in a font-1 box centred on x 304.
void DrawCentredBox(int32_t y, const std::string& text) {
  const int32_t chars = SjisStrLen(text.c_str());
  // 16 pixels a character: a text of 6 characters starts at 304 - 48 = 256.
  g_Font[1].DrawTextRect(&BackBuffer, kInfoCentre - 16 * chars / 2, y, 16 * chars, 16, text.c_str(), 0);
}

}  // namespace

void RegisterWorldMapScene() {
  RegisterSceneFactory(kSceneWorldMap, [] { return std::make_unique<cWorldMapScene>(); });
}

cWorldMapScene::cWorldMapScene() : cMenuScene(kSceneWorldMap) {
  // Two phase methods, the map and the confirmation; Begin and End run the fades.
  SetPhases<cWorldMapScene>({&cWorldMapScene::MapPhase, &cWorldMapScene::ConfirmPhase});
}

cWorldMapScene::~cWorldMapScene() {
  ReleaseScenePictures({kPicMapBack, kPicMapCells, kPicMapNodes, kPicIcons, kPicBox, kPicMapRender});
  ReleaseSceneSurfs();
}

MenuCursorLevel& cWorldMapScene::Cursor() { return *g_MenuCursor.m_pCur; }

bool cWorldMapScene::OnStage() const { return IsStage(m_pEntry); }

int32_t cWorldMapScene::MapCellIndex(int32_t column, int32_t row) {
  const cWorldMapData& map = g_WorldMapData;
  // Positions are clamped into the map, and an empty map clamps to 0.
  column = std::clamp(column, int32_t(0), std::max(map.m_nWidth - 1, int32_t(0)));
  // A negative row gives the column alone, the cell of row 0.
  if (row < 0) return column;
  row = std::clamp(row, int32_t(0), std::max(map.m_nHeight - 1, int32_t(0)));
  // Rows are m_nPitch_Shift bits apart: with a shift of 6, cell (3, 2) is 2·64 + 3 = 131.
  return (row << map.m_nPitch_Shift) + column;
}

const cWorldNodeEntry* cWorldMapScene::SelectNodeEntry(const cWorldNode* node) {
  if (!node) return nullptr;
  // The first entry whose conditions all hold wins, so the order of entries sets priority: a
  // positive switch must be set among the stage flags, and a nonzero variable must compare true
  // against its value.
  for (const cWorldNodeEntry& entry : node->m_vEntry) {
    if (entry.m_nSwitch > 0 && CheckedAt(g_StoryData.m_vStageFlag, entry.m_nSwitch) == 0) continue;
    if (entry.m_nVar != 0 &&
        !CompareValue(CheckedAt(g_StoryData.m_vCommonVar, entry.m_nVar), entry.m_nVarValue, entry.m_nVarOp))
      continue;
    // The sum of bests must reach the minimum: a sum of 12 skips an entry needing 15.
    if (g_StoryData.m_nBestSum < entry.m_nMinCount) continue;
    return &entry;
  }
  return nullptr;
}

bool cWorldMapScene::IsEntryCleared(const cWorldNodeEntry* entry) {
  return entry && CheckedAt(g_StoryData.m_vStageFlag, EntryStageId(*entry)) != 0;
}

bool cWorldMapScene::IsEntryOpen(const cWorldNodeEntry* entry) {
  return entry && (EntryPassable(*entry) || IsEntryCleared(entry));
}

void cWorldMapScene::SelectAtCursor() {
  m_pNode = g_WorldMapData.FindNode(Cursor().nColumn, Cursor().nRow);
  m_pEntry = SelectNodeEntry(m_pNode);
}

void cWorldMapScene::MoveMapCursor(uint16_t dir) {
  MenuCursorLevel& c = Cursor();
  // Any direction remembers the cursor before the move: in the story, for a return after a quit,
  // and in m_SavedCursor, to undo a blocked step.
  if (dir & (kCursorDirLeft | kCursorDirRight | kCursorDirUp | kCursorDirDown)) {
    g_StoryData.m_nPrevMapX = c.nColumn;
    g_StoryData.m_nPrevMapY = c.nRow;
    m_SavedCursor = c;
  }
  const cWorldMapData& map = g_WorldMapData;
  // Only one direction acts per step, checked left, right, up, then down; at an edge the cursor
  // stays inside the map.
  if (dir & kCursorDirLeft) {
    m_nDirection = kFaceLeft;
    if (c.nColumn > 0) --c.nColumn;
  } else if (dir & kCursorDirRight) {
    m_nDirection = kFaceRight;
    if (c.nColumn < map.m_nWidth - 1) ++c.nColumn;
  } else if (dir & kCursorDirUp) {
    m_nDirection = kFaceUp;
    if (c.nRow > 0) --c.nRow;
  } else if (dir & kCursorDirDown) {
    m_nDirection = kFaceDown;
    if (c.nRow < map.m_nHeight - 1) ++c.nRow;
  }
  SelectAtCursor();
  // With an active entry, only a wall blocks, whatever the tile; without one, the tile's blocked
  // flag decides.
  const bool blocked = m_pEntry ? m_pEntry->m_nType == kEntryWall : TileAt(c.nColumn, c.nRow).m_bBlocked != 0;
  if (blocked) {
    // The blocked step is undone, and the screen position is reset with it.
    c = m_SavedCursor;
    c.nX = kCursorX;
    c.nY = kCursorY;
    return;
  }
  // The view keeps the cursor at cell (9, 7): column 4 gives view x -5, so the five leftmost view
  // columns lie off the map.
  m_nViewX = c.nColumn - kViewLeft;
  m_nViewY = c.nRow - kViewUp;
  g_StoryData.m_nMapDir = m_nDirection;
  // A render happens only when nothing is rendered yet or the view moved.
  if (!g_WorldMapMemory.bRendered || g_WorldMapMemory.nViewX != m_nViewX || g_WorldMapMemory.nViewY != m_nViewY)
    RenderMap();
  c.nX = kCursorX;
  c.nY = kCursorY;
}

void cWorldMapScene::RenderMap() {
  RenderWorldMap(&g_SurfaceTable[kPicMapRender]);
  g_WorldMapMemory.bRendered = true;
  g_WorldMapMemory.nViewX = m_nViewX;
  g_WorldMapMemory.nViewY = m_nViewY;
}

void cWorldMapScene::RenderWorldMap(DDSURFACEDATA* target) {
  ++g_WorldMapMemory.nRenders;
  const cWorldMapData& map = g_WorldMapData;
  // The background colour goes first, so cells outside the map show it.
  DDFillRect(target, 0, 0, 640, 480, uint32_t(map.m_nBackColor));
  if (map.m_bBackPicture != 0) {
    // A negative view shifts the background right instead of reading from a negative offset: view
    // x -5 copies from x 0 to screen x 160.
    const int32_t sx = m_nViewX >= 0 ? kCell * m_nViewX : 0, tx = m_nViewX >= 0 ? 0 : -kCell * m_nViewX;
    const int32_t sy = m_nViewY >= 0 ? kCell * m_nViewY : 0, ty = m_nViewY >= 0 ? 0 : -kCell * m_nViewY;
    DDBltFast(target, tx, ty, 640 - tx, 480 - ty, &g_SurfaceTable[kPicMapBack], sx, sy, 0);
  }

  DDSURFACEDATA* cells = &g_SurfaceTable[kPicMapCells];
  // The cell blits are queued and flushed together, and the nodes follow in a second queue.
  DDBeginQueue(0);
  for (int32_t row = 0; row < kViewRows; ++row) {
    const int32_t mapRow = m_nViewY + row;
    if (mapRow < 0 || mapRow >= map.m_nHeight) continue;
    for (int32_t column = 0; column < kViewColumns; ++column) {
      const int32_t mapColumn = m_nViewX + column;
      if (mapColumn < 0 || mapColumn >= map.m_nWidth) continue;
      // Cell pictures sit five to a row, and negative chips count as 0: chip 7 comes from (64,
      // 32).
      const int32_t n = std::max(TileAt(mapColumn, mapRow).m_nChip, int32_t(0));
      DDBltFast(target, kCell * column, kCell * row, kCell, kCell, cells, kCell * (n % 5), kCell * (n / 5),
                DDBLT_COLORKEY);
    }
  }
  DDFlushQueue();

  DDSURFACEDATA* nodes = &g_SurfaceTable[kPicMapNodes];
  DDBeginQueue(0);
  // Each node in view is drawn with its current entry; a node with no active entry is left out.
  for (const cWorldNode& node : map.m_vNode) {
    const int32_t column = node.m_nX - m_nViewX, row = node.m_nY - m_nViewY;
    if (column < 0 || column >= kViewColumns || row < 0 || row >= kViewRows) continue;
    const cWorldNodeEntry* entry = SelectNodeEntry(&node);
    if (!entry) continue;
    // A cleared entry uses the second column of the node picture, and the entry's picture row
    // selects the row.
    DDBltFast(target, kCell * column, kCell * row, kCell, kCell, nodes, IsEntryCleared(entry) ? kCell : 0,
              kCell * EntryPictureRow(*entry), DDBLT_COLORKEY);
  }
  DDFlushQueue();
}

// The first scene surface, which Enter adds for the ranking panel; null when none was made.
DDSURFACEDATA* cWorldMapScene::Panel() { return g_SceneSurfs.empty() ? nullptr : &g_SceneSurfs.front(); }

void cWorldMapScene::RedrawPanel() {
  DDSURFACEDATA* panel = Panel();
  if (!panel) return;
  DDClear(panel, 0);
  // The panel shows the ranking table at the story's current page.
  DrawRankingTable(g_RankingData, panel, 0, 0, g_StoryData.m_nRankPage, -1);
  panel->bLost = 0;
}

void cWorldMapScene::DrawWorldMap(bool showInfo) {
  DDSURFACEDATA& picture = g_SurfaceTable[kPicMapRender];
  // A lost render is marked restored and rendered again before it is copied.
  if (picture.bLost != 0) {
    picture.bLost = 0;
    RenderMap();
  }
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &picture, 0, 0, 0);

  // Picture offsets per facing, clamped to 0..3; the second animation frame lies 32 pixels to the
  // right.
  static constexpr int32_t kFacingCell[4][2] = {{0, 64}, {64, 64}, {64, 96}, {0, 96}};
  const int32_t facing = std::clamp(m_nDirection, int32_t(0), int32_t(3));
  int32_t& anime = g_WorldMapMemory.nCursorAnime;
  ++anime;
  const int32_t second = anime > kAnimeSecondFrame ? kCell : 0;
  if (anime >= kAnimePeriod) anime = 0;
  DDBltFast(&BackBuffer, kCursorX, kCursorY, kCell, kCell, &g_SurfaceTable[kPicIcons], kFacingCell[facing][0] + second,
            kFacingCell[facing][1], DDBLT_COLORKEY);

  if (g_SystemData.m_bShowLives != 0) {
    const int32_t lives = g_StoryData.m_nLives;
    // Endless lives show the one character ∞; otherwise the count of digits, at most 10, sizes the
    // frame: 3 digits give 64 pixels at x 621 - 64 = 557.
    const int32_t digits = lives == kEndless ? 1 : std::min(CountDigits(lives), kMaxLifeDigits);
    const int32_t x = 621 - 16 * (digits + 1);
    g_Font[1].DrawFrame(&BackBuffer, x, 17, 16 * (digits + 1), 20);
    DDBltFast(&BackBuffer, x, 19, 16, 16, &g_SurfaceTable[kPicIcons], 0, 48, DDBLT_COLORKEY);
    if (lives == kEndless) g_Font[1].DrawText(&BackBuffer, x + 16, 19, "∞");
    else g_Font[1].DrawTextF(&BackBuffer, x + 16, 19, "%d", lives);
  }

  // Stage info is drawn only when asked for and on a stage; the confirmation passes false.
  if (!showInfo || !OnStage()) return;
  if (StoryRankingOn() && g_StoryData.m_bRankPanel != 0) {
    if (DDSURFACEDATA* panel = Panel()) {
      if (panel->bLost != 0) RedrawPanel();
      DDBltFast(&BackBuffer, kPanelX, kPanelY, kPanelWidth, kPanelHeight, panel, 0, 0, DDBLT_COLORKEY);
    }
  }
  const bool showValue = g_SystemData.m_bShowStageValue != 0 && m_nStageValue >= 1;
  // With the value shown, the text rises to 184 and the value sits at 204; without it, the text is
  // at 204.
  const int32_t y = showValue ? 184 : 204;
  if (!m_pEntry->m_strText.empty()) DrawCentredBox(y, m_pEntry->m_strText);
  if (showValue) {
    std::string text;
    Format(text, "%s%d", SystemText(kValueText).c_str(), m_nStageValue);
    DrawCentredBox(y + 20, text);
  }
}

void cWorldMapScene::ShowStageInfo() {
  const cWorldNodeEntry& entry = *m_pEntry;
  cStoryData& story = g_StoryData;
  SetStoryStageFile(story, entry.m_strStage.c_str(), entry.m_bKeyed, entry.m_nKeyA, entry.m_nKeyB);
  m_nStageValue = FindStageEntryValue(story, story.m_strStageKey);
  // The ranking panel is loaded only when the play mode's ranking is on.
  if (g_SceneMgr.m_bRanking == 0) return;
  LoadRanking(g_RankingData, g_SceneMgr.m_nPlayMode, story.m_strStage, story.m_bKeyed, story.m_nKeyA,
              story.m_nKeyB);
  CycleRankingPage(story, g_SceneMgr.m_nPlayMode, 0);
  RedrawPanel();
}

void cWorldMapScene::StartMapStage() {
  const cWorldNodeEntry& entry = *m_pEntry;
  cStoryData& story = g_StoryData;
  // The map entry's number is kept in the story with the stage.
  story.m_nMapEntry = g_WorldMapData.EntryNumber(m_pEntry);
  SetStoryStageFile(story, g_StageFilePath.c_str(), entry.m_bKeyed, entry.m_nKeyA, entry.m_nKeyB);
  story.m_nStage = EntryStageId(entry);
  story.m_nStagePart = 1;
  // Without carry-over each stage starts with story mode's lives. With carry-over it is endless
  // when story mode has endless lives, and otherwise the lives left plus one: 3 left gives 4.
  if (g_SystemData.m_bLivesCarryOver == 0)
    story.m_nInitLives = CheckedAt(g_SystemData.m_vLives, kModeStory);
  else if (CheckedAt(g_SystemData.m_vEndlessLives, kModeStory) != 0)
    story.m_nInitLives = kEndless;
  else
    story.m_nInitLives = story.m_nLives + 1;
}

bool cWorldMapScene::LoadEntryStage(bool mustPlay) {
  // The count of failures already shown is taken before the read, for NoteFailureTold below.
  const uint64_t told = FailuresTold();
  if (LoadStageFile(m_pEntry->m_strStage.c_str(), 1, &g_StageOrg, &g_HeroDef)) return true;
  // A read that ran out of memory has ended the game with its own message.
  if (StageLoadRanOutOfMemory()) return false;
  std::string text;
  Format(text, "ステージファイル %s が読み込めません！", m_pEntry->m_strStage.c_str());
  // A stage the map must play ends the game: the failure is noted before
  // its box, and kept when the read's own box was closed by a close signal.
  if (mustPlay) NoteFailureTold(text.c_str(), told);
  ErrBox(text.c_str());
  return false;
}

void cWorldMapScene::Enter() {
  RequestSceneBgm(1);
  // The background picture keeps the name of its table entry: the map
  // record names none.
  LoadScenePictures({kPicMapBack, kPicMapCells, kPicMapNodes, kPicIcons, kPicBox, kPicMapRender});
  ResetMenuCursor(g_MenuCursor);
  // The stage values are summed before any entry is selected.
  SumWorldMapStageValues(g_StoryData);

  MenuCursorLevel& c = Cursor();
  c.nColumn = g_StoryData.m_nMapX;
  c.nRow = g_StoryData.m_nMapY;
  c.nX = kCursorX;
  c.nY = kCursorY;
  m_nViewX = c.nColumn - kViewLeft;
  m_nViewY = c.nRow - kViewUp;
  m_nDirection = g_StoryData.m_nMapDir;
  SelectAtCursor();
  m_SavedCursor = c;

  // The panel surface is added, and drawn only when it was made.
  if (AddSceneSurface(kPanelWidth, kPanelHeight, 1, 0)) RedrawPanel();
  if (OnStage()) {
    ShowStageInfo();
    // Recording the shown cell keeps MapPhase from loading the info again until the cursor moves.
    m_ShownCursor = c;
  }
  // Back from a stage with auto-save on: the story goes to its slot, and a
  // save that fails is told to the player before the map goes on (a story
  // without a slot has nowhere to go).
  const int32_t slot = g_StoryData.m_nSaveSlot;
  // Only a return from play with auto-save on saves, and only a story with a slot of 0 or more.
  if (g_StoryData.m_bAutoSave != 0 && g_SceneMgr.m_nPrevScene == kScenePlay && slot >= 0 &&
      !SaveStorySlot(g_StoryData, slot))
    ShowSaveFailed(MakeStorySlotPath(slot));
  // The view is always rendered on entry.
  RenderMap();
  m_nSubStep = 0;
}

void cWorldMapScene::Begin() {
  // In 8-bit colour the panel is redrawn on every fade frame.
  if (g_DDBpp == 8) RedrawPanel();
  // Stage info is hidden while a quit request is pending.
  DrawWorldMap(g_StoryData.m_bQuitRequest == 0);
  if (!FadeInStep()) return;
  if (OnStage()) {
    if (g_StoryData.m_bQuitRequest == 0) {
      // A stage that is neither cleared nor passable must be played: it
      // starts at once, unless the player just came from the map menu.
      if (g_SceneMgr.m_nPrevScene != kSceneMapMenu && !IsEntryOpen(m_pEntry)) {
        if (LoadEntryStage(true)) {
          StartMapStage();
          // The story's previous position becomes this cell.
          g_StoryData.m_nPrevMapX = Cursor().nColumn;
          g_StoryData.m_nPrevMapY = Cursor().nRow;
          LeaveFor(kScenePlay);
          return;
        }
        // The stage the map needs played cannot be read: the game ends.
        PostFailureCloseF("ステージファイル %s が読み込めません！", m_pEntry->m_strStage.c_str());
      }
    } else {
      // Left through the pause menu or after a miss: back to where the
      // stage was entered from, unless it was cleared.
      g_StoryData.m_bQuitRequest = 0;
      // A stage left uncleared sends the cursor back to the position stored before it, and the
      // view and entry follow.
      if (!IsEntryCleared(m_pEntry)) {
        MenuCursorLevel& c = Cursor();
        c.nColumn = g_StoryData.m_nPrevMapX;
        c.nRow = g_StoryData.m_nPrevMapY;
        m_nViewX = c.nColumn - kViewLeft;
        m_nViewY = c.nRow - kViewUp;
        SelectAtCursor();
        m_SavedCursor = c;
        RenderMap();
      }
    }
  }
  // The map phase begins once the fade-in is done, in every case that reaches here.
  m_nPhase = kPhaseMap;
}

void cWorldMapScene::LeaveFor(int32_t scene) {
  m_nSubStep = 0;
  m_nPhase = kPhaseEnd;
  g_SceneMgr.m_nNextScene = scene;
}

void cWorldMapScene::End() {
  // The map, with its info, is drawn on every fade-out frame.
  DrawWorldMap(true);
  if (!FadeOutStep()) return;
  LeaveScene(true);
}

void cWorldMapScene::PanelButtons() {
  // The panel button toggles the panel only when story ranking is on; otherwise it forces the
  // panel off.
  if (NewPress(kButtonPanel)) {
    if (StoryRankingOn()) {
      PlaySE(kSePage);
      g_StoryData.m_bRankPanel = g_StoryData.m_bRankPanel != 0 ? 0 : 1;
    } else {
      g_StoryData.m_bRankPanel = 0;
    }
    RedrawPanel();
  } else if (NewPress(kButtonPage) && StoryRankingOn()) {
    // Pages cycle only when the play mode has at least two flags on; the panel is redrawn either
    // way.
    if (g_SystemData.CountFlagsOn(g_SceneMgr.m_nPlayMode) >= 2) {
      PlaySE(kSePage);
      CycleRankingPage(g_StoryData, g_SceneMgr.m_nPlayMode, 1);
    }
    RedrawPanel();
  }
}

void cWorldMapScene::MapPhase() {
  MoveMapCursor(Dirs());
  PlayCursorSE(Dirs(), kCursorSEBoth, 0);
  // After a blocked step the cursor is restored but m_pEntry still names the blocked cell's entry,
  // so the entry is selected again here.
  SelectAtCursor();
  MenuCursorLevel& c = Cursor();
  if (OnStage()) {
    // Stage info is reloaded only when the cursor reaches a different cell.
    if (c.nColumn != m_ShownCursor.nColumn || c.nRow != m_ShownCursor.nRow) {
      ShowStageInfo();
      m_ShownCursor = c;
    }
    // Walking onto a stage that must be played always asks for it; a
    // cleared stage is asked for on button 1 only when it may be replayed.
    const bool replayable = !(IsEntryCleared(m_pEntry) && !EntryReenter(*m_pEntry));
    // The position is stored, and a level is pushed for the two-line confirmation.
    if (!IsEntryOpen(m_pEntry) || (Decided() && replayable)) {
      g_StoryData.m_nMapX = c.nColumn;
      g_StoryData.m_nMapY = c.nRow;
      g_MenuCursor.Push(0);
      m_nSubStep = 0;
      m_nPhase = kPhaseConfirm;
    }
    PanelButtons();
  }
  // Cancel opens the map menu, storing where the cursor stands.
  if (Cancelled()) {
    PlaySE(kSeMapMenu);
    g_StoryData.m_nMapX = Cursor().nColumn;
    g_StoryData.m_nMapY = Cursor().nRow;
    LeaveFor(kSceneMapMenu);
    return;
  }
  DrawWorldMap(true);
}

void cWorldMapScene::CancelConfirm() {
  g_MenuCursor.Pop(1);
  // On a stage that must be played the cursor steps back off it.
  if (!IsEntryOpen(m_pEntry)) {
    Cursor() = m_SavedCursor;
    SelectAtCursor();
  }
  m_nSubStep = 0;
  m_nPhase = kPhaseMap;
}

void cWorldMapScene::ConfirmPhase() {
  if (m_nSubStep == 0) {
    PlaySE(kSeDecide);
    // The first frame loads the stage and preselects row 1, the second text.
    m_bStageLoadable = LoadEntryStage(false) ? 1 : 0;
    Cursor().nRow = 1;
    m_nSubStep = 1;
    return;
  }
  // The list is centred on x 304 from the two system texts starting at 10.
  const int32_t x = GetCenteredTextX(kInfoCentre, kConfirmText, 2, 1);
  MoveCursor(g_MenuCursor, Dirs(), x, kConfirmY, 0, 16, 1, 2);
  PlayCursorSE(Dirs(), kCursorSEVertical, 0);
  if (Decided()) {
    PlaySE(kSeDecide);
    // The stage starts only on row 0 with a stage that loaded; any other decision cancels.
    if (Cursor().nRow == 0 && m_bStageLoadable != 0) {
      g_StoryData.m_nMapDir = m_nDirection;
      StartMapStage();
      LeaveFor(kScenePlay);
    } else {
      CancelConfirm();
    }
    return;
  }
  if (Cancelled()) {
    PlaySE(kSeCancel);
    CancelConfirm();
    return;
  }
  PanelButtons();
  // False hides the stage info under the confirmation.
  DrawWorldMap(false);
  DrawTextList(&BackBuffer, x, kConfirmY, kConfirmText, 2, 1);
  DrawListCursor(&BackBuffer, Cursor().nX, Cursor().nY);
}
