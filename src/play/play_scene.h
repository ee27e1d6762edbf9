// The play scene: scene 4 of the scene manager, which plays one stage at a
// time. It builds the running stage from the loaded stage record (SetStage,
// stage_setup.cpp), plays it one frame after another (PlayPhase,
// play_frame.cpp), draws it (DrawFrame, play_draw.cpp), and shows the stage
// banner, the pause menu, the stage-end screen, the continue choice and the
// game-over banner. It owns the running state the objects of src/runtime
// read: the object lists, the attack objects, the block map, the play state
// and the scroll axes (whose shared part is g_ObjAxisX / g_ObjAxisY), and
// installs its answers to what the objects ask of it (sounds, scroll, lives,
// score, summons, goal checks). Flows and commands reach it through
// g_pGameScene.
//
// Phases (m_nPhase): 0 fade-in (Begin), 1 intro banner, 2 playing frame,
// 3 pause menu, 4 stage end, 5 continue, 6 game over, 7 fade-out (End).
//
//   RegisterPlayScene();                  // start-up: scene 4's factory
//   g_SceneMgr.m_nScene = kScenePlay;     // the frame step makes and runs it
//
// Holds. A command that holds the game (a game wait, a waiting message or
// effect, the stage-end accounting) fills the wait request g_WaitRequest
// and asks the scene, the installed hold runner (runtime/hold.h): the pause
// thread thPause then runs the frame loop, drawing the frozen frame and
// reading the input, while the game thread waits for it.
// Held drawing (bHeld 1) decides nothing and removes nothing: a finished
// death animation is acted on, and finished characters, effects, messages
// and pictures are erased, only by the advancing draw of the playing frame on
// the game thread.
//
// Failure: when Enter or SetStage fails the scene has asked the main window
// to close; it then runs no phase until the close arrives.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "common/util.h"
#include "media/input.h"
#include "media/menu_cursor.h"
#include "play/scene.h"
#include "play/scroll_axis.h"
#include "play/story_data.h"
#include "project/options.h"
#include "runtime/attack_objs.h"
#include "runtime/hit_judge.h"
#include "runtime/hold.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/shot_formation.h"

struct DDSURFACEDATA;
class cBlock;
class cItem;
class cCharaDef;
class cHero;

// Phases of the play scene.
enum ePlayPhase : int32_t {
  kPhaseFadeIn = 0,
  kPhaseIntro = 1,
  kPhasePlay = 2,
  kPhasePause = 3,
  kPhaseStageEnd = 4,
  kPhaseContinue = 5,
  kPhaseGameOver = 6,
  kPhaseFadeOut = 7,
};

// Play modes of the scene manager.
enum ePlayMode : int32_t {
  kPlayStory = 0,
  kPlayChallenge = 1,
  kPlayFree = 2,
  kPlayReplay = 3,
};
// Start modes: the title entry that started the game (3 also a stage given
// at start-up, 4 replay playback).
constexpr int32_t kStartFree = 3;
constexpr int32_t kStartReplay = 4;

// System sounds the play scene asks for.
enum ePlaySound : int32_t {
  kSoundDecide = 1,
  kSoundCancel = 2,
  kSoundPause = 4,
  kSoundPage = 6,
  kSoundMiss = 8,
  kSoundDefeat = 9,
  kSoundWaitEnd = 12,
  kSoundTimeWarning = 13,
  kSoundStageClear = 14,
  kSoundExtraLife = 15,
  kSoundRanking = 16,
};

// The running offsets of the background layers' auto-scroll.
struct cLayerScroll {
  double dX = 0, dY = 0;
};

