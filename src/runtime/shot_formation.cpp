/*
 * Turns a shot definition into launched objects. FireShotFromActor builds one ShotLaunch, and for
 * each repeat it passes that launch through g_ShotFormationTable to a formation function. The
 * formation places a start point and a per-object step with the Place helpers, sets the velocity,
 * and calls SpawnFormationObj once per object at nCurX/nCurY. SpawnFormationObj adds a shot to
 * g_pAttackObjs or asks the summon host for a block, character or item. Positions are stage
 * coordinates: screen rectangles plus the scroll. Summons need SetSummonHost first, or they spawn
 * nothing.
 */
#include "runtime/shot_formation.h"

#include <cmath>
#include <numbers>

#include "common/checked_at.h"
#include "common/numeric.h"
#include "common/util.h"
#include "project/system_data.h"
#include "runtime/attack_objs.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/palette_common.h"
#include "stage/stage_record.h"

namespace {

// Null until SetSummonHost is called; every summon path checks it and does nothing while it is
// null.
cSummonHost* g_pSummonHost = nullptr;

// Used by 落雷 to find the screen edge its objects enter from.
constexpr int32_t kScreenW = 640, kScreenH = 480;

int32_t Trunc(double v) { return DoubleToInt32(v); }
double ScrollX() { return g_ObjAxisX.dScroll; }
double ScrollY() { return g_ObjAxisY.dScroll; }
// The truncated scroll is added to integer screen rectangles; some placements add the untruncated
// scroll and truncate afterwards.
int32_t TScrollX() { return Trunc(g_ObjAxisX.dScroll); }
int32_t TScrollY() { return Trunc(g_ObjAxisY.dScroll); }

// An actor's screen rectangle (add the truncated scroll for the stage).
struct ScreenRect {
  int32_t left, top, right, bottom, width, height;
};
ScreenRect RectOf(const cChara& c) {
  return {c.m_nScreenLeft, c.m_nScreenTop, c.m_nScreenRight, c.m_nScreenBottom, c.m_nWidth, c.m_nHeight};
}

bool FacesRight(const cChara& c) { return c.m_nFacing > 0; }

// The row gap of 直進A/B and 落雷: half blocks in the formation's parameter 0.
int32_t RowGap(const cEdShot& def) { return ShotFormParam(def)[0] * 16; }

void SetAngleVelocity(ShotLaunch& l, double degrees) {
  // Angle 0 flies left, 90 up, 180 right and 270 down, because y grows downward; ShotBaseAngle
  // gives the matching angle for each direction code.
  const double a = degrees * kShotDegToRad;
  l.dVX = -std::cos(a) * l.dSpeed;
  l.dVY = -std::sin(a) * l.dSpeed;
}

void AddMuzzle(ShotLaunch& l) {
  // Each placement applies this last, so the muzzle offset shifts the whole formation.
  l.nStartX += l.nMuzzleX;
  l.nStartY += l.nMuzzleY;
}

// The actor's centre on the stage.
int32_t CentreX(const cChara& c) { return TScrollX() + c.m_nScreenLeft + c.m_nWidth / 2; }
int32_t CentreY(const cChara& c) { return TScrollY() + c.m_nScreenTop + c.m_nHeight / 2; }

bool IsDiagonal(int32_t dir) { return dir >= 8 && dir <= 11; }

// The first position beside the actor for the diagonal codes (8..11), before
// the row is spread out: x0, y0 of 直進A, also 拡散's start.
void DiagonalCorner(const ShotLaunch& l, const cChara& actor, int32_t& x0, int32_t& y0) {
  // The offsets are scaled by 1/√2 to set the object diagonally off the actor's edge. For example,
  // an actor 32 wide with w = 16 gives leftOff = (1 − 16 − 8) × 0.707 ≈ −16.3.
  const ScreenRect a = RectOf(actor);
  const int32_t w = l.nWidth, h = l.nHeight;
  const double k = g_InvSqrt2;
  const double leftOff = (1 - a.width / 2 - w / 2) * k;
  const double rightOff = (a.right - a.left - a.width / 2 + w / 2 + 1) * k;
  const double upOff = -(a.height / 2 + h / 2) * k;
  const double downOff = (a.bottom - a.top - a.height / 2 + h / 2 + 1) * k;
  // Codes 8 and 9 sit on the actor's left and codes 8 and 10 above it, which matches the
  // velocities DiagonalVelocity gives them.
  const bool leftSide = l.nDir == 8 || l.nDir == 9;
  const bool upSide = l.nDir == 8 || l.nDir == 10;
  x0 = Trunc(CentreX(actor) + (leftSide ? leftOff : rightOff) - w / 2);
  y0 = Trunc(CentreY(actor) + (upSide ? upOff : downOff) - h / 2);
}

// The diagonal velocity of a code 8..11 at the launch speed.
void DiagonalVelocity(ShotLaunch& l) {
  // Each component is speed/√2, so the diagonal speed equals the launch speed.
  const double v = g_InvSqrt2 * l.dSpeed;
  l.dVX = (l.nDir == 8 || l.nDir == 9) ? -v : v;
  l.dVY = (l.nDir == 8 || l.nDir == 10) ? -v : v;
}

// Straight velocities of the four axis codes (anything else flies left).
void AxisVelocity(ShotLaunch& l) {
  const double s = l.dSpeed;
  switch (l.nDir) {
    case 3: l.dVX = s, l.dVY = 0; break;
    case 6: l.dVX = 0, l.dVY = -s; break;
    case 7: l.dVX = 0, l.dVY = s; break;
    default: l.dVX = -s, l.dVY = 0; break;
  }
}

// The two columns beside the actor where 直進A/B stand for 左 and 右.
int32_t LeftColumnX(const ShotLaunch& l, const cChara& actor) {
  // Places the object so that its last column, x + w − 1, falls on the actor's left edge; the
  // right column starts one dot past the actor's right edge.
  return Trunc(actor.m_nScreenLeft + ScrollX() + 1 - l.nWidth);
}
int32_t RightColumnX(const cChara& actor) { return Trunc(actor.m_nScreenRight + ScrollX() + 1); }

// The reference character of 落雷 and 包囲: the one in the actor's aim target
// slot, the hero or the actor; null when there is none.
cChara* FormationReference(cChara& actor, const cEdShot& def) {
  // A reference setting outside 0..2 gives null, so 落雷 and 包囲 spawn nothing.
  switch (ShotReference(def)) {
    case 0: return CheckedAt(actor.m_vTarget, ShotAimSlot(def));
    case 1: return GetHero();
    case 2: return &actor;
    default: return nullptr;
  }
}

void SetMuzzle(ShotLaunch& l, const cEdShot& def, int32_t index, int32_t facing) {
  l.nMuzzleX = DoubleToInt32(def.GetMuzzleX(index, facing));
  l.nMuzzleY = DoubleToInt32(def.GetMuzzleY(index, facing));
}

// The launch angle of launch i: base + step x i, mirrored for an actor facing
// right when the definition asks, and spread at random.
int32_t LaunchAngle(const cEdShot& def, bool facesRight, int32_t i) {
  // For example, base 30 with step 15 gives 60 at launch 2, or 300 when mirrored for an actor
  // facing right. A spread of 10 then adds RandRange(−10, 10), drawn again for every launch.
  int32_t angle = ShotAngle(def) + ShotAngleStep(def) * i;
  if (ShotMirrorAngle(def) && facesRight) angle = 360 - angle;
  if (ShotSpread(def) != 0) angle += RandRange(-ShotSpread(def), ShotSpread(def));
  return angle;
}

void RunFormation(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch) {
  const int32_t formation = ShotFormation(def);
  // A formation number of kShotFormationCount or more launches nothing.
  if (formation < kShotFormationCount) g_ShotFormationTable[formation](actor, cmd, def, launch);
}

}  // namespace

