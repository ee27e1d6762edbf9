/*
 * Runs one spawned attack object, a shot or a sword, from set-up through each update to its end.
 * Setup copies the definition and the launch record into the object: its size, hit box, clamped
 * start position, per-update velocity, acceleration, life and range countdowns, and its target and
 * owner pointers. RegisterAttackRelations then records those links on the characters, and
 * UnlinkRelations, also run by the destructor, removes them. Step returns 1 when the object should
 * end; it runs StepSword for a sword, otherwise the shot's movement type, and MoveX and MoveY then
 * apply the gathered displacement with stage clamping.
 */
#include "runtime/shot_obj.h"

#include <algorithm>
#include <cmath>

#include "common/checked_at.h"
#include "common/numeric.h"
#include "project/database.h"
#include "project/system_data.h"
#include "runtime/block_map.h"
#include "runtime/chara_search.h"
#include "runtime/nearest_snapshot.h"
#include "runtime/play_objects.h"
#include "runtime/shot_formation.h"
#include "runtime/shot_move.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_record.h"

namespace {

// A shot is 16 x 16 dots at scale 1; its sheet cell shows frames 0 and 1.
constexpr int32_t kShotSize = 16;
// Objects at least this wide are never held at the stage's side edges.
constexpr int32_t kEdgeMargin = 10 * 32;

// The shot sheet holds two frames of each graphic side by side.
constexpr AnimeFrameSrc kShotFrames[] = {{0, 4, 0}, {1, 4, 0}, {kAnimeLoop, 0, 0}};
// Setup passes this list only to shots, so a sword is initialised with no animation.
constexpr const AnimeFrameSrc* kShotAnime[] = {kShotFrames, nullptr};

// Per-frame launch values are divided by this to get per-update values: a launch dVX of 6 with 3
// sub-steps moves 2 dots per update.
double SubSteps() { return double(StageSubSteps()); }

// The sword type of a definition, through the checked access (a bad number
// is broken data); null when the database holds no sword type at all.
const cSwordTypeData* SwordTypeOf(const cEdShot& def) {
  std::vector<cSwordTypeData>& types = g_Database.m_vSwordType;
  if (types.empty()) return nullptr;
  return &CheckedAt(types, ShotSwordType(def));
}

// std::erase removes every equal pair, so a second copy of the same pair is cleared too.
void RemoveRef(cChara& chara, const AttackRef& pair) { std::erase(chara.m_vAttackRef, pair); }

// A pair is added only when absent, so registering twice still leaves one entry.
void AddRef(cChara& chara, const AttackRef& pair) {
  if (!HasRelation(chara.m_vAttackRef, pair)) chara.m_vAttackRef.push_back(pair);
}

}  // namespace

// Setup replaces m_Def whole with the definition it is given, so these defaults last only until
// then.
cShotObj::cShotObj() {
  ShotInheritFaction(m_Def) = 1;
  ShotMirrorAngle(m_Def) = 1;
  ShotMirrorMuzzleX(m_Def) = 1;
  ShotScale(m_Def) = 1;
  ShotAimSlot(m_Def) = 0;
  ShotMoveSlot(m_Def) = 0;
}

// Unlinking here means no character's reference list still names a destroyed object.
cShotObj::~cShotObj() { UnlinkRelations(); }

// The copy keeps the same target and owner pointers, but the characters' lists name the original
// object; RegisterAttackRelations is what links the copy.
cShotObj::cShotObj(const cShotObj& other) = default;

// Removes the two pairs this object may have added, {this, 0} from its target and {this,
// kRelationCreated} from its owner; the pointers are cleared, so a second call does nothing.
void cShotObj::UnlinkRelations() {
  if (m_pTarget) {
    RemoveRef(*m_pTarget, AttackRef{this, 0});
    m_pTarget = nullptr;
  }
  if (m_pOwner) {
    RemoveRef(*m_pOwner, AttackRef{this, kRelationCreated});
    m_pOwner = nullptr;
  }
}

bool HasRelation(const std::vector<AttackRef>& refs, const AttackRef& pair) {
  return std::find(refs.begin(), refs.end(), pair) != refs.end();
}

void RegisterAttackRelations(cShotObj& stored) {
  const int32_t type = ShotMoveType(stored.m_Def);
  // Only a shot whose movement type is 3 or 6, the two types that use the target slot, keeps its
  // target; any other object drops the pointer and so holds no target link.
  if (stored.m_pTarget && stored.m_bIsShot && (type == 3 || type == 6))
    AddRef(*stored.m_pTarget, AttackRef{&stored, 0});
  else
    stored.m_pTarget = nullptr;
  if (stored.m_pOwner) AddRef(*stored.m_pOwner, AttackRef{&stored, kRelationCreated});
}

