// The world of the attack-object tests: the headless world fixture with the
// play scene's attack objects installed, a recorder for summons, and
// helpers that place an actor on the screen and build shot definitions.
//
//   q4test::ShotWorld w({.nLevel = 2});
//   cStageChara& a = w.Actor(200, 200, 1);     // screen rectangle at (200, 200), facing right
//   cEdShot def = q4test::ShotDef(kFormSpread, 4);
//   FireShotFromActor(a, w.ShotCmd(), def, 0);
//   for (const cShotObj& s : w.objs.m_lAttack) ...
//
// The view starts at the stage's top-left, dots (320, 320) at n's margin of
// 10 cells: an actor's stage position is its screen position + 320.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/attack_objs.h"
#include "runtime/shot_formation.h"
#include "stage/shot_fields.h"
#include "world_fixture.h"

namespace q4test {

enum eFormation : uint8_t {
  kFormStraightA = 0,
  kFormStraightB = 1,
  kFormSpread = 2,
  kFormThunder = 3,
  kFormBurst = 4,
  kFormSurround = 5,
};

// What the summons asked of the scene, one line per call.
class SummonLog : public cSummonHost {
 public:
  void SummonBlock(int32_t x, int32_t y, const cBlock& block, int32_t mode, int32_t refuse) override {
    calls.push_back("block " + std::to_string(x) + " " + std::to_string(y) + " g" +
                    std::to_string(block.b5) + " m" + std::to_string(mode) +
                    (refuse ? " r" + std::to_string(refuse) : std::string()));
  }
  void CreateCharacter(int32_t x, int32_t y, const cCharaDef& def, int32_t facing, int32_t faction,
                       cChara& creator) override {
    calls.push_back("chara " + std::to_string(x) + " " + std::to_string(y) + " g" +
                    std::to_string(DefGraphic(def)) + " f" + std::to_string(facing) + " k" +
                    std::to_string(faction) + " by" + std::to_string(creator.m_nIdentity));
  }
  void CreateItem(int32_t x, int32_t y, const cItem& def) override {
    calls.push_back("item " + std::to_string(x) + " " + std::to_string(y) + " g" +
                    std::to_string(ItemGraphic(def)));
  }
  void BeginBlockToggle() override { calls.push_back("toggle"); }
  std::vector<std::string> calls;
};

// A shot definition: `count` objects in a formation, speed 4 dots a frame,
// and nothing else switched on (no mirroring, no faction taken over).
inline cEdShot ShotDef(uint8_t formation, uint8_t count) {
  cEdShot def;
  def.SetDefaults();
  ShotFormation(def) = formation;
  ShotCount(def) = count;
  ShotSpeed(def) = 40;
  ShotMirrorAngle(def) = 0;
  ShotMirrorMuzzleX(def) = 0;
  ShotInheritFaction(def) = 0;
  ShotFaction(def) = 1;
  ShotScale(def) = 1;
  return def;
}

class ShotWorld : public WorldFixture {
 public:
  explicit ShotWorld(const WorldOptions& options = {})
      : WorldFixture(options), swordTypes_(g_Database.m_vSwordType) {
    g_pAttackObjs = &objs;
    SetSummonHost(&summons);
  }
  ~ShotWorld() {
    objs.Clear();
    g_pAttackObjs = nullptr;
    SetSummonHost(nullptr);
    g_Database.m_vSwordType = swordTypes_;
  }

  // A computer character whose screen rectangle is 32 x 32 at (left, top).
  cStageChara& Actor(int32_t left, int32_t top, int32_t facing, int32_t faction = 0) {
    cCharaDef def = WalkerDef();
    DefFaction(def) = int8_t(faction);
    cStageChara& c = AddChara(def, 5, 5);
    Place(c, left, top);
    c.m_nFacing = facing;
    c.m_bPresent = c.m_bOnScreen = 1;  // as the activation pass leaves it
    return c;
  }
  // Moves a character so that its screen rectangle's top-left is (left, top).
  static void Place(cChara& c, int32_t left, int32_t top) {
    c.m_rcJudge.left = left + c.m_nOffsetX + DoubleToInt32(g_ObjAxisX.dScroll);
    c.m_rcJudge.top = top + c.m_nOffsetY + DoubleToInt32(g_ObjAxisY.dScroll);
    c.m_rcJudge.right = c.m_rcJudge.left + c.m_nJudgeW - 1;
    c.m_rcJudge.bottom = c.m_rcJudge.top + c.m_nJudgeH - 1;
    UpdateScreenRect(c);
  }

  static cFlowCmd Cmd(uint8_t kind) {
    cFlowCmd cmd;
    cmd.m_nKind = kind;
    return cmd;
  }
  static cFlowCmd ShotCmd() { return Cmd(kCmdShot); }

  std::vector<const cShotObj*> Shots() const {
    std::vector<const cShotObj*> out;
    for (const cShotObj& s : objs.m_lAttack) out.push_back(&s);
    return out;
  }

  cAttackObjs objs;
  SummonLog summons;

 private:
  std::vector<cSwordTypeData> swordTypes_;
};

}  // namespace q4test