void SetSummonHost(cSummonHost* host) { g_pSummonHost = host; }
cSummonHost* GetSummonHost() { return g_pSummonHost; }

// Maps a direction mode to a direction code (2 left, 3 right, 6 up, 7 down, 8..11 diagonals):
// modes 0, 1, 4 and 5 depend on facing, and mode 12 reads the pressed key. For example, mode 12
// with key 5 gives 8; with no key and facing right it gives 3. Any other mode is taken as the code
// itself.
int32_t ShotDirCode(int32_t mode, int32_t facing, int32_t pressedDir) {
  const bool right = facing > 0;
  switch (mode) {
    case 0: return right ? 3 : 2;
    case 1: return right ? 2 : 3;
    case 4: return right ? 7 : 6;
    case 5: return right ? 6 : 7;
    case 12: {
      // The direction keys 1..8 name a code; none (0) and 9 fly forward.
      static constexpr int32_t kKeyCodes[] = {0, 2, 3, 6, 7, 8, 9, 10, 11};
      if (pressedDir >= 1 && pressedDir <= 8) return kKeyCodes[pressedDir];
      return right ? 3 : 2;
    }
    default: return mode;
  }
}

// Code 2 and every unlisted code give 0, which means flying left.
int32_t ShotBaseAngle(int32_t dir) {
  switch (dir) {
    case 3: return 180;
    case 6: return 90;
    case 7: return 270;
    case 8: return 45;
    case 9: return 315;
    case 10: return 135;
    case 11: return 225;
    default: return 0;
  }
}

// ---- Firing and summoning.

void FireShotFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir) {
  // Speed is stored in tenths (25 → 2.5 per step) and the object's side is the scale × 16 dots.
  // This launch object is reused for every repeat, so anything a formation writes into it carries
  // into the next repeat. That includes dSpeed, which AimAngleAtTarget can replace.
  const int32_t facing = FacesRight(actor) ? 1 : 0;
  ShotLaunch launch;
  launch.nDir = ShotDirCode(ShotDirMode(def), facing, pressedDir);
  launch.nWidth = launch.nHeight = ShotScale(def) * 16;

  // Computer characters' screen rectangles are refreshed here, as the
  // player's are by its own movement.
  if (actor.m_nController == 1) UpdateScreenRect(actor);
  cChara* aimed = CheckedAt(actor.m_vTarget, ShotAimSlot(def));
  cChara* moved = CheckedAt(actor.m_vTarget, ShotMoveSlot(def));
  if (aimed && aimed->m_nController == 1) UpdateScreenRect(*aimed);
  // The move target is skipped when it is the aim target, so that its rectangle is not refreshed
  // twice.
  if (moved && moved != aimed && moved->m_nController == 1) UpdateScreenRect(*moved);

  launch.dSpeed = ShotSpeed(def) * 0.1;
  launch.nAngle = LaunchAngle(def, facing, 0);
  launch.nRange = ShotRange(def);
  launch.nLife = ShotLife(def);
  // Runs repeat + 1 launches; a repeat of 2 gives 3. The values for launch i + 1 are stepped after
  // launch i spawns, so launch k gets base + k × step for speed, range and life.
  for (int32_t i = 0; i <= ShotRepeat(def); ++i) {
    launch.nIndex = int16_t(i);
    SetMuzzle(launch, def, i, facing);
    RunFormation(actor, cmd, def, launch);
    launch.dSpeed += ShotSpeedStep(def) * 0.1;
    launch.nAngle = LaunchAngle(def, facing, i + 1);
    launch.nRange += ShotRangeStep(def);
    launch.nLife += ShotLifeStep(def);
  }
}

namespace {

// The summon palette's list (0 common, 1 stage); null for another value.
template <class T>
const std::vector<T>* SummonList(const cEdShot& def, std::vector<T> cCommonPalette::*common,
                                 std::vector<T> cStage::*stage) {
  // The member pointers let one template serve the character, item and block palettes.
  switch (ShotSummonPalette(def)) {
    case 0: return &(g_CommonPalette.*common);
    case 1: return &(g_Stage.*stage);
    default: return nullptr;
  }
}

// Returns null for an unknown palette or an entry outside the list, and the summon functions then
// return without launching.
template <class T>
const T* SummonEntry(const cEdShot& def, std::vector<T> cCommonPalette::*common,
                     std::vector<T> cStage::*stage) {
  const std::vector<T>* list = SummonList(def, common, stage);
  const int32_t entry = ShotSummonEntry(def);
  if (!list || entry < 0 || entry >= int32_t(list->size())) return nullptr;
  return &(*list)[size_t(entry)];
}

// One launch of a summon: objects w x h, speed 1, no angle, range or life.
void SummonLaunch(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir, int32_t w,
                  int32_t h) {
  const int32_t facing = FacesRight(actor) ? 1 : 0;
  ShotLaunch launch;
  launch.nDir = ShotDirCode(ShotDirMode(def), facing, pressedDir);
  launch.dSpeed = 1.0;
  launch.nWidth = w;
  launch.nHeight = h;
  // A summon always uses muzzle 0, and it refreshes the actor's rectangle whatever its controller.
  SetMuzzle(launch, def, 0, facing);
  UpdateScreenRect(actor);
  RunFormation(actor, cmd, def, launch);
}

}  // namespace

void SummonCharaFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir) {
  const cCharaDef* chara = SummonEntry(def, &cCommonPalette::vChara, &cStage::vPaletteChara);
  // Only entries whose summon kind is 1 are summoned; a size of 2 gives objects 64 × 64.
  if (!chara || DefSummonKind(*chara) != 1) return;
  const int32_t size = DefSize(*chara) * 32;
  SummonLaunch(actor, cmd, def, pressedDir, size, size);
}

void SummonItemFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir) {
  const cItem* item = SummonEntry(def, &cCommonPalette::vItem, &cStage::vPaletteItem);
  if (!item) return;
  const int32_t size = ItemSize(*item) * 32;
  SummonLaunch(actor, cmd, def, pressedDir, size, size);
}

void SummonBlockFromActor(cChara& actor, const cFlowCmd& cmd, cEdShot& def, int32_t pressedDir) {
  if (!SummonEntry(def, &cCommonPalette::vBlock, &cStage::vPaletteBlock)) return;
  // Block summon mode 2 starts the host's block toggle before any block is placed.
  if (ShotBlockSummon(def) == 2 && g_pSummonHost) g_pSummonHost->BeginBlockToggle();
  SummonLaunch(actor, cmd, def, pressedDir, 32, 32);
}

