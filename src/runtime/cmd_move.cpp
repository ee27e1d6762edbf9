/*
 * Executes the movement commands. Each executor reads its command's movement record and works out
 * a velocity and a direction word in the cCmdRun. Some executors do this once, on the first
 * update; others do it on every update. The result goes to ApplyMove, which may turn the character
 * and then adds the velocity either straight to its velocity or, with acceleration on, to its move
 * velocity, held within the run's maximum speed. ResolveMoveDir turns a selection into a direction
 * code from the facing or the pressed key. DirVelocity, AngleVelocity and PointVelocity serve the
 * line move, while target slots and MoveTowardLocked serve the charge and homing moves. The run's
 * m_bStarted and m_nFrame carry state from one update to the next.
 */
#include "runtime/cmd_move.h"

#include <cmath>

#include "common/checked_at.h"
#include "common/numeric.h"
#include "common/util.h"
#include "media/input.h"
#include "project/system_data.h"
#include "runtime/block_map.h"
#include "runtime/chara.h"
#include "runtime/flow_run.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "stage/chara_def_fields.h"
#include "stage/flow_upgrade.h"
#include "stage/move_fields.h"
#include "stage/stage_record.h"

namespace {

// π/180, for turning degrees into radians for cos and sin and atan2 results back into degrees.
constexpr double kDegToRad = 0.017453292519943295;
// A horizontal velocity smaller than this counts as none when PointVelocity picks the direction
// word.
constexpr double kDirEpsilon = 0.00000001;

// These values match the direction codes of the movement header. DirVelocity gives zero velocity
// for a code not listed here, while CodeAngle treats such a code as 0 degrees, which is leftward.
enum eDirCode : int32_t {
  kDirLeft = 2,
  kDirRight = 3,
  kDirUp = 6,
  kDirDown = 7,
  kDirUpLeft = 8,
  kDirDownLeft = 9,
  kDirUpRight = 10,
  kDirDownRight = 11,
};

// The direction words of a velocity: 1 leftward, 2 rightward.
constexpr int32_t kWordLeft = 1;
constexpr int32_t kWordRight = 2;

// True when the definition's DefFixedFacing field is non-zero. The velocity helpers then leave the
// run's direction word as it was, and CmdTurn acts only in this case.
bool FacingFixed(const cChara& c) { return DefFixedFacing(c.m_Def) != 0; }
bool PlacedFacingRight(const cChara& c) { return DefFacing(c.m_Def) == 1; }
double CentreX(const cGameObj& o) { return o.m_nScreenLeft + o.m_nWidth / 2; }
double JudgeCentreX(const cGameObj& o) { return o.m_rcJudge.left + o.m_nJudgeW / 2; }

// Null when the run has no command or the command has no movement record; the move executors that
// call it return at once in that case.
const cEdMove* MoveOf(const cCmdRun& run) { return run.m_pCmd ? run.m_pCmd->m_pMove.get() : nullptr; }

// A held direction key (0 none, 1..8 the eight directions, 9 any) as a
// direction code. The key table is the flow reader's; "forward", which it
// gives for key 9 under some data versions, is the side faced, as are no key
// and key 9 under the others, so the version rules need not be passed here.
int32_t KeyDirCode(int32_t key, int32_t facing) {
  const int32_t code = MapLegacyKind(key, 1, facing, 0, 0);
  // A table result of 0 stands for the side faced. Facing 1 (or any non-zero facing) gives code 3,
  // right; facing 0 gives code 2, left.
  if (code == 0) return facing ? kDirRight : kDirLeft;
  return code;
}

// Every leftward code gives word 1 and every rightward code gives word 2. Pure up, pure down and
// unknown codes give 0, which ApplyMove takes as no turn.
int32_t WordOfCode(int32_t code) {
  switch (code) {
    case kDirLeft:
    case kDirUpLeft:
    case kDirDownLeft: return kWordLeft;
    case kDirRight:
    case kDirUpRight:
    case kDirDownRight: return kWordRight;
    default: return 0;
  }
}

// Base angles in the (-cos, -sin) convention. Up-right gives 135, so the velocity is (0.71, -0.71)
// × speed, which is rightward and up on screen. An unknown code gives 0, which is leftward.
double CodeAngle(int32_t code) {
  switch (code) {
    case kDirRight: return 180;
    case kDirUp: return 90;
    case kDirDown: return 270;
    case kDirUpLeft: return 45;
    case kDirDownLeft: return 315;
    case kDirUpRight: return 135;
    case kDirDownRight: return 225;
    default: return 0;
  }
}

cChara* TargetInSlot(cChara& chara, int32_t slot) {
  if (slot < 0 || slot >= kTargetSlots) {
    // A slot outside 0..kTargetSlots-1 is reported and gives null; the callers' null checks cover
    // this.
    ReportBadIndex('V', slot, kTargetSlots, int32_t(sizeof(cChara*)));
    return nullptr;
  }
  // The slots here count from 0, while Target counts from 1.
  return chara.Target(slot + 1);
}

}  // namespace

