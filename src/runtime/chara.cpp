/*
 * Implements the running character shared by stage characters and the hero: centring and block
 * placement, set-up from a definition, the flow container, two-sided relations, jump physics,
 * condition tests, HP and SP with their gauges, and per-update motion support such as gravity,
 * landing and knock-back. The running flows (m_vFlow) hold pointers into the definition copy's
 * flows (m_Def.m_vFlow), so every change to either vector is followed by RelinkFlows. Target slots
 * and the creator pointer get a back-reference on the other character, and UnlinkRelations clears
 * both ends. Movement helpers end with AfterMoveX or AfterMoveY so the concrete classes can clamp
 * the new position.
 */
#include "runtime/chara.h"

#include <algorithm>
#include <cmath>

#include "common/checked_at.h"
#include "common/numeric.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "project/system_data.h"
#include "runtime/block_map.h"
#include "runtime/compare_value.h"
#include "runtime/play_objects.h"
#include "runtime/shot_obj.h"
#include "stage/chara_copy.h"
#include "stage/chara_def_fields.h"
#include "stage/cond_fields.h"
#include "stage/stage_fields.h"

namespace {

// The watch installed by SetTriggerWatch, null until one is set; only the two accessors below
// reach it.
cTriggerWatch* g_pTriggerWatch = nullptr;

// Clamps in 64 bits before narrowing, so a sum such as INT32_MAX + 1 from AddHP saturates at high
// instead of wrapping.
int32_t Clamp64(int64_t v, int64_t low, int64_t high) { return int32_t(std::clamp(v, low, high)); }

}  // namespace

void SetTriggerWatch(cTriggerWatch* watch) { g_pTriggerWatch = watch; }
cTriggerWatch* GetTriggerWatch() { return g_pTriggerWatch; }

bool IsSamePair(const CharaRelation& a, const CharaRelation& b) { return a == b; }

// Recomputes the live box from the scale-1 base values each time, so repeated scaling never
// compounds: baseW 20 at scale 1.5 gives w 30, and scale 1 restores 20.
void HitBox::Scale(double s) {
  x = DoubleToInt32(baseX * s);
  y = DoubleToInt32(baseY * s);
  w = DoubleToInt32(baseW * s);
  h = DoubleToInt32(baseH * s);
}

// The rectangle is inclusive: a box with x 4 and w 24 placed at posX 100.0 gives left 104 and
// right 127.
void HitBox::PlaceX(cRectD& rc, double posX) const {
  rc.left = double(int64_t(DoubleToInt32(posX)) + x);
  rc.right = rc.left + w - 1;
}

void HitBox::PlaceY(cRectD& rc, double posY) const {
  rc.top = double(int64_t(DoubleToInt32(posY)) + y);
  rc.bottom = rc.top + h - 1;
}

// The boxes reset to all-zero values, their scale-1 bases included.
void ClearRectPair(cChara& chara) {
  chara.m_rcBody.Clear();
  chara.m_BodyBox = HitBox{};
  chara.m_rcDamage.Clear();
  chara.m_DamageBox = HitBox{};
}

// ---- Life.

cChara::cChara() {
  // Sizes the slot, flag and variable vectors to their fixed counts, so indexed access by Target
  // and the flows stays in range before Setup runs.
  m_vTarget.assign(kTargetSlots, nullptr);
  m_vFlowFlagA.assign(kFlowFlagCount, 0);
  m_vFlowFlagB.assign(kFlowFlagCount, 0);
  m_vFlowFlagC.assign(kFlowFlagCount, 0);
  m_vVar.assign(kCharaVarCount, 0);
  ClearRectPair(*this);
}

// Unlinking here means no other character's slot or creator pointer, and no attack object's owner
// or target, still names this one once it is gone.
cChara::~cChara() { UnlinkRelations(); }

// CopyChara then re-links the copied flow runs so they point into this object's own m_Def rather
// than the original's.
cChara::cChara(const cChara& other) : cGameObj(other), cArrangeChara(other) {
  CopyChara(other);
}

cChara& cChara::CopyChara(const cChara& other) {
  if (&other == this) return *this;
  cGameObj::CopyFrom(other);
  // Assigning the cCharaData slice copies every character field at once, flow runs included, whose
  // pointers still lead into the other character's definition until RelinkFlows below.
  static_cast<cCharaData&>(*this) = other;
  RelinkFlows();
  return *this;
}

// ---- Centring slots.

void cChara::SetCenter(int32_t x, int32_t y) {
  SetCenterX(x);
  SetCenterY(y);
}

