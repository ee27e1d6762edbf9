// The play state: what the flows, their commands and the condition tests read
// and write while a stage runs, kept here where they can reach it, and owned
// (filled, pointed and cleared) by the play scene above.
//
//   - The current character, flow and command. While a character's flows run
//     (its driver UpdateFlows, a trigger offering its flows, a stage-start
//     pass), the engine sets them so that executors and condition tests know
//     whose command they serve; every exit of the driver clears them again.
//   - The other party of the trigger being run and its group.
//   - The per-update command word, cleared by each character's driver.
//   - The variables: the game state's common variables (the play scene points
//     m_pCommonVar at them, so a save slot sees every change at once) and the
//     stage variables, which live here for the stage's life. The play state
//     is installed as the "アレンジ" commands' variable source.
//   - Words the commands leave for the playing frame: the defeat-sweep mark
//     (a flow made another character leave play), the stage result word and
//     the item-message word.
//   - The update index inside the frame (1..n), written by the playing frame.
//
// What the running objects ask of the play scene itself (sounds, the scroll,
// the game state's lives) goes through cPlayRequests, which the play scene
// installs; with none installed a sound plays nowhere, the scroll keeps its
// speed and the lives read 0.
//
//   g_PlayState.m_pCommonVar = &storyData.m_vCommonVar;  // stage set-up
//   g_PlayState.ResetStage();                            // stage variables 0
//   g_PlayState.m_pRequests = &scene;                    // sounds, scroll, lives
#pragma once
#include <cstdint>
#include <vector>

#include "stage/cmd_arrange.h"

class cChara;
class cFlowRun;
class cCmdRun;
class cGameObj;

constexpr int32_t kStageVarCount = 1000;

// What the running objects ask of the play scene.
class cPlayRequests {
 public:
  virtual ~cPlayRequests() = default;
  // Plays system sound `sound` (user sound k is system sound k + 16).
  virtual void PlaySE(int32_t sound) = 0;
  // Auto-scroll of axis 0 (horizontal) or 1 (vertical): on with `speed` in
  // tenths of a dot per frame, or off. Status operations and scripts that
  // change the stage's scroll speed or mode hand the change on here.
  virtual void SetScrollSpeed(int32_t axis, int32_t on, int32_t speed) = 0;
  // The game state's lives (999999: endless).
  virtual int32_t GetLives() = 0;
  virtual void SetLives(int32_t lives) = 0;
  // Music `music` of the database's list (0 stops the music), the play
  // option stored in the game state first; the window thread plays it.
  virtual void PlayStageBgm(int32_t music, int32_t option) = 0;
  // The game state's stage part (the part number in a numbered sequence).
  virtual int32_t GetStagePart() = 0;
  // "ステージクリア": the world map's cursor goes to (x, y), already held
  // inside the map, and the game state's map-move word (the cursor's facing
  // that the map's moves write) is cleared: it faces down.
  virtual void SetMapCursor(int32_t x, int32_t y) = 0;
  // Where the hero starts the next stage: on, x and y in blocks, facing (0
  // and all values 0: no start position).
  virtual void SetNextStart(int32_t on, int32_t x, int32_t y, int32_t facing) = 0;
};

class cPlayState : public cArrangeVars {
 public:
  cPlayState();
  // Installs this state as the variable source of "アレンジ" changes.
  void Install() const;
  // A new stage: stage variables 0, the words and current pointers cleared.
  void ResetStage();
  // The current character, flow, command, other object and group cleared.
  void ClearCurrent();

  // cArrangeVars.
  const std::vector<int32_t>& GetCommonVars() const override;
  const std::vector<int32_t>* GetStageVars() const override;

  // A common or stage variable by index; null (with the bad index reported
  // and the game asked to close) when the index lies outside its list, so
  // that no caller reads or writes another variable in its place.
  int32_t* CommonVar(int32_t index);
  int32_t* StageVar(int32_t index);

  // Asks the play scene for user sound `sound` (0: none), unless it is to be
  // heard only on screen and the object is not (the activation pass's
  // on-screen field).
  void PlayUserSE(int32_t sound, int32_t onScreenOnly, const cGameObj& obj);
  void PlaySE(int32_t sound);

  cChara* m_pCurChara = nullptr;
  cFlowRun* m_pCurFlow = nullptr;
  cCmdRun* m_pCurCmd = nullptr;
  cChara* m_pCurOther = nullptr;
  int32_t m_nCurGroup = 0;
  int32_t m_nCmdWord = 0;       // per-update command word
  int32_t m_nUpdateIndex = 1;   // the update of the frame being played, 1..n
  std::vector<int32_t>* m_pCommonVar = nullptr;  // the game state's
  std::vector<int32_t> m_vStageVar;
  int32_t m_bTimeLimit = 0;     // the stage has a time limit (the time reads 0 without)
  int32_t m_bDefeatSweep = 0;   // a flow made another character leave play
  int32_t m_nEndWord = 0;       // stage result: 1 the stage ends, 2 a miss
  int32_t m_nItemMessage = 0;   // an item's message already shown in this pass
  cPlayRequests* m_pRequests = nullptr;

  // The trace names each flow and item command kind the first time it runs in
  // a stage ("Cmd <kind> <label>", "ItemCmd <kind> <label>"), so that a run's
  // trace tells which kinds the game's flows and items used. Only written
  // while tracing is on; the kinds seen are forgotten when a stage starts.
  void TraceCmdKind(bool itemCmd, int32_t kind);
  uint64_t m_nTracedCmdKinds = 0;
  uint64_t m_nTracedItemCmdKinds = 0;
};

extern cPlayState g_PlayState;

// Sets the play state's current character for a scope and clears the current
// character, flow, command, other object and group on every way out.
class cCurrentCharaScope {
 public:
  explicit cCurrentCharaScope(cChara* chara);
  ~cCurrentCharaScope();
  cCurrentCharaScope(const cCurrentCharaScope&) = delete;
  cCurrentCharaScope& operator=(const cCurrentCharaScope&) = delete;
};