// ---- The kit.

int32_t ResolveMoveDir(const cChara& chara, int32_t selection) {
  // Whether diagonals survive depends on whether the character floats now.
  return ResolveMoveDir(chara, selection, chara.m_bFloating != 0);
}

int32_t ResolveMoveDir(const cChara& chara, int32_t selection, bool canFly) {
  // A facing above zero counts as right.
  const bool right = chara.m_nFacing > 0;
  switch (selection) {
    // Selection 0 means forward and 1 means backward. Selections 4 and 5 swap by facing: selection
    // 4 gives code 7 (down) when facing right and code 6 (up) when facing left.
    case 0: return right ? kDirRight : kDirLeft;
    case 1: return right ? kDirLeft : kDirRight;
    case 4: return right ? kDirDown : kDirUp;
    case 5: return right ? kDirUp : kDirDown;
    case 12: {
      int32_t key = 0;
      // The key recorded by the running flow comes first. Without a running flow, an input record
      // is read: the definition's player record when the controller is 0, otherwise record 0. With
      // no records at all the key stays 0, which means the side faced.
      if (const cFlowRun* flow = g_PlayState.m_pCurFlow) {
        key = flow->m_nPressedDir;
      } else if (!g_InputRecs.empty()) {
        key = cChara::GetPressedDirKey(
            CheckedAt(g_InputRecs, chara.m_nController == 0 ? DefPlayer(chara.m_Def) : 0));
      }
      int32_t code = KeyDirCode(key, chara.m_nFacing);
      // Without flight, a diagonal loses its vertical half: up-left (8) becomes left (2). Pure up
      // and pure down pass unchanged and lose their vertical velocity later, so they leave a
      // grounded character still.
      if (!canFly) {
        if (code == kDirUpLeft || code == kDirDownLeft) code = kDirLeft;
        if (code == kDirUpRight || code == kDirDownRight) code = kDirRight;
      }
      return code;
    }
    // Any other selection is taken to be a direction code already.
    default: return selection;
  }
}

int32_t CalcMoveAngle(const cChara& chara, const cEdMove& move) {
  // Computed in 64 bits so that step × multiplier cannot overflow. Step 30 with multiplier 5 and
  // base 200 gives 350; mirrored, it gives 10.
  int64_t angle = int64_t(MoveAngleStep(move)) * chara.m_nParamMul + MoveAngleBase(move);
  if (MoveMirrorAngle(move) && PlacedFacingRight(chara)) angle = 360 - angle;
  // Only 360 and above is reduced. A mirrored 0 becomes 360 and then 0, while a negative result
  // stays negative.
  if (angle >= 360) angle %= 360;
  return int32_t(angle);
}

void CalcMoveOffset(const cChara& chara, const cEdMove& move, int32_t& x, int32_t& y) {
  // A block is 32 dots, so 2 blocks and 5 dots give 69. The mirroring follows the facing the
  // character was placed with, not its current facing.
  x = MoveBlocksX(move) * 32 + MoveDotsX(move);
  y = MoveBlocksY(move) * 32 + MoveDotsY(move);
  if (PlacedFacingRight(chara)) {
    if (MoveMirrorX(move)) x = -x;
    if (MoveMirrorY(move)) y = -y;
  }
}

