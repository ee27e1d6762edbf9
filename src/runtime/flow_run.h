// The running records of a character's flows: one cFlowRun per flow of the
// character's definition copy and, in it, one cCmdRun per command of that
// flow (after its loops are unrolled), plus the animation cues that start an
// overlay a fixed number of updates before a command begins.
//
// A character's set-up (cChara::SetupFromDef) builds these records: every
// command gets its length in updates, its speeds and its direction, the
// movement and jump commands their own preparation, and then the flow its
// cues. The flow engine starts, steps and ends them.
//
// Units: n is the stage's number of updates per frame, m the character's
// parameter multiplier. A command lasts (time step x m + base time) x n x 6
// updates (its times are tenths of a second of six frames); a movement speed
// is (speed base + speed step x m) x 0.1 / n dots per update.
//
// The records point into the character's own definition copy (the flow, its
// commands, conditions and key conditions); cChara::RelinkFlows sets those
// pointers again whenever the flows or the character are copied or moved.
#pragma once
#include <cstdint>
#include <vector>

#include "stage/cmd_arrange.h"
#include "stage/flow_records.h"

class cChara;

// Flow command kinds (the command's kind byte; item command kind k runs as
// flow kind k + 15).
enum eCmdKind : int32_t {
  kCmdNone = 0,
  kCmdWait = 1,
  kCmdLineMove = 2,
  kCmdGroundTurnMove = 3,
  kCmdCircleMove = 4,
  kCmdChargeMove = 5,
  kCmdHomingMove = 6,
  kCmdAvoidOffscreenMove = 7,
  kCmdStopMove = 8,
  kCmdTurn = 9,
  kCmdJump = 10,
  kCmdShot = 11,
  kCmdSword = 12,
  kCmdSummonBlock = 13,
  kCmdSummonChara = 14,
  kCmdSummonItem = 15,
  kCmdFlowOp = 16,
  kCmdStageClear = 17,
  kCmdGameWait = 18,
  kCmdMessage = 19,
  kCmdWarp = 20,
  kCmdSetTarget = 21,
  kCmdStatusOp = 22,
  kCmdStatusOp2 = 23,
  kCmdVanish = 24,
  kCmdTakeItem = 25,
  kCmdChangeGraphic = 26,
  kCmdChangeAnimeSet = 27,
  kCmdRunAnime = 28,
  kCmdRunEffect = 29,
  kCmdRunCharaEffect = 30,
  kCmdRunScrEffect = 31,
  kCmdShowPicture = 32,
  kCmdScreenColor = 33,
  kCmdChangeBack = 34,
  kCmdPlaySE = 35,
  kCmdPlayBgm = 36,
  kCmdRunCode = 37,
  kCmdArrange = 38,
  kCmdLoop = 39,
};
constexpr int32_t kItemCmdLoop = 24;  // the item command "ループ"

// One animation cue of a flow: when the flow's frame counter reaches nFrame,
// an overlay of database animation nAnime starts on the character.
struct AnimeCue {
  int32_t nFrame = 0;        // flow frame at which the cue fires
  int32_t nFrame2 = 0;       // kept with the cue
  int16_t nAnime = 0;        // animation number in the database's list
  int16_t nStartOffset = 0;  // added to the overlay's frame timer when not 0
  int16_t nFirst = 0;        // first value handed to the overlay
  int16_t nHold = 0;         // hold count handed to the overlay
  int32_t bStretch = 0;      // lengthen the first locked frame by nHold - 1
};

// One running command. Every member starts at 0; the set-up fills the length,
// the speeds and the direction, the command's executor the rest.
class cCmdRun {
 public:
  cFlowCmd* m_pCmd = nullptr;  // not owned: the command in the flow
  int32_t m_bDone = 0;
  int32_t m_nDuration = 0;   // updates, fixed at set-up
  int32_t m_nRemaining = 0;  // updates left; 0 = not started

  // Working state of the executors.
  double m_dSpeed = 0;     // dots per update
  double m_dMaxSpeed = 0;  // dots per update, with the acceleration switch
  int32_t m_nDirSel = 0;   // direction selection (the rotation sense of a circle)
  int32_t m_nOffsetX = 0;  // movement offsets, dots
  int32_t m_nOffsetY = 0;
  int32_t m_nAngle = 0;        // degrees
  int32_t m_nRadius = 0;       // circle: dots x n
  int32_t m_nStartAngle = 0;   // circle: degrees x n
  int32_t m_nEndAngle = 0;     // circle: degrees x n
  int32_t m_nReaimPeriod = 0;  // homing: updates between two aims
  double m_dAimX = 0;          // homing: the stored aim point
  double m_dAimY = 0;
  double m_dVX = 0;   // the velocity of this update
  double m_dVY = 0;
  int32_t m_nDir = 0;          // 0 none, 1 left, 2 right
  double m_dPhaseX = 0;        // circle phases, updates
  double m_dPhaseY = 0;
  int32_t m_nLastFacing = 0;   // the facing seen in the last update
  double m_dJumpSpeed = 0;     // jump: the start velocity, dots per update
  // Zeroed when the command starts.
  int32_t m_nFrame = 0;
  int32_t m_bStarted = 0;
  int32_t m_nWork[4] = {};

