/*
 * Lists the open challenge stages, each with its cleared mark and best score, shows the ranking
 * panel of the stage under the cursor on request, and starts the chosen stage in the play scene.
 * Enter restores the list top and row kept in g_SceneMgr, makes the stage under the cursor the
 * game state's current stage and builds the screen. Begin fades in to ListPhase, which moves the
 * cursor and redraws; on decide or cancel it sets the next scene and jumps to the end phase, whose
 * fade-out leaves the scene. DrawChallengeScreen draws the whole picture through DrawScreen, and
 * UpdateChallengeCount refreshes the row counts that both the drawing and the list phase read.
 */
#include "play/scene_challenge.h"

#include <algorithm>
#include <memory>

#include "common/checked_at.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/font.h"
#include "media/sound.h"
#include "media/surface.h"
#include "play/game_start.h"
#include "play/highlight_anim.h"
#include "play/play_sound.h"
#include "play/ranking.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "play/story_progress.h"
#include "project/globals.h"
#include "project/paths.h"
#include "project/system_data.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kModeChallenge = 1;
constexpr int32_t kTitleItemChallenge = 2;  // its caption heads the screen
constexpr int32_t kStageText = 0;           // "ワールド"
constexpr int32_t kBestHeaderText = 3;      // "ハイスコア"
constexpr int32_t kTotalText = 4;           // "トータルスコア"
constexpr int32_t kRowsY = 160, kRowHeight = 32;
constexpr int32_t kCursorX = 32;
constexpr int32_t kPanelX = 292, kPanelY = 108;

// The level the shared menu cursor points at now; each call reads it again, so it follows the
// cursor's current level.
MenuCursorLevel& Cursor() { return *g_MenuCursor.m_pCur; }

// The ranking switch of the challenge mode's entry in the system data's ranking list.
bool RankingOn() { return CheckedAt(g_SystemData.m_vRanking, kModeChallenge).m_bOn != 0; }

}  // namespace

std::string ChallengeStagePath(int32_t n) {
  std::string path;
  // %02d pads to two digits: 7 gives "07" and 12 gives "12", while 100 and above take three.
  Format(path, "%s%02d-1.%s", g_DataPath[kPathChallengeStage], n, g_ExtTable[kExtStage]);
  return path;
}

void RegisterChallengeScene() {
  RegisterSceneFactory(kSceneChallenge, [] { return std::make_unique<cChallengeScene>(); });
}

cChallengeScene::cChallengeScene() : cMenuScene(kSceneChallenge) {
  // The table becomes CallSceneBegin, ListPhase, CallSceneEnd, which is kPhaseBegin 0, kPhaseList
  // 1 and kPhaseEnd 2.
  SetPhases<cChallengeScene>({&cChallengeScene::ListPhase});
}

cChallengeScene::~cChallengeScene() {
  ReleaseScenePictures({kPicIcons, kPicBox});
  ReleaseSceneSurfs();
}

void cChallengeScene::UpdateChallengeCount() {
  // Worked rows: with 12 stages and top 5, 5 + 10 > 12, so 12 - 5 = 7 rows show; with 30 stages
  // and top 0, all 10 rows show.
  m_nStageCount = g_SystemData.m_bChallengeAllOpen != 0 ? g_SystemData.m_nSlotCount : g_StoryData.m_nOpenChallenges;
  m_nVisibleRows = m_nListTop + kMaxRows <= m_nStageCount ? kMaxRows : m_nStageCount - m_nListTop;
}

void cChallengeScene::LoadStageByNumber(int32_t n) {
  cStoryData& story = g_StoryData;
  SetStoryStageFile(story, ChallengeStagePath(n).c_str(), 0, 0, 0);
  // Only modes that keep rankings read one, keyed by play mode, stage name and the story's key
  // fields.
  if (g_SceneMgr.m_bRanking != 0)
    LoadRanking(g_RankingData, g_SceneMgr.m_nPlayMode, story.m_strStage, story.m_bKeyed, story.m_nKeyA,
                story.m_nKeyB);
}

void cChallengeScene::DrawChallengeScreen(DDSURFACEDATA* surface) {
  const cStoryData& story = g_StoryData;
  DDClear(surface, 0);
  g_Font[2].DrawFrame(surface, 1, 1, 638, 478);

  const std::string& title = CheckedAt(g_SystemData.m_vTitleMenu, kTitleItemChallenge).m_strCaption;
  // Caption glyphs are 32 pixels wide, so a four-character caption starts at 320 - 64 = 256.
  g_Font[2].DrawTextF(surface, 320 - 32 * SjisStrLen(title.c_str()) / 2, 32, "%s", title.c_str());

  if (g_SystemData.m_bChallengeTotalScore != 0 && story.m_nBestSum >= 1) {
    const std::string& text = SystemText(kTotalText);
    // This line uses 16-pixel glyphs: label plus the sum's digits, so a seven-character label with
    // 12345 is 192 wide and starts at 224.
    const int32_t width = 16 * (SjisStrLen(text.c_str()) + CountDigits(story.m_nBestSum));
    g_Font[1].DrawTextF(surface, 320 - width / 2, 88, "%s%d", text.c_str(), story.m_nBestSum);
  }
  // The ranking panel takes the place of the best-score header, which shows only when the panel is
  // off.
  const bool panel = RankingOn() && story.m_bRankPanel != 0;
  if (!panel && g_SystemData.m_bChallengeBestScore != 0)
    g_Font[2].DrawTextF(surface, 32, 128, "         %s", SystemText(kBestHeaderText).c_str());

  UpdateChallengeCount();
  const std::string& label = SystemText(kStageText);
  // The mark column sits four characters past the label: a four-character label puts it at 32 * 8
  // = 256, and the score 64 pixels further.
  const int32_t markX = 32 * (SjisStrLen(label.c_str()) + 4);
  for (int32_t i = 0; i < m_nVisibleRows; ++i) {
    const int32_t n = m_nListTop + i + 1, y = kRowsY + kRowHeight * i;
    g_Font[2].DrawTextF(surface, 64, y, "%s%d", label.c_str(), n);
    // Row i shows stage m_nListTop + i + 1, whose record is at index n - 1: m_nA nonzero draws the
    // mark, m_nB is the best score.
    const cIntPair& record = CheckedAt(story.m_vChallenge, n - 1);
    if (record.m_nA != 0)
      DDBltFast(surface, markX, y, 32, 32, &g_SurfaceTable[kPicIcons], 96, 0, DDBLT_COLORKEY);
    if (g_SystemData.m_bChallengeBestScore != 0) g_Font[2].DrawTextF(surface, markX + 64, y, "%d", record.m_nB);
  }
  if (panel) DrawRankingTable(g_RankingData, surface, kPanelX, kPanelY, story.m_nRankPage, -1);
}