// Only the judge rectangle's left edge is written here; AfterMoveX lets the concrete class clamp
// the position and act on it.
void cChara::SetCenterX(int32_t x) {
  m_rcJudge.left = CentredPosition(m_rcJudge.left, m_nScreenLeft, m_nWidth, x);
  AfterMoveX();
}

void cChara::SetCenterY(int32_t y) {
  m_rcJudge.top = CentredPosition(m_rcJudge.top, m_nScreenTop, m_nHeight, y);
  AfterMoveY();
}

void cChara::ImpactMove(int32_t x, int32_t y, cCmdRun* run) {
  SetCenter(x, y);
  if (run) run->m_dVX = run->m_dVY = 0;
}

// Like ImpactMove, this zeroes both velocity components of the run, not only the moved axis;
// ImpactMoveY does the same.
void cChara::ImpactMoveX(int32_t x, cCmdRun* run) {
  SetCenterX(x);
  if (run) run->m_dVX = run->m_dVY = 0;
}

void cChara::ImpactMoveY(int32_t y, cCmdRun* run) {
  SetCenterY(y);
  if (run) run->m_dVX = run->m_dVY = 0;
}

// Which formula applies depends on two system rule switches and on flag. Example on the first
// branch with flag 0: m_nBaseJudgeH 32, old scale 1 and new scale 2 change top by 32 - 64 = -32,
// raising it by one base height so the larger box ends at the same bottom.
void cChara::OnScaleChanged(double newScale, double oldScale, int32_t flag) {
  // Equal scales leave the position untouched and skip AfterMoveY.
  if (newScale == oldScale) return;
  const double d = newScale - oldScale;
  double& y = m_rcJudge.top;
  // The feet stay where they were.
  if (!g_SystemData.m_bRule831) {
    if (!flag)
      y = y + m_nBaseJudgeH * oldScale - m_nBaseJudgeH * newScale;
    else
      y = y - m_nBaseHeight * d + m_nBaseOffsetY * d;
  } else if (!g_SystemData.m_bRule261) {
    y = y - m_nBaseHeight * d + m_nBaseOffsetY * d;
  } else {
    // This branch shifts by the base judge height times the change only, with no base-offset term.
    y -= m_nBaseJudgeH * d;
  }
  AfterMoveY();
}

// ---- Set-up.

void cChara::Setup(const cCharaDef* def, int32_t a, int32_t b, int32_t c, int32_t d, int32_t,
                   int32_t) {
  // Empties the slots and the creator pointer; LinkRelations is the call that fills slot 1 and the
  // creator again.
  m_vTarget.assign(kTargetSlots, nullptr);
  m_vAttackRef.clear();
  m_pCreator = nullptr;
  m_vFlowFlagA.assign(kFlowFlagCount, 0);
  m_vFlowFlagB.assign(kFlowFlagCount, 0);
  m_vFlowFlagC.assign(kFlowFlagCount, 0);
  m_bFlagsRaised = m_bDeletePending = 0;
  m_nPlace[0] = a;
  m_nPlace[1] = b;
  m_nPlace[2] = c;
  m_nPlace[3] = d;
  m_dKnockX = m_dKnockY = m_dKnockYApplied = 0;
  m_bKnockback = m_bGravityStop = 0;
  m_nSetupWord = -1;
  m_bJumping = 1;
  m_bJumpUsed = m_bInAir = m_bJumpLock = m_nJumpHold = 0;
  m_nJumpTimer[0] = m_nJumpTimer[1] = 0;
  m_bContactLeft = m_bContactRight = m_bContactTop = m_bContactBottom = 0;
  m_bSidePushed = m_bRiding = 0;
  m_HPGauge = cGauge{};
  m_SPGauge = cGauge{};
  m_vVar.assign(kCharaVarCount, 0);
  // A null def keeps the current m_Def and leaves HP and SP unchanged; the fields below are still
  // derived again from whichever definition is held.
  if (def) {
    m_Def = *def;
    m_nHP = DefMaxHP(m_Def);
    m_nSP = DefMaxSP(m_Def);
  }
  m_bWithScroll = DefScrollSync(m_Def);
  m_nFaction = DefFaction(m_Def);
  m_bBlockChara = DefBlockChara(m_Def) != 0;
  m_bDefeated = m_bRemoved = m_nSpare2 = 0;
  // Sight is stored in dots: a definition value of 5 gives 80.
  m_nSightDist = DefSight(m_Def) * 16;
  m_dDecel = DecelFromDef(DefStopping(m_Def));
  m_Effect = cEffectRun{};
  // The start effect runs only for a nonzero effect number.
  if (DefStartEffect(m_Def) != 0)
    m_Effect.Start(DefStartEffect(m_Def), DefStartEffectMode(m_Def), DefStartEffectLoop(m_Def));
  // Forced, so the animation table is rebuilt even when the set number is unchanged.
  SetAnimeSet(DefAnimeSet(m_Def), true);
}

