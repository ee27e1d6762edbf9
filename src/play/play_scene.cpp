#include "play/play_scene.h"

#include <algorithm>
#include <memory>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/state_digest.h"
#include "media/blit.h"
#include "media/draw_core.h"
#include "media/font.h"
#include "media/screen_effects.h"
#include "media/input.h"
#include "media/surface.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "play/play_rules.h"
#include "play/play_settings.h"
#include "play/game_start.h"
#include "play/play_sound.h"
#include "play/ranking.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/stage_images.h"
#include "play/story_progress.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/chara_graphic.h"
#include "runtime/play_displays.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_record.h"

cMenuCursor g_MenuCursor;

namespace {

constexpr int32_t kSlotCursor = 49;  // the icon sheet: the 16 x 16 cursor at (64, 0)
constexpr int32_t kSlotBanner = 51;  // the banner sheet
constexpr int32_t kBannerFrames = 80;
constexpr int32_t kMenuY = 272;
constexpr int32_t kContinueX = 320;

// Fixed texts of the menus: the pause menu's four items (to title, resume,
// retry, to the world map) and the continue choice (retry, to the map).
constexpr int32_t kTextToTitle = 17;
constexpr int32_t kTextResume = 20;
constexpr int32_t kTextRetry = 21;
constexpr int32_t kTextToMap = 24;
constexpr int32_t kTextContinueFirst = 23;
constexpr int32_t kTextRankingHint = 28;

enum ePauseItem : int32_t { kItemToTitle = 0, kItemResume = 1, kItemRetry = 2, kItemToMap = 3 };

cInputRec* Input0() { return g_InputRecs.empty() ? nullptr : &g_InputRecs[0]; }

uint16_t MenuButtons() {
  cInputRec* rec = Input0();
  return rec ? rec->m_wButton : 0;
}
uint16_t MenuDirs() {
  cInputRec* rec = Input0();
  return rec ? rec->m_wDir : 0;
}
// A menu frame's input: the buttons latched (a press counts once), the
// directions repeated.
void ReadMenuInput() {
  if (cInputRec* rec = Input0()) {
    LatchButtons(*rec, 3);
    UpdateKeyRepeat(*rec);
  }
}

const std::string& SystemText(int32_t i) { return CheckedAt(g_SystemData.m_vTexts, i); }

void DrawCursor(int32_t x, int32_t y) {
  DDBltFast(&BackBuffer, x, y, 16, 16, &g_SurfaceTable[kSlotCursor], 64, 0, DDBLT_COLORKEY);
}

// The enabled items of a menu as DrawTextList draws a text list: each
// caption after a blank for the cursor, one per line.
void DrawMenuList(int32_t x, int32_t y, const std::vector<cCmd>& menu) {
  std::string text;
  int32_t widest = 0, count = 0;
  for (const cCmd& item : menu) {
    if (!item.m_bEnabled) continue;
    text += ' ';
    text += item.m_strCaption;
    text += '\n';
    widest = std::max(widest, SjisStrLen(item.m_strCaption.c_str()));
    ++count;
  }
  if (count == 0) return;
  g_Font[1].DrawTextRect(&BackBuffer, x, y, (widest + 1) * 16, count * 16, text.c_str(), 0);
}

// The centred notice and hint texts at y 456 with font 1.
void DrawCentredText(const std::string& text) {
  const int32_t x = 320 - SjisStrLen(text.c_str()) * 16 / 2;
  g_Font[1].DrawText(&BackBuffer, x, 456, text.c_str());
}

bool StageCleared() {
  const int32_t stage = g_StoryData.m_nStage;
  return stage >= 0 && size_t(stage) < g_StoryData.m_vStageFlag.size() &&
         g_StoryData.m_vStageFlag[size_t(stage)] != 0;
}

bool ChallengeCleared() {
  const int32_t slot = g_StoryData.m_nStage - 1;
  return slot >= 0 && size_t(slot) < g_StoryData.m_vChallenge.size() &&
         g_StoryData.m_vChallenge[size_t(slot)].m_nA != 0;
}

}  // namespace

cGameScene* GetGameScene() { return dynamic_cast<cGameScene*>(g_pGameScene.load()); }

void RegisterPlayScene() {
  RegisterSceneFactory(kScenePlay, [] { return std::make_unique<cGameScene>(); });
}

