/*
 * Implements the geometry of stage objects: it sets up and scales their sizes, moves the judge
 * rectangle by its velocity and clamps it to the scroll limits, the object range or the stage, and
 * derives the screen rectangle from the position and the scroll. It also provides on-screen,
 * in-stage and erase-area tests, the range judge of position conditions, circular motion,
 * knockback and aiming. Clamps, screen rectangles and aims all read the shared axes g_ObjAxisX and
 * g_ObjAxisY. A clamp moves only the left or top edge, then rebuilds the right or bottom edge and
 * the cells and calls the UpdateJudge slot. Aiming fills a command run's velocity pair and
 * direction, and MoveToward* then places the object through the ArriveAt* slots when arrival is
 * reported.
 */
#include "runtime/game_obj.h"

#include <cmath>
#include <cstdlib>

#include "common/log.h"
#include "common/numeric.h"
#include "common/util.h"
#include "project/system_data.h"
#include "runtime/flow_run.h"
#include "stage/move_fields.h"
#include "stage/stage_record.h"

// Read by the clamps, screen rectangles, on-screen tests and aims below; all of its limits are
// zero until the play scene fills it.
ObjAxis g_ObjAxisX;
ObjAxis g_ObjAxisY;

namespace {

// pi / 180, turning a speed in degrees into radians.
constexpr double kDegToRad = 0.017453292519943295;

// The cell of a stage coordinate: the truncated coordinate shifted right by 5.
int32_t Cell(double v) { return DoubleToInt32(v) >> 5; }
// Drops the fraction through DoubleToInt32 but keeps a double, so a scroll can be truncated before
// it is subtracted from a fractional position.
double Trunc(double v) { return double(DoubleToInt32(v)); }

}  // namespace

// A zero or negative count in g_Stage falls back to 1, so the phase and velocity divisions below
// never divide by zero.
int32_t StageSubSteps() { return g_Stage.nSubSteps > 0 ? g_Stage.nSubSteps : 1; }

void cGameObj::CopyFrom(const cGameObj& other) {
  if (&other == this) return;
  // Every base field, the animation player included; the derived parts are
  // copied by the classes that own them.
  cGameObj::operator=(other);
}

// Each size is stored both as current and as base, so later scaling always starts from these
// values. The judge rectangle and screen rectangle are not touched here. The animation is set only
// when a frame table is given.
void cGameObj::Init(int32_t identity, int32_t controller, int32_t player, int32_t blockKind,
                    int32_t graphic, const AnimeFrameSrc* const* anime, int32_t animeNo,
                    int32_t offsetX, int32_t offsetY, int32_t judgeW, int32_t judgeH,
                    int32_t width, int32_t height, int32_t facing, int32_t moveMode,
                    int16_t paramMul) {
  m_nIdentity = identity;
  m_nController = controller;
  m_nPlayer = player;
  m_nBlockKind = blockKind;
  m_nGraphic = graphic;
  m_nOffsetX = m_nBaseOffsetX = offsetX;
  m_nOffsetY = m_nBaseOffsetY = offsetY;
  m_nJudgeW = m_nBaseJudgeW = judgeW;
  m_nJudgeH = m_nBaseJudgeH = judgeH;
  m_nWidth = m_nBaseWidth = width;
  m_nHeight = m_nBaseHeight = height;
  m_nFacing = facing;
  m_nParamMul = paramMul;
  m_nLife = kLifeEndless;
  m_dVX = m_dVY = 0;
  m_dMoveVX = m_dMoveVY = 0;
  m_bPresent = m_bOnScreen = m_nSpare = 0;
  // An unknown mode leaves the floating flags as they were.
  SetMoveMode(moveMode);
  if (anime) {
    m_Anime.SetFrames(anime);
    m_Anime.SetAnime(animeNo, true);
  }
}