void cChara::SetupFromDef(const std::vector<cFlow>& flows, int32_t add, int32_t index) {
  std::vector<cFlow>& own = m_Def.m_vFlow;
  if (!add) {
    // Skips the self-assignment when the caller passes m_Def.m_vFlow itself.
    if (&flows != &own) own = flows;
    // Loops are unrolled in the stored copy, so the command pointers RelinkFlows binds match the
    // expanded lists.
    for (cFlow& f : own) ExpandAllLoops(f.m_vCmd);
    // Every run is replaced by a fresh cFlowRun, dropping any state of the previous flows.
    m_vFlow.assign(own.size(), cFlowRun{});
    RelinkFlows();
    for (size_t i = 0; i < own.size(); ++i) PrepareFlowRun(*this, m_vFlow[i], own[i], int32_t(i));
    return;
  }
  // The incoming flows are copied and expanded before insertion; the caller's vector is const and
  // stays as it was.
  std::vector<cFlow> added(flows);
  for (cFlow& f : added) ExpandAllLoops(f.m_vCmd);
  // A negative or out-of-range index appends: with 3 flows, index -1 or 7 gives at 3, while index
  // 1 inserts before the second flow.
  const size_t at = (index < 0 || size_t(index) >= own.size()) ? own.size() : size_t(index);
  own.insert(own.begin() + int64_t(at), added.begin(), added.end());
  // Runs go in at the same position, so m_vFlow[i] keeps pairing with m_Def.m_vFlow[i]; either
  // insertion can reallocate, which is why RelinkFlows follows before the new runs are prepared.
  m_vFlow.insert(m_vFlow.begin() + int64_t(at), added.size(), cFlowRun{});
  RelinkFlows();
  // Only the inserted runs are prepared; existing runs keep their state but get new indices
  // through RelinkFlows.
  for (size_t i = at; i < at + added.size(); ++i)
    PrepareFlowRun(*this, m_vFlow[i], own[i], int32_t(i));
}

void cChara::SetAnimeSet(int32_t set, bool force) {
  if (set == m_nAnimeSet && !force) return;
  m_nAnimeSet = set;
  // With no animation sets loaded, the number is recorded but the player keeps its current table.
  if (g_Database.m_vAnimeSet.empty()) return;
  const cAnimeSetData& rec = CheckedAt(g_Database.m_vAnimeSet, set);
  AnimeStepTable table;
  table.reserve(rec.m_vSlot.size());
  // One step table per slot of the set, in slot order.
  for (const cAnimeData& slot : rec.m_vSlot) table.push_back(BuildAnimeSteps(slot));
  m_Anime.SetTable(std::move(table));
}

void cChara::RelinkFlows() {
  std::vector<cFlow>& flows = m_Def.m_vFlow;
  // Resizing keeps the state of the runs at indices both sizes share; a run's command list is
  // resized only when its length differs.
  if (m_vFlow.size() != flows.size()) m_vFlow.resize(flows.size());
  for (size_t i = 0; i < flows.size(); ++i) {
    cFlowRun& run = m_vFlow[i];
    cFlow& flow = flows[i];
    run.m_nIndex = int32_t(i);
    run.m_pFlow = &flow;
    run.m_vCond.clear();
    for (cCond& c : flow.m_vCond) run.m_vCond.push_back(&c);
    run.m_vKeyCond.clear();
    for (cKeyCond& k : flow.m_vKeyCond) run.m_vKeyCond.push_back(&k);
    if (run.m_vCmd.size() != flow.m_vCmd.size()) run.m_vCmd.resize(flow.m_vCmd.size());
    for (size_t j = 0; j < flow.m_vCmd.size(); ++j) run.m_vCmd[j].m_pCmd = &flow.m_vCmd[j];
  }
  m_nFlowCount = int32_t(flows.size());
}

void cChara::RemoveFlow(int32_t index) {
  // A bad index is reported with the run count and the run size, and nothing changes.
  if (index < 0 || size_t(index) >= m_vFlow.size()) {
    ReportBadIndex('V', index, int32_t(m_vFlow.size()), int32_t(sizeof(cFlowRun)));
    return;
  }
  cFlowRun& run = m_vFlow[size_t(index)];
  // The run is stopped and its overlays removed by tag before erasing, while the run and its flow
  // pointer are still valid.
  run.Stop(*this);
  RemoveEffectsOfFlow(run.m_nTag);
  m_vFlow.erase(m_vFlow.begin() + index);
  // The definition's flow is erased at the same index to keep the two vectors in step.
  m_Def.m_vFlow.erase(m_Def.m_vFlow.begin() + index);
  RelinkFlows();
}

