#include "runtime/flow_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <iterator>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/numeric.h"
#include "project/database.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "stage/chara_def_fields.h"
#include "stage/move_fields.h"
#include "stage/move_shot_records.h"
#include "stage/stage_record.h"

namespace {

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

int32_t Param(const cFlowCmd& cmd, size_t i) { return i < cmd.m_vParam.size() ? cmd.m_vParam[i] : 0; }

bool IsLoopCmd(const cFlowCmd& cmd) {
  return cmd.m_bItemCmd ? cmd.m_nKind == kItemCmdLoop : cmd.m_nKind == kCmdLoop;
}

// A movement record's base + step x multiplier.
int64_t Resolve(int16_t base, int16_t step, int32_t multiplier) {
  return int64_t(step) * multiplier + base;
}

}  // namespace

namespace {

// How a loop command repeats: the block stands `times` times in all and is
// the `length` commands after it (of the `after` there are).
struct LoopShape {
  int64_t times;
  int64_t length;
};

LoopShape ShapeOf(const cFlowCmd& loop, int64_t after) {
  return {std::max<int64_t>(Param(loop, 0), 1), std::clamp<int64_t>(Param(loop, 1), 0, after)};
}

// The memory a record holds: the object and its registration lists.
int64_t RecordBytes(const cSaveData& r, size_t size) {
  return int64_t(size + r.m_vField.size() * sizeof(FieldEntry) + r.m_vString.size() * sizeof(StringFieldEntry));
}

int64_t CondBytes(const std::vector<cCond>& conds) {
  int64_t n = 0;
  for (const cCond& c : conds) n += RecordBytes(c, sizeof(cCond));
  return n;
}

int64_t FlowBytes(const cFlow& flow);

// The memory a command holds, deep: itself, its label and parameters, its
// attached records and its sub-flows. A copy of it takes as much again.
int64_t CmdBytes(const cFlowCmd& cmd) {
  int64_t n = RecordBytes(cmd, sizeof(cFlowCmd)) + int64_t(cmd.m_strLabel.size()) +
              int64_t(cmd.m_vParam.size() * sizeof(int32_t));
  if (cmd.m_pMove) n += RecordBytes(*cmd.m_pMove, sizeof(cEdMove));
  if (cmd.m_pShot) n += RecordBytes(*cmd.m_pShot, sizeof(cEdShot));
  if (cmd.m_pCondList) n += RecordBytes(*cmd.m_pCondList, sizeof(cCondList)) + CondBytes(cmd.m_pCondList->m_vCond);
  for (const cFlow& f : cmd.m_vSubFlow) n += FlowBytes(f);
  return n;
}

int64_t FlowBytes(const cFlow& flow) {
  int64_t n = RecordBytes(flow, sizeof(cFlow)) + int64_t(flow.m_strLabel.size()) + CondBytes(flow.m_vCond);
  for (const cKeyCond& k : flow.m_vKeyCond) n += RecordBytes(k, sizeof(cKeyCond)) + int64_t(k.m_vKey.size());
  for (const cFlowCmd& c : flow.m_vCmd) n += CmdBytes(c);
  return n;
}

template <class It>
int64_t CmdsBytes(It first, It last) {
  int64_t n = 0;
  for (; first != last; ++first) n += CmdBytes(*first);
  return n;
}

// What a list would be with one more loop unrolled: `cmds` commands taking
// `bytes`, of which the loop command takes `loopBytes` and its block
// `blockBytes`.
struct Unrolled {
  int64_t cmds;
  int64_t bytes;
};

Unrolled Unroll(int64_t cmds, int64_t bytes, const LoopShape& shape, int64_t loopBytes, int64_t blockBytes) {
  Unrolled u{cmds - 1 + (shape.times - 1) * shape.length, bytes - loopBytes};
  // Bytes are added only when the copies stay within the command cap, so
  // that (times - 1) x block is at most kMaxUnrolledCmds x the block's bytes.
  if (u.cmds <= kMaxUnrolledCmds) u.bytes += (shape.times - 1) * blockBytes;
  return u;
}

// An unrolled list beyond either cap is broken data: reported, and the game
// is asked to close.
bool TooLong(const Unrolled& u) {
  if (u.cmds > kMaxUnrolledCmds) {
    LogPrintfMsg("フローのループを展開すると %lld コマンドになります（上限 %lld）。\nデータが壊れています。",
                 static_cast<long long>(u.cmds), static_cast<long long>(kMaxUnrolledCmds));
  } else if (u.bytes > kMaxUnrolledBytes) {
    LogPrintfMsg("フローのループを展開すると %lld バイトになります（上限 %lld）。\nデータが壊れています。",
                 static_cast<long long>(u.bytes), static_cast<long long>(kMaxUnrolledBytes));
  } else {
    return false;
  }
  PostFailureClose("フローのループの展開に失敗");
  return true;
}

}  // namespace