// Mode 0 is the only one that clears m_bFloating, which makes ApplyGravity act; modes 1 to 3 float
// with float kinds 0, 1 and 2.
void cGameObj::SetMoveMode(int32_t mode) {
  switch (mode) {
    case 0: m_bFloating = 0; m_nFloatKind = 1; break;
    case 1: m_bFloating = 1; m_nFloatKind = 0; break;
    case 2: m_bFloating = 1; m_nFloatKind = 1; break;
    case 3: m_bFloating = 1; m_nFloatKind = 2; break;
    default: break;
  }
}

// Returns the scale now in effect. ScaleFromBase must run first, because the clamp reached through
// ApplyScaleChange reads the new m_nJudgeW to rebuild the right edge and the cells.
double cGameObj::SetScale(double newScale, double oldScale, int32_t flag) {
  if (newScale == oldScale) return oldScale;
  ScaleFromBase(newScale);
  ApplyScaleChange(newScale, oldScale, flag);
  ScaleSizes(newScale);
  return newScale;
}

// Built from the base values each time, so repeated rescaling never compounds truncation; for
// example, base 33 at scale 0.5 gives 16 every time.
void cGameObj::ScaleFromBase(double s) {
  m_nJudgeW = DoubleToInt32(m_nBaseJudgeW * s);
  m_nJudgeH = DoubleToInt32(m_nBaseJudgeH * s);
  m_nOffsetX = DoubleToInt32(m_nBaseOffsetX * s);
  m_nOffsetY = DoubleToInt32(m_nBaseOffsetY * s);
  m_nWidth = DoubleToInt32(m_nBaseWidth * s);
  m_nHeight = DoubleToInt32(m_nBaseHeight * s);
}

// Repeats the equality test because it is public and can be called without SetScale.
void cGameObj::ApplyScaleChange(double newScale, double oldScale, int32_t flag) {
  if (newScale == oldScale) return;
  KeepCentreX(newScale, oldScale);
  OnScaleChanged(newScale, oldScale, flag);
}

// Keeps the horizontal centre in place. With base width 32 and scale 1 to 2, left moves by 16
// while the width grows 32 to 64, so left + width / 2 is unchanged. An odd base width loses half a
// dot to integer division.
void cGameObj::KeepCentreX(double newScale, double oldScale) {
  if (newScale == oldScale) return;
  m_rcJudge.left -= (m_nBaseJudgeW / 2) * (newScale - oldScale);
  ClampToStageX(*this, kClampStage);
}

// Moves only the left edge. The scroll and range modes test the low side first, so an object wider
// than the area ends at the minimum. In the range mode a clamp reports 0, and the scroll mode
// always reports 0. For example, with nDots 640 and width 32, a left of 620 gives 651 >= 640, so
// left becomes 608 with code 3.
int32_t ClampToStageX(cGameObj& obj, int32_t mode) {
  const ObjAxis& a = g_ObjAxisX;
  const int32_t w = obj.m_nJudgeW;
  double& x = obj.m_rcJudge.left;
  int32_t code = 0;
  // The right edge is inclusive, so it must stay below the exclusive maximum.
  const auto outsideScroll = [&] { return x < a.nScrollMin || x + w - 1 >= a.nScrollMax; };
  switch (mode) {
    case kClampScroll:
      if (x < a.nScrollMin) x = a.nScrollMin;
      else if (x + w - 1 >= a.nScrollMax) x = a.nScrollMax - w;
      break;
    case kClampRange:
      if (x < a.nRangeMin) x = a.nRangeMin;
      else if (x + w - 1 >= a.nRangeMax) x = a.nRangeMax - w;
      else code = outsideScroll() ? 1 : 0;
      break;
    case kClampStage:
      if (x < 0) {
        x = 0;
        code = 3;
      } else if (x + w - 1 >= a.nDots) {
        x = a.nDots - w;
        code = 3;
      } else if (x < a.nRangeMin || x + w - 1 >= a.nRangeMax) {
        code = 2;
      } else {
        code = outsideScroll() ? 1 : 0;
      }
      break;
    default: break;
  }
  // Rebuilt for every mode, the unknown ones included, before UpdateJudgeX so the slot sees the
  // final rectangle. Cells are 32 dots: 608 and 639 both give cell 19.
  obj.m_rcJudge.right = w + x - 1;
  obj.UpdateJudgeX();
  obj.m_nCellLeft = Cell(x);
  obj.m_nCellRight = Cell(obj.m_rcJudge.right);
  return code;
}