// i advances only when nothing was removed, since the next flow shifts into i. Group 0 removes
// every flow; the group byte is read as signed. Example: groups [2,1,2] with group 2 remove index
// 0, then the old third flow now at index 1, and return 0.
int32_t cChara::RemoveFlowsOfGroup(int32_t group) {
  int32_t first = -1;
  for (int32_t i = 0; i < int32_t(m_vFlow.size());) {
    const cFlow* flow = m_vFlow[size_t(i)].m_pFlow;
    if (group == 0 || (flow && int8_t(flow->m_nGroup) == group)) {
      if (first < 0) first = i;
      RemoveFlow(i);
    } else {
      ++i;
    }
  }
  // Pending flow changes are dropped only when all flows were removed.
  if (group == 0) m_vPendingFlowChange.clear();
  return first;
}

// RelinkFlows then resizes the copied runs to this character's flow count and points them at its
// own flows.
void cChara::SetFlows(const std::vector<cFlowRun>& flows) {
  m_vFlow = flows;
  RelinkFlows();
}

// ---- Relations.

cChara* cChara::Target(int32_t k) const {
  // Slots are 1-based: k 1 reads m_vTarget[0]; 0, or any k past the vector's size, gives null.
  if (k < 1 || k > int32_t(m_vTarget.size())) return nullptr;
  return m_vTarget[size_t(k - 1)];
}

namespace {

// A pair is added only once, so repeated links leave a single entry.
void AddRelation(cChara& to, const CharaRelation& pair) {
  if (std::find(to.m_vRelation.begin(), to.m_vRelation.end(), pair) == to.m_vRelation.end())
    to.m_vRelation.push_back(pair);
}

// Removes every equal pair.
void RemoveRelation(cChara& from, const CharaRelation& pair) {
  std::erase(from.m_vRelation, pair);
}

}  // namespace

// The pair stored on the target records slot k as k - 1, the kind UnlinkRelations checks against
// m_vTarget. Example: SetTarget(2, B) while slot 2 holds A removes {this, 1} from A and adds it to
// B.
void cChara::SetTarget(int32_t k, cChara* chara) {
  if (k < 1 || k > kTargetSlots) return;
  // Grows a shorter slot vector, so the write through k stays in range.
  if (m_vTarget.size() < size_t(kTargetSlots)) m_vTarget.resize(kTargetSlots, nullptr);
  cChara*& slot = m_vTarget[size_t(k - 1)];
  const CharaRelation pair{this, k - 1};
  if (slot) RemoveRelation(*slot, pair);
  slot = chara;
  if (chara) AddRelation(*chara, pair);
}

// Slot 1 gets whatever GetHero returns, possibly null, and the hero and the creator each get one
// back-reference when present.
void cChara::LinkRelations(cChara* creator) {
  if (m_vTarget.size() < size_t(kTargetSlots)) m_vTarget.resize(kTargetSlots, nullptr);
  cHero* hero = GetHero();
  m_vTarget[0] = hero;
  if (hero) AddRelation(*hero, CharaRelation{this, 0});
  m_pCreator = creator;
  if (creator) AddRelation(*creator, CharaRelation{this, kRelationCreated});
}

void cChara::UnlinkRelations() {
  // Whoever points at this character forgets it.
  for (const CharaRelation& r : m_vRelation) {
    if (!r.pChara) continue;
    // A slot is cleared only if it still points here, so a leftover relation for a slot since
    // reassigned changes nothing.
    if (r.nKind >= 0 && r.nKind < kTargetSlots) {
      if (size_t(r.nKind) < r.pChara->m_vTarget.size() && r.pChara->m_vTarget[size_t(r.nKind)] == this)
        r.pChara->m_vTarget[size_t(r.nKind)] = nullptr;
    } else if (r.nKind == kRelationCreated && r.pChara->m_pCreator == this) {
      r.pChara->m_pCreator = nullptr;
    }
  }
  // Cleared before the second pass, which walks only this character's own outgoing pointers.
  m_vRelation.clear();
  // Those this character points at lose their back-references.
  for (size_t k = 0; k < m_vTarget.size(); ++k) {
    if (m_vTarget[k]) RemoveRelation(*m_vTarget[k], CharaRelation{this, int32_t(k)});
    m_vTarget[k] = nullptr;
  }
  if (m_pCreator) {
    RemoveRelation(*m_pCreator, CharaRelation{this, kRelationCreated});
    m_pCreator = nullptr;
  }
  // An attack object loses only a pointer that still names this character: kind 0 the target, kind
  // 4 the owner.
  for (const AttackRef& ref : m_vAttackRef) {
    if (!ref.pShot) continue;
    if (ref.nKind == 0 && ref.pShot->m_pTarget == this) ref.pShot->m_pTarget = nullptr;
    if (ref.nKind == kRelationCreated && ref.pShot->m_pOwner == this) ref.pShot->m_pOwner = nullptr;
  }
  m_vAttackRef.clear();
}