void DirVelocity(const cChara& chara, cCmdRun& run, double s, int32_t selection) {
  const int32_t code = ResolveMoveDir(chara, selection);
  const double k = g_InvSqrt2 * s;
  double vx = 0, vy = 0;
  switch (code) {
    case kDirLeft: vx = -s; break;
    case kDirRight: vx = s; break;
    case kDirUp: vy = -s; break;
    case kDirDown: vy = s; break;
    case kDirUpLeft: vx = -k; vy = -k; break;
    case kDirDownLeft: vx = -k; vy = k; break;
    case kDirUpRight: vx = k; vy = -k; break;
    case kDirDownRight: vx = k; vy = k; break;
    default: break;
  }
  run.m_dVX = vx;
  // Only a floating character keeps vertical velocity. A grounded character asked to go straight
  // up or down gets no velocity at all.
  run.m_dVY = chara.m_bFloating ? vy : 0;
  if (!FacingFixed(chara)) run.m_nDir = WordOfCode(code);
}

void AngleVelocity(const cChara& chara, cCmdRun& run, double s, int32_t selection, int32_t angle) {
  const int32_t code = ResolveMoveDir(chara, selection);
  // The extra angle is added to the code's base angle. Selection right (180) with angle 90 gives
  // 270, so the velocity is (-cos 270, -sin 270) = (0, 1), which is downward.
  const double phi = (CodeAngle(code) + angle) * kDegToRad;
  run.m_dVX = -std::cos(phi) * s;
  run.m_dVY = chara.m_bFloating ? -std::sin(phi) * s : 0;
  if (!FacingFixed(chara)) run.m_nDir = WordOfCode(code);
}

void PointVelocity(const cChara& chara, cCmdRun& run, double s, int32_t ox, int32_t oy,
                   const cEdMove& move) {
  // This centre is in screen coordinates. Modes 0 and 2 add the scroll to it so it can be compared
  // with stage positions.
  const double cx = chara.m_nScreenLeft + chara.m_nWidth / 2;
  const double cy = chara.m_nScreenTop + chara.m_nHeight / 2;
  const double sx = g_ObjAxisX.dScroll, sy = g_ObjAxisY.dScroll;
  double dx = 0, dy = 0;
  // Mode 0 aims at the offset from the character's start position. Mode 1 uses the offset itself
  // as the displacement. Mode 2 aims at a point from the block origin, plus 16 (half a block).
  // Mode 3 aims at a point on the screen, plus 16, without the scroll.
  switch (MovePointMode(move)) {
    case 0:
      dx = (ox + chara.m_dStartX) - (cx + sx);
      dy = (oy + chara.m_dStartY) - (cy + sy);
      break;
    case 1:
      dx = ox;
      dy = oy;
      break;
    case 2:
      dx = (g_nBlockOriginX * 32.0 + ox + 16) - (cx + sx);
      dy = (g_nBlockOriginY * 32.0 + oy + 16) - (cy + sy);
      break;
    case 3:
      dx = ox + 16 - cx;
      dy = oy + 16 - cy;
      break;
    default: break;
  }
  // Unused axes are dropped before the length is taken, so when only x is used the whole speed is
  // horizontal.
  if (!MoveUseX(move)) dx = 0;
  if (!MoveUseY(move)) dy = 0;
  const double r = std::sqrt(dx * dx + dy * dy);
  // At the point itself the run stops, rather than dividing by zero.
  if (r == 0) {
    run.m_dVX = run.m_dVY = 0;
  } else {
    // Locked axes are zeroed after normalising, so the speed is lost rather than moved to the
    // other axis. For example, dx 3, dy 4 and s 10 with y locked give vx 6 and vy 0.
    run.m_dVX = MoveLockX(move) ? 0 : dx / r * s;
    run.m_dVY = MoveLockY(move) ? 0 : dy / r * s;
  }
  if (!FacingFixed(chara))
    run.m_nDir = run.m_dVX < -kDirEpsilon ? kWordLeft : run.m_dVX > kDirEpsilon ? kWordRight : 0;
  // Arrival mode stores the remaining steps, distance / speed; for example, r 100 and s 25 give 4.
  // With stop-at-arrival and fewer than one step left, the used and unlocked axes halt, and
  // halting x also clears the direction word.
  if (MoveArriveInTime(move) && s != 0) {
    const int32_t steps = DoubleToInt32(std::fabs(r) / std::fabs(s));
    run.m_nRemaining = steps;
    if (MoveStopAtArrival(move) && steps < 1) {
      if (MoveUseX(move) && !MoveLockX(move)) {
        run.m_dVX = 0;
        run.m_nDir = 0;
      }
      if (MoveUseY(move) && !MoveLockY(move)) run.m_dVY = 0;
    }
  }
}