class cGameScene : public cGameSceneBase,
                   public cPlayRequests,
                   public cDefeatRewards,
                   public cPlayOutcomes,
                   public cSummonHost,
                   public cHoldRunner {
 public:
  cGameScene();
  ~cGameScene() override;

  // cScene.
  void Run() override;
  void Enter() override;
  void Begin() override;
  void End() override;

  // The phases.
  void IntroPhase();
  void PlayPhase();
  void PauseMenuPhase();
  void StageEndPhase();
  void ContinuePhase();
  void GameOverPhase();

  // Stage set-up (stage_setup.cpp). bLoadStage reloads the replay file in
  // replay playback; bNewAttempt chooses the tune rule.
  void SetStage(int32_t bLoadStage, int32_t bNewAttempt);
  void SetStageSteps(int32_t bLoadStage, int32_t bNewAttempt);

  // Drawing (play_draw.cpp).
  void DrawFrame(int32_t bPlay, int32_t bHeld, int32_t bSound, int32_t bNotice);
  // The hero's drawing step: draws it and, in an advancing draw on the game
  // thread, acts once on a finished death animation.
  void AfterMissStep(int32_t bHeld);
  // What follows the hero's finished death: the replay again, game over, the
  // continue choice or the stage again.
  void AfterDeath();
  // One character's drawing step: 1 when it is to be removed (only an
  // advancing draw asks).
  int32_t DrawCharaStep(cStageChara& chara, int32_t bHeld);
  void DrawBackLayers(DDSURFACEDATA* target, int32_t front);
  void ScrollBackLayers();
  void DrawBlocks(DDSURFACEDATA* target, int32_t front);
  // The picture displays whose front value is `front`: each drawn (a timed
  // one counted down); a finished one goes, with its surface, only in an
  // advancing draw.
  void DrawPictures(DDSURFACEDATA* target, int32_t front, int32_t bHeld);
  // The message entries, each through UpdateMessage; a finished one goes
  // only in an advancing draw.
  void DrawMessages(DDSURFACEDATA* target, int32_t bHeld);
  void DrawHudTexts(DDSURFACEDATA* target);
  void DrawTimeLeft(DDSURFACEDATA* target, int32_t bSound);
  void DrawScreenColor(int32_t bHeld);
  void RunScreenEffect(int32_t bFrozen);

  // Lives and sounds. A new game's reset keeps the game state of a replay
  // whose file holds it (ReplayHoldsGameState).
  void GameStartReset();
  static bool ReplayHoldsGameState();
  static int32_t UseLife(cStoryData& story);
  void PlaySE(int32_t n) override;
  void PlayUserSE(int32_t n);

  // Holds: fills the wait request and runs the pause thread until it ends
  // (HoldGame). A thread that cannot start ends the hold at once (logged).
  void RunHold(int32_t mode, int32_t waitButton, int32_t countdown, int32_t c);
  // cHoldRunner: the pause thread on g_WaitRequest. In replay playback the
  // viewer's keys read during the hold do not reach the recorded input.
  bool StartHold() override;
  void WaitHold() override;
  bool CloseRequested() override;
  // The result thread (the ranking table), started and waited for the same way.
  void RunResultThread();

  // Removes a character from its faction list and the character list and
  // deletes it (its relations unlinked); returns the next position.
  std::list<cStageChara>::iterator UnlinkSceneObject(std::list<cStageChara>::iterator it);

  // The time limit and the play time (play_rules.cpp).
  int32_t TimeLeft() const;
  void SetTimeLeft(int32_t t);
  int32_t PlayCentiseconds() const;

  // cPlayRequests.
  void SetScrollSpeed(int32_t axis, int32_t on, int32_t speed) override;
  int32_t GetLives() override;
  void SetLives(int32_t lives) override;
  void PlayStageBgm(int32_t music, int32_t option) override;
  int32_t GetStagePart() override;
  // The world-map position of the game state (the world map starts from it).
  void SetMapCursor(int32_t x, int32_t y) override;
  void SetNextStart(int32_t on, int32_t x, int32_t y, int32_t facing) override;
  // cDefeatRewards (ApplyEffectRecord is the stage end's, stage_end.cpp).
  int32_t GetScore() override;
  void SetScore(int32_t score) override;
  int32_t ApplyEffectRecord(cItemObj& item, cChara& taker) override;
  // cPlayOutcomes (stage_end.cpp).
  int32_t GoalCheck(cChara& chara) override;
  void EndStage() override;
  // cSummonHost (stage_setup.cpp).
  void SummonBlock(int32_t x, int32_t y, const cBlock& block, int32_t mode, int32_t refuse) override;
  void CreateCharacter(int32_t x, int32_t y, const cCharaDef& def, int32_t facing, int32_t faction,
                       cChara& creator) override;
  void CreateItem(int32_t x, int32_t y, const cItem& def) override;
  void BeginBlockToggle() override;

  // The stage end (stage_end.cpp).
  void StageEnd();
  void AddStageTotals();
  void RankingEntry();
  int32_t NextStage();
  // The path of part n of the stage's numbered sequence (or of the stage a
  // flow named): 1 when that stage file (or a numbered save of it) exists,
  // else 0 with `out` empty.
  int32_t MakeNextStagePath(std::string& out, int32_t n);
  // 1 when part n does not exist.
  int32_t IsLastStage(int32_t n);
  // Loads the next part into g_StageOrg: true when it loaded.
  bool LoadNextStage();

  bool DigestPlayState(cStateDigest& digest) override;

  // ---- Fields.
  int32_t m_nSavedPhase = 0;    // where the pause menu returns to
  int32_t m_nSavedSubStep = 0;
  cScrollAxis m_ScrollX;
  cScrollAxis m_ScrollY;
  cAttackObjs m_Attack;
  int16_t m_nScrEffect = 0;     // the running screen effect's record (0 none)
  cInputRec m_HeldInput;          // the recorded input kept through a hold
  int32_t m_bRestoreInput = 0;
  int32_t m_nHeroCount = 1;
  int32_t m_nUpdateCount = 0;
  int32_t m_nBannerCounter = 0;  // intro and stage-end frame counter
  int32_t m_nBanner2Counter = 0;
  int32_t m_nSeed = 0;           // the random seed of the attempt
  int32_t m_bPauseEndedByButton = 0;
  int32_t m_bTimeLock = 0;
  int32_t m_nPlayFrames = 0;
  std::vector<uint8_t> m_vGroupFlags;  // one per activation group
  int32_t m_nCharaSerial = 0;
  int32_t m_nItemSerial = 0;
  int32_t m_nAttackSerial = 0;
  int32_t m_bEraseCharas = 0;    // the erase sweeps SetStage turned on
  int32_t m_bEraseBlockCharas = 0;
  int32_t m_bEraseItems = 0;
  std::vector<int32_t> m_vToggled;  // block cells toggled this stage
  int32_t m_nToggleMark = 0;
  int32_t m_nFrameCount = 0;     // frames played of the stage
  int32_t m_nNextStage = 0;
  std::string m_strNextStage;
  int32_t m_bNewRecord = 0;
  std::vector<int32_t> m_vRankSlot;   // the place each total took (-1 none)
  std::vector<int32_t> m_vOffered;    // the five totals offered
  int32_t m_bRankEntered = 0;
  int32_t m_bHud = 0;
  std::vector<cCmd> m_vPauseMenu;
  std::array<cLayerScroll, 8> m_LayerScroll{};

  // Set when Enter or SetStage failed: no phase runs until the close.
  int32_t m_bFailed = 0;
  // Set by the playing frame's digest: this frame was a playing frame.
  int32_t m_bPlayedFrame = 0;
  // The hero's death was acted on (once per death).
  int32_t m_bDeathHandled = 0;
  int32_t m_bDeathPending = 0;   // acted on at the end of this draw
  // The last draw advanced (bHeld 0) on the game thread.
  int32_t m_bAdvancingDraw = 0;
};

// The play scene while it exists, else null (g_pGameScene as the play scene).
cGameScene* GetGameScene();

// The origin of a background picture on one axis: with auto-scroll, the
// scroll offset plus the view position less the margin; else the view
// position (rounded) less the margin, times the parallax factor.
int32_t BackLayerOrigin(double autoOffset, double scroll, double parallax, int32_t autoOn);

// The pause menu of a play mode: to title, resume, retry, to the map (the
// system data's captions). Story: retry and to the map only when the system
// data allows them and the stage is already cleared; challenge: retry only
// when allowed and the challenge cleared, never to the map; free play and
// replay: never to the map.
std::vector<cCmd> BuildPauseMenu(int32_t playMode);

// The live input rules of a playing frame on input record `rec`: the hero's
// direction-off and buttons-off switches clear what they name; a button that
// ended a pause or menu (`pauseEndedByButton`) makes the buttons read 0 until
// no button is down, which clears the flag.
void ApplyLiveInputRules(cInputRec& rec, const cHero& hero, int32_t& pauseEndedByButton);

// Registers scene 4's factory with the scene manager.
void RegisterPlayScene();

// The menu cursor the scenes share.
extern cMenuCursor g_MenuCursor;