// ---- Jump physics.

double cChara::JumpSpeedForDots(double dots) const {
  // Solves for the negative (upward) start velocity whose rise under gravity g per update covers
  // dots: v = (-g - sqrt(g(8·dots + g)))/2. Example: g 1 and 16 dots give radicand 129 and v about
  // -6.18.
  const double g = g_Stage.dGravityStep;
  const double radicand = (8 * dots + g) * g;
  // Without gravity (or with a height the root cannot take) there is no jump.
  if (!(g > 0) || !(radicand >= 0)) return 0;
  double v = (-g - std::sqrt(radicand)) / 2;
  // For m_nController 0 the speed is scaled by a factor from the stage gravity: dGravity 2 gives
  // 0.94.
  if (m_nController == 0) v *= 0.99 - 0.025 * g_Stage.dGravity;
  return v;
}

// A half block is 16 dots, so 2 half blocks ask for 32 dots.
double cChara::JumpSpeedForHeight(double halfBlocks) const { return JumpSpeedForDots(halfBlocks * 16); }

int32_t JumpFramesForSpeed(double v) {
  const double g = g_Stage.dGravityStep;
  if (g == 0) return 0;
  // Adds the sub-step count to -v/g: v -6, g 1 and 4 sub-steps give 10.
  return DoubleToInt32(StageSubSteps() - v / g);
}

int32_t cChara::JumpDuration(int32_t halfBlocks) const {
  const int32_t n = StageSubSteps();
  // Integer division by the sub-steps and by 6, plus 1: 10 updates at 4 sub-steps give 10/4/6 + 1
  // = 1.
  return JumpFramesForSpeed(JumpSpeedForHeight(halfBlocks)) / n / 6 + 1;
}

bool cChara::IsStanding() const {
  // Standing means a block cell underneath with a nonzero hit kind, or riding another character.
  return (m_pBlockUnder && GetHitKind(*m_pBlockUnder, m_nBlockKind) != 0) || m_bRiding;
}

// ---- Placement.

void cChara::SetBlockPos(int32_t bx, int32_t by, int32_t flag) {
  SetBlockX(bx);
  SetBlockY(by, flag);
}

void cChara::SetBlockX(int32_t bx) {
  // Cells are 32 dots from the block origin, and 0.5 is added to the left edge: origin 0, column 3
  // and offset 0 give 96.5.
  m_rcJudge.left = double((int64_t(g_nBlockOriginX) + bx) * 32 + m_nBaseOffsetX) + 0.5;
  KeepCentreX(DefScale(m_Def), 1);
  AfterMoveX();
}

void cChara::SetBlockY(int32_t by, int32_t flag) {
  m_rcJudge.top = double((int64_t(g_nBlockOriginY) + by) * 32 + m_nBaseOffsetY);
  // The position is computed for scale 1, then OnScaleChanged shifts the top to suit the
  // definition's scale.
  OnScaleChanged(DefScale(m_Def), 1, flag);
  AfterMoveY();
}

// ---- Conditions.

int32_t cChara::TestCond(const cCond& cond) {
  const int32_t subject = CondSubject(cond);
  const int32_t which = CondWhich(cond);
  const int32_t op = CondOperator(cond);
  const int32_t operand = CondOperand(cond);
  // Subject 5 compares one of two system counters; any which other than 0 or 1 fails.
  if (subject == 5) {
    if (which != 0 && which != 1) return 0;
    return CompareValue(g_nSystemCounter[which], operand, op);
  }
  // Subjects 1 to 4 read a target slot and fail when it is empty; any other subject tests this
  // character.
  const cChara* c = (subject >= 1 && subject <= 4) ? Target(subject) : this;
  if (!c) return 0;
  switch (which) {
    case 1: return CompareValue(DefTransparent(c->m_Def), operand, op);
    case 2: return CompareValue(DefFixedFacing(c->m_Def), operand, op);
    case 3: return CompareValue(DefFlying(c->m_Def), operand, op);
    case 4: return CompareValue(DefInvincible(c->m_Def), operand, op);
    case 5: return CompareValue(DefGiant(c->m_Def), operand, op);
    case 6: return CompareValue(DefScrollSync(c->m_Def), operand, op);
    default: return 0;
  }
}