  // Starts the command: remaining = duration, the working counters 0, and
  // the current flow's pending "アレンジ" changes applied to it.
  void Start();
  // One update of the command; 1 when it has finished.
  int32_t Step();
};

// Values of cFlowRun::m_bStopScan: a command changed its own flow, and the
// flow's step ends at once; when the command restarted the flow, nothing of
// the old run is marked (the flow begins at its first command next update).
constexpr int32_t kStopScan = 1;
constexpr int32_t kStopScanRestarted = 2;

// One running flow.
class cFlowRun {
 public:
  int32_t m_nIndex = 0;     // position in the character's flow vector
  int32_t m_nTag = 0;       // identifies this instance's overlays; survives re-linking
  cFlow* m_pFlow = nullptr;  // not owned: the flow in the definition copy
  std::vector<cCmdRun> m_vCmd;
  std::vector<AnimeCue> m_vCue;
  int32_t m_bRunning = 0;
  int32_t m_bPaused = 0;   // keeps its place and is not stepped
  int32_t m_bStopped = 0;  // never stepped nor started again
  int32_t m_bDelete = 0;   // the character's driver erases the record
  int32_t m_nFrontier = 0;      // furthest command reached
  int32_t m_nFrame = 0;         // updates run without finishing since the start
  int32_t m_nPressedDir = 0;    // direction key (0..9) pressed at the start
  int32_t m_bTriggerLatch = 0;  // offered for a start in this update
  int32_t m_bStartedLatch = 0;  // started in this update
  int32_t m_bMessageHeld = 0;
  int32_t m_bStopScan = 0;      // the running command changed its own flow (kStopScan*)
  CmdParamChangeList m_vPendingChanges;  // queued "アレンジ" changes
  // Set by re-linking: the flow's conditions and key conditions.
  std::vector<cCond*> m_vCond;
  std::vector<cKeyCond*> m_vKeyCond;
  int32_t m_bKeyMatched = 0;  // the key conditions matched at the last test
  int32_t m_bKeyEdge = 0;     // the key conditions already held at the last test
  int32_t m_bCondMet = 0;     // the flow's conditions held (kept by a latched list)

  void Start();
  // One update of the flow; 1 when it has finished.
  int32_t Step();
  // Ends the flow; it may start again later.
  void Reset(cChara& chara);
  void Pause();
  void Resume();
  // Stops the flow for good.
  void Stop(cChara& chara);
};

// The longest command list a flow may unroll to, and the most memory its
// commands may hold once unrolled (every copy of a block is deep: its labels,
// attached records and sub-flows are copied too). A longer or larger list is
// broken data.
constexpr int64_t kMaxUnrolledCmds = 20000;
constexpr int64_t kMaxUnrolledBytes = int64_t(128) << 20;

// Unrolls the first loop command of a command list: a character command of
// kind 39 "ループ" or an item command of kind 24. Its parameter 0 is how many
// times the block stands in all (1 or less: once), parameter 1 how many
// commands after it form the block (0 or less: none; cut at the end of the
// list). Returns 1 when a loop was unrolled, 0 when there is none, and -1 when
// the list would grow beyond kMaxUnrolledCmds commands or kMaxUnrolledBytes
// bytes (reported as broken data before anything is copied; the loop command
// is removed and the list is left without copies).
int32_t ExpandLoopCmds(std::vector<cFlowCmd>& cmds);
// Unrolls every loop, the outer ones first; stops at broken data.
void ExpandAllLoops(std::vector<cFlowCmd>& cmds);

// Builds the running records of one flow of a character: the commands' length
// and speeds, the preparation of the movement and jump commands, then the
// animation cues. `index` is the flow's place in the character's vector; the
// character's tag counter gives the instance its tag.
void PrepareFlowRun(cChara& chara, cFlowRun& run, cFlow& flow, int32_t index);
// The animation cues of a prepared flow (part of PrepareFlowRun).
void BuildAnimeCues(cFlowRun& run);
// The lead-in of a database animation in tenths of a second: the times of its
// frames before the first locked one (all of its real frames when none is).
int32_t AnimeLeadIn(int32_t anime);

// The preparation of the movement and jump commands (by command kind).
void PrepareMoveCmd(cChara& chara, cCmdRun& run);
void PrepareCircleCmd(cChara& chara, cCmdRun& run);
void PrepareHomingCmd(cChara& chara, cCmdRun& run);
void PrepareJumpCmd(cChara& chara, cCmdRun& run);
// From two of time, speed and distance works out the third (time mode 1:
// the speed; time mode 2: the duration). A duration of 0 or less in mode 1
// gives speed = distance; a speed of 0 in mode 2 gives duration 0.
void SolveMoveParams(cCmdRun& run, const cFlowCmd& cmd, int32_t multiplier);