// Creates one sword object at the top-left of the actor's judge rectangle, with no formation; it
// does nothing while there is no attack object list.
void SwingSwordFromActor(cChara& actor, cEdShot& def) {
  if (!g_pAttackObjs) return;
  ShotLaunch launch;
  launch.nCurX = Trunc(actor.m_rcJudge.left);
  launch.nCurY = Trunc(actor.m_rcJudge.top);
  cShotObj sword;
  sword.Setup(actor, kCmdSword, def, launch);
  RegisterAttackRelations(g_pAttackObjs->AddAttackObj(sword));
}

void SpawnFormationObj(ShotLaunch& launch, cChara& actor, const cFlowCmd& cmd, cEdShot& def) {
  // Item commands spawn nothing here. Every kind places its object at nCurX/nCurY, which the
  // formation sets before each call.
  if (cmd.m_bItemCmd) return;
  const int32_t x = launch.nCurX, y = launch.nCurY;
  switch (cmd.m_nKind) {
    case kCmdShot: {
      if (!g_pAttackObjs) return;
      cShotObj shot;
      shot.Setup(actor, kCmdShot, def, launch);
      cShotObj& stored = g_pAttackObjs->AddAttackObj(shot);
      // Counts every shot a formation adds, kept apart from sword objects, which
      // SwingSwordFromActor adds without counting.
      ++g_pAttackObjs->m_nFormationCount;
      RegisterAttackRelations(stored);
      break;
    }
    case kCmdSummonBlock: {
      const std::vector<cBlock>* list = SummonList(def, &cCommonPalette::vBlock, &cStage::vPaletteBlock);
      if (!g_pSummonHost || !list || list->empty()) return;
      // Each refuse setting that is on adds its flag, so both can apply at once.
      const int32_t refuse = (ShotBlockRefuseHero(def) != 0 ? cSummonHost::kRefuseOnHero : 0) |
                             (ShotBlockRefuseCharas(def) != 0 ? cSummonHost::kRefuseOnCharas : 0);
      g_pSummonHost->SummonBlock(x, y, CheckedAt(*list, ShotSummonEntry(def)), ShotBlockSummon(def), refuse);
      break;
    }
    case kCmdSummonChara: {
      const std::vector<cCharaDef>* list = SummonList(def, &cCommonPalette::vChara, &cStage::vPaletteChara);
      if (!g_pSummonHost || !list || list->empty()) return;
      const cCharaDef& chara = CheckedAt(*list, ShotSummonEntry(def));
      int32_t facing = FacesRight(actor) ? 1 : 0;
      if (ShotSummonFlip(def)) facing = 1 - facing;
      // Faction setting 0 (or any other value) keeps the palette character's own faction, 1 takes
      // the actor's, and 2 takes the definition's faction index.
      int32_t faction = DefFaction(chara);
      if (ShotSummonFaction(def) == 1) faction = actor.m_nFaction;
      else if (ShotSummonFaction(def) == 2) faction = ShotFactionIndex(def);
      g_pSummonHost->CreateCharacter(x, y, chara, facing, faction, actor);
      break;
    }
    case kCmdSummonItem: {
      const std::vector<cItem>* list = SummonList(def, &cCommonPalette::vItem, &cStage::vPaletteItem);
      if (!g_pSummonHost || !list || list->empty()) return;
      g_pSummonHost->CreateItem(x, y, CheckedAt(*list, ShotSummonEntry(def)));
      break;
    }
    default: break;
  }
}

// ---- Placement.

void PlaceOnAngle(ShotLaunch& launch, const cChara& actor, double angle) {
  // Turns the actor's corner offset by angle + 225 degrees around its centre. For example, with
  // a.right − a.left = 31, a 32 × 32 actor and w = h = 16: u = v ≈ 16.97. At angle 0 this gives x
  // = cx − 24 − 8 = cx − 32 and y = cy − 8, just left of the actor and centred on it.
  const ScreenRect a = RectOf(actor);
  const int32_t w = launch.nWidth, h = launch.nHeight;
  const double k = g_InvSqrt2;
  const double u = (w / 2 + (a.right - a.left - a.width / 2) + 1) * k;
  const double v = (a.bottom - a.top - a.height / 2 + h / 2 + 1) * k;
  const double b = (angle + 225) * kShotDegToRad;
  const double cx = CentreX(actor), cy = CentreY(actor);
  launch.nStartX = Trunc(cx + std::sin(b) * v + std::cos(b) * u - w / 2);
  launch.nStartY = Trunc(std::sin(b) * u - std::cos(b) * v + cy - h / 2);
}