void MoveTowardLocked(cChara& chara, cCmdRun& run, const cEdMove& move, cGameObj* other, double x,
                      double y) {
  // Picks MoveToward, MoveTowardX or MoveTowardY by which axes are free. With both axes locked,
  // the run stands still with direction word 0.
  const bool lockX = MoveLockX(move), lockY = MoveLockY(move);
  const bool arrive = MoveStopAtArrival(move);
  if (!lockX && !lockY) {
    MoveToward(chara, run, other, x, y, chara.m_bWithScroll, arrive);
  } else if (!lockX) {
    MoveTowardX(chara, run, other, x, chara.m_bWithScroll, arrive);
  } else if (!lockY) {
    MoveTowardY(chara, run, other, y, chara.m_bWithScroll, arrive);
  } else {
    run.m_dVX = run.m_dVY = 0;
    run.m_nDir = 0;
  }
}

void AvoidOffscreenVelocity(const cChara& chara, cCmdRun& run) {
  // The selection names the way back onto the screen. Velocity comes only when the character lies
  // beyond the last block (32 dots) at the opposite edge.
  const int32_t code = ResolveMoveDir(chara, run.m_nDirSel);
  const bool left = code == kDirLeft || code == kDirUpLeft || code == kDirDownLeft;
  const bool right = code == kDirRight || code == kDirUpRight || code == kDirDownRight;
  const bool up = code == kDirUp || code == kDirUpLeft || code == kDirUpRight;
  const bool down = code == kDirDown || code == kDirDownLeft || code == kDirDownRight;
  const double s = run.m_dSpeed;
  run.m_dVX = run.m_dVY = 0;
  // This branch runs when g_ObjAxisX's active speed is 0 (y's speed is not checked). For example,
  // a left selection with the left side beyond 608 moves left by s; otherwise the velocity stays
  // 0.
  if (g_ObjAxisX.ActiveSpeed() == 0) {
    if (left && chara.m_nScreenLeft > 608) run.m_dVX = -s;
    if (right && chara.m_nScreenRight < 32) run.m_dVX = s;
    if (up && chara.m_nScreenTop > 448) run.m_dVY = -s;
    if (down && chara.m_nScreenBottom < 32) run.m_dVY = s;
    return;
  }
  const ObjAxis& ax = g_ObjAxisX;
  const ObjAxis& ay = g_ObjAxisY;
  const double vx = ax.dAutoSpeed, px = ax.dScroll;
  const double vy = ay.dAutoSpeed, py = ay.dScroll;
  // Otherwise, the axis's auto speed is added to s, and the edge margin widens by |v+1|. Each move
  // applies only while the scroll position, now and after this speed, stays within 0 and the
  // scroll maximum less 640 (less 480 vertically).
  if (left && chara.m_nScreenLeft > 608 - std::fabs(vx + 1) && px > 0 && px + vx <= ax.nScrollMax - 640)
    run.m_dVX = vx - s;
  if (right && chara.m_nScreenRight < std::fabs(vx + 1) + 32 && px + vx > 0 && px < ax.nScrollMax - 640)
    run.m_dVX = vx + s;
  if (up && chara.m_nScreenTop > 448 - std::fabs(vy + 1) && py > 0 && py + vy <= ay.nScrollMax - 480)
    run.m_dVY = vy - s;
  if (down && chara.m_nScreenBottom < std::fabs(vy + 1) + 32 && py + vy > 0 && py < ay.nScrollMax - 480)
    run.m_dVY = vy + s;
}