int32_t cChara::TestStateCond(const cCond& cond) {
  const int32_t subject = CondSubject(cond);
  const int32_t kind = CondWhich(cond);
  const bool bySlot = subject >= 1 && subject <= 4;
  bool result = false;
  // Kind 4 with a slot subject asks whether that target exists and is not defeated; for any other
  // subject it is true before negation.
  if (kind == 4) {
    const cChara* t = bySlot ? Target(subject) : nullptr;
    result = !bySlot || (t && !t->m_bDefeated);
  } else {
    cChara* c = bySlot ? Target(subject) : this;
    // An empty slot returns 0 before negation, so a negated condition on an empty slot is still
    // false.
    if (!c) return 0;
    switch (kind) {
      case 0: result = c->m_nFacing == 0; break;
      case 1: result = c->m_nFacing == 1; break;
      case 2:
        result = !DefFlying(c->m_Def) && (c->m_bRiding || (!c->m_bJumping && !c->m_bInAir));
        break;
      // Controller 0 works out being on screen through IsOnScreen; others read the stored
      // m_bOnScreen flag.
      case 3: result = c->m_nController == 0 ? IsOnScreen(*c) : c->m_bOnScreen != 0; break;
      default: result = false; break;
    }
  }
  if (CondNegate(cond) == 1) result = !result;
  return result ? 1 : 0;
}

int32_t cChara::TestPositionCond(const cCond& cond) {
  const int32_t subject = CondSubject(cond);
  // Subject 0 measures against the hero, 1 to 4 against a target slot; any other subject fails.
  cChara* s = subject == 0 ? static_cast<cChara*>(GetHero())
                           : (subject >= 1 && subject <= 4 ? Target(subject) : nullptr);
  if (!s) return 0;
  const int32_t d = CondDistance(cond);
  // The subject's screen rectangle is refreshed before it is read; this character's own only under
  // the condition below.
  UpdateScreenRect(*s);
  // The version of the replay being played back: 833 when none is.
  if (!g_SystemData.m_bRule782 && g_nPlaybackVersion >= 782) UpdateScreenRect(*this);
  const auto judgeX = [&](int32_t lenLow, int32_t lenHigh, bool whole) {
    return RangeJudge(*this, m_nScreenLeft, m_nWidth, s->m_nScreenLeft, s->m_nScreenRight,
                      s->m_nOffsetX, lenLow, lenHigh, whole, false, s);
  };
  const auto judgeY = [&](int32_t lenLow, int32_t lenHigh, bool whole) {
    return RangeJudge(*this, m_nScreenTop, m_nHeight, s->m_nScreenTop, s->m_nScreenBottom,
                      s->m_nOffsetY, lenLow, lenHigh, whole, true, s);
  };
  // Facing decides which side is in front: for cases 1 and 2 the low and high lengths swap when
  // facing left.
  const bool right = m_nFacing > 0;
  int32_t result = 0;
  switch (CondWhich(cond)) {
    case 0: result = judgeX(d, d, true); break;
    case 1: result = right ? judgeX(0, d, false) : judgeX(d, 0, false); break;
    case 2: result = right ? judgeX(d, 0, false) : judgeX(0, d, false); break;
    case 3: result = judgeY(d, d, true); break;
    case 4: result = judgeY(d, 0, false); break;
    case 5: result = judgeY(0, d, false); break;
    case 6: {
      // Case 6 measures between judge-rectangle centres: centres 30 dots apart horizontally and 40
      // vertically are 50 apart, so d 50 passes.
      const double dx = (m_rcJudge.left + m_nJudgeW / 2) - (s->m_rcJudge.left + s->m_nJudgeW / 2);
      const double dy = (m_rcJudge.top + m_nJudgeH / 2) - (s->m_rcJudge.top + s->m_nJudgeH / 2);
      result = std::sqrt(dx * dx + dy * dy) <= d ? 1 : 0;
      break;
    }
    default: result = 0; break;
  }
  if (CondNegate(cond) == 1) result = !result;
  return result;
}

// ---- Status.

int32_t cChara::AddHP(int32_t delta, int32_t force, int32_t show) {
  // An invincible definition ignores damage and zero changes unless forced, and returns 0, so no
  // defeat is reported.
  if (!force && delta <= 0 && DefInvincible(m_Def) != 0) return 0;
  const int64_t max = std::max<int64_t>(DefMaxHP(m_Def), 0);
  int64_t d = delta;
  // Healing is capped at the headroom: HP 90 of max 100 with delta 30 gives d 10, which the gauge
  // then shows.
  if (d > 0) d = std::min<int64_t>(d, max - m_nHP);
  m_nHP = Clamp64(int64_t(m_nHP) + d, 0, max);
  // Reaching 0 returns 1 without showing the gauge.
  if (m_nHP < 1) {
    m_nHP = 0;
    return 1;
  }
  if (show) ShowHPGauge(int32_t(d));
  return 0;
}