// ---- Set-up.

void cShotObj::Setup(cChara& shooter, int32_t kind, cEdShot& def, const ShotLaunch& launch) {
  // def is the caller's definition, so a scale of 0 becomes 1 there as well as in the copy.
  if (ShotScale(def) == 0) ShotScale(def) = 1;
  m_Def = def;
  m_nLayer = DefZOrder(shooter.m_Def);

  int32_t w = kShotSize, h = kShotSize;
  m_bIsShot = kind == kCmdSword ? 0 : 1;
  if (!m_bIsShot) {
    const cSwordTypeData* type = SwordTypeOf(m_Def);
    // A missing sword type or one with no elements gives a 0 x 0 sword, which StepSword ends on
    // its first update.
    if (type && !type->m_vElem.empty()) {
      w = type->m_vElem.front().m_nSizeX;
      h = type->m_vElem.front().m_nSizeY;
    } else {
      w = h = 0;
    }
  }

  m_nShooterId = shooter.m_nIdentity;
  // Facing follows the launch's horizontal velocity; a vertical or still launch keeps the
  // shooter's facing.
  const int32_t facing = launch.dVX > 0 ? 1 : launch.dVX < 0 ? 0 : shooter.m_nFacing;
  // Both kinds float: a sword is placed by its owner every update and a
  // shot falls only once its movement says so.
  Init(NewObjectId(), shooter.m_nController, shooter.m_nPlayer, ShotFactionIndex(m_Def),
       ShotGraphic(m_Def), m_bIsShot ? kShotAnime : nullptr, 0, 0, 0, w, h, w, h, facing, 1,
       launch.nIndex);

  // The shooter's faction is written into the copy before the faction index is read, so the order
  // of these lines matters.
  if (ShotInheritFaction(m_Def)) ShotFaction(m_Def) = uint8_t(shooter.m_nFaction);
  m_nFaction = ShotFactionIndex(m_Def);
  // HitsBlock uses this as the hit kind it looks up in each block cell.
  m_nBlockKind = m_nFaction;

  if (m_bIsShot) {
    // A shot's hit box has the stage's judge size and is centred in its 16-dot cell: an 8 x 8
    // judge gives a box at (4, 4).
    const StageSize judge = StageShotJudge(g_Stage, shooter.m_nController == 0);
    m_nBaseBoxX = kShotSize / 2 - judge.w / 2;
    m_nBaseBoxY = kShotSize / 2 - judge.h / 2;
    m_nBaseBoxW = judge.w;
    m_nBaseBoxH = judge.h;
  } else {
    m_nBaseBoxX = m_nBaseBoxY = 0;
    m_nBaseBoxW = w;
    m_nBaseBoxH = h;
  }
  m_nBoxX = m_nBaseBoxX;
  m_nBoxY = m_nBaseBoxY;
  m_nBoxW = m_nBaseBoxW;
  m_nBoxH = m_nBaseBoxH;

  SetScale(Scale(), 1, 1);

  m_rcJudge.left = launch.nCurX;
  ClampX();
  m_rcJudge.top = launch.nCurY;
  ClampToStageY(*this, kClampStage);

  const double n = SubSteps();
  m_dShotVX = launch.dVX / n;
  m_dShotVY = launch.dVY / n;

  if (!ShotAccelOn(m_Def)) {
    m_dAccel = 0;
    m_dMoveVX = m_dMoveVY = 0;
    m_bAccelerating = 0;
  } else {
    m_bAccelerating = 1;
    // With a step of 2, an index of 1 and a base of 10, this is (2 + 10) x 0.1 = 1.2 per frame,
    // then divided by the sub-steps.
    m_dAccel = ((ShotAccelStep(m_Def) * launch.nIndex + ShotAccel(m_Def)) * 0.1) / n;
    SplitAccel(m_dMoveVX, m_dMoveVY, launch.dVX, launch.dVY);
  }

  m_dVX = m_dVY = 0;
  m_bWithScroll = ShotScreenLink(m_Def);

  if (ShotLifeOn(m_Def)) {
    // Each tenth of a second counts 6 x sub-steps updates, so a life of 5 with 2 sub-steps gives
    // 60; the product is clamped into int32.
    const int64_t life = int64_t(launch.nLife) * StageSubSteps() * 6;
    m_nLifeLeft = int32_t(std::clamp<int64_t>(life, INT32_MIN, INT32_MAX));
  }

  if (ShotRangeOn(m_Def)) {
    const double width = m_nJudgeW;
    // Each half block is 16 dots, minus the object's width: a range of 10 and a width of 16 give
    // 144 dots, which at 2 dots per update is 72 updates.
    double d = (launch.nRange * 32) / 2 - width;
    if (d < 0) d = 0;
    const double s = std::fabs(launch.dSpeed) / n;
    int32_t countdown;
    if (d > 0 && s > 0) {
      countdown = DoubleToInt32(d / s);
    } else {
      // With no distance or no speed the countdown is one frame, or width / s updates when one
      // frame would cover more than the width.
      countdown = DoubleToInt32(n);
      if (DoubleToInt32(n * s) > width) countdown = DoubleToInt32(width / s);
    }
    // The split is by absolute components, not by length: d = 6 and n = 2 move 3 dots per update,
    // shared in the ratio |vx| : |vy|.
    if (countdown < n) {
      // Too short a range for one frame: covered in exactly one frame, the
      // distance shared between the axes as the launch velocity shares it.
      const double sum = std::fabs(launch.dVX) + std::fabs(launch.dVY);
      if (sum != 0) {
        m_dShotVX = (d / n) * launch.dVX / sum;
        m_dShotVY = (d / n) * launch.dVY / sum;
      }
      countdown = DoubleToInt32(n);
    }
    m_nRangeLeft = countdown;
  }

  m_nSteps = 0;
  m_nSwordFrame = 0;
  m_nAimStart = 0;
  m_nHomingEnd = 0;
  m_bMoveDone = 0;

  // The target comes from the shooter's target slot, through the checked access;
  // RegisterAttackRelations later keeps it only for movement types 3 and 6.
  m_pTarget = CheckedAt(shooter.m_vTarget, ShotMoveSlot(m_Def));
  m_pOwner = &shooter;
  m_bSpent = 0;
  m_bReportHits = ShotReportHits(m_Def);
  m_nReportGroup = ShotReportGroup(m_Def);
  m_nPower = ShotPower(m_Def);
  m_nHitEffect = ShotHitEffect(m_Def);
  m_nImpact = int8_t(ShotImpactValue(m_Def));
  m_bKnockAlong = ShotKnockAlong(m_Def);
}