void ApplyMove(cChara& chara, double vx, double vy, int32_t dir, cCmdRun& run, const cEdMove& move,
               bool setFacing) {
  // The run's direction word turns the character unless its facing is fixed (setFacing overrides
  // that) or the record keeps the facing. Word 0 never turns it.
  if ((!FacingFixed(chara) || setFacing) && !MoveKeepFacing(move)) {
    if (dir == kWordLeft) chara.m_nFacing = 0;
    if (dir == kWordRight) chara.m_nFacing = 1;
  }
  // Without acceleration, the velocity counts for this update only, added to the character's
  // velocity.
  if (!MoveAccel(move)) {
    chara.m_dVX += vx;
    chara.m_dVY += vy;
  } else {
    const double max = run.m_dMaxSpeed;
    // Against the current motion, the per-step change is scaled by the braking factor; with the
    // motion, the deceleration flag is cleared. Either way the result is clamped to ±max, so max 4
    // and a result of 4.5 give 4.
    const auto axis = [&](double& m, double v, int32_t& decel) {
      if ((m < 0 && v > 0) || (m > 0 && v < 0)) {
        m += PerSecondToPerStep(v) * MoveBraking(move);
      } else {
        decel = 0;
        m += PerSecondToPerStep(v);
      }
      if (m < -max)
        m = -max;
      else if (m > max)
        m = max;
    };
    axis(chara.m_dMoveVX, vx, chara.m_bDecelX);
    axis(chara.m_dMoveVY, vy, chara.m_bDecelY);
  }
  // The animation request: moving (priority 2) outranks standing (1).
  const auto request = [&](int32_t priority, int32_t walking, int32_t floating) {
    chara.m_bAnimeOverride = 1;
    // The override flag is set even when a higher priority already holds, so a lower request only
    // keeps the override on. An equal priority replaces the animation.
    if (chara.m_nOverridePriority > priority) return;
    chara.m_nOverridePriority = priority;
    chara.m_nOverrideAnime = chara.m_bFloating ? floating : walking;
  };
  // A floating character gets animation 3 when moving or 2 when standing, in place of walking
  // animations 1 and 0.
  if (MoveAnimeSel(move) == 0) request(2, 1, 3);
  if (MoveAnimeSel(move) == 1) request(1, 0, 2);
}

// ---- Executors.

void CmdLineMove(cChara& chara, cCmdRun& run) {
  const cEdMove* move = MoveOf(run);
  if (!move) return;
  // The first update works out the angle, the offsets and the velocity and keeps them in the run;
  // later updates reuse them.
  if (!run.m_bStarted) {
    run.m_bStarted = 1;
    run.m_nAngle = CalcMoveAngle(chara, *move);
    if (MoveType(*move) == 1) CalcMoveOffset(chara, *move, run.m_nOffsetX, run.m_nOffsetY);
    if (MoveType(*move) == 0) {
      // Any non-zero angle uses the angle form. The plain direction form applies only at angle 0.
      if (run.m_nAngle != 0)
        AngleVelocity(chara, run, run.m_dSpeed, run.m_nDirSel, run.m_nAngle);
      else
        DirVelocity(chara, run, run.m_dSpeed, run.m_nDirSel);
    } else if (MoveType(*move) == 1) {
      PointVelocity(chara, run, run.m_dSpeed, run.m_nOffsetX, run.m_nOffsetY, *move);
    }
    if (!chara.m_bFloating) run.m_dVY = 0;
  } else {
    if (!chara.m_bFloating) run.m_dVY = 0;
    // Turning with the character: a turn since the last update reverses the
    // move.
    const bool typeApplies = g_SystemData.m_bRule783 || MoveType(*move) == 0;
    if (MoveTurnWithFacing(*move) && FacingFixed(chara) && chara.m_nFacing != run.m_nLastFacing &&
        typeApplies) {
      run.m_dVX = -run.m_dVX;
      run.m_dVY = -run.m_dVY;
    }
  }
  // Unless rule 773 is set, the locked axes are zeroed on every update, after any reversal.
  if (!g_SystemData.m_bRule773) {
    if (MoveLockX(*move)) run.m_dVX = 0;
    if (MoveLockY(*move)) run.m_dVY = 0;
  }
  ApplyMove(chara, run.m_dVX, run.m_dVY, run.m_nDir, run, *move, false);
  // Kept so the next update can detect a turn.
  run.m_nLastFacing = chara.m_nFacing;
}