void cChara::AddSP(int32_t delta, int32_t show) {
  const int64_t max = std::max<int64_t>(DefMaxSP(m_Def), 0);
  int64_t d = delta;
  // SP follows AddHP without the invincibility check and without a defeat result.
  if (d > 0) d = std::min<int64_t>(d, max - m_nSP);
  m_nSP = Clamp64(int64_t(m_nSP) + d, 0, max);
  if (show) ShowSPGauge(int32_t(d));
}

namespace {

// A gauge needs a maximum to measure against: with none it shows nothing.
void ShowGauge(cGauge& gauge, int32_t value, int32_t max, int32_t delta) {
  if (delta == 0 || max <= 0) return;
  gauge.nTimer = kGaugeFrames;
  // Example: HP 30 of 120 gives a bar of 30*50/120 = 12 dots; a change of -30 gives -12.5 dots,
  // shrinking by about 0.21 per frame.
  gauge.nPercent = int32_t(int64_t(value) * kGaugeWidth / max);
  gauge.dChange = double(delta) * kGaugeWidth / max;
  gauge.dStep = gauge.dChange / 60;
}

}  // namespace

void cChara::ShowHPGauge(int32_t delta) { ShowGauge(m_HPGauge, m_nHP, DefMaxHP(m_Def), delta); }
void cChara::ShowSPGauge(int32_t delta) { ShowGauge(m_SPGauge, m_nSP, DefMaxSP(m_Def), delta); }

// ---- Motion support.

void cChara::ApplyGravity() {
  // No gravity while floating, riding, stopped, or while an upward knock-back is in force.
  if (m_bFloating || m_bRiding || m_bGravityStop) return;
  if (m_dKnockY < 0) return;
  m_dVY += g_Stage.dGravityStep;
}

void cChara::LandOnBlock() {
  m_dVY = m_dMoveVY = 0;
  m_bContactBottom = 1;
  m_bJumping = m_bJumpUsed = m_bInAir = m_nJumpHold = m_bKnockback = 0;
  // Only characters with a nonzero controller have the jump lock released on landing.
  if (m_nController != 0) m_bJumpLock = 0;
  // The feet go to the line above the block they sank into.
  m_rcJudge.top -= (DoubleToInt32(m_rcJudge.bottom) & 31) + 1;
  AfterMoveY();
  // Triggers fire after the position is settled: any block, then up-or-down, then down.
  RunFlowsByTrigger(kTrigBlock);
  RunFlowsByTrigger(kTrigBlockUpDown);
  RunFlowsByTrigger(kTrigBlockDown);
}

void cChara::HitCeiling() {
  m_bJumpUsed = m_bInAir = m_bContactTop = m_bJumpLock = 1;
  m_dVY = m_dMoveVY = 0;
  if (!g_SystemData.m_bRule781) m_dKnockY = 0;
  // The head goes to the next 32-dot line.
  m_rcJudge.top = m_rcJudge.top - (DoubleToInt32(m_rcJudge.top) & 31) + 32;
  AfterMoveY();
  RunFlowsByTrigger(kTrigBlock);
  RunFlowsByTrigger(kTrigBlockUpDown);
  RunFlowsByTrigger(kTrigBlockUp);
}

void cChara::StopOnChara(int32_t carry) {
  m_bRiding = 0;
  // Vertical speed is kept while a vertical knock-back is running.
  if (m_dKnockY == 0) m_dVY = 0;
  if (carry) m_bSidePushed = 1;
}

void cChara::ApplyKnockbackY() {
  // m_dKnockYApplied holds the knock-back added last update, so it is swapped for the new value
  // instead of piling up; floating characters add k directly each time.
  double k = m_dKnockY;
  if (k != 0) {
    if (m_bFloating) {
      m_dVY += k;
    } else if (k < 0) {
      m_dVY = m_dVY - m_dKnockYApplied + k;
    } else {
      const bool onBlock = m_pBlockUnder && GetHitKind(*m_pBlockUnder, m_nBlockKind) != 0;
      // Downward knock-back is dropped on a solid block or when riding, and the stored value is
      // cleared to match.
      if (onBlock) k = 0;
      if (k > 0 && !m_bRiding) m_dVY = m_dVY - m_dKnockYApplied + k;
      if (m_bRiding) k = 0;
      m_dKnockY = k;
    }
  }
  m_dKnockYApplied = k;
}

namespace {
void Decay(double& v) {
  // Moves the value toward zero by 1/n per update without crossing it: with n 4, 0.6 becomes 0.35
  // and 0.1 becomes 0.
  const double step = 1.0 / StageSubSteps();
  if (v > 0) {
    v -= step;
    if (v < 0) v = 0;
  } else if (v < 0) {
    v += step;
    if (v > 0) v = 0;
  }
}
}  // namespace