// Works like ClampToStageX, except that the stage mode clamps only when the judge height is below
// nBlocks x 32. With 15 blocks, an object 480 tall passes either edge and reports 0.
int32_t ClampToStageY(cGameObj& obj, int32_t mode) {
  const ObjAxis& a = g_ObjAxisY;
  const int32_t h = obj.m_nJudgeH;
  double& y = obj.m_rcJudge.top;
  int32_t code = 0;
  const auto scrollCode = [&] {
    if (y < a.nScrollMin) return 1;
    if (y + h - 1 >= a.nScrollMax) return 4;
    return 0;
  };
  // An object at least as tall as the stage is never clamped at its edges.
  const bool fits = h < a.nBlocks * 32;
  switch (mode) {
    case kClampScroll:
      if (y < a.nScrollMin) y = a.nScrollMin;
      else if (y + h - 1 >= a.nScrollMax) y = a.nScrollMax - h;
      break;
    case kClampRange:
      if (y < a.nRangeMin) y = a.nRangeMin;
      else if (y + h - 1 >= a.nRangeMax) y = a.nRangeMax - h;
      else code = scrollCode();
      break;
    case kClampStage:
      if (y < 0) {
        if (fits) {
          y = 0;
          code = 3;
        }
      } else if (y + h - 1 >= a.nDots) {
        if (fits) {
          y = a.nDots - h;
          code = 6;
        }
      } else if (y < a.nRangeMin) {
        code = 2;
      } else if (y + h - 1 >= a.nRangeMax) {
        code = 5;
      } else {
        code = scrollCode();
      }
      break;
    default: break;
  }
  obj.m_rcJudge.bottom = h + y - 1;
  obj.UpdateJudgeY();
  obj.m_nCellTop = Cell(y);
  obj.m_nCellBottom = Cell(obj.m_rcJudge.bottom);
  return code;
}

// The velocity is capped at plus or minus g_Stage.s92 and written back before the move; with a
// limit of 8, a velocity of 12 becomes 8 and stays 8.
int32_t cGameObj::StepX(int32_t mode) {
  const double limit = g_Stage.s92;
  if (m_dVX > limit) m_dVX = limit;
  if (m_dVX < -limit) m_dVX = -limit;
  m_rcJudge.left += m_dVX;
  return ClampToStageX(*this, mode);
}

int32_t cGameObj::StepY(int32_t mode) {
  const double limit = g_Stage.s92;
  if (m_dVY > limit) m_dVY = limit;
  if (m_dVY < -limit) m_dVY = -limit;
  m_rcJudge.top += m_dVY;
  return ClampToStageY(*this, mode);
}

// Adds one gravity step per call, and only to objects that do not float.
void cGameObj::ApplyGravity() {
  if (!m_bFloating) m_dVY += g_Stage.dGravityStep;
}

// The centre is the screen left plus half the drawn width, truncated: a width of 31 gives left +
// 15.
void cGameObj::GetMoveTarget(double& x, double& y, bool xLock, bool yLock, int32_t offsetX,
                             int32_t offsetY) const {
  const int32_t cx = m_nScreenLeft + m_nWidth / 2;
  const int32_t cy = m_nScreenTop + m_nHeight / 2;
  if (xLock && !yLock) {
    y = cy + offsetY;
  } else if (yLock) {
    x = cx + offsetX;
  } else {
    x = cx + offsetX;
    y = cy + offsetY;
  }
}