void CmdGroundTurnMove(cChara& chara, cCmdRun& run) {
  const cEdMove* move = MoveOf(run);
  // Acts on grounded characters only.
  if (!move || chara.m_bFloating) return;
  // Recomputed on every update from the current facing, with direction word 0 unless a turn is
  // decided below.
  run.m_dVX = GetFacingSign(chara) * run.m_dSpeed;
  run.m_dVY = 0;
  run.m_nDir = 0;
  // While the character is knocked back, no turn is decided and it simply moves on.
  const bool knocked = chara.m_dKnockX != 0 || chara.m_dKnockY != 0;
  if (!knocked) {
    if (chara.m_bSidePushed) {
      // Pushed aside (or left behind) by a block character: it turns about
      // and keeps up with what carried it.
      const bool wasRight = chara.m_nFacing > 0;
      run.m_nDir = wasRight ? kWordLeft : kWordRight;
      run.m_dVX = -run.m_dVX;
      for (const cStageChara& c : g_CharaList) {
        // Only the first character with the carrier's identity counts. A carrier id of 0 means
        // none, and nothing is added.
        if (c.m_nIdentity != chara.m_nCarrierId || chara.m_nCarrierId == 0) continue;
        // d is the carrier's judge left minus the left held in m_rcCarrier. If the carrier is 3
        // dots left (d = -3) of a character that faced right, the two count as the same way, and
        // vx gains -6.
        const double d = c.m_rcJudge.left - chara.m_rcCarrier.left;
        const bool sameWay = (d < 0 && wasRight) || (d > 0 && !wasRight);
        run.m_dVX += sameWay ? 2 * d : d;
        break;
      }
      chara.m_bSidePushed = 0;
    } else {
      // The row just under the feet: the judge bottom plus 1.1, shifted right by 5 (÷ 32) and
      // clamped to the last row. For example, a bottom of 95 gives 96.1, then 96, then row 3.
      int32_t row = DoubleToInt32(chara.m_rcJudge.bottom + 1.1) >> 5;
      if (row > g_nBlockMapRows - 1) row = g_nBlockMapRows - 1;
      const auto ground = [&](int32_t col) {
        cBlockCell* cell = BlockCellAt(row, col);
        return cell && GetHitKind(*cell, chara.m_nBlockKind) != 0;
      };
      // Ground under only one side cell turns the character toward that side. Ground under both or
      // neither leaves word 0.
      const bool left = ground(chara.m_nCellLeft), right = ground(chara.m_nCellRight);
      // Unless rule 805 is set, a negative speed moves the character backward, so the word is
      // swapped to still turn toward the ground.
      const bool reversed = !g_SystemData.m_bRule805 && run.m_dSpeed < 0;
      if (left && !right) run.m_nDir = reversed ? kWordRight : kWordLeft;
      if (right && !left) run.m_nDir = reversed ? kWordLeft : kWordRight;
    }
  }
  // setFacing is true, so the turn applies even to a character whose facing is fixed.
  ApplyMove(chara, run.m_dVX, run.m_dVY, run.m_nDir, run, *move, true);
}

void CmdCircleMove(cChara& chara, cCmdRun& run) {
  const cEdMove* move = MoveOf(run);
  // A radius of 0 does nothing at all.
  if (!move || run.m_nRadius == 0) return;
  if (!run.m_bStarted) {
    run.m_bStarted = 1;
    // Both phases start from the run's start angle.
    run.m_dPhaseX = run.m_dPhaseY = run.m_nStartAngle;
  }
  int32_t sense = run.m_nDirSel;
  const bool right = chara.m_nFacing > 0;
  // Senses 2 and 3 resolve by facing into 1 or 0; senses 0 and 1 stand as given.
  if (sense == 2) sense = right ? 1 : 0;
  else if (sense == 3) sense = right ? 0 : 1;
  run.m_dVX = run.m_dVY = 0;
  const double speed = run.m_dSpeed;
  const double step = StageSubSteps() * speed;
  const double radius = run.m_nRadius;
  if (!MoveLockX(*move)) run.m_dVX = -CircleMoveDX(radius, 1, run.m_dPhaseX, step, 0) * speed;
  // Only a floating character gets the vertical part, which passes 90 or 270 by the sense as
  // CircleMoveDX's last argument where the x part passes 0.
  if (chara.m_bFloating && !MoveLockY(*move))
    run.m_dVY = -CircleMoveDX(radius, 1, run.m_dPhaseY, step, sense == 1 ? 90 : 270) * speed;
  // Direction word 0, so circling never turns the character.
  ApplyMove(chara, run.m_dVX, run.m_dVY, 0, run, *move, false);
}