// ---------------------------------------------------------------- the scene

cGameScene::cGameScene() : m_ScrollX(g_ObjAxisX), m_ScrollY(g_ObjAxisY) {
  SetPhases<cGameScene>({&cGameScene::IntroPhase, &cGameScene::PlayPhase, &cGameScene::PauseMenuPhase,
                         &cGameScene::StageEndPhase, &cGameScene::ContinuePhase, &cGameScene::GameOverPhase});
  m_ScrollX.Clear();
  m_ScrollY.Clear();
  m_vGroupFlags.assign(60, 0);
  g_StoryData.m_nBgm = 0;
  g_pAttackObjs = &m_Attack;
  g_PlayState.m_pRequests = this;
  g_PlayState.m_pCommonVar = &g_StoryData.m_vCommonVar;
  SetDefeatRewards(this);
  SetPlayOutcomes(this);
  SetSummonHost(this);
  SetHoldRunner(this);
}

cGameScene::~cGameScene() {
  if (g_PlayState.m_pRequests == this) g_PlayState.m_pRequests = nullptr;
  if (GetDefeatRewards() == this) SetDefeatRewards(nullptr);
  if (GetPlayOutcomes() == this) SetPlayOutcomes(nullptr);
  if (GetSummonHost() == this) SetSummonHost(nullptr);
  if (GetHoldRunner() == this) SetHoldRunner(nullptr);
  ClearPlayDisplays();
  // The objects go with the scene: attack objects first (they point at
  // characters), then the characters, items and effects.
  m_Attack.Clear();
  if (g_pAttackObjs == &m_Attack) g_pAttackObjs = nullptr;
  ClearPlayObjects();
}

void cGameScene::Run() {
  if (m_nPhase == -1) {
    m_bFailed = 0;
    try {
      Enter();
    } catch (...) {
      ReportSceneException("Enter");
      m_bFailed = 1;
    }
    m_nPhase = kPhaseFadeIn;
  }
  m_bPlayedFrame = 0;
  // After a failed entry or set-up the close has been asked for; nothing
  // runs on a stage that was never built.
  if (m_bFailed) return;
  if (m_nPhase < 0 || m_nPhase >= int32_t(m_Phases.size())) {
    LogPrintf("err Phase[%d] ( %d )", m_nPhase, int32_t(m_Phases.size()));
    TraceFatal(g_hWnd.load(), "err Phase[%d] ( %d )", m_nPhase, int32_t(m_Phases.size()));
    m_bFailed = 1;
    return;
  }
  (this->*m_Phases[size_t(m_nPhase)])();
}

void cGameScene::Enter() {
  m_vRankSlot.resize(5, 0);
  m_vOffered.resize(5, 0);
  SelectIconSheets();
  SetBackPictureEntries(g_StageOrg);
  const char* failedFile = nullptr;
  if (g_SceneMgr.m_nPrevScene == kScenePlay) {
    if (!LoadBackPictures(&failedFile)) {
      EndForMissingPicture(failedFile);
      m_bFailed = 1;
      return;
    }
  } else {
    if (!LoadPlayPictures(&failedFile)) {
      EndForMissingPicture(failedFile);
      m_bFailed = 1;
      return;
    }
    LoadCharaBitmaps();
    LoadSwordImages();
    LoadEffectImages();
    RebuildWorkSheets();
    GameStartReset();
    // The first life of a new game. A replay's attempt starts from the game
    // state its file holds, which the title loaded: its lives are already
    // counted, as they are when the replay starts over.
    if (!ReplayHoldsGameState()) UseLife(g_StoryData);
  }
  SetStage(g_SceneMgr.m_nPrevScene == kScenePlay ? 1 : 0, 1);
  ResetMenuCursor(g_MenuCursor);
  m_nSubStep = 0;
}

void cGameScene::Begin() {
  DrawFrame(0, 1, 0, 1);
  if (DDFadeIn(g_WorkPalette, 0, 255, 0, 0, 0, double(g_SceneMgr.m_nFadeSpeed), g_Palette, false))
    m_nPhase = kPhaseIntro;
}

