// How objects leave an actor: the shot command fires volleys of attack
// objects in six formations, and the three summon commands place blocks,
// characters and items with the same formations. A launch record carries one
// volley's values from the firing function through the formation to each
// spawned object; the formation fills in start positions, steps and
// velocities, and SpawnFormationObj makes one object per position.
//
//   // the "ショット" executor, once per repeat period:
//   FireShotFromActor(chara, *run.m_pCmd, *run.m_pCmd->m_pShot, flow.m_nPressedDir);
//
// Positions are stage dots; an actor's rectangle is its screen rectangle plus
// the truncated scroll position. Angles are degrees: angle a flies with
// velocity (-cos a, -sin a) x speed, so 0 is leftward and 90 upward.
// Direction codes: 2 left, 3 right, 6 up, 7 down, 8 up-left, 9 down-left,
// 10 up-right, 11 down-right.
//
// Bad data never calls through a table: a formation byte of 6 or more makes
// no launch, a direction code outside the list places as 左 at angle 0, and a
// count of 0 spawns nothing.
#pragma once
#include <cstdint>

#include "runtime/chara.h"
#include "runtime/shot_obj.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_records.h"
#include "stage/shot_fields.h"

class cBlock;
class cItem;

// One launch of a volley. Every field starts at 0.
struct ShotLaunch {
  int16_t nIndex = 0;     // this launch's place in its volley (0 for summons)
  double dSpeed = 0;      // dots per frame
  int32_t nAngle = 0;     // degrees added to the direction's base angle
  int32_t nRange = 0;     // half blocks
  int32_t nLife = 0;      // tenths of a second
  double dVX = 0, dVY = 0;  // per frame, given to each spawned object
  int32_t nCurX = 0, nCurY = 0;      // where the next object is spawned
  int32_t nStartX = 0, nStartY = 0;  // the formation's first position
  int32_t nStepX = 0, nStepY = 0;    // from one object to the next in a row
  int32_t nColStepX = 0, nColStepY = 0;  // from one column to the next (落雷)
  int32_t nWidth = 0, nHeight = 0;   // one object's size
  int32_t nMuzzleX = 0, nMuzzleY = 0;  // added to start positions
  int32_t nDir = 0;       // the resolved direction code
};

// What summons ask of the play scene, which owns the block map's changes,
// the character list and the item list. The play scene installs it; tests
// install a fake. With none installed summons place nothing.
class cSummonHost {
 public:
  virtual ~cSummonHost() = default;
  // Places or removes `block` at the pixel position by the summon mode (0
  // place, 1 remove, 2 toggle). `refuse` says on whom a placed block may not
  // land: kRefuseOnHero, kRefuseOnCharas (bits).
  enum : int32_t { kRefuseOnHero = 1, kRefuseOnCharas = 2 };
  virtual void SummonBlock(int32_t x, int32_t y, const cBlock& block, int32_t mode, int32_t refuse) = 0;
  // A character of `def` at the pixel position, made by `creator`.
  virtual void CreateCharacter(int32_t x, int32_t y, const cCharaDef& def, int32_t facing,
                               int32_t faction, cChara& creator) = 0;
  virtual void CreateItem(int32_t x, int32_t y, const cItem& def) = 0;
  // A toggling block summon begins: the scene's current toggle mark becomes
  // the summon's last-used mark.
  virtual void BeginBlockToggle() = 0;
};
void SetSummonHost(cSummonHost* host);
cSummonHost* GetSummonHost();


// The direction code of a direction mode for an actor's facing; mode 12
// takes the direction key held when the running flow started (0..9).
int32_t ShotDirCode(int32_t mode, int32_t facing, int32_t pressedDir);
// The base angle of a direction code (0 for a code outside the list).
int32_t ShotBaseAngle(int32_t dir);

// The shot command: repeat count + 1 launches through the formation.
void FireShotFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir);
// The summon commands: one launch each, when the palette holds the entry.
void SummonCharaFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir);
void SummonItemFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir);
void SummonBlockFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir);
// The sword command: one sword of the definition's SwordType record, stored
// and linked to its owner.
void SwingSwordFromActor(cChara& actor, cEdShot& def);

// The six formations, by the definition's formation byte.
using ShotFormationFn = void (*)(cChara& actor, const cFlowCmd& cmd, cEdShot& def,
                                 ShotLaunch& launch);
void LaunchStraightA(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch);
void LaunchStraightB(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch);
void LaunchSpread(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch);
void LaunchThunder(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch);
void LaunchBurst(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch);
void LaunchSurround(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch);
extern const ShotFormationFn g_ShotFormationTable[kShotFormationCount];

// Placement: each fills the start position (muzzle included), the velocity
// and the steps of one formation.
void PlaceRowA(ShotLaunch& launch, const cEdShot& def, const cChara& actor);
void PlaceRowAAngled(ShotLaunch& launch, const cEdShot& def, cChara& actor);
void PlaceRowB(ShotLaunch& launch, const cEdShot& def, const cChara& actor);
void PlaceRowBAngled(ShotLaunch& launch, const cEdShot& def, cChara& actor);
void PlaceSpreadStart(ShotLaunch& launch, const cEdShot& def, cChara& actor);
void PlaceThunderStart(ShotLaunch& launch, const cEdShot& def, const cChara& reference);
void PlaceAtShooterCentre(ShotLaunch& launch, const cChara& actor);
// The start position on the actor's outline for an angle (no muzzle).
void PlaceOnAngle(ShotLaunch& launch, const cChara& actor, double angle);
// The angle from (x, y) at the character in the actor's aim target slot
// (0 facing left, 180 facing right when the slot is empty). On an
// auto-scrolling screen, toward a target that scrolls with it, the launch
// speed becomes that of the velocity that meets it.
int32_t AimAngleAtTarget(double x, double y, cChara& actor, const cEdShot& def,
                         ShotLaunch& launch);
// One object at the launch's current position, by the command's kind.
void SpawnFormationObj(ShotLaunch& launch, cChara& actor, const cFlowCmd& cmd, cEdShot& def);