// Moves the velocity toward zero without crossing it: 0.3 with a deceleration of 0.5 becomes 0,
// not -0.2.
void ApplyDeceleration(const cGameObj& obj, double& v, bool on) {
  if (!on) return;
  if (v > 0) {
    v -= obj.m_dDecel;
    if (v < 0) v = 0;
  } else if (v < 0) {
    v += obj.m_dDecel;
    if (v > 0) v = 0;
  }
}

bool cGameObj::HitTestRect(double left, double top, double right, double bottom) const {
  return cRectD::Intersects(m_rcJudge, cRectD{left, top, right, bottom});
}

// On an auto-scrolling axis, the position and scroll are truncated separately; otherwise their
// difference is truncated once. With x 100.2 and scroll 50.7, the first gives 50 and the second
// gives 49.
void UpdateHeroScreenRect(cGameObj& hero) {
  const double x = hero.m_rcJudge.left, y = hero.m_rcJudge.top;
  const double sx = g_ObjAxisX.dScroll, sy = g_ObjAxisY.dScroll;
  const int32_t left = g_ObjAxisX.bAutoScroll
                           ? DoubleToInt32(x) - DoubleToInt32(sx) - hero.m_nOffsetX
                           : DoubleToInt32(x - sx - hero.m_nOffsetX);
  const int32_t top = g_ObjAxisY.bAutoScroll
                          ? DoubleToInt32(y) - DoubleToInt32(sy) - hero.m_nOffsetY
                          : DoubleToInt32(y - sy - hero.m_nOffsetY);
  hero.m_nScreenLeft = left;
  // Right and bottom are inclusive, hence the - 1.
  hero.m_nScreenRight = left + hero.m_nWidth - 1;
  hero.m_nScreenTop = top;
  hero.m_nScreenBottom = top + hero.m_nHeight - 1;
}

// A non-floating object keeps its fractional position and drops only the scroll's fraction. A
// floating object picks its rounding by whether the axis auto-scrolls now and, on x, by whether it
// travels with the scroll. On y, while auto-scrolling, it adds one dot.
void UpdateScreenRect(cGameObj& obj) {
  const double x = obj.m_rcJudge.left, y = obj.m_rcJudge.top;
  const double sx = g_ObjAxisX.dScroll, sy = g_ObjAxisY.dScroll;
  int32_t left, top;
  if (!obj.m_bFloating) {
    left = DoubleToInt32(x - obj.m_nOffsetX - Trunc(sx));
    top = DoubleToInt32(y - obj.m_nOffsetY - Trunc(sy));
  } else {
    if (g_ObjAxisX.ActiveSpeed() == 0)
      left = DoubleToInt32(x) - DoubleToInt32(sx) - obj.m_nOffsetX;
    else if (obj.m_bWithScroll)
      left = DoubleToInt32(x - sx) - obj.m_nOffsetX;
    else
      left = DoubleToInt32(x - obj.m_nOffsetX - Trunc(sx));
    if (g_ObjAxisY.ActiveSpeed() != 0)
      top = DoubleToInt32(y - sy) - obj.m_nOffsetY + 1;
    else
      top = DoubleToInt32(y) - DoubleToInt32(sy) - obj.m_nOffsetY;
  }
  obj.m_nScreenLeft = left;
  obj.m_nScreenRight = left + obj.m_nWidth - 1;
  obj.m_nScreenTop = top;
  obj.m_nScreenBottom = top + obj.m_nHeight - 1;
}

namespace {
// The view is 640 dots wide from the scroll position. Inclusive right edges make an object whose
// right edge equals the scroll still visible.
bool OnScreenX(const cGameObj& obj) {
  const double sx = g_ObjAxisX.dScroll;
  return obj.m_rcJudge.right >= sx && obj.m_rcJudge.left < sx + 640;
}
bool OnScreenY(const cGameObj& obj) {
  const double sy = g_ObjAxisY.dScroll;
  return obj.m_rcJudge.bottom >= sy && obj.m_rcJudge.top < sy + 480;
}
}  // namespace