void cGameScene::End() {
  if (!DDFadeOut(g_WorkPalette, 0, 255, 0, 0, 0, double(g_SceneMgr.m_nFadeSpeed), g_Palette, false)) return;
  DDClear(&BackBuffer, 16);
  if ((g_SceneMgr.m_nStartMode == kStartFree && g_StoryData.m_bSequence == 0) || g_bFreeStage.load() != 0) {
    g_StoryData.m_bSequence = 0;
    // The free stage plays again from the file it started from.
    const std::string path = g_StageFilePath;
    if (!StartGame(path.c_str(), 0)) PostFailureCloseF("ステージファイル %s の読み込みに失敗", path.c_str());
  }
  g_SceneMgr.m_nFps = 60;
  g_SceneMgr.m_nScene = g_SceneMgr.m_nNextScene;
  g_SceneMgr.m_nPrevScene = kScenePlay;
  m_nPhase = -1;
}

// ---------------------------------------------------------------- phases

void cGameScene::IntroPhase() {
  DrawFrame(0, 1, 0, 1);
  const bool skip = g_bFromEditor.load() != 0 && g_bFreeStage.load() != 0;
  if (!skip) {
    DDSURFACEDATA* sheet = &g_SurfaceTable[kSlotBanner];
    if (g_SceneMgr.m_nStartMode == kStartReplay) {
      if (++m_nBannerCounter < kBannerFrames) {
        DDBltFast(&BackBuffer, 256, 224, 128, 32, sheet, 0, 32, DDBLT_COLORKEY);
        return;
      }
    } else {
      if (StageNumberBanner(g_Stage) != 0 && m_nBannerCounter < kBannerFrames) {
        ++m_nBannerCounter;
        DDBltFast(&BackBuffer, 256, 224, 128, 32, sheet, 0, 0, DDBLT_COLORKEY);
        DDBltNumber(&BackBuffer, 384, 224, 32, 32, sheet, 0, 128, DDBLT_COLORKEY, g_StoryData.m_nStagePart, 1, 0);
        return;
      }
      if (StageSecondBanner(g_Stage) != 0 && m_nBanner2Counter < kBannerFrames) {
        ++m_nBanner2Counter;
        DDBltFast(&BackBuffer, 280, 224, 80, 32, sheet, 160, 0, DDBLT_COLORKEY);
        return;
      }
    }
  }
  if (cHero* hero = GetHero()) hero->m_Anime.SetAnime(hero->m_nFacing == 1 ? 0 : 2, true);
  m_nBannerCounter = 0;
  m_nPhase = kPhasePlay;
}

std::vector<cCmd> BuildPauseMenu(int32_t playMode) {
  std::vector<cCmd> menu;
  for (int32_t text : {kTextToTitle, kTextResume, kTextRetry, kTextToMap}) menu.emplace_back(1, SystemText(text));
  switch (playMode) {
    case kPlayStory:
      menu[kItemRetry].m_bEnabled = g_SystemData.m_bStoryRetry != 0 && StageCleared();
      menu[kItemToMap].m_bEnabled = g_SystemData.m_bStoryToMap != 0 && StageCleared();
      break;
    case kPlayChallenge:
      menu[kItemRetry].m_bEnabled = g_SystemData.m_bChallengeRetry != 0 && ChallengeCleared();
      menu[kItemToMap].m_bEnabled = 0;
      break;
    case kPlayFree:
      // Free play has no place on the world map: its game state holds no
      // map position or story of its own, so the map would open on a dead
      // end that the map menu could save as a story.
    case kPlayReplay: menu[kItemToMap].m_bEnabled = 0; break;
    default: break;
  }
  return menu;
}