int32_t ExpandLoopCmds(std::vector<cFlowCmd>& cmds) {
  const auto loop = std::find_if(cmds.begin(), cmds.end(), IsLoopCmd);
  if (loop == cmds.end()) return 0;
  const int64_t at = loop - cmds.begin();
  const LoopShape shape = ShapeOf(*loop, int64_t(cmds.size()) - at - 1);
  const Unrolled grown = Unroll(int64_t(cmds.size()), CmdsBytes(cmds.begin(), cmds.end()), shape, CmdBytes(*loop),
                                CmdsBytes(loop + 1, loop + 1 + shape.length));
  if (TooLong(grown)) {
    cmds.erase(loop);
    return -1;
  }
  const std::vector<cFlowCmd> block(loop + 1, loop + 1 + shape.length);
  cmds.erase(loop);
  for (int64_t t = 1; t < shape.times; ++t) cmds.insert(cmds.begin() + at + shape.length, block.begin(), block.end());
  return 1;
}

void ExpandAllLoops(std::vector<cFlowCmd>& cmds) {
  // The commands before the first loop left are final; the copies of a block
  // go in front of the commands still to look at, so every command is moved
  // once whatever the nesting.
  Unrolled list{int64_t(cmds.size()), CmdsBytes(cmds.begin(), cmds.end())};
  std::deque<cFlowCmd> rest(std::make_move_iterator(cmds.begin()), std::make_move_iterator(cmds.end()));
  std::vector<cFlowCmd> done;
  done.reserve(cmds.size());
  while (!rest.empty()) {
    if (!IsLoopCmd(rest.front())) {
      done.push_back(std::move(rest.front()));
      rest.pop_front();
      continue;
    }
    const LoopShape shape = ShapeOf(rest.front(), int64_t(rest.size()) - 1);
    const int64_t loopBytes = CmdBytes(rest.front());
    rest.pop_front();
    const auto blockEnd = rest.begin() + shape.length;
    const Unrolled grown = Unroll(list.cmds, list.bytes, shape, loopBytes, CmdsBytes(rest.begin(), blockEnd));
    // Broken data is reported once; the loops left do nothing when run.
    if (TooLong(grown)) break;
    list = grown;
    const std::vector<cFlowCmd> block(rest.begin(), blockEnd);
    for (int64_t t = 1; t < shape.times; ++t) rest.insert(rest.begin(), block.begin(), block.end());
    // A loop never runs (its commands are copied here), so the trace tells
    // where it took effect.
    TracePrintf("Loop unrolled %lld x %lld", static_cast<long long>(shape.times), static_cast<long long>(shape.length));
  }
  std::move(rest.begin(), rest.end(), std::back_inserter(done));
  cmds = std::move(done);
}

void SolveMoveParams(cCmdRun& run, const cFlowCmd& cmd, int32_t multiplier) {
  if (!cmd.m_pMove) return;
  const cEdMove& m = *cmd.m_pMove;
  double distance = double(Resolve(MoveDistBase(m), MoveDistStep(m), multiplier));
  if (MoveDistUnit(m) != 1) distance = distance * 32 / 2;
  switch (MoveTimeMode(m)) {
    case 1:
      // A time of 0 would give an endless speed: the speed limit then takes
      // the whole distance as one step.
      run.m_dSpeed = run.m_nDuration > 0 ? distance / run.m_nDuration : distance;
      break;
    case 2: {
      if (run.m_dSpeed == 0) {
        run.m_nDuration = 0;  // runs for a single update
        break;
      }
      int32_t d = DoubleToInt32(distance / run.m_dSpeed);
      if (!g_SystemData.m_bRule695 && d < 0) d = d == INT32_MIN ? INT32_MAX : -d;
      run.m_nDuration = d;
      break;
    }
    default: break;
  }
}