void cShotObj::SplitAccel(double& ax, double& ay, double dx, double dy) const {
  const double a = m_dAccel;
  if (dx == 0 && dy == 0) {
    ax = ay = 0;
  } else if (dy == 0) {
    ax = PerSecondToPerStep(a);
    if (dx < 0) ax = -ax;
    ay = 0;
  } else if (dx == 0) {
    ax = 0;
    ay = PerSecondToPerStep(a);
    if (dy < 0) ay = -ay;
  } else {
    const double l = std::sqrt(dx * dx + dy * dy);
    ax = PerSecondToPerStep(dx / l * a);
    ay = PerSecondToPerStep(dy / l * a);
  }
}

// ---- Motion.

namespace {

// The displacement an object has before its own motion: the auto-scroll's
// for an object that travels with the screen (rule 214 off), else none. A
// falling object keeps its vertical displacement.
void ScrollDisplacement(cShotObj& s) {
  // With rule 214 on, nothing drifts with the auto-scroll.
  const bool drift = !g_SystemData.m_bRule214 && s.m_bWithScroll;
  s.m_dVX = drift ? g_ObjAxisX.ActiveSpeed() : 0;
  // A falling object keeps its vertical displacement, so gravity and acceleration accumulate in it
  // across updates.
  if (s.m_bFloating) s.m_dVY = drift ? g_ObjAxisY.ActiveSpeed() : 0;
}

}  // namespace