void cGameScene::PauseMenuPhase() {
  if (m_nSubStep == 0) {
    m_vPauseMenu = BuildPauseMenu(g_SceneMgr.m_nPlayMode);
    ResetMenuCursor(g_MenuCursor);
    m_nSubStep = 1;
  }
  ReadMenuInput();
  const int32_t x = GetCenteredListX(320, m_vPauseMenu);
  const int32_t count = cCmd::CountEnabled(m_vPauseMenu);
  const WORD dir = MenuDirs() & 12;  // up and down only
  MoveCursor(g_MenuCursor, dir, x, kMenuY, 0, 16, 1, count);

  const uint16_t buttons = MenuButtons();
  if (buttons & 2) {
    PlaySE(kSoundCancel);
    m_bPauseEndedByButton = 1;
    m_nPhase = m_nSavedPhase;
    m_nSubStep = m_nSavedSubStep;
    return;
  }
  if (buttons & 1) {
    PlaySE(kSoundDecide);
    switch (cCmd::GetCmdNum(g_MenuCursor.m_pCur->nRow, m_vPauseMenu)) {
      case kItemToTitle:
        m_nPhase = kPhaseFadeOut;
        if (g_bFreeStage.load() != 0) {
          PostMainWindowClose();
        } else {
          g_SceneMgr.m_nNextScene = kSceneTitle;
          ResetMenuCursor(g_MenuCursor);
          g_MenuCursor.m_pCur->nRow = g_SceneMgr.m_nStartMode;
          m_nSubStep = 0;
        }
        return;
      case kItemResume:
        m_bPauseEndedByButton = 1;
        m_nPhase = m_nSavedPhase;
        m_nSubStep = m_nSavedSubStep;
        return;
      case kItemRetry:
        m_bPauseEndedByButton = 1;
        RestoreStageStartState(g_StoryData, 1);
        SetStage(1, 0);
        m_nPhase = kPhaseIntro;
        m_nSubStep = 0;
        return;
      case kItemToMap:
        m_bPauseEndedByButton = 1;
        RestoreStageStartState(g_StoryData, 0);
        g_StoryData.m_bQuitRequest = 1;
        g_SceneMgr.m_nNextScene = kSceneWorldMap;
        m_nPhase = kPhaseFadeOut;
        m_nSubStep = 0;
        return;
      default: break;
    }
  }
  DrawFrame(0, 1, 0, 1);
  DrawMenuList(x, kMenuY, m_vPauseMenu);
  DrawCursor(x, kMenuY + 16 * g_MenuCursor.m_pCur->nRow);
}

void cGameScene::StageEndPhase() {
  const bool autoResult = StageAutoResult(g_Stage) != 0;
  if (!autoResult) {
    if (CheckPauseKey(*this)) {
      m_nSubStep = 0;
      m_nPhase = kPhasePause;
      return;
    }
    CheckReplaySaveKeys();
    const int32_t option = g_OptionData.m_nRankMode;
    if ((option == 0 || option == 1) && (os::GetAsyncKeyState(0x72) & 0x8000)) RankingEntry();
  }
  if (m_nSubStep == 0) {
    m_nBannerCounter = 0;
    m_nSubStep = 1;
  }
  if (m_nSubStep != 1) return;
  if (cInputRec* rec = Input0()) {
    LatchButtons(*rec, 3);
    UpdateKeyRepeat(*rec);
  }
  const bool decided = (MenuButtons() & 1) != 0;
  const bool ends = autoResult ? m_nBannerCounter >= 200 : (decided && m_nBannerCounter >= 200);
  if (ends) {
    if (!autoResult) {
      const int32_t option = g_OptionData.m_nRankMode;
      if (m_bNewRecord && (option == 2 || option == 3))
        RankingEntry();
      else
        PlaySE(kSoundDecide);
    }
    g_SceneMgr.m_nNextScene = NextStage();
    m_nBannerCounter = 0;
    m_nSubStep = 0;
    m_nPhase = kPhaseFadeOut;
    return;
  }
  const int32_t option = g_OptionData.m_nRankMode;
  const bool anySlot = std::any_of(m_vRankSlot.begin(), m_vRankSlot.end(), [](int32_t s) { return s != -1; });
  if (!autoResult && !m_bRankEntered && anySlot && (option == 0 || option == 1)) {
    DrawFrame(0, 1, 0, 0);
    DrawCentredText(SystemText(kTextRankingHint));
  } else {
    DrawFrame(0, 1, 0, 1);
  }
  if (StageClearBanner(g_Stage) != 0) {
    m_nBannerCounter += 4;
    DDSURFACEDATA* sheet = &g_SurfaceTable[kSlotBanner];
    if (m_nBannerCounter < 100)
      DDStripeBlt(&BackBuffer, 256, 192, 128, 32, 4, 100 - m_nBannerCounter, sheet, 0, 64, DDBLT_COLORKEY, 0);
    else
      DDBltFast(&BackBuffer, 256, 192, 128, 32, sheet, 0, 64, DDBLT_COLORKEY);
  } else {
    m_nBannerCounter = 200;
  }
  if (m_nBannerCounter >= 200 && g_SceneMgr.m_bRanking != 0 && !autoResult) {
    // The game's totals so far, which a stage part that ranks nothing shows
    // as well as the last one.
    const cStoryData& s = g_StoryData;
    const int32_t totals[kRankingTableCount] = {s.m_nTotalScore, s.m_nTimeLeftTotal, s.m_nPlayTimeTotal,
                                                s.m_nHpTotal, s.m_nSpTotal};
    int32_t rows[kRankingTableCount] = {};
    for (int32_t k = 0; k < kRankingTableCount; ++k) rows[k] = size_t(k) < m_vRankSlot.size() ? m_vRankSlot[size_t(k)] : -1;
    DrawResultPanel(&BackBuffer, 336, 224, totals, rows);
  }
}