int32_t AimAngleAtTarget(double x, double y, cChara& actor, const cEdShot& def, ShotLaunch& launch) {
  // Without a target the shot flies the way the actor faces: 180 for right, 0 for left.
  const cChara* target = CheckedAt(actor.m_vTarget, ShotAimSlot(def));
  if (!target) return FacesRight(actor) ? 180 : 0;
  const double tx = TScrollX() + target->m_nScreenLeft + target->m_nWidth / 2;
  const double ty = TScrollY() + target->m_nScreenTop + target->m_nHeight / 2;
  const auto degrees = [](double dy, double dx) {
    // Adding 180 turns atan2's direction toward the target into SetAngleVelocity's angle, and 0.5
    // rounds it. For example, a target straight above gives atan2 = −90, which becomes 90 (up).
    return DoubleToInt32(std::atan2(dy, dx) * 180 / std::numbers::pi + 180 + 0.5);
  };
  const bool autoScroll = g_ObjAxisX.ActiveSpeed() != 0 || g_ObjAxisY.ActiveSpeed() != 0;
  if (!autoScroll || ShotScreenLink(def) || !target->m_bWithScroll) return degrees(ty - y, tx - x);
  // The target travels with the screen: aim where the shot meets it, at the
  // speed that meeting takes. (The shot itself does not travel with the
  // screen here, or the plain angle would have been taken.)
  const double n = StageSubSteps();
  double vx = 0, vy = 0;
  int32_t dir = 0;
  AimVelocity(vx, vy, dir, target, x, y, tx, ty, launch.dSpeed / n, 0, true, false);
  launch.dSpeed = std::sqrt(vx * vx + vy * vy) * n;
  return degrees(vy, vx);
}

void PlaceRowA(ShotLaunch& launch, const cEdShot& def, const cChara& actor) {
  ShotLaunch& l = launch;
  const ScreenRect a = RectOf(actor);
  // Centres the row on the actor. For up or down with n = 3, w = 16 and g = 32: startX = cx − 32 −
  // 24 = cx − 56 with a step of 48, so the middle object starts at cx − 8 and is centred.
  const int32_t w = l.nWidth, h = l.nHeight, g = RowGap(def), n = ShotCount(def);
  const int32_t cx = CentreX(actor), cy = CentreY(actor);
  AxisVelocity(l);
  switch (l.nDir) {
    case 6:
    case 7:
      l.nStartX = cx - (n - 1) * (g / 2) - (w / 2) * n;
      l.nStartY = l.nDir == 6 ? TScrollY() + a.top - h : TScrollY() + a.bottom + 1;
      l.nStepX = w + g;
      l.nStepY = 0;
      break;
    case 8:
    case 9:
    case 10:
    case 11: {
      const double k = g_InvSqrt2;
      int32_t x0 = 0, y0 = 0;
      DiagonalCorner(l, actor, x0, y0);
      // The row runs across the diagonal flight. Codes 8 and 11 step up and right, and 9 and 10
      // step down and right; the start moves back by half the row's length.
      const double mx = (n - 1) * (w / 2 + g / 2) * k, my = (n - 1) * (g / 2 + h / 2) * k;
      const int32_t sx = Trunc((w + g) * k), sy = Trunc((h + g) * k);
      const bool up = l.nDir == 8 || l.nDir == 11;  // the rows that step upward
      l.nStartX = Trunc(x0 - mx);
      l.nStartY = up ? Trunc(y0 + my) : Trunc(y0 - my);
      l.nStepX = sx;
      l.nStepY = up ? -sy : sy;
      DiagonalVelocity(l);
      break;
    }
    default:  // 左, 右, and any code outside the list as 左
      l.nStartX = l.nDir == 3 ? RightColumnX(actor) : LeftColumnX(l, actor);
      l.nStartY = cy - (n - 1) * (g / 2) - (h / 2) * n;
      l.nStepX = 0;
      l.nStepY = h + g;
      break;
  }
  AddMuzzle(l);
}

void PlaceRowAAngled(ShotLaunch& launch, const cEdShot& def, cChara& actor) {
  ShotLaunch& l = launch;
  const int32_t w = l.nWidth, h = l.nHeight;
  const int32_t base = ShotBaseAngle(l.nDir);
  // Without the angled-row setting the placement stays PlaceRowA's and only the flight turns.
  if (!ShotAngledRow(def)) {
    PlaceRowA(l, def, actor);
    const double angle =
        ShotAim(def) ? AimAngleAtTarget(l.nStartX + w / 2, l.nStartY + h / 2, actor, def, l) : base;
    SetAngleVelocity(l, angle + l.nAngle);
    return;
  }
  // The start is turned around the actor toward the placement angle, aimed from the actor's centre
  // plus muzzle when aiming. Aiming runs again from that start for the flight, and each call may
  // replace dSpeed.
  const double place =
      l.nAngle + (ShotAim(def) ? AimAngleAtTarget(CentreX(actor) + l.nMuzzleX, CentreY(actor) + l.nMuzzleY,
                                                   actor, def, l)
                                : base);
  PlaceOnAngle(l, actor, place);
  const int32_t x0 = l.nStartX, y0 = l.nStartY;
  const double flight =
      ShotAim(def) ? AimAngleAtTarget(x0 + w / 2 + l.nMuzzleX, y0 + h / 2 + l.nMuzzleY, actor, def, l) +
                         l.nAngle
                   : place;
  // The row stands across the flight direction.
  const int32_t g = RowGap(def), n = ShotCount(def);
  const double s = std::sin(flight * kShotDegToRad), c = std::cos(flight * kShotDegToRad);
  const int32_t mx = (w / 2 + g / 2) * (n - 1), my = (h / 2 + g / 2) * (n - 1);
  // The sign test keeps the row's first object on the same side as the flight turns. For example,
  // at flight 0 (s = 0, c = 1) the row starts my below the start and steps up by h + g: a column
  // across a leftward flight.
  if ((s >= 0 && c >= 0) || (s < 0 && c < 0)) {
    l.nStartX = Trunc(x0 - mx * s);
    l.nStartY = Trunc(y0 + my * c);
    l.nStepX = Trunc((w + g) * s);
    l.nStepY = Trunc(-(h + g) * c);
  } else {
    l.nStartX = Trunc(x0 + mx * s);
    l.nStartY = Trunc(y0 - my * c);
    l.nStepX = Trunc(-(w + g) * s);
    l.nStepY = Trunc((h + g) * c);
  }
  AddMuzzle(l);
  l.dVX = -c * l.dSpeed;
  l.dVY = -s * l.dSpeed;
}