void PrepareMoveCmd(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) SolveMoveParams(run, *run.m_pCmd, chara.m_nParamMul);
}

void PrepareHomingCmd(cChara& chara, cCmdRun& run) {
  if (!run.m_pCmd || !run.m_pCmd->m_pMove) return;
  const cEdMove& m = *run.m_pCmd->m_pMove;
  run.m_nReaimPeriod =
      ClampToInt32(Resolve(MoveValueBase(m), MoveValueStep(m), chara.m_nParamMul) * StageSubSteps());
  PrepareMoveCmd(chara, run);
}

void PrepareCircleCmd(cChara& chara, cCmdRun& run) {
  if (!run.m_pCmd || !run.m_pCmd->m_pMove) return;
  const cEdMove& m = *run.m_pCmd->m_pMove;
  const int32_t mul = chara.m_nParamMul;
  const int64_t n = StageSubSteps();
  // Placed facing right, the record may turn the circle round (start half a
  // turn on) and reverse its sense.
  const bool right = DefFacing(chara.m_Def) == 1;
  const bool turned = right && MoveMirrorAngle(m);
  if (right && MoveMirrorX(m)) {
    static const int32_t kReversed[4] = {1, 0, 3, 2};
    if (run.m_nDirSel >= 0 && run.m_nDirSel < 4) run.m_nDirSel = kReversed[run.m_nDirSel];
  }
  const int64_t radius = std::clamp<int64_t>(Resolve(MoveValueBase(m), MoveValueStep(m), mul), 0, 20);
  run.m_nRadius = ClampToInt32(radius * 16 * n);
  const int64_t half = turned ? 180 : 0;
  run.m_nStartAngle = ClampToInt32((half + Resolve(MoveAngleBase(m), MoveAngleStep(m), mul)) * n);
  run.m_nEndAngle = ClampToInt32((half + Resolve(MoveDistBase(m), MoveDistStep(m), mul)) * n);
  const double arc = double(int64_t(run.m_nStartAngle) - run.m_nEndAngle);
  if (MoveTimeMode(m) == 2) {
    // The duration from the speed; no speed, no time.
    if (run.m_dSpeed == 0) {
      run.m_nDuration = 0;
    } else {
      const int32_t d = DoubleToInt32(std::fabs(arc) / run.m_dSpeed / double(n));
      run.m_nDuration = d == INT32_MIN ? INT32_MAX : std::abs(d);
    }
  } else {
    // The speed from the duration; no time, no speed.
    run.m_dSpeed = run.m_nDuration != 0 ? arc / run.m_nDuration / double(n) : 0;
  }
}

void PrepareJumpCmd(cChara& chara, cCmdRun& run) {
  if (!run.m_pCmd) return;
  cFlowCmd& cmd = *run.m_pCmd;
  const int32_t height = Param(cmd, 2);
  run.m_dJumpSpeed = chara.JumpSpeedForHeight(height);
  // The command's own time becomes the jump's length.
  cmd.m_nTimeBase = int16_t(chara.JumpDuration(height));
  run.m_nDuration = ClampToInt32(int64_t(cmd.m_nTimeBase) * StageSubSteps() * 6);
}

namespace {

using PrepareFn = void (*)(cChara&, cCmdRun&);

// The preparation of each command kind (null: none).
PrepareFn PrepareFor(int32_t kind) {
  switch (kind) {
    case kCmdLineMove:
    case kCmdGroundTurnMove:
    case kCmdChargeMove:
    case kCmdAvoidOffscreenMove: return PrepareMoveCmd;
    case kCmdCircleMove: return PrepareCircleCmd;
    case kCmdHomingMove: return PrepareHomingCmd;
    case kCmdJump: return PrepareJumpCmd;
    default: return nullptr;
  }
}

}  // namespace