void cGameScene::ContinuePhase() {
  if (CheckReplaySaveKeys()) return;
  if (m_nSubStep == 0) {
    ResetMenuCursor(g_MenuCursor);
    m_nSubStep = 1;
  }
  ReadMenuInput();
  const int32_t x = GetCenteredTextX(kContinueX, kTextContinueFirst, 2, 1);
  MoveCursor(g_MenuCursor, MenuDirs() & 12, x, kMenuY, 0, 16, 1, 2);
  if (MenuButtons() & 1) {
    PlaySE(kSoundDecide);
    if (g_MenuCursor.m_pCur->nRow == 0) {
      SetStage(1, 0);
      m_nPhase = kPhaseIntro;
    } else {
      g_StoryData.m_bQuitRequest = 1;
      g_SceneMgr.m_nNextScene = kSceneWorldMap;
      m_nPhase = kPhaseFadeOut;
    }
    return;
  }
  DrawFrame(0, 1, 0, 1);
  DrawTextList(&BackBuffer, x, kMenuY, kTextContinueFirst, 2, 1);
  DrawCursor(x, kMenuY + 16 * g_MenuCursor.m_pCur->nRow);
}

void cGameScene::GameOverPhase() {
  if (CheckPauseKey(*this)) {
    m_nSubStep = 0;
    m_nPhase = kPhasePause;
    return;
  }
  ReadMenuInput();
  if (MenuButtons() & 1) {
    PlaySE(kSoundDecide);
    m_nPhase = kPhaseFadeOut;
    g_SceneMgr.m_nNextScene = kSceneTitle;
    return;
  }
  DrawFrame(0, 1, 0, 1);
  if (StageGameOverBanner(g_Stage) != 0)
    DDBltFast(&BackBuffer, 248, 224, 144, 32, &g_SurfaceTable[kSlotBanner], 0, 96, DDBLT_COLORKEY);
}

// ---------------------------------------------------------------- lives and sounds

bool cGameScene::ReplayHoldsGameState() {
  return g_SceneMgr.m_nStartMode == kStartReplay && g_Replay1.HoldsGameState();
}

void cGameScene::GameStartReset() {
  const bool replaying = g_SceneMgr.m_nStartMode == kStartReplay;
  // A game start sets no common variable: the game state holds no switch,
  // variable number or value for it, and its stored layout (save slots,
  // Challenge.dat, replays) has no room for one. An author who wants a
  // variable set at the start of a stage gives a flow of the stage-start
  // trigger the status operation; the common variables stay as the game
  // state holds them.
  // A replay keeps the lives, totals and next start of the attempt it
  // recorded (a file too old to hold them starts as a new game does).
  if (!ReplayHoldsGameState()) {
    g_StoryData.m_nLives = g_StoryData.m_nInitLives;
    g_StoryData.m_nStageScore = 0;
    g_StoryData.m_nTotalScore = 0;
    g_StoryData.m_nTimeLeftTotal = 0;
    g_StoryData.m_nPlayTimeTotal = 0;
    g_StoryData.m_nHpTotal = 0;
    g_StoryData.m_nSpTotal = 0;
    g_StoryData.m_bNextStart = 0;
  }
  m_ScrollX.SetPosition(0);
  m_ScrollY.SetPosition(0);
  m_nSubStep = 0;
  m_nBannerCounter = 0;
  m_nBanner2Counter = 0;
  m_bPauseEndedByButton = 0;
  SetTimeLeft(0);
  m_bRankEntered = 0;
  if (!replaying) {
    g_Replay1.ClearFrames();
    g_Replay1.m_nSeed = 0;
    g_Replay1.ResetPlayback();
    g_Replay2.ClearFrames();
    g_Replay2.m_nSeed = 0;
    g_Replay2.ResetPlayback();
  }
  if (g_bFreeStage.load() != 0) g_StoryData.m_nStagePart = 1;
  if (g_SceneMgr.m_bRanking != 0)
    LoadRanking(g_RankingData, g_SceneMgr.m_nPlayMode, g_StoryData.m_strStage, g_StoryData.m_bKeyed,
                g_StoryData.m_nKeyA, g_StoryData.m_nKeyB);
}

