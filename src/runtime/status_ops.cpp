/*
 * Holds the status and system values flows read and change, and the command and condition that
 * work on them. Reads and stores go through GetCharaStatus/SetCharaStatus and
 * GetSystemValue/SetSystemValue. Every change passes through ApplyVarOp with the value's range
 * from the tables, and HP and SP take their maximum from the character's definition at that
 * moment. The condition and both commands build a ValueSource from their parameters, read it with
 * ReadSource, and stop with no effect when it gives no value. HP and SP changes are handed to
 * AddHP/AddSP as a difference rather than stored directly.
 */
#include "runtime/status_ops.h"

#include <algorithm>
#include <cstdlib>

#include "common/checked_at.h"
#include "common/util.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/compare_value.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "stage/chara_def_fields.h"
#include "stage/cond_fields.h"
#include "stage/stage_record.h"

namespace {

int32_t Hold(int64_t v, int64_t min, int64_t max) {
  // A range whose min exceeds its max is not used; only the int32 limits apply then.
  if (min > max) return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return int32_t(std::clamp(v, min, max));
}

// A parameter beyond the command's list reads 0.
int32_t Param(const cFlowCmd& cmd, size_t i) { return i < cmd.m_vParam.size() ? cmd.m_vParam[i] : 0; }

// The value kept in `width` bytes, read back as the width stores it.
int32_t InWidth(int32_t v, int32_t width) {
  // The value is narrowed with sign: 200 in width 1 reads back as -56, and 40000 in width 2 as
  // -25536.
  if (width == 1) return int8_t(v);
  if (width == 2) return int16_t(v);
  return v;
}

// The zero maxima of HP and SP are placeholders that CharaStatusRange replaces with the
// definition's maxima.
constexpr ValueRange kStatusRange[kStatusCount] = {
    {4, kVarMin, kVarMax},  // variable
    {4, 0, 0},              // HP: 0..max HP
    {4, 0, 0},              // SP: 0..max SP
    {4, 0, kVarMax},        // max HP
    {4, 0, kVarMax},        // max SP
    {1, 0, 99},             // character ID
    {1, 0, 7},              // Z
    {2, 0, 119},            // mark
    {1, 0, 40},             // sight (half blocks)
    {4, kVarMin, kVarMax},  // body power
    {1, -20, 20},           // body impact
    {4, 0, kVarMax},        // defence
    {1, 0, 20},             // impact defence
    {2, 0, 200},            // ease of stopping
    {4, kVarMin, kVarMax},  // score for defeating it
};

// In eSystemValue order: time, the two scroll speeds, score, lives.
constexpr ValueRange kSystemRange[kSysCount] = {
    {4, 0, 999}, {4, -480, 480}, {4, -480, 480}, {4, 0, kVarMax}, {4, 0, 99},
};

// A value source: 0 a constant, 1 a random number between two bounds (either
// order), 2 a status, 3 a common (0) or stage (1) variable. False when the
// source has no value (an empty target slot, the sight of a character the
// player does not control).
struct ValueSource {
  int32_t nKind = 0;
  int32_t nConstant = 0;
  int32_t nLow = 0, nHigh = 0;
  int32_t nWhose = 0, nWhich = 0;
  int32_t nVarKind = 0, nIndex = 0;
};

int32_t ReadVariable(int32_t kind, int32_t index) {
  // A null pointer for the index reads 0.
  int32_t* v = kind == 0 ? g_PlayState.CommonVar(index) : g_PlayState.StageVar(index);
  return v ? *v : 0;
}

bool ReadSource(cChara& chara, const ValueSource& s, int32_t& value) {
  switch (s.nKind) {
    case 0: value = s.nConstant; return true;
    case 1: value = RandRange(s.nLow, s.nHigh); return true;
    case 2: {
      // nWhich is not checked for system values; GetSystemValue reads 0 for an unknown one.
      if (s.nWhose == kWhoseSystem) {
        value = GetSystemValue(s.nWhich);
        return true;
      }
      cChara* c = WhoseChara(chara, s.nWhose);
      if (!c || s.nWhich < 0 || s.nWhich >= kStatusCount) return false;
      if (s.nWhich == kStatusSight && c->m_nController != 0) return false;
      value = GetCharaStatus(*c, s.nWhich, s.nIndex);
      return true;
    }
    case 3: value = ReadVariable(s.nVarKind, s.nIndex); return true;
    // An unknown source kind still counts as a value, namely 0.
    default: value = 0; return true;
  }
}

// The percent base of a condition's target: the current maximum for HP and SP,
// 0 for every other value.
int32_t PercentBase(cChara* c, bool system, int32_t which) {
  if (system || !c) return 0;
  if (which == kStatusHP) return DefMaxHP(c->m_Def);
  if (which == kStatusSP) return DefMaxSP(c->m_Def);
  return 0;
}

}  // namespace