bool IsOnScreen(const cGameObj& obj) { return OnScreenX(obj) && OnScreenY(obj); }

// Ignoring both axes always reports true.
bool IsOnScreenAxes(const cGameObj& obj, bool ignoreX, bool ignoreY) {
  if (!ignoreX && !OnScreenX(obj)) return false;
  if (ignoreY) return true;
  return OnScreenY(obj);
}

// Right and bottom are compared with < because the maxima are exclusive, as in the clamps.
bool IsInsideStage(const cGameObj& obj, bool whole) {
  const cRectD& r = obj.m_rcJudge;
  if (whole)
    return r.left >= 0 && r.right < g_ObjAxisX.nDots && r.top >= 0 && r.bottom < g_ObjAxisY.nDots;
  return r.left >= g_ObjAxisX.nRangeMin && r.right < g_ObjAxisX.nRangeMax &&
         r.top >= g_ObjAxisY.nRangeMin && r.bottom < g_ObjAxisY.nRangeMax;
}

// A facing of zero counts as -1.
int32_t GetFacingSign(const cGameObj& obj) { return obj.m_nFacing > 0 ? 1 : -1; }

// With pos 100 and size 32, half is 16 and the centre is 116. The whole body with no lengths gives
// 100..132. With lenLow 10 and lenHigh 20 the result is 90..152. A zero length on one side
// collapses that side to the centre, so lenLow 0 gives a low of 116.
void CalcJudgeRange(int32_t& low, int32_t& high, int32_t pos, int32_t size, int32_t lenLow,
                    int32_t lenHigh, bool wholeBody) {
  const int32_t half = size / 2;
  const int32_t centre = pos + half;
  if (wholeBody && lenLow == 0 && lenHigh == 0) {
    low = pos;
    high = centre + half;
    return;
  }
  low = lenLow != 0 ? pos - lenLow : centre;
  high = lenHigh != 0 ? centre + half + lenHigh : centre;
}

// Returns 1 when the object's interval meets the target interval [targetLow + targetOffset,
// targetHigh - targetOffset]; only computer-controlled objects are traced.
int32_t RangeJudge(const cGameObj& obj, int32_t pos, int32_t size, int32_t targetLow,
                   int32_t targetHigh, int32_t targetOffset, int32_t lenLow, int32_t lenHigh,
                   bool wholeBody, bool bottomRule, const cGameObj* target) {
  int32_t low = 0, high = 0;
  CalcJudgeRange(low, high, pos, size, lenLow, lenHigh, wholeBody);
  if (obj.m_nController == 1) {
    // The object is named by its identity: a 32-bit value for the "%u".
    TracePrintf(
        "Addr = %u\nnJudgeLeft(Up) = %d, nJudgeRight(Down) = %d\nnTargetBltLeft(Up) = %d, "
        "nTargetBltRight(Down) = %d, nTargetTrueToX(Y) = %d\nnLenghLeft(Up) = %d, "
        "nLenghRight(Down) = %d",
        uint32_t(obj.m_nIdentity), low, high, targetLow, targetHigh, targetOffset, lenLow,
        lenHigh);
  }
  int32_t highEnd = targetHigh - targetOffset;
  // When m_bRule733 is off and the bottom rule is asked for a target, the high end keeps its
  // offset if the target's judge height plus the offset reaches its drawn height.
  if (!g_SystemData.m_bRule733 && bottomRule && target) {
    // Bottom minus top is one less than the inclusive height, hence the + 1 below; the widened sum
    // cannot overflow.
    const int32_t judgeH = DoubleToInt32(target->m_rcJudge.bottom - target->m_rcJudge.top);
    if (int64_t(judgeH) + targetOffset + 1 >= target->m_nHeight) highEnd = targetHigh;
  }
  return (low <= highEnd && targetLow + targetOffset <= high) ? 1 : 0;
}