void cChallengeScene::Enter() {
  RequestSceneBgm(2);
  LoadScenePictures({kPicIcons, kPicBox});
  ResetMenuCursor(g_MenuCursor);
  m_nListTop = g_SceneMgr.m_nChallengeTop;
  Cursor().nRow = g_SceneMgr.m_nChallengeRow;
  Cursor().nX = kCursorX;
  // The cursor's y comes from its row's offset in the list: row 12 with top 5 gives 160 + 32 * 7 =
  // 384.
  Cursor().nY = kRowsY + kRowHeight * (Cursor().nRow - m_nListTop);
  LoadStageByNumber(Cursor().nRow + 1);
  BuildChallengeScreen();
  m_nSubStep = 0;
}

void cChallengeScene::Begin() {
  if (g_DDBpp == 8) RedrawScreen();
  ShowChallengeScreen();
  // At 8 bits per pixel the whole screen is redrawn during each fade frame; the list phase starts
  // once FadeInStep reports done.
  if (FadeInStep()) m_nPhase = kPhaseList;
}

void cChallengeScene::End() {
  if (!FadeOutStep()) return;
  LeaveScene(true);
}

void cChallengeScene::StartStage(int32_t row) {
  const std::string path = ChallengeStagePath(row + 1);
  // On failure the scene stays in the list phase, so the player can pick another stage.
  if (!LoadStageFile(path.c_str(), 1, &g_StageOrg, &g_HeroDef)) {
    // A read that ran out of memory has ended the game with its own message.
    if (StageLoadRanOutOfMemory()) return;
    PlaySE(kSeRefused);
    ErrBoxF("ステージファイル %s が読み込めません！", path.c_str());
    return;
  }
  PlaySE(kSeDecide);
  cStoryData& story = g_StoryData;
  // The game state takes g_StageFilePath as it stands after the load, not `path` built above.
  SetStoryStageFile(story, g_StageFilePath.c_str(), 0, 0, 0);
  story.m_nStagePart = 1;
  story.m_nStage = row + 1;
  SetStartLives(story, kModeChallenge);
  // The stage end goes on to the file of the stage's next part.
  story.m_bSequence = 1;
  // Row and top go back to the scene manager, so the list reopens on this stage after play.
  g_SceneMgr.m_nChallengeRow = row;
  g_SceneMgr.m_nChallengeTop = m_nListTop;
  g_SceneMgr.m_nNextScene = kScenePlay;
  g_SceneMgr.m_nPrevScene = kSceneChallenge;
  m_nPhase = kPhaseEnd;
}

void cChallengeScene::ListPhase() {
  UpdateChallengeCount();
  const uint16_t dir = Dirs();
  MoveListCursor(g_MenuCursor, dir, 1, m_nListTop, kRowsY, kRowHeight, kCursorX, m_nVisibleRows, m_nStageCount, 1);
  PlayCursorSE(dir, kCursorSEBoth, 0);
  // Any direction reloads the stage record and ranking and redraws, even when the cursor stayed at
  // a list edge.
  if (dir & (kCursorDirLeft | kCursorDirRight | kCursorDirUp | kCursorDirDown)) {
    LoadStageByNumber(Cursor().nRow + 1);
    RedrawScreen();
  }
  if (Decided()) {
    // An empty list has no stage 1 to start: its end would index a record
    // list that has none.
    if (m_nStageCount <= 0) PlaySE(kSeRefused);
    else StartStage(Cursor().nRow);
    // StartStage sets kPhaseEnd only after a successful load; otherwise this frame still draws the
    // list.
    if (m_nPhase == kPhaseEnd) return;
  } else if (Cancelled()) {
    PlaySE(kSeCancel);
    g_SceneMgr.m_nNextScene = kSceneTitle;
    g_SceneMgr.m_nPrevScene = kSceneChallenge;
    m_nPhase = kPhaseEnd;
    return;
  }

  cStoryData& story = g_StoryData;
  if (NewPress(kButtonPanel)) {
    if (RankingOn()) {
      PlaySE(kSePage);
      story.m_bRankPanel = story.m_bRankPanel != 0 ? 0 : 1;
      RedrawScreen();
    } else {
      // With rankings off the panel flag is cleared, so the best-score header cannot stay hidden.
      story.m_bRankPanel = 0;
    }
  } else if (NewPress(kButtonPage) && RankingOn() && g_SystemData.CountFlagsOn(g_SceneMgr.m_nPlayMode) >= 2) {
    PlaySE(kSePage);
    CycleRankingPage(story, g_SceneMgr.m_nPlayMode, 1);
    RedrawScreen();
  }
  ShowChallengeScreen();
  DrawMenuCursor(&BackBuffer, Cursor().nX, Cursor().nY);
}