void cChara::DecayImpactX() { Decay(m_dKnockX); }
void cChara::DecayImpactY() { Decay(m_dKnockY); }

void cChara::ClearSideContacts() {
  m_bContactLeft = m_bContactRight = m_bContactTop = m_bContactBottom = 0;
}

void cChara::SaveJudgeRects() { m_rcPrevJudge = m_rcJudge; }
void cChara::RestoreJudgeRects() { m_rcJudge = m_rcPrevJudge; }

void cChara::Knockback(int32_t strength, double dx, double dy) {
  if (strength == 0) return;
  // Defence pulls the strength toward zero, then it is held to ±20: strength 25 with defence 3
  // gives 20, and -5 with defence 8 gives 0, still passed to KnockbackVelocity.
  const int32_t r = DefImpactDefence(m_Def);
  int32_t s = strength;
  if (s < 0)
    s = Clamp64(int64_t(s) + r, -20, 0);
  else
    s = Clamp64(int64_t(s) - r, 0, 20);
  KnockbackVelocity(m_dKnockX, m_dKnockY, int8_t(s), dx, dy);
  constexpr double kEps = 0.00000001;
  const auto opposite = [](double a, double b) {
    return (a > kEps && b < -kEps) || (a < -kEps && b > kEps);
  };
  // Movement opposing the new knock-back is cancelled; values within 1e-8 of zero count as neither
  // sign.
  if (opposite(m_dMoveVX, m_dKnockX)) m_dMoveVX = 0;
  if (opposite(m_dMoveVY, m_dKnockY)) m_dMoveVY = 0;
  if (opposite(m_dKnockY, m_dVY)) m_dVY = 0;
  m_bKnockback = 1;
}

void cChara::KnockbackFromBody(const cChara& attacker) {
  double dy = attacker.m_dVY;
  const double n = StageSubSteps();
  // A non-flying attacker's vertical speed is passed on only when at least 8·n·g: with n 4 and g
  // 0.5, only speeds from 16 up.
  if (!DefFlying(attacker.m_Def) && 8 * n * g_Stage.dGravityStep > attacker.m_dVY) dy = 0;
  Knockback(DefImpact(attacker.m_Def), attacker.m_dVX, dy);
}

void cChara::KnockbackFromAttack(const cShotObj& attack) {
  // With m_bKnockAlong the shot's velocity is used; otherwise a horizontal push by the shot's
  // facing sign.
  if (attack.m_bKnockAlong)
    Knockback(attack.m_nImpact, attack.m_dShotVX, attack.m_dShotVY);
  else
    Knockback(attack.m_nImpact, GetFacingSign(attack), 0);
}

void cChara::SetHitRect(int32_t bottom, int32_t width, int32_t height) {
  // Boxes sit in the 32-dot cell less the character's offset: width 20 gives x 6 with offset 0;
  // height 24 gives y 8 bottom-aligned, 4 centred.
  const int32_t x = 16 - m_nOffsetX - width / 2;
  const int32_t y = bottom ? 32 - m_nOffsetY - height : 16 - m_nOffsetY - height / 2;
  m_BodyBox.Set(x, y, width, height);
}

void cChara::SetHitBoxes(bool hero, bool flying) {
  // The full 32-dot cell stays for kind 3 and any unknown kind, centred because bottom stays 0.
  StageSize hit{32, 32};
  int32_t bottom = 0;
  switch (DefHitBoxKind(m_Def)) {
    case 0:
      hit = StageHitSize(g_Stage, hero, flying);
      bottom = StageHitBottom(g_Stage, hero, flying);
      break;
    case 1: hit = StageSharedHit1(g_Stage); break;
    case 2: hit = StageSharedHit2(g_Stage); break;
    default: break;
  }
  SetHitRect(bottom, hit.w, hit.h);
  const StageSize dmg = StageSharedHit1(g_Stage);
  m_DamageBox.Set(16 - dmg.w / 2 - m_nOffsetX, 16 - dmg.h / 2 - m_nOffsetY, dmg.w, dmg.h);
}

// 3 half blocks give 48 dots; negative values stay negative.
int32_t cChara::HalfBlocksToDots(int8_t halfBlocks) { return halfBlocks * 32 / 2; }

double cChara::DecelFromDef(int16_t hundredths) {
  // Divides by g_Stage.s89 when positive, else by 1: 50 hundredths with s89 2 give 0.25.
  const double n2 = g_Stage.s89 > 0 ? g_Stage.s89 : 1;
  return hundredths * 0.01 / n2;
}