// ---- Arithmetic.

int32_t PercentOf(int64_t base, int64_t value) {
  // Rounding half away from zero: base 150 and value 33 give p = 4950, q = 49, r = 50, so 50. With
  // -4950, r = -50 and the result is -50.
  const int64_t p = base * value;
  int64_t q = p / 100;
  const int64_t r = p % 100;
  if (r >= 50) ++q;
  if (r <= -50) --q;
  return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

int32_t ApplyVarOp(int32_t target, int32_t operand, int32_t op, int32_t min, int32_t max) {
  // 64-bit arithmetic: 999999 * 999999 does not wrap and is then held down to max.
  int64_t t = target;
  const int64_t v = operand;
  switch (op) {
    case 0: t = v; break;
    case 1: t += v; break;
    case 2: t -= v; break;
    case 3: t *= v; break;
    case 4:
      // Dividing by 0, or taking a remainder by 0, leaves the target unchanged.
      if (v != 0) t /= v;
      break;
    case 5:
      if (v != 0) t %= v;
      break;
    case 6: t = PercentOf(t, v); break;
    default: break;
  }
  return Hold(t, min, max);
}

int8_t ApplyOpChar(int8_t target, int32_t operand, int32_t op, int32_t min, int32_t max) {
  // The range is narrowed to int8 before the operation; ApplyOpShort does the same for int16.
  return int8_t(ApplyVarOp(target, operand, op, std::max(min, -128), std::min(max, 127)));
}

int16_t ApplyOpShort(int16_t target, int32_t operand, int32_t op, int32_t min, int32_t max) {
  return int16_t(ApplyVarOp(target, operand, op, std::max(min, -32768), std::min(max, 32767)));
}

// Both widen the stored value to int32 before CompareValue.
int32_t CompareOp(int8_t a, int32_t b, int32_t op) { return CompareValue(a, b, op); }
int32_t CompareByOp(int16_t a, int32_t b, int32_t op) { return CompareValue(a, b, op); }

int32_t CompareOpPercent(int32_t a, int32_t value, int32_t base, int32_t min, int32_t max,
                         int32_t op) {
  // The compare value is value % of base, held in the range. For example, HP 30 against 50 % of
  // max HP 80 compares 30 with 40.
  return CompareValue(a, Hold(PercentOf(base, value), min, max), op);
}

// ---- Values.

ValueRange CharaStatusRange(const cChara& chara, int32_t status) {
  // An unknown status gets the default range: width 4, -999999..999999.
  if (status < 0 || status >= kStatusCount) return ValueRange{};
  ValueRange r = kStatusRange[status];
  // A negative maximum in the definition gives a range of 0..0.
  if (status == kStatusHP) r.nMax = std::max<int32_t>(DefMaxHP(chara.m_Def), 0);
  if (status == kStatusSP) r.nMax = std::max<int32_t>(DefMaxSP(chara.m_Def), 0);
  return r;
}

int32_t GetCharaStatus(cChara& c, int32_t status, int32_t index) {
  cCharaDef& d = c.m_Def;
  switch (status) {
    case kStatusVar:
      // An out-of-range index is reported with the variable count and element size, and reads 0.
      if (index >= 0 && size_t(index) < c.m_vVar.size()) return c.m_vVar[size_t(index)];
      ReportBadIndex('V', index, int32_t(c.m_vVar.size()), int32_t(sizeof(int32_t)));
      return 0;
    case kStatusHP: return c.m_nHP;
    case kStatusSP: return c.m_nSP;
    case kStatusMaxHP: return DefMaxHP(d);
    case kStatusMaxSP: return DefMaxSP(d);
    case kStatusCharaId: return InWidth(DefCharaId(d), 1);
    case kStatusZ: return InWidth(DefZOrder(d), 1);
    case kStatusMark: return InWidth(DefMark(d), 2);
    case kStatusSight: return InWidth(DefSight(d), 1);
    case kStatusPower: return DefPower(d);
    case kStatusImpact: return InWidth(DefImpact(d), 1);
    case kStatusDefence: return DefDefence(d);
    case kStatusImpactDefence: return InWidth(DefImpactDefence(d), 1);
    case kStatusStopping:
      // Reading the ease of stopping also rewrites m_dDecel from the definition.
      c.m_dDecel = cChara::DecelFromDef(DefStopping(d));
      return InWidth(DefStopping(d), 2);
    case kStatusScore: return DefScore(d);
    default: return 0;
  }
}

// Stores cut the value to the field's width; a value already in range is kept as it is.
void SetCharaStatus(cChara& c, int32_t status, int32_t index, int32_t value) {
  cCharaDef& d = c.m_Def;
  switch (status) {
    case kStatusVar:
      if (index >= 0 && size_t(index) < c.m_vVar.size())
        c.m_vVar[size_t(index)] = value;
      else
        ReportBadIndex('V', index, int32_t(c.m_vVar.size()), int32_t(sizeof(int32_t)));
      break;
    case kStatusHP: c.m_nHP = value; break;
    case kStatusSP: c.m_nSP = value; break;
    case kStatusMaxHP: DefMaxHP(d) = value; break;
    case kStatusMaxSP: DefMaxSP(d) = value; break;
    case kStatusCharaId: DefCharaId(d) = int8_t(value); break;
    case kStatusZ: DefZOrder(d) = int8_t(value); break;
    case kStatusMark: DefMark(d) = int16_t(value); break;
    case kStatusSight:
      DefSight(d) = int8_t(value);
      // Sight is counted in half blocks of 16 dots: sight 5 gives a distance of 80.
      c.m_nSightDist = int32_t(DefSight(d)) * 16;
      break;
    case kStatusPower: DefPower(d) = value; break;
    case kStatusImpact: DefImpact(d) = int8_t(value); break;
    case kStatusDefence: DefDefence(d) = value; break;
    case kStatusImpactDefence: DefImpactDefence(d) = int8_t(value); break;
    case kStatusStopping:
      DefStopping(d) = int16_t(value);
      c.m_dDecel = cChara::DecelFromDef(DefStopping(d));
      break;
    case kStatusScore: DefScore(d) = value; break;
    default: break;
  }
}

ValueRange SystemValueRange(int32_t which) {
  if (which < 0 || which >= kSysCount) return ValueRange{};
  return kSystemRange[which];
}

int32_t GetSystemValue(int32_t which) {
  switch (which) {
    // Counter 0 is the time left, but only while the stage has a time limit.
    case kSysTime: return g_PlayState.m_bTimeLimit ? g_nSystemCounter[0] : 0;
    case kSysScrollX: return g_Stage.s19;
    case kSysScrollY: return g_Stage.s20;
    case kSysScore: {
      cDefeatRewards* r = GetDefeatRewards();
      return r ? r->GetScore() : 0;
    }
    case kSysLives: {
      const int32_t lives = g_PlayState.m_pRequests ? g_PlayState.m_pRequests->GetLives() : 0;
      if (lives == kLivesEndless) return g_SystemData.m_bRule819 != 0 ? 0 : 100;
      return lives;
    }
    default: return 0;
  }
}

void SetSystemValue(int32_t which, int32_t value) {
  cPlayRequests* requests = g_PlayState.m_pRequests;
  switch (which) {
    case kSysTime: g_nSystemCounter[0] = value; break;
    case kSysScrollX:
      g_Stage.s19 = value;
      // The new speed is handed on together with the stage's s17 switch; s18 serves the vertical
      // speed.
      if (requests) requests->SetScrollSpeed(0, g_Stage.s17, value);
      break;
    case kSysScrollY:
      g_Stage.s20 = value;
      if (requests) requests->SetScrollSpeed(1, g_Stage.s18, value);
      break;
    case kSysScore:
      if (cDefeatRewards* r = GetDefeatRewards()) r->SetScore(value);
      break;
    case kSysLives:
      // Endless lives stay endless.
      if (requests && requests->GetLives() != kLivesEndless) requests->SetLives(value);
      break;
    default: break;
  }
}

// Slots 1..4 come from Target, which may be null; every other value except 5 means the character
// itself.
cChara* WhoseChara(cChara& chara, int32_t whose) {
  if (whose == kWhoseSystem) return nullptr;
  if (whose >= 1 && whose <= 4) return chara.Target(whose);
  return &chara;
}

// ---- The condition.

int32_t TestVarCondition(cCond& cond, cChara& chara) {
  ValueSource s;
  s.nKind = CondSource(cond);
  s.nConstant = CondValue(cond);
  s.nLow = CondRandLow(cond);
  s.nHigh = CondRandHigh(cond);
  s.nWhose = CondSourceSubject(cond);
  s.nWhich = CondSourceWhich(cond);
  s.nVarKind = CondSourceVarKind(cond);
  s.nIndex = CondSourceIndex(cond);
  int32_t value = 0;
  // A source with no value makes the condition false. Otherwise its value is written back into the
  // condition.
  if (!ReadSource(chara, s, value)) return 0;
  CondValue(cond) = value;

  const int32_t op = CondOperator(cond);
  int32_t target = 0;
  ValueRange range;
  int32_t base = 0;
  // A variable target keeps the default range and base 0, so a percent compare against a variable
  // always compares with 0.
  if (CondTargetKind(cond) == 1) {
    target = ReadVariable(CondVarKind(cond), CondVarIndex(cond));
  } else {
    const int32_t whose = CondSubject(cond);
    const int32_t which = CondWhich(cond);
    if (whose == kWhoseSystem) {
      // An unknown system value or status, or an empty slot, makes the condition false.
      if (which < 0 || which >= kSysCount) return 0;
      target = GetSystemValue(which);
      range = SystemValueRange(which);
    } else {
      cChara* c = WhoseChara(chara, whose);
      if (!c || which < 0 || which >= kStatusCount) return 0;
      target = GetCharaStatus(*c, which, CondVarIndex(cond));
      range = CharaStatusRange(*c, which);
      base = PercentBase(c, false, which);
    }
  }
  if (CondPercent(cond)) return CompareOpPercent(target, value, base, range.nMin, range.nMax, op);
  return CompareValue(target, value, op);
}

// ---- The commands.

void ExecStatusOp(cChara& chara, const cFlowCmd& cmd) {
  ValueSource s;
  // Parameters: 0 target kind, 1 and 2 variable kind and index, 3 and 4 whose and which, 5 the
  // operation, 6..13 the source, 14 the percent switch, 15 and 16 for AddHP/AddSP. Parameter 11 is
  // both the source's variable index and the target status's index.
  s.nKind = Param(cmd, 6);
  s.nConstant = Param(cmd, 7);
  s.nLow = Param(cmd, 8);
  s.nHigh = Param(cmd, 9);
  s.nVarKind = Param(cmd, 10);
  s.nIndex = Param(cmd, 11);
  s.nWhose = Param(cmd, 12);
  s.nWhich = Param(cmd, 13);
  int32_t value = 0;
  if (!ReadSource(chara, s, value)) return;
  const int32_t op = Param(cmd, 5);
  const bool percent = Param(cmd, 14) != 0;

  if (Param(cmd, 0) == 1) {
    int32_t* var = Param(cmd, 1) == 0 ? g_PlayState.CommonVar(Param(cmd, 2))
                                      : g_PlayState.StageVar(Param(cmd, 2));
    if (!var) return;
    // With percent on, the operand becomes value % of the current value first: a variable 200 with
    // value 10 and add gives 220.
    if (percent) value = PercentOf(*var, value);
    *var = ApplyVarOp(*var, value, op, kVarMin, kVarMax);
    return;
  }

  const int32_t whose = Param(cmd, 3);
  const int32_t which = Param(cmd, 4);
  if (whose == kWhoseSystem) {
    if (which < 0 || which >= kSysCount) return;
    const int32_t current = GetSystemValue(which);
    if (percent) value = PercentOf(current, value);
    const ValueRange r = SystemValueRange(which);
    SetSystemValue(which, ApplyVarOp(current, value, op, r.nMin, r.nMax));
    return;
  }
  cChara* c = WhoseChara(chara, whose);
  if (!c || which < 0 || which >= kStatusCount) return;
  // A character whose controller is not 0 has a sight that cannot be changed, matching ReadSource.
  if (which == kStatusSight && c->m_nController != 0) return;
  const int32_t index = Param(cmd, 11);
  // A bad variable index is reported and nothing is changed.
  if (which == kStatusVar && (index < 0 || size_t(index) >= c->m_vVar.size())) {
    ReportBadIndex('V', index, int32_t(c->m_vVar.size()), int32_t(sizeof(int32_t)));
    return;
  }
  const int32_t current = GetCharaStatus(*c, which, index);
  if (percent) value = PercentOf(current, value);
  const ValueRange r = CharaStatusRange(*c, which);
  const int32_t next = ApplyVarOp(current, value, op, r.nMin, r.nMax);
  // HP and SP change by the difference: current 50 and result 30 give AddHP(-20, ...).
  if (which == kStatusHP) {
    c->AddHP(next - current, Param(cmd, 15), Param(cmd, 16));
  } else if (which == kStatusSP) {
    c->AddSP(next - current, Param(cmd, 16));
  } else {
    SetCharaStatus(*c, which, index, next);
  }
}

void ExecStatusOp2(cChara& chara, const cFlowCmd& cmd) {
  const int32_t whose = Param(cmd, 0);
  const int32_t which = Param(cmd, 1);
  const int32_t value = Param(cmd, 2);
  if (whose == kWhoseSystem) {
    // The stage: its horizontal (0) or vertical (1) auto-scroll switch, with
    // the scroll updated at the current speed.
    cPlayRequests* requests = g_PlayState.m_pRequests;
    // Any which other than 0 or 1 changes nothing for the stage.
    if (which == 0) {
      g_Stage.s17 = value;
      if (requests) requests->SetScrollSpeed(0, value, g_Stage.s19);
    } else if (which == 1) {
      g_Stage.s18 = value;
      if (requests) requests->SetScrollSpeed(1, value, g_Stage.s20);
    }
    return;
  }
  // Values outside 1..5 mean the character itself; 5 was handled above.
  cChara* c = WhoseChara(chara, whose < 1 || whose > 5 ? 0 : whose);
  if (!c) return;
  cCharaDef& d = c->m_Def;
  switch (which) {
    case 0:
      // A character with controller 0 loses all its HP; any other is marked removed.
      if (c->m_nController == 0)
        c->m_nHP = 0;
      else
        c->m_bRemoved = 1;
      // The defeat sweep is requested only when the command acts on another character.
      if (c != &chara) g_PlayState.m_bDefeatSweep = 1;
      break;
    case 1: DefTransparent(d) = int8_t(std::clamp(value, 0, 1)); break;
    case 2: DefFixedFacing(d) = int8_t(std::clamp(value, 0, 1)); break;
    case 3:
      // A form change applies only to a cHero with controller 0, clamped to 0..3.
      if (c->m_nController == 0)
        if (cHero* hero = dynamic_cast<cHero*>(c)) hero->SetForm(std::clamp(value, 0, 3), 1, Param(cmd, 3), Param(cmd, 4));
      break;
    case 4: DefInvincible(d) = int8_t(std::clamp(value, 0, 2)); break;
    case 5: {
      // No drawing rule reads a scale animation: the new size shows at once
      // (its position kept by OnScaleChanged, which reads m_bRule831), so
      // the character keeps no scale-animation state that would only wait.
      const int32_t scale = std::clamp(value, 1, 10);
      // The old scale is read before DefGiant is stored so that SetScale receives both the new and
      // the old value.
      const int32_t old = DefScale(d);
      DefGiant(d) = int8_t(scale);
      c->SetScale(scale, old, 1);
      if (c->m_nController == 0)
        if (cHero* hero = dynamic_cast<cHero*>(c)) hero->SetForm(DefFlying(d), 1, 0, 0);
      break;
    }
    case 6:
      DefScrollSync(d) = int8_t(std::clamp(value, 0, 1));
      // The character's own switch follows the stored definition value.
      c->m_bWithScroll = DefScrollSync(d);
      break;
    default: break;
  }
}

void CmdStatusOp(cChara& chara, cCmdRun& run) {
  // A run without a command does nothing.
  if (run.m_pCmd) ExecStatusOp(chara, *run.m_pCmd);
}

void CmdStatusOp2(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) ExecStatusOp2(chara, *run.m_pCmd);
}