void PrepareFlowRun(cChara& chara, cFlowRun& run, cFlow& flow, int32_t index) {
  const int64_t n = StageSubSteps();
  const int32_t mul = chara.m_nParamMul;
  run.m_nIndex = index;
  run.m_pFlow = &flow;
  run.m_nTag = chara.m_nFlowTagNext++;
  run.m_vCmd.assign(flow.m_vCmd.size(), cCmdRun{});
  for (size_t i = 0; i < flow.m_vCmd.size(); ++i) {
    cCmdRun& c = run.m_vCmd[i];
    cFlowCmd& cmd = flow.m_vCmd[i];
    c.m_pCmd = &cmd;
    c.m_nDuration = ClampToInt32((int64_t(cmd.m_nTimeStep) * mul + cmd.m_nTimeBase) * n * 6);
    if (cmd.m_pMove) {
      const cEdMove& m = *cmd.m_pMove;
      c.m_dSpeed = double(Resolve(MoveSpeedBase(m), MoveSpeedStep(m), mul)) * 0.1 / double(n);
      if (MoveAccel(m)) c.m_dMaxSpeed = MoveMaxSpeed(m) * 0.1 / double(n);
      c.m_nDirSel = MoveDirSel(m);
    }
    if (!cmd.m_bItemCmd)
      if (PrepareFn prepare = PrepareFor(cmd.m_nKind)) prepare(chara, c);
  }
  BuildAnimeCues(run);
}

int32_t AnimeLeadIn(int32_t anime) {
  if (g_Database.m_vAnime.empty()) return 0;
  const cAnimeData& data = CheckedAt(g_Database.m_vAnime, anime);
  int64_t tenths = 0;
  for (const cAnimeFrame& f : data.m_vFrame) {
    // A locked frame ends the lead-in; so does a control frame, whose time
    // word is no time.
    if (f.m_nLock != 0 || f.m_nPattern < 0) break;
    tenths += f.m_nTime;
  }
  return ClampToInt32(tenths);
}

void BuildAnimeCues(cFlowRun& run) {
  run.m_vCue.clear();
  const int64_t n = StageSubSteps();
  int64_t elapsed = 0;
  for (size_t i = 0; i < run.m_vCmd.size(); ++i) {
    const cCmdRun& c = run.m_vCmd[i];
    if (!c.m_pCmd) continue;
    const cFlowCmd& cmd = *c.m_pCmd;
    if (cmd.m_nAnime != 0 && (!cmd.m_pMove || MoveAnimeSel(*cmd.m_pMove) == 2)) {
      const int64_t lead = AnimeLeadIn(cmd.m_nAnime);
      // Walk back over the waiting commands until they cover the lead-in.
      int64_t left = lead * 6 * n;
      bool covered = false;
      for (size_t j = i; j-- > 0;) {
        if (run.m_vCmd[j].m_pCmd && run.m_vCmd[j].m_pCmd->m_bNoWait) continue;
        left -= run.m_vCmd[j].m_nDuration;
        if (left <= 0) {
          covered = true;
          break;
        }
      }
      AnimeCue cue;
      cue.nAnime = cmd.m_nAnime;
      cue.nHold = int16_t(int32_t(cmd.m_nTimeBase) * 6);
      cue.bStretch = (cmd.m_nKind == kCmdJump || cmd.m_nKind == kCmdSword) ? 0 : 1;
      if (covered) {
        cue.nFrame = cue.nFrame2 = ClampToInt32(elapsed - lead * 6 * n);
        cue.nFirst = int16_t(lead * 6);
      } else {
        // Less time before the command than the lead-in: the overlay starts
        // with the flow, that much further into its first frames.
        const int64_t offset = std::min(elapsed / n, lead * 6);
        cue.nStartOffset = int16_t(offset);
        cue.nFirst = int16_t(lead * 6 - offset);
      }
      run.m_vCue.push_back(cue);
    }
    if (!cmd.m_bNoWait) elapsed += c.m_nDuration;
  }
}