void PlaceRowB(ShotLaunch& launch, const cEdShot& def, const cChara& actor) {
  ShotLaunch& l = launch;
  const int32_t h = l.nHeight, g = RowGap(def);
  const int32_t left = LeftColumnX(l, actor), right = RightColumnX(actor);
  // A column standing on the actor's feet, whatever the direction.
  l.nStartY = TScrollY() + actor.m_nScreenBottom - h + 1;
  l.nStepX = 0;
  l.nStepY = -(h + g);
  switch (l.nDir) {
    case 3: l.nStartX = right; break;
    case 6:
    // Up and down codes stand the column on the side the actor faces.
    case 7: l.nStartX = FacesRight(actor) ? right : left; break;
    case 8:
    case 9: l.nStartX = left; break;
    case 10:
    case 11: l.nStartX = right; break;
    default: l.nStartX = left; break;
  }
  if (IsDiagonal(l.nDir))
    DiagonalVelocity(l);
  else
    AxisVelocity(l);
  AddMuzzle(l);
}

void PlaceRowBAngled(ShotLaunch& launch, const cEdShot& def, cChara& actor) {
  ShotLaunch& l = launch;
  PlaceRowB(l, def, actor);
  // The column keeps its place, and only the flight is turned by the aim or base angle plus the
  // launch angle.
  const double angle = ShotAim(def) ? AimAngleAtTarget(l.nStartX + l.nWidth / 2, l.nStartY + l.nHeight / 2,
                                                       actor, def, l)
                                    : ShotBaseAngle(l.nDir);
  SetAngleVelocity(l, angle + l.nAngle);
}

void PlaceSpreadStart(ShotLaunch& launch, const cEdShot& def, cChara& actor) {
  // Finds the single point that every 拡散 object starts from. With the angled-row setting it is
  // turned around the actor; otherwise it is beside the actor on the code's side.
  ShotLaunch& l = launch;
  const ScreenRect a = RectOf(actor);
  const int32_t w = l.nWidth, h = l.nHeight, sx = TScrollX(), sy = TScrollY();
  if (ShotAngledRow(def)) {
    double angle = l.nAngle;
    if (ShotAim(def))
      angle += AimAngleAtTarget(CentreX(actor) + l.nMuzzleX, CentreY(actor) + l.nMuzzleY, actor, def, l);
    PlaceOnAngle(l, actor, angle);
  } else if (IsDiagonal(l.nDir)) {
    DiagonalCorner(l, actor, l.nStartX, l.nStartY);
  } else if (l.nDir == 6 || l.nDir == 7) {
    l.nStartX = sx + a.left + a.width / 2 - w / 2;
    l.nStartY = l.nDir == 6 ? sy + a.top - h : sy + a.bottom + 1;
  } else {
    l.nStartX = l.nDir == 3 ? sx + a.right + 1 : sx + a.left - w + 1;
    l.nStartY = sy + a.top + a.height / 2 - h / 2;
  }
  AddMuzzle(l);
}