// The displacement is reset from the scroll first, then the movement type may change the shot
// velocity, and only after that are acceleration and velocity added.
int32_t cShotObj::Step() {
  if (!m_bIsShot) return StepSword();
  ScrollDisplacement(*this);

  const int32_t type = ShotMoveType(m_Def);
  if (type >= 0 && type < kShotMoveCount) g_ShotMoveTable[type](*this);

  if (m_bAccelerating) {
    m_dShotVX += m_dMoveVX;
    // Once a shot falls, its vertical acceleration goes into m_dVY, which keeps building up.
    if (!m_bFloating)
      m_dVY += m_dMoveVY;
    else
      m_dShotVY += m_dMoveVY;
  }
  m_dVX += m_dShotVX;
  if (m_bFloating) m_dVY += m_dShotVY;

  if (ShotLifeOn(m_Def)) {
    // A life of 60 lets 60 updates count down to 0, and the 61st call ends the shot.
    if (m_nLifeLeft < 1) return 1;
    --m_nLifeLeft;
  }
  if (m_dVX != 0) m_nFacing = m_dVX > 0 ? 1 : 0;

  if (ShotRangeOn(m_Def)) {
    if (m_nRangeLeft < 1) {
      // An at-range setting of 0 ends the shot; any other value stops it where it is.
      if (ShotAtRange(m_Def) == 0) return 1;
      // Stopped at its range: it keeps drifting with the screen if it
      // travels with it, and lives until its lifetime or erase area.
      m_dShotVX = m_dShotVY = 0;
      m_dMoveVX = m_dMoveVY = 0;
      m_dAccel = 0;
      // Type 0 is MoveStraight, so no aiming or homing starts again on later updates.
      ShotMoveType(m_Def) = 0;
      // Recomputed so that this update carries only the scroll drift.
      ScrollDisplacement(*this);
    } else {
      --m_nRangeLeft;
    }
  }
  return 0;
}

int32_t cShotObj::MoveY() {
  if (m_dMoveVY != 0) m_dVY += m_dMoveVY;
  if (m_dVY != 0) {
    StepY(kClampStage);
    ClampToStageY(*this, kClampStage);
  }
  return 0;
}

int32_t cShotObj::MoveX() {
  if (m_dMoveVX != 0) m_dVX += m_dMoveVX;
  const double limit = g_Stage.s92;
  // The horizontal displacement is held within plus or minus the stage's s92 value.
  m_dVX = std::clamp(m_dVX, -limit, limit);
  if (m_dVX != 0) {
    m_rcJudge.left += m_dVX;
    ClampX();
  }
  return 0;
}

int32_t cShotObj::ClampX() {
  const int32_t w = m_nJudgeW;
  const int32_t bound = g_ObjAxisX.nDots;
  double& x = m_rcJudge.left;
  int32_t code = 0;
  // Only objects narrower than kEdgeMargin are held between 0 and bound - w: with bound 640 and w
  // 16, x = 630 becomes 624, and the code is 3.
  if (x >= 0 && x + w - 1 >= bound && w < kEdgeMargin) {
    x = bound - w;
    code = 3;
  } else if (x < 0 && w < kEdgeMargin) {
    x = 0;
    code = 3;
  }
  m_rcJudge.right = x + w - 1;
  UpdateJudgeX();
  // Block cells are 32 dots wide.
  m_nCellLeft = DoubleToInt32(x) / 32;
  m_nCellRight = DoubleToInt32(m_rcJudge.right) / 32;
  return code;
}

void cShotObj::UpdateJudgeX() {
  m_rcHit.left = DoubleToInt32(m_rcJudge.left) + m_nBoxX;
  m_rcHit.right = m_rcHit.left + m_nBoxW - 1;
}

void cShotObj::UpdateJudgeY() {
  m_rcHit.top = DoubleToInt32(m_rcJudge.top) + m_nBoxY;
  m_rcHit.bottom = m_rcHit.top + m_nBoxH - 1;
}

// The box is rebuilt from the base values, and the position is clamped again because the size has
// changed.
void cShotObj::ScaleSizes(double scale) {
  m_nBoxX = DoubleToInt32(m_nBaseBoxX * scale);
  m_nBoxY = DoubleToInt32(m_nBaseBoxY * scale);
  m_nBoxW = DoubleToInt32(m_nBaseBoxW * scale);
  m_nBoxH = DoubleToInt32(m_nBaseBoxH * scale);
  ClampX();
  ClampToStageY(*this, kClampStage);
}

void cShotObj::OnScaleChanged(double newScale, double oldScale, int32_t) {
  if (newScale == oldScale) return;
  // Moving the top by half the growth keeps the centre: with a base height of 16 and a scale going
  // from 1 to 2, the top moves up 8.
  m_rcJudge.top -= (m_nBaseHeight / 2) * (newScale - oldScale);
  ClampToStageY(*this, kClampStage);
}