// A visible object is never beyond. Each enabled margin lies that many 32-dot blocks past the
// view, so nLeft 2 with scroll 100 erases a right edge at or left of 36. Touching any stage edge
// counts as beyond even with no margin enabled.
bool IsBeyondEraseArea(const cGameObj& obj, const EraseArea& area) {
  if (IsOnScreen(obj)) return false;
  const double sx = g_ObjAxisX.dScroll, sy = g_ObjAxisY.dScroll;
  const cRectD& r = obj.m_rcJudge;
  if (area.bLeft && DoubleToInt32(sx - 32.0 * area.nLeft) >= r.right) return true;
  if (area.bRight && DoubleToInt32(32.0 * area.nRight + sx + 640) <= r.left) return true;
  if (area.bBottom && DoubleToInt32(32.0 * area.nBottom + sy + 480) <= r.top) return true;
  if (area.bTop && DoubleToInt32(sy - 32.0 * area.nTop) >= r.bottom) return true;
  return r.left <= 0 || r.right >= g_ObjAxisX.nDots - 1 || r.top <= 0 ||
         r.bottom >= g_ObjAxisY.nDots - 1;
}

namespace {
// Subtracts at most one full turn, so only steps below a turn keep the phase in range. With 2
// updates per frame the turn is 720, and 715 + 10 wraps to 5.
template <class T>
void AdvancePhase(T& phase, T step) {
  phase += step;
  const int32_t full = 360 * StageSubSteps();
  if (phase >= full) phase -= full;
}
}  // namespace

// The angle is (phase / updates + start) x speed in degrees, taken before the phase advances. The
// result is radius x cos x the angle step per update: with 1 update, speed 90, radius 10 and phase
// 0, this gives about 15.7.
double CircleMoveDX(double radius, double speed, double& phase, double step, int32_t start) {
  const double n = StageSubSteps();
  const double a = speed * kDegToRad;
  const double theta = (phase / n + start) * a;
  double d = radius * std::cos(theta) * a / n;
  // A speed too large for a double gives no motion rather than NaN.
  if (!std::isfinite(d)) d = 0;
  AdvancePhase(phase, step);
  return d;
}

// Runs the double version on a copy and truncates the phase back; a whole step keeps it whole.
double CircleMoveDX(double radius, double speed, int32_t& phase, int32_t step, int32_t start) {
  double p = phase;
  const double d = CircleMoveDX(radius, speed, p, double(step), start);
  phase = int32_t(p);
  return d;
}

// Gives minus radius x sin times the squared angle step per update. The int phase is divided as a
// double because the update count is a double.
double CircleMoveDY(double radius, double speed, int32_t& phase, int32_t step, int32_t start) {
  const double n = StageSubSteps();
  const double a = speed * kDegToRad;
  const double theta = (phase / n + start) * a;
  double d = -(radius * std::sin(theta) * a / n) * a / n;
  if (!std::isfinite(d)) d = 0;
  AdvancePhase(phase, step);
  return d;
}

// With 2 updates a frame, 120 becomes 120 / 2 / 60 = 1 per update.
double PerSecondToPerStep(double value) { return value / StageSubSteps() / 60; }

void KnockbackVelocity(double& vx, double& vy, int8_t strength, double dx, double dy) {
  if (strength == 0) return;
  const double d = std::fabs(dx) + std::fabs(dy);
  if (d == 0) {
    vx = vy = 0;
    return;
  }
  const double n = StageSubSteps();
  const auto axis = [&](double sa) {
    if (sa == 0) return 0.0;
    const double v = (std::sqrt(1 + 128 * n * std::fabs(sa)) - 1) / (2 * n);
    return sa < 0 ? -v : v;
  };
  vx = axis(strength * dx / d);
  vy = axis(strength * dy / d);
}

