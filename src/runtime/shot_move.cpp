#include "runtime/shot_move.h"

#include <cmath>
#include <numbers>

#include "common/numeric.h"
#include "runtime/nearest_snapshot.h"
#include "runtime/play_objects.h"
#include "stage/shot_fields.h"

namespace {

double CentreX(const cGameObj& o) { return o.m_nScreenLeft + o.m_nWidth / 2; }
double CentreY(const cGameObj& o) { return o.m_nScreenTop + o.m_nHeight / 2; }

// Half blocks of flight as updates at the shot's speed (0 without speed).
int32_t FlightSteps(int32_t halfBlocks, double speed) {
  return speed == 0 ? 0 : DoubleToInt32(halfBlocks * 16 / speed);
}

// The first update of every type but the wave: the speed per update, and the
// update at which aiming or homing begins.
void CommonStart(cShotObj& s) {
  s.m_dSpeed = ((ShotSpeedStep(s.m_Def) * s.ShotIndex() + ShotSpeed(s.m_Def)) * 0.1) / StageSubSteps();
  const int16_t change = ShotMoveParam(s.m_Def)[0];
  if (change != 0) s.m_nAimStart = FlightSteps(change, s.m_dSpeed);
}

// The velocity toward a character's screen centre at the shot's speed, from
// the shot's.
void VelocityToward(cShotObj& s, const cChara& chara, double& vx, double& vy) {
  UpdateScreenRect(s);
  int32_t dir = 0;
  AimVelocity(vx, vy, dir, &chara, CentreX(s), CentreY(s), CentreX(chara), CentreY(chara), s.m_dSpeed,
              s.m_bWithScroll, false, false);
}

// The nearest character of faction list `faction` (a number outside the
// lists finds none).
cChara* NearestOfFaction(cShotObj& s, int32_t faction) {
  UpdateScreenRect(s);
  return NearestCharaOf(s, faction);
}

cChara* LivingTarget(const cShotObj& s) {
  return (s.m_pTarget && !s.m_pTarget->m_bDefeated) ? s.m_pTarget : nullptr;
}

// Aims once, at the start update, at what `find` gives (nothing: straight on).
template <class Find>
void AimOnce(cShotObj& s, Find find) {
  if (s.m_bMoveDone) return;
  if (s.m_nSteps == 0) CommonStart(s);
  if (s.m_nSteps == s.m_nAimStart) {
    if (const cChara* target = find(s)) {
      double vx = 0, vy = 0;
      VelocityToward(s, *target, vx, vy);
      s.m_dShotVX = vx;
      s.m_dShotVY = vy;
      if (s.m_bAccelerating) s.SplitAccel(s.m_dMoveVX, s.m_dMoveVY, vx, vy);
    }
    s.m_bMoveDone = 1;
  }
  ++s.m_nSteps;
}

// Homes from the start update until the end update on what `find` gives each
// update; an end of 0 (or one reached) means no homing at all.
template <class Find>
void HomeWhile(cShotObj& s, Find find) {
  if (s.m_bMoveDone) return;
  if (s.m_nSteps == 0) {
    CommonStart(s);
    const int16_t end = ShotMoveParam(s.m_Def)[1];
    if (end != 0) s.m_nHomingEnd = FlightSteps(end, s.m_dSpeed);
  }
  if (s.m_nSteps >= s.m_nHomingEnd) {
    s.m_bMoveDone = 1;
    return;
  }
  if (s.m_nSteps >= s.m_nAimStart) {
    if (const cChara* target = find(s)) HomeTowards(s, *target);
  }
  ++s.m_nSteps;
}

bool SignFlipped(double before, double after) { return (before > 0 && after < 0) || (before < 0 && after > 0); }

}  // namespace

void MoveStraight(cShotObj&) {}

void MoveAimHero(cShotObj& shot) {
  AimOnce(shot, [](cShotObj&) -> const cChara* { return GetHero(); });
}

void MoveAimNearest(cShotObj& shot) {
  AimOnce(shot, [](cShotObj& s) -> const cChara* { return NearestOfFaction(s, ShotMoveParam(s.m_Def)[1]); });
}