int32_t cShotObj::HitsBlock() {
  // Block mode 1 passes through blocks.
  if (ShotBlockMode(m_Def) == 1) return 0;
  const auto blocks = [&](int32_t row, int32_t column) {
    // A cell outside the block map is empty, as for every other object.
    cBlockCell* cell = BlockCellAt(row, column);
    return cell && GetHitKind(*cell, m_nBlockKind) != 0;
  };
  // Only the four corner cells are checked, and a width under 33 spans at most two columns.
  if (m_nJudgeW < 33) {
    return (blocks(m_nCellTop, m_nCellLeft) || blocks(m_nCellTop, m_nCellRight) ||
            blocks(m_nCellBottom, m_nCellLeft) || blocks(m_nCellBottom, m_nCellRight))
               ? 1
               : 0;
  }
  // Wider objects: every 32-dot cell under them, the last step held at the
  // last pixel, so that a wall narrower than the object still stops it.
  const int32_t left = DoubleToInt32(m_rcJudge.left), top = DoubleToInt32(m_rcJudge.top);
  const int32_t right = left + m_nJudgeW - 1, bottom = top + m_nJudgeH - 1;
  // For a width of 80 starting at 0, the columns checked are x = 0, 32, 64 and 79.
  for (int32_t y = top;; y = std::min(y + 32, bottom)) {
    for (int32_t x = left;; x = std::min(x + 32, right)) {
      if (blocks(y >> 5, x >> 5)) return 1;
      if (x == right) break;
    }
    if (y == bottom) break;
  }
  return 0;
}

// ---- Swords.

int32_t cShotObj::StepSword() {
  cChara* owner = FindCharaById(m_nShooterId);
  // The sword ends when its owner can no longer be found.
  if (!owner) return 1;
  UpdateScreenRect(*owner);
  InvalidateNearestSnapshot();
  m_nFacing = owner->m_nFacing;

  const cSwordTypeData* type = SwordTypeOf(m_Def);
  if (!type || type->m_vElem.empty()) return 1;
  const cSwordTypeElem& frame = CheckedAt(type->m_vElem, m_nSwordFrame);
  const double scale = Scale();
  // Each time a frame element starts, the sizes are taken from it, both unscaled and scaled.
  if (m_nSteps == 0) {
    m_nBaseWidth = m_nBaseJudgeW = m_nBaseBoxW = frame.m_nSizeX;
    m_nBaseHeight = m_nBaseJudgeH = m_nBaseBoxH = frame.m_nSizeY;
    m_nWidth = m_nJudgeW = m_nBoxW = DoubleToInt32(scale * frame.m_nSizeX);
    m_nHeight = m_nJudgeH = m_nBoxH = DoubleToInt32(scale * frame.m_nSizeY);
  }

  // Stage positions are the owner's screen rectangle plus the truncated scroll.
  const int32_t sx = DoubleToInt32(g_ObjAxisX.dScroll), sy = DoubleToInt32(g_ObjAxisY.dScroll);
  const int32_t left = owner->m_nScreenLeft + sx, right = owner->m_nScreenRight + sx;
  const int32_t top = owner->m_nScreenTop + sy, bottom = owner->m_nScreenBottom + sy;
  const int32_t w = m_nJudgeW, h = m_nJudgeH;
  const auto beside = [&] {
    // Facing right places the sword just past the owner's right edge, otherwise just before its
    // left edge, centred vertically on the owner.
    m_rcJudge.left = m_nFacing > 0 ? right + 1 : left - w;
    m_rcJudge.top = top + owner->m_nHeight / 2 - h / 2;
  };
  switch (frame.m_nPlace) {
    case 0:  // in front
      beside();
      break;
    case 1:  // behind
      // Behind flips the facing and then places the sword in front of the flipped side.
      m_nFacing = m_nFacing > 0 ? 0 : 1;
      beside();
      break;
    case 2:  // above
      m_rcJudge.left = left + owner->m_nWidth / 2 - w / 2;
      m_rcJudge.top = top - h;
      break;
    case 3:  // below
      m_rcJudge.left = left + owner->m_nWidth / 2 - w / 2;
      m_rcJudge.top = bottom + 1;
      break;
    default: break;
  }
  const double ox = frame.m_nOffsetX * scale, oy = frame.m_nOffsetY * scale;
  const bool facesRight = m_nFacing > 0;
  // When the sword faces right, mirrored offsets are negated.
  m_rcJudge.left += (facesRight && frame.m_bMirrorX) ? -ox : ox;
  m_rcJudge.top += (facesRight && frame.m_bMirrorY) ? -oy : oy;
  ClampX();
  ClampToStageY(*this, kClampStage);

  ++m_nSteps;
  // Frame time is in tenths of a second, 6 x sub-steps updates each; the sword ends after its last
  // element.
  const int64_t lasts = int64_t(frame.m_nTime) * StageSubSteps() * 6;
  if (m_nSteps > lasts) {
    m_nSteps = 0;
    ++m_nSwordFrame;
    if (m_nSwordFrame >= int32_t(type->m_vElem.size())) return 1;
  }
  return 0;
}
