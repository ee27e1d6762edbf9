// An "アレンジ" command changes the vanish value or the impact of the shot
// that its flow fires next, and the change shows where the attack meets
// another: in the clash of two attacks and in a victim's knock-back. Run
// through the flow runner with the real executors, the real formation and
// the real hit judgement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "judge_fake.h"
#include "runtime/attack_objs.h"
#include "runtime/hit_judge.h"
#include "runtime/stage_chara.h"
#include "stage/shot_fields.h"
#include "flow_fixture.h"
#include "shot_fixture.h"

namespace {

using q4test::Cmd;
using q4test::Flow;

constexpr int32_t kRowVanish = 26;  // "消滅値" of "ショット"
constexpr int32_t kRowImpact = 28;  // "衝撃" of "ショット"

// The flow world with the play scene's attack list and its hit judgement.
class ArrangeWorld : public q4test::FlowWorld {
 public:
  ArrangeWorld() {
    g_pAttackObjs = &objs;
    g_vJudgeSchedule.clear();
    g_Stage.s94 = 0;              // objects off screen are judged too
  }
  ~ArrangeWorld() {
    objs.Clear();
    g_pAttackObjs = nullptr;
    g_vJudgeSchedule.clear();
  }

  // A flying character of a faction at stage cell (col, 5), facing right,
  // taking part in this update.
  cStageChara& Chara(int32_t faction, int32_t col, std::vector<cFlow> flows = {}) {
    cCharaDef def = FlyerDef();
    DefFaction(def) = int8_t(faction);
    DefFacing(def) = 1;
    cStageChara& c = AddCharaWithFlows(def, std::move(flows), col, 5);
    c.m_nFacing = 1;
    c.m_bPresent = c.m_bOnScreen = 1;
    return c;
  }

  cAttackObjs objs;
  q4test::JudgeSceneFake scene;
};

// "アレンジ" of kind `kind`, row `row`: common variable 1 taken as it is.
cFlowCmd ArrangeCmd(int32_t kind, int32_t row) {
  cFlowCmd cmd = Cmd(kCmdArrange, 0, true);
  cmd.m_vParam = {kind, row, 0, 0, 1};
  return cmd;
}

// "ショット" of one harmless shot of a faction, straight ahead.
cFlowCmd ShotCmd(int32_t faction, bool noWait = false) {
  cFlowCmd cmd = Cmd(kCmdShot, 0, noWait);
  CreateEdShot(cmd.m_pShot);
  *cmd.m_pShot = q4test::ShotDef(q4test::kFormStraightA, 1);
  ShotFaction(*cmd.m_pShot) = uint8_t(faction);
  return cmd;
}

// One character fires two clashing shots from one spot: first one of
// faction 0 whose vanish value the arrangement sets (8 as stored), then
// one of faction 1 with vanish value 5. The smaller value vanishes, both on
// equal values; the arranged value is kept within 1..9, and an arrangement
// of another kind leaves the stored 8.
TEST(runtime_ArrangedAttack, AnArrangedVanishValueDecidesTheClash) {
  struct Case {
    const char* name;
    int32_t kind, value;
    bool firstStays, secondStays;
  } cases[] = {
      {"3 against 5", kCmdShot, 3, false, true},
      {"7 against 5", kCmdShot, 7, true, false},
      {"5 against 5", kCmdShot, 5, false, false},
      {"50 is kept at 9", kCmdShot, 50, true, false},
      {"-4 is kept at 1", kCmdShot, -4, false, true},
      {"arranged for swords: the stored 8", kCmdSword, 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrangeWorld w;
    w.common[1] = c.value;
    cFlowCmd first = ShotCmd(0, true), second = ShotCmd(1);
    for (cFlowCmd* cmd : {&first, &second}) ShotClash(*cmd->m_pShot) = 1;
    ShotVanish(*first.m_pShot) = 8;
    ShotVanish(*second.m_pShot) = 5;
    cStageChara& shooter =
        w.Chara(2, 5, {Flow(0, {ArrangeCmd(c.kind, c.kind == kCmdShot ? kRowVanish : 3), first, second})});
    w.Update(shooter);
    ASSERT_EQ(w.objs.m_lAttack.size(), 2u);
    EXPECT_EQ(AttackHitJudge(w.objs), 0);
    bool firstStays = false, secondStays = false;
    for (const cShotObj& s : w.objs.m_lAttack) (s.m_nFaction == 0 ? firstStays : secondStays) = true;
    EXPECT_EQ(firstStays, c.firstStays);
    EXPECT_EQ(secondStays, c.secondStays);
  }
}

// A shot fired by faction 0 meets a character of faction 1 in front of the
// shooter (n = 1, no impact defence). Its impact, 2 as stored, is arranged
// before it is fired; the strength s gives the knock-back speed
// (sqrt(1 + 128 s) - 1) / 2 along the shot's facing, or, with the switch
// that knocks along the shot's velocity, shared between the axes of that
// velocity: a shot to the upper right with strength 8 gives 4 on each axis.
TEST(runtime_ArrangedAttack, AnArrangedImpactChangesTheKnockBack) {
  const double v2 = (std::sqrt(257.0) - 1) / 2;   // strength 2: 7.5156
  const double v4 = (std::sqrt(513.0) - 1) / 2;   // strength 4: 10.8247
  const double v20 = (std::sqrt(2561.0) - 1) / 2; // strength 20: 24.8030
  struct Case {
    const char* name;
    int32_t kind, value;
    uint8_t knockAlong, dirMode;
    double knockX, knockY;
  } cases[] = {
      {"4 pushes away from the shooter", kCmdShot, 4, 0, 0, v4, 0},
      {"-4 pulls towards it", kCmdShot, -4, 0, 0, -v4, 0},
      {"0 does not knock back", kCmdShot, 0, 0, 0, 0, 0},
      {"30 is kept at 20", kCmdShot, 30, 0, 0, v20, 0},
      {"arranged for swords: the stored 2", kCmdSword, 9, 0, 0, v2, 0},
      {"8 along a shot to the upper right", kCmdShot, 8, 1, 10, v4, -v4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrangeWorld w;
    ASSERT_EQ(w.N(), 1);
    w.common[1] = c.value;
    cFlowCmd shot = ShotCmd(0);
    ShotImpact(*shot.m_pShot) = 2;
    ShotKnockAlong(*shot.m_pShot) = c.knockAlong;
    ShotDirMode(*shot.m_pShot) = c.dirMode;
    cStageChara& shooter =
        w.Chara(0, 5, {Flow(0, {ArrangeCmd(c.kind, c.kind == kCmdShot ? kRowImpact : 3), shot})});
    cStageChara& victim = w.Chara(1, 6);
    w.Update(shooter);
    ASSERT_EQ(w.objs.m_lAttack.size(), 1u);
    ASSERT_TRUE(cRectD::Intersects(w.objs.m_lAttack.front().m_rcHit, victim.m_rcDamage));
    EXPECT_EQ(AttackHitJudge(w.objs), 0);
    EXPECT_DOUBLE_EQ(victim.m_dKnockX, c.knockX);
    EXPECT_DOUBLE_EQ(victim.m_dKnockY, c.knockY);
  }
}

}  // namespace