int32_t cGameScene::UseLife(cStoryData& story) {
  if (g_bFreeStage.load() != 0) return 1;
  if (story.m_nLives == kEndless) return 1;
  if (story.m_nLives < 1) return 0;
  --story.m_nLives;
  return 1;
}

void cGameScene::PlaySE(int32_t n) { ::PlaySE(n); }

void cGameScene::PlayUserSE(int32_t n) {
  if (n != 0) PlaySE(n + 16);
}

// ---------------------------------------------------------------- answers to the objects

int32_t cGameScene::TimeLeft() const { return g_nSystemCounter[0]; }
void cGameScene::SetTimeLeft(int32_t t) { g_nSystemCounter[0] = t; }
int32_t cGameScene::PlayCentiseconds() const { return g_nSystemCounter[1]; }

void cGameScene::SetScrollSpeed(int32_t axis, int32_t on, int32_t speed) {
  (axis == 0 ? m_ScrollX : m_ScrollY).SetScrollSpeed(on, speed);
}

int32_t cGameScene::GetLives() { return g_StoryData.m_nLives; }
void cGameScene::SetLives(int32_t lives) { g_StoryData.m_nLives = lives; }
int32_t cGameScene::GetScore() { return g_StoryData.m_nStageScore; }
void cGameScene::SetScore(int32_t score) { g_StoryData.m_nStageScore = score; }
void cGameScene::PlayStageBgm(int32_t music, int32_t option) { ::PlayStageBgm(music, option); }
int32_t cGameScene::GetStagePart() { return g_StoryData.m_nStagePart; }
void cGameScene::SetMapCursor(int32_t x, int32_t y) {
  g_StoryData.m_nMapX = x;
  g_StoryData.m_nMapY = y;
  // The map-move word that "ステージクリア" clears is the word the world
  // map's moves write: the cursor's facing. Put on a new cell by the stage,
  // the cursor faces down (0), as at the start of a game, not the way it
  // last walked somewhere else.
  g_StoryData.m_nMapDir = 0;
}
void cGameScene::SetNextStart(int32_t on, int32_t x, int32_t y, int32_t facing) {
  g_StoryData.m_bNextStart = on;
  g_StoryData.m_nNextStartX = x;
  g_StoryData.m_nNextStartY = y;
  g_StoryData.m_nNextStartMode = facing;
}

// ---------------------------------------------------------------- digest

bool cGameScene::DigestPlayState(cStateDigest& d) {
  if (!m_bPlayedFrame) return false;
  d.Add(m_nFrameCount);
  d.Add(m_nPhase);
  if (cHero* hero = GetHero()) {
    d.Add(hero->m_rcJudge.left);
    d.Add(hero->m_rcJudge.top);
    d.Add(hero->m_dVX);
    d.Add(hero->m_dVY);
    d.Add(hero->m_dMoveVX);
    d.Add(hero->m_dMoveVY);
    d.Add(hero->m_nHP);
    d.Add(hero->m_nSP);
    d.Add(hero->m_bDefeated);
  }
  d.Add(g_StoryData.m_nStageScore);
  d.Add(g_StoryData.m_nTotalScore);
  d.Add(g_StoryData.m_nLives);
  d.Add(TimeLeft());
  d.Add(PlayCentiseconds());
  d.Add(m_ScrollX.Position());
  d.Add(m_ScrollY.Position());
  d.Add(uint64_t(g_CharaList.size()));
  d.Add(uint64_t(g_ItemList.size()));
  d.Add(uint64_t(m_Attack.m_lAttack.size()));
  d.Add(uint64_t(g_EffectList.size()));
  for (const cStageChara& c : g_CharaList) {
    d.Add(c.m_rcJudge.left);
    d.Add(c.m_rcJudge.top);
    d.Add(c.m_nHP);
  }
  for (int32_t v : g_PlayState.m_vStageVar) d.Add(v);
  return true;
}