void MoveAimTarget(cShotObj& shot) {
  AimOnce(shot, [](cShotObj& s) -> const cChara* { return LivingTarget(s); });
}

void MoveHomeHero(cShotObj& shot) {
  HomeWhile(shot, [](cShotObj&) -> const cChara* { return GetHero(); });
}

void MoveHomeNearest(cShotObj& shot) {
  HomeWhile(shot, [](cShotObj& s) -> const cChara* { return NearestOfFaction(s, ShotMoveParam(s.m_Def)[2]); });
}

void MoveHomeTarget(cShotObj& shot) {
  HomeWhile(shot, [](cShotObj& s) -> const cChara* { return LivingTarget(s); });
}

void HomeTowards(cShotObj& shot, const cChara& chara) {
  double vx = 0, vy = 0;
  VelocityToward(shot, chara, vx, vy);
  // An accelerating shot takes the aimed velocity once and then only turns
  // its acceleration toward the character.
  if (!shot.m_bAccelerating || shot.m_nSteps == shot.m_nAimStart) {
    shot.m_dShotVX = vx;
    shot.m_dShotVY = vy;
  }
  if (shot.m_bAccelerating) shot.SplitAccel(shot.m_dMoveVX, shot.m_dMoveVY, vx, vy);
}

void MoveWave(cShotObj& shot) {
  cShotObj& s = shot;
  int16_t* param = ShotMoveParam(s.m_Def);
  const double amplitude = param[0] * 16.0;
  const double speed = param[1];
  int32_t phase = DoubleToInt32(s.m_dWavePhase);
  if (s.m_nSteps == 0) {
    // The amplitude in dots from now on, in the shot's own definition copy.
    param[0] = int16_t(amplitude);
    s.m_nSteps = 1;
    s.m_dWaveValue = 0;
    const double angle = param[2] + (s.m_nFacing > 0 ? 0 : 180);
    // The phase counts updates; a wave speed of 0 starts and stays at 0.
    phase = speed != 0 ? DoubleToInt32(angle / speed * StageSubSteps()) : 0;
    double theta = std::atan2(s.m_dShotVY, s.m_dShotVX);
    if (theta < 0) theta += 2 * std::numbers::pi;
    const double across = (theta * 180 / std::numbers::pi - 90) * kShotDegToRad;
    s.m_dWaveCos = std::cos(across);
    s.m_dWaveSin = std::sin(across);
    const double d = CircleMoveDX(param[0], speed, phase, 1, 0);
    s.m_dShotVX += s.m_dWaveCos * d;
    s.m_dShotVY += s.m_dWaveSin * d;
  } else {
    const double vx = s.m_dShotVX, vy = s.m_dShotVY;
    const double d = CircleMoveDY(param[0], speed, phase, 1, 0);
    s.m_dShotVX += s.m_dWaveCos * d;
    s.m_dShotVY += s.m_dWaveSin * d;
    if (SignFlipped(vx, s.m_dShotVX)) s.m_dShotVX = 0;
    if (SignFlipped(vy, s.m_dShotVY)) s.m_dShotVY = 0;
  }
  s.m_dWavePhase = phase;
  if (s.m_bAccelerating) s.SplitAccel(s.m_dMoveVX, s.m_dMoveVY, s.m_dShotVX, s.m_dShotVY);
}

void MoveFall(cShotObj& shot) {
  cShotObj& s = shot;
  if (s.m_bMoveDone) return;
  if (s.m_nSteps == 0) CommonStart(s);
  if (s.m_nSteps == s.m_nAimStart) {
    // From now on its vertical displacement persists and gravity adds to it.
    s.m_dVY = s.m_dShotVY;
    s.m_bFloating = 0;
    s.m_bMoveDone = 1;
  }
  ++s.m_nSteps;
}

const ShotMoveFn g_ShotMoveTable[kShotMoveCount] = {
    MoveStraight, MoveAimHero,   MoveAimNearest, MoveAimTarget, MoveHomeHero,
    MoveHomeNearest, MoveHomeTarget, MoveHomeNearest, MoveWave, MoveFall,
};
