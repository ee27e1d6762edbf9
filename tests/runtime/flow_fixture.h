// What the flow tests add to the headless world (world_fixture.h): commands and
// flows built in memory, the play state with a recorder of what the flows ask
// of the play scene (sounds, scroll, lives), common variables, captured
// message boxes, and executors that log (kind, update) in place of the real
// ones.
//
//   q4test::FlowWorld w({.nLevel = 2});
//   cFlow f = q4test::Flow(0, {q4test::Cmd(2, 10), q4test::Cmd(1, 5)});
//   cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {f}, 5, 5);
//   w.Update(c);                      // trigger 0, then the driver
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "platform/msgbox.h"
#include "runtime/flow_runner.h"
#include "runtime/play_state.h"
#include "stage/cmd_param_table.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/move_shot_records.h"
#include "world_fixture.h"

namespace q4test {

// A command of `kind` with its parameter count, a time in tenths (base) and
// its do-not-wait byte; movement kinds get a movement record.
inline cFlowCmd Cmd(int32_t kind, int16_t tenths = 0, bool noWait = false) {
  cFlowCmd cmd;
  cmd.m_nKind = uint8_t(kind);
  if (const CmdKindEntry* entry = FindCmdKind(false, kind)) cmd.m_vParam.assign(size_t(entry->nParams), 0);
  if ((kind >= 2 && kind <= 7) || kind == 20) CreateEdMove(cmd.m_pMove);
  cmd.m_nTimeBase = tenths;
  cmd.m_bNoWait = noWait ? 1 : 0;
  return cmd;
}

inline cFlow Flow(int32_t trigger, std::vector<cFlowCmd> cmds) {
  cFlow f;
  f.m_nTrigger = uint8_t(trigger);
  f.m_vCmd = std::move(cmds);
  return f;
}

// What the flows asked of the play scene.
class RequestsFake : public cPlayRequests {
 public:
  void PlaySE(int32_t sound) override { sounds.push_back(sound); }
  void SetScrollSpeed(int32_t axis, int32_t on, int32_t speed) override {
    scroll.push_back({axis, on, speed});
  }
  int32_t GetLives() override { return lives; }
  void SetLives(int32_t v) override { lives = v; }
  void PlayStageBgm(int32_t music, int32_t option) override { bgm.push_back({music, option}); }
  int32_t GetStagePart() override { return stagePart; }
  void SetMapCursor(int32_t x, int32_t y) override { mapCursor = {x, y}; }
  void SetNextStart(int32_t on, int32_t x, int32_t y, int32_t facing) override { nextStart = {on, x, y, facing}; }
  std::vector<int32_t> sounds;
  std::vector<std::vector<int32_t>> bgm;  // {music, option}
  int32_t stagePart = 1;
  std::vector<int32_t> mapCursor;  // {x, y} once set
  std::vector<int32_t> nextStart;  // {on, x, y, facing} once set
  std::vector<std::vector<int32_t>> scroll;
  int32_t lives = 3;
};

// One executor call: the command kind and the update it ran in.
struct ExecRecord {
  int32_t nKind = 0;
  int32_t nUpdate = 0;
  bool operator==(const ExecRecord&) const = default;
};

class FlowWorld : public WorldFixture {
 public:
  explicit FlowWorld(const WorldOptions& options = {}) : WorldFixture(options) {
    g_PlayState.ResetStage();
    g_PlayState.m_pCommonVar = &common;
    g_PlayState.m_pRequests = &requests;
    g_PlayState.m_bTimeLimit = 0;
    g_PlayState.Install();
    BuildCmdParamTable();
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return 1; });
    os::TakeMessageBoxRecords();
    s_self = this;
  }
  ~FlowWorld() {
    s_self = nullptr;
    os::SetMessageBoxResponder(nullptr);
    os::TakeMessageBoxRecords();
  }

  // A stage character with these flows.
  cStageChara& AddCharaWithFlows(cCharaDef def, std::vector<cFlow> flows, int32_t col, int32_t row) {
    def.m_vFlow = std::move(flows);
    return AddChara(def, col, row);
  }

  // One update of a character as the playing frame runs it: its flows of
  // trigger 0 are offered, then its driver steps them. The latches are
  // cleared first when the update is the first of a frame.
  int32_t Update(cChara& c) {
    ++update;
    if ((update - 1) % N() == 0) c.ClearFlowLatches();
    g_PlayState.m_nUpdateIndex = (update - 1) % N() + 1;
    c.RunFlowsByTrigger(0);
    return c.UpdateFlows(0);
  }

  // Every kind's executor logs (kind, update) instead of acting; `keep`
  // kinds keep their own.
  void RecordExecutors(std::initializer_list<int32_t> keep = {}) {
    for (int32_t k = 0; k < kFlowCmdKindCount; ++k) {
      bool kept = false;
      for (int32_t x : keep) kept = kept || x == k;
      if (!kept) g_CmdExecTable[k] = &Record;
    }
  }

  // The texts of the message boxes shown since the last call.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const os::MessageBoxRecord& r : os::TakeMessageBoxRecords()) texts.push_back(r.text);
    return texts;
  }

  // The recording executor.
  static void Record(cChara&, cCmdRun& run) {
    if (s_self && run.m_pCmd) s_self->log.push_back({run.m_pCmd->m_nKind, s_self->update});
  }

  std::vector<int32_t> common = std::vector<int32_t>(1001, 0);
  RequestsFake requests;
  std::vector<ExecRecord> log;
  int32_t update = 0;

 private:
  static inline FlowWorld* s_self = nullptr;
  KeepLog keepLog_;
};

}  // namespace q4test