void PlaceThunderStart(ShotLaunch& launch, const cEdShot& def, const cChara& reference) {
  ShotLaunch& l = launch;
  const ScreenRect r = RectOf(reference);
  const int32_t w = l.nWidth, h = l.nHeight;
  // With rule 555 on, the gap is 0, so the objects in a column touch.
  const int32_t gap = g_SystemData.m_bRule555 ? 0 : RowGap(def);
  const int32_t columns = ShotFormParam(def)[1], q = ShotFormParam(def)[2] * 16;
  // How far the first column moves back so that the columns are centred.
  const int32_t back = columns > 1 ? ((columns - 1) >> 1) * q + (columns % 2 == 0 ? q / 2 : 0) : 0;
  const double s = l.dSpeed;
  l.nColStepX = l.nColStepY = 0;
  if (IsDiagonal(l.nDir)) {
    const double k = g_InvSqrt2;
    const bool fromRight = l.nDir == 8 || l.nDir == 9;
    const bool fromBottom = l.nDir == 8 || l.nDir == 10;
    const int32_t rcx = r.left + r.width / 2, rcy = r.top + r.height / 2;
    // dh and dv are the distances from the reference's screen centre to the edges the objects come
    // from; the screen edge nearer along the flight is chosen.
    const int32_t dh = fromRight ? kScreenW - rcx : rcx;
    const int32_t dv = fromBottom ? kScreenH - rcy : rcy;
    // For example, code 8 with the reference at (200, 300) gives dh = 440 and dv = 180. The start
    // is then on the bottom edge at x = 380 − w, whose up-left path crosses the reference's centre
    // after 180 dots.
    if (dh >= dv) {
      l.nStartY = fromBottom ? Trunc(ScrollY() + kScreenH - h) : Trunc(ScrollY());
      l.nStartX = fromRight ? Trunc(ScrollX() + rcx + dv - w) : Trunc(ScrollX() + rcx - dv);
    } else {
      l.nStartX = fromRight ? Trunc(ScrollX() + kScreenW - w) : Trunc(ScrollX());
      l.nStartY = fromBottom ? Trunc(ScrollY() + rcy + dh - h) : Trunc(ScrollY() + rcy - dh);
    }
    const double signX = fromRight ? -1 : 1, signY = fromBottom ? -1 : 1;
    l.dVX = signX * s * k;
    l.dVY = signY * s * k;
    l.nStepX = Trunc(signX * (w + gap) * k);
    l.nStepY = Trunc(signY * (h + gap) * k);
    if (columns > 1) {
      // The columns spread across the diagonal flight: up and right for codes 8 and 11, down and
      // right otherwise. The start moves back by back/√2 along the same line.
      const bool upRight = l.nDir == 8 || l.nDir == 11;  // the columns step up and right
      l.nColStepX = Trunc(q * k);
      l.nColStepY = upRight ? Trunc(-q * k) : Trunc(q * k);
      const int32_t e = Trunc(back * k);
      l.nStartX -= e;
      l.nStartY += upRight ? e : -e;
    }
  } else if (l.nDir == 6 || l.nDir == 7) {
    l.nStartX = TScrollX() + r.left + r.width / 2 - w / 2;
    l.nStartY = l.nDir == 6 ? Trunc(ScrollY() + kScreenH - h) : Trunc(ScrollY());
    l.dVX = 0;
    l.dVY = l.nDir == 6 ? -s : s;
    l.nStepX = 0;
    l.nStepY = l.nDir == 6 ? -(h + gap) : h + gap;
    if (columns > 1) {
      l.nColStepX = q;
      l.nStartX -= back;
    }
  } else {  // 左, 右, and any code outside the list as 左
    // Code 3 flies right, so it enters from the left edge; every other code here enters from the
    // right edge.
    l.nStartX = l.nDir == 3 ? Trunc(ScrollX()) : Trunc(ScrollX() + kScreenW - w);
    l.nStartY = TScrollY() + r.top + r.height / 2 - h / 2;
    l.dVX = l.nDir == 3 ? s : -s;
    l.dVY = 0;
    l.nStepX = l.nDir == 3 ? w + gap : -(w + gap);
    l.nStepY = 0;
    if (columns > 1) {
      l.nColStepY = q;
      l.nStartY -= back;
    }
  }
  // A launch angle turns the flight only; the placement stays the code's.
  if (l.nAngle != 0) SetAngleVelocity(l, ShotBaseAngle(l.nDir) + l.nAngle);
  AddMuzzle(l);
}

void PlaceAtShooterCentre(ShotLaunch& launch, const cChara& actor) {
  // The shot's centre is put on the actor's centre before the muzzle offset is added.
  launch.nStartX = CentreX(actor) - launch.nWidth / 2;
  launch.nStartY = CentreY(actor) - launch.nHeight / 2;
  AddMuzzle(launch);
}

// ---- The formations.

namespace {

// n objects along the row from the start, one step apart.
void SpawnRow(ShotLaunch& l, cChara& actor, const cFlowCmd& cmd, cEdShot& def) {
  // Spawns ShotCount objects one step apart from the placed start; a count of 0 or less spawns
  // nothing.
  l.nCurX = l.nStartX;
  l.nCurY = l.nStartY;
  for (int32_t i = 0; i < ShotCount(def); ++i) {
    SpawnFormationObj(l, actor, cmd, def);
    l.nCurX += l.nStepX;
    l.nCurY += l.nStepY;
  }
}

}  // namespace

void LaunchStraightA(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch) {
  // The plain placement is used only when there is neither a launch angle nor aiming.
  if (launch.nAngle == 0 && !ShotAim(def))
    PlaceRowA(launch, def, actor);
  else
    PlaceRowAAngled(launch, def, actor);
  SpawnRow(launch, actor, cmd, def);
}