namespace {

// The auto-scroll speeds added (sign 1) or taken off (sign -1) a velocity.
void AddScroll(double& vx, double& vy, double sign) {
  vx += sign * g_ObjAxisX.ActiveSpeed();
  vy += sign * g_ObjAxisY.ActiveSpeed();
}

// Scroll handling of the away move and of the plain aim when the other
// object and the mover are not in the one case that solves the velocity.
void ScrollAdjust(double& vx, double& vy, const cGameObj* other, int32_t own) {
  // When m_bRule214 is on, the auto-scroll is always added. Otherwise it is taken off only when
  // exactly one of the two travels with the scroll, and nothing changes without another object.
  if (g_SystemData.m_bRule214) {
    AddScroll(vx, vy, 1);
  } else if (other && ((own != 0) != (other->m_bWithScroll != 0))) {
    AddScroll(vx, vy, -1);
  }
}

// 1 for a negative velocity, 2 for a positive one, 0 for none.
int32_t Direction(double vx) { return vx < 0 ? 1 : vx > 0 ? 2 : 0; }

}  // namespace

// A negative speed without plain moves away on both axes at |speed| x g_InvSqrt2 each, positive
// where the coordinates are equal, and never reports. Otherwise it aims along the line. Coincident
// points give zero velocity because the distance is taken as 1. It reports 1 only when asked and
// both offsets are within |speed|.
int32_t AimVelocity(double& vx, double& vy, int32_t& dir, const cGameObj* other, double fromX,
                    double fromY, double toX, double toY, double speed, int32_t ownWithScroll,
                    bool plain, bool report) {
  const double dx = toX - fromX, dy = toY - fromY;
  vx = vy = 0;
  const auto result = [&] {
    return (report && std::fabs(dx) <= std::fabs(speed) && std::fabs(dy) <= std::fabs(speed)) ? 1
                                                                                              : 0;
  };
  if (speed < 0 && !plain) {
    const double k = -speed * g_InvSqrt2;
    vx = fromX >= toX ? k : -k;
    vy = fromY >= toY ? k : -k;
    ScrollAdjust(vx, vy, other, ownWithScroll);
    dir = Direction(vx);
    return 0;
  }
  double r = std::sqrt(dx * dx + dy * dy);
  if (r == 0) r = 1;
  vx = dx / r * speed;
  vy = dy / r * speed;
  if (g_SystemData.m_bRule214) {
    AddScroll(vx, vy, 1);
  } else if (other) {
    const double sX = g_ObjAxisX.ActiveSpeed(), sY = g_ObjAxisY.ActiveSpeed();
    if (ownWithScroll && other->m_bWithScroll) {
      // Both travel with the view: nothing to make up.
    } else if (!ownWithScroll && other->m_bWithScroll && (sX != 0 || sY != 0)) {
      // The point travels with the view: the velocity of the given speed that
      // meets it. With u = 1 / meeting time, v = d u + s and |v| = speed:
      // |d|^2 u^2 + 2 (d.s) u + |s|^2 - speed^2 = 0, solved on the axis with
      // the larger share of the distance; the other follows from u.
      const double a = dx * dx + dy * dy;
      const double b = 2 * (dx * sX + dy * sY);
      const double c = sX * sX + sY * sY - speed * speed;
      const double disc = b * b - 4 * a * c;
      if (a == 0 || disc < 0) return 0;
      // The larger root is the shortest meeting time. With dx 100, dy 0, scroll 2 and speed 4, u =
      // (-400 + 800) / 20000 = 0.02, so vx = 4. When no positive root exists, the velocity stays 0
      // and dir stays unchanged.
      const double u = (-b + std::sqrt(disc)) / (2 * a);
      if (!(u > 0) || !std::isfinite(u)) return 0;
      if (std::fabs(dx) >= std::fabs(dy)) {
        vx = dx * u + sX;
        vy = dy * u + sY;
      } else {
        vy = dy * u + sY;
        vx = dx * u + sX;
      }
    } else if ((ownWithScroll != 0) != (other->m_bWithScroll != 0)) {
      AddScroll(vx, vy, -1);
    }
  }
  dir = Direction(vx);
  return result();
}