void CmdChargeMove(cChara& chara, cCmdRun& run) {
  const cEdMove* move = MoveOf(run);
  if (!move) return;
  // Aimed only once, on the first update; later updates keep that velocity.
  if (!run.m_bStarted) {
    run.m_bStarted = 1;
    run.m_nAngle = CalcMoveAngle(chara, *move);
    CalcMoveOffset(chara, *move, run.m_nOffsetX, run.m_nOffsetY);
    cChara* target = TargetInSlot(chara, MoveTargetSlot(*move));
    // With no target, or a defeated one, the velocity is 0 and this update skips ApplyMove.
    // Because m_bStarted is already set, later updates apply that zero.
    if (!target || target->m_bDefeated) {
      run.m_dVX = run.m_dVY = 0;
      return;
    }
    if (chara.m_bFloating) {
      double x = 0, y = 0;
      target->GetMoveTarget(x, y, MoveLockX(*move), MoveLockY(*move), run.m_nOffsetX, run.m_nOffsetY);
      MoveTowardLocked(chara, run, *move, target, x, y);
    } else if (MoveLockX(*move)) {
      run.m_dVX = 0;
    } else {
      AimVelocityX(run.m_dVX, run.m_dVY, run.m_nDir, target, CentreX(chara),
                   CentreX(*target) + run.m_nOffsetX, run.m_dSpeed, chara.m_bWithScroll, false);
    }
    // A non-zero angle rotates the aim, keeping speed s. Normally phi is the aim's angle,
    // atan2(vy, vx) + 180, plus the run angle. Aiming right gives 180, and angle 90 then gives phi
    // 270: vx 0, and vy s (downward) for a floating character. Under rule 728 the atan2 arguments
    // swap, 90 is added and cos is not negated. The direction word is not updated after the
    // rotation.
    if (run.m_nAngle != 0) {
      const double s = run.m_dSpeed;
      double phi = 0;
      if (g_SystemData.m_bRule728) {
        phi = run.m_nAngle + DoubleToInt32(std::atan2(run.m_dVX, run.m_dVY) / kDegToRad + 90);
        run.m_dVX = std::cos(phi * kDegToRad) * s;
      } else {
        phi = run.m_nAngle + DoubleToInt32(std::atan2(run.m_dVY, run.m_dVX) / kDegToRad + 180);
        run.m_dVX = -std::cos(phi * kDegToRad) * s;
      }
      if (chara.m_bFloating) run.m_dVY = -std::sin(phi * kDegToRad) * s;
    }
  }
  if (!chara.m_bFloating) run.m_dVY = 0;
  ApplyMove(chara, run.m_dVX, run.m_dVY, run.m_nDir, run, *move, false);
}