void LaunchStraightB(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch) {
  if (launch.nAngle == 0 && !ShotAim(def))
    PlaceRowB(launch, def, actor);
  else
    PlaceRowBAngled(launch, def, actor);
  SpawnRow(launch, actor, cmd, def);
}

void LaunchSpread(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch) {
  ShotLaunch& l = launch;
  PlaceSpreadStart(l, def, actor);
  // The fan's centre angle is the aim or base angle plus the launch angle.
  const double centre =
      (ShotAim(def) ? AimAngleAtTarget(l.nStartX + l.nWidth / 2, l.nStartY + l.nHeight / 2, actor, def, l)
                    : ShotBaseAngle(l.nDir)) +
      l.nAngle;
  const int32_t n = ShotCount(def);
  const double step = ShotFormParam(def)[0];
  // Parameter 0 is the angle step in degrees, and the fan is centred on that angle. For example,
  // centre 90 with step 15 gives 75, 90, 105 for n = 3, and 67.5, 82.5, 97.5, 112.5 for n = 4.
  double angle = centre - ((n & 1) ? double(n >> 1) : (n >> 1) - 0.5) * step;
  l.nCurX = l.nStartX;
  l.nCurY = l.nStartY;
  for (int32_t i = 0; i < n; ++i) {
    SetAngleVelocity(l, angle);
    SpawnFormationObj(l, actor, cmd, def);
    angle += step;
  }
}

void LaunchThunder(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch) {
  const cChara* reference = FormationReference(actor, def);
  // Without a reference character nothing falls.
  if (!reference) return;
  ShotLaunch& l = launch;
  PlaceThunderStart(l, def, *reference);
  int32_t rowX = l.nStartX, rowY = l.nStartY;
  // Places ShotCount rows along nStep, each with parameter 1's columns along nColStep; a column
  // count of 0 or less spawns nothing.
  for (int32_t row = 0; row < ShotCount(def); ++row) {
    l.nCurX = rowX;
    l.nCurY = rowY;
    for (int32_t col = 0; col < ShotFormParam(def)[1]; ++col) {
      SpawnFormationObj(l, actor, cmd, def);
      l.nCurX += l.nColStepX;
      l.nCurY += l.nColStepY;
    }
    rowX += l.nStepX;
    rowY += l.nStepY;
  }
}

void LaunchBurst(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch) {
  const int32_t n = ShotCount(def);
  if (n <= 0) return;
  ShotLaunch& l = launch;
  PlaceAtShooterCentre(l, actor);
  l.nCurX = l.nStartX;
  l.nCurY = l.nStartY;
  double angle = ShotBaseAngle(l.nDir) + l.nAngle;
  // Spreads the objects evenly around a full turn; 8 objects are 45 degrees apart.
  const double step = 360.0 / n;
  for (int32_t i = 0; i < n; ++i) {
    SetAngleVelocity(l, angle);
    SpawnFormationObj(l, actor, cmd, def);
    angle += step;
  }
}

void LaunchSurround(cChara& actor, const cFlowCmd& cmd, cEdShot& def, ShotLaunch& launch) {
  const cChara* reference = FormationReference(actor, def);
  const int32_t n = ShotCount(def);
  if (!reference || n <= 0) return;
  ShotLaunch& l = launch;
  const ScreenRect r = RectOf(*reference);
  // Parameter 0 is the radius in half blocks; 3 gives 48 dots.
  const double radius = ShotFormParam(def)[0] * 16;
  const int32_t px = Trunc(r.left + r.width / 2 + ScrollX() - l.nWidth / 2 + l.nMuzzleX);
  const int32_t py = Trunc(r.top + r.height / 2 + ScrollY() - l.nHeight / 2 + l.nMuzzleY);
  double angle = ShotBaseAngle(l.nDir) + l.nAngle;
  const double step = 360.0 / n;
  for (int32_t i = 0; i < n; ++i) {
    const double a = angle * kShotDegToRad;
    // Each object is placed at (cos a, sin a) × radius from the centre and flies along (−cos a,
    // −sin a), inward. Adding 0.5 rounds the offset.
    l.nCurX = px + Trunc(std::cos(a) * radius + 0.5);
    l.nCurY = py + Trunc(std::sin(a) * radius + 0.5);
    SetAngleVelocity(l, angle);  // toward the centre
    SpawnFormationObj(l, actor, cmd, def);
    angle += step;
  }
}

// Indexed by the formation number: 0 直進A, 1 直進B, 2 拡散, 3 落雷, 4 burst, 5 包囲. This order must match
// the numbers stored in shot definitions.
const ShotFormationFn g_ShotFormationTable[kShotFormationCount] = {
    LaunchStraightA, LaunchStraightB, LaunchSpread, LaunchThunder, LaunchBurst, LaunchSurround,
};