// Equal points move negatively with dir 1. The scroll is added only under m_bRule214 and only
// toward a with-scroll object. Unlike AimVelocity, it reports only when the speed strictly exceeds
// the distance.
int32_t AimVelocityX(double& vx, double& vy, int32_t& dir, const cGameObj* other, double from,
                     double to, double speed, int32_t ownWithScroll, bool report) {
  if (from >= to) {
    vx = -speed;
    dir = 1;
  } else {
    vx = speed;
    dir = 2;
  }
  if (!ownWithScroll && other && other->m_bWithScroll && g_SystemData.m_bRule214)
    vx += g_ObjAxisX.ActiveSpeed();
  vy = 0;
  return (report && std::fabs(speed) > std::fabs(from - to)) ? 1 : 0;
}

int32_t AimVelocityY(double& vx, double& vy, int32_t& dir, const cGameObj* other, double from,
                     double to, double speed, int32_t ownWithScroll, bool report) {
  // Direction stays 0 whatever the sign.
  vy = from >= to ? -speed : speed;
  if (!ownWithScroll && other && other->m_bWithScroll && g_SystemData.m_bRule214)
    vy += g_ObjAxisY.ActiveSpeed();
  vx = 0;
  dir = 0;
  return (report && std::fabs(speed) > std::fabs(from - to)) ? 1 : 0;
}

namespace {

// Half the width is truncated before the conversion, matching GetMoveTarget.
double CentreX(const cGameObj& obj) { return obj.m_nScreenLeft + obj.m_nWidth / 2; }
double CentreY(const cGameObj& obj) { return obj.m_nScreenTop + obj.m_nHeight / 2; }

// Whether an aim that reported the point within one step places the object
// on it; the screen rectangles are refreshed first unless the command
// accelerates.
bool ArrivesNow(cGameObj& obj, const cCmdRun& run, cGameObj* other, int32_t reported) {
  // No command or no move data means no arrival. An accelerating command skips the screen refresh
  // but still arrives.
  const cEdMove* move = run.m_pCmd ? run.m_pCmd->m_pMove.get() : nullptr;
  if (!reported || !move || !MoveStopAtArrival(*move)) return false;
  if (!MoveAccel(*move)) {
    UpdateScreenRect(obj);
    if (other) UpdateScreenRect(*other);
  }
  return true;
}

}  // namespace

// Passes plain as false, so a negative command speed moves away and never arrives. The run's
// velocity is filled before ArriveAt, which gets the same run, and the target is truncated to
// whole dots.
void MoveToward(cGameObj& obj, cCmdRun& run, cGameObj* other, double x, double y,
                int32_t ownWithScroll, bool arrive) {
  const int32_t reported = AimVelocity(run.m_dVX, run.m_dVY, run.m_nDir, other, CentreX(obj),
                                       CentreY(obj), x, y, run.m_dSpeed, ownWithScroll, false,
                                       arrive);
  if (ArrivesNow(obj, run, other, reported))
    obj.ArriveAt(DoubleToInt32(x), DoubleToInt32(y), &run);
}

void MoveTowardX(cGameObj& obj, cCmdRun& run, cGameObj* other, double x, int32_t ownWithScroll,
                 bool arrive) {
  const int32_t reported = AimVelocityX(run.m_dVX, run.m_dVY, run.m_nDir, other, CentreX(obj), x,
                                        run.m_dSpeed, ownWithScroll, arrive);
  if (ArrivesNow(obj, run, other, reported)) obj.ArriveAtX(DoubleToInt32(x), &run);
}

void MoveTowardY(cGameObj& obj, cCmdRun& run, cGameObj* other, double y, int32_t ownWithScroll,
                 bool arrive) {
  const int32_t reported = AimVelocityY(run.m_dVX, run.m_dVY, run.m_nDir, other, CentreY(obj), y,
                                        run.m_dSpeed, ownWithScroll, arrive);
  if (ArrivesNow(obj, run, other, reported)) obj.ArriveAtY(DoubleToInt32(y), &run);
}