void CmdHomingMove(cChara& chara, cCmdRun& run) {
  const cEdMove* move = MoveOf(run);
  if (!move) return;
  // Without a live target, nothing is applied and m_nFrame does not advance.
  cChara* target = TargetInSlot(chara, MoveTargetSlot(*move));
  if (!target || target->m_bDefeated) return;
  if (!run.m_bStarted) {
    run.m_bStarted = 1;
    CalcMoveOffset(chara, *move, run.m_nOffsetX, run.m_nOffsetY);
  }
  const int32_t period = run.m_nReaimPeriod;
  const int32_t c = run.m_nFrame;
  if (chara.m_bFloating) {
    double x = 0, y = 0;
    target->GetMoveTarget(x, y, MoveLockX(*move), MoveLockY(*move), run.m_nOffsetX, run.m_nOffsetY);
    // With period 0, the character aims at the target on every update. Otherwise, frame 0 aims at
    // the target and saves its point. Each later multiple of the period, for example 30 and 60,
    // aims at the saved point and saves the new one. Between these frames the run's velocity
    // carries on.
    if (period == 0) {
      MoveTowardLocked(chara, run, *move, target, x, y);
    } else if (c == 0) {
      run.m_dAimX = x;
      run.m_dAimY = y;
      MoveTowardLocked(chara, run, *move, target, x, y);
    } else if (c % period == 0) {
      // Heads for where the target was one period ago.
      MoveTowardLocked(chara, run, *move, target, run.m_dAimX, run.m_dAimY);
      run.m_dAimX = x;
      run.m_dAimY = y;
    }
  } else {
    // A grounded character whose x is locked gets nothing applied, and its frame counter stays as
    // it is.
    if (MoveLockX(*move)) return;
    run.m_dVY = 0;
    const double x = CentreX(*target) + run.m_nOffsetX;
    const bool arrive = MoveStopAtArrival(*move);
    if (period == 0) {
      MoveTowardX(chara, run, target, x, chara.m_bWithScroll, arrive);
    } else if (c == 0) {
      run.m_dAimX = x;
      MoveTowardX(chara, run, target, x, chara.m_bWithScroll, arrive);
    } else if (c % period == 0) {
      MoveTowardX(chara, run, target, run.m_dAimX, chara.m_bWithScroll, arrive);
      run.m_dAimX = x;
    }
  }
  ApplyMove(chara, run.m_dVX, run.m_dVY, run.m_nDir, run, *move, false);
  ++run.m_nFrame;
}

void CmdAvoidOffscreenMove(cChara& chara, cCmdRun& run) {
  const cEdMove* move = MoveOf(run);
  if (!move) return;
  // Recomputed on every update, so the velocity follows the character's position and the scroll.
  AvoidOffscreenVelocity(chara, run);
  if (!chara.m_bFloating) run.m_dVY = 0;
  ApplyMove(chara, run.m_dVX, run.m_dVY, run.m_nDir, run, *move, false);
  ++run.m_nFrame;
}

void CmdStopMove(cChara& chara, cCmdRun&) {
  // Clears the velocity, the move velocity and the knockback, and sets the gravity-stop flag; the
  // run is left untouched.
  chara.m_dVX = chara.m_dVY = 0;
  chara.m_dMoveVX = chara.m_dMoveVY = 0;
  chara.m_dKnockX = chara.m_dKnockY = 0;
  chara.m_bGravityStop = 1;
}

void CmdTurn(cChara& chara, cCmdRun& run) {
  // Acts only when FacingFixed is true.
  if (!FacingFixed(chara) || !run.m_pCmd) return;
  const cFlowCmd& cmd = *run.m_pCmd;
  // The turn happens on frame 0. The counter wraps at g_Stage.nSubSteps6, so the turn repeats on
  // each wrap while the command runs.
  if (run.m_nFrame == 0) {
    g_PlayState.PlayUserSE(cmd.m_nSound, cmd.m_bOnScreenSound, chara);
    const int32_t p = cmd.m_vParam.empty() ? 0 : cmd.m_vParam[0];
    // 0 or 1 sets the facing directly. Values 2 to 9 pair up per target slot, with (p-2)/2 giving
    // the slot, even values facing toward the target and odd values away; p 5 means slot 1, away.
    // A target exactly level counts as left for toward and right for away.
    if (p == 0 || p == 1) {
      chara.m_nFacing = p;
    } else if (p >= 2 && p <= 9) {
      if (const cChara* t = TargetInSlot(chara, (p - 2) / 2)) {
        const double other = JudgeCentreX(*t), own = JudgeCentreX(chara);
        if (p % 2 == 0)
          chara.m_nFacing = other <= own ? 0 : 1;  // toward it
        else
          chara.m_nFacing = other > own ? 0 : 1;   // away from it
      }
    } else if (p == 10 || p == 11) {
      // 10 faces the last block side and 11 faces the opposite side, but only when that side is 0
      // or 1.
      const int32_t side = chara.m_nLastBlockSide;
      if (side == 0 || side == 1) chara.m_nFacing = p == 10 ? side : 1 - side;
    }
  }
  if (++run.m_nFrame >= g_Stage.nSubSteps6) run.m_nFrame = 0;
}

void CmdJump(cChara& chara, cCmdRun& run) {
  // The frame counter advances after the jump, ready for the next update.
  chara.Jump(run);
  ++run.m_nFrame;
}
