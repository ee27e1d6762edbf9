// The root of every running object of a stage (characters, running items,
// attack objects) and the geometry every movement, hit and drawing rule uses:
// keeping an object inside the stage, its rectangle on the screen, on-screen
// and in-stage tests, velocities and aiming, circular motion, the range judge.
// Positions are stage dots as doubles; velocities are per update (one frame
// holds the stage's number of updates).
#pragma once
#include <cstdint>

#include "runtime/anime_player.h"

// A rectangle of doubles; right and bottom are inclusive.
struct cRectD {
  double left = 0, top = 0, right = 0, bottom = 0;
  void Clear() { left = top = right = bottom = 0; }
  // Touching edges overlap.
  static bool Intersects(const cRectD& a, const cRectD& b) {
    return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
  }
};

// What the objects read of one scroll axis of the play scene: the scroll
// position and limits of the view, the area objects may occupy, the stage
// size and the auto-scroll. The play scene keeps g_ObjAxisX and g_ObjAxisY
// up to date; all limits are in dots except the block count.
struct ObjAxis {
  double dScroll = 0;       // view position
  int32_t nScrollMin = 0;   // area the view may show
  int32_t nScrollMax = 0;
  int32_t nRangeMin = 0;    // area objects may occupy
  int32_t nRangeMax = 0;
  int32_t nBlocks = 0;      // stage size in blocks
  int32_t nDots = 0;        // stage size in dots
  double dAutoSpeed = 0;    // auto-scroll speed per update
  int32_t bAtLimit = 0;     // the view stands at its scroll limit
  int32_t bAutoScroll = 0;  // the axis scrolls by itself (the hero does not move it)

  // The auto-scroll speed when it moves the view now, else 0.
  double ActiveSpeed() const { return (dAutoSpeed != 0 && !bAtLimit) ? dAutoSpeed : 0; }
};
extern ObjAxis g_ObjAxisX;
extern ObjAxis g_ObjAxisY;

constexpr int32_t kLifeEndless = 2147483647;

class cCmdRun;

class cGameObj {
 public:
  cGameObj() = default;
  virtual ~cGameObj() = default;

  // Slots the object classes fill; the base bodies do nothing.
  virtual void CopyFrom(const cGameObj& other);
  virtual double SetScale(double newScale, double oldScale, int32_t flag);
  virtual void ScaleSizes(double) {}
  virtual void OnScaleChanged(double, double, int32_t) {}
  virtual void UpdateJudgeX() {}
  virtual void UpdateJudgeY() {}
  // Screen coordinates. ImpactMove* get the command run whose velocity pair
  // they clear; the command runs belong to the flow code.
  virtual void SetCenter(int32_t, int32_t) {}
  virtual void ImpactMove(int32_t, int32_t, cCmdRun* /*cmdRun*/) {}
  virtual void SetCenterX(int32_t) {}
  virtual void ImpactMoveX(int32_t, cCmdRun* /*cmdRun*/) {}
  virtual void SetCenterY(int32_t) {}
  virtual void ImpactMoveY(int32_t, cCmdRun* /*cmdRun*/) {}
  // A move toward a point arrives: the object is placed on the point and the
  // command run stops (the slots above).
  void ArriveAt(int32_t x, int32_t y, cCmdRun* cmdRun) { ImpactMove(x, y, cmdRun); }
  void ArriveAtX(int32_t x, cCmdRun* cmdRun) { ImpactMoveX(x, cmdRun); }
  void ArriveAtY(int32_t y, cCmdRun* cmdRun) { ImpactMoveY(y, cmdRun); }

  void Init(int32_t identity, int32_t controller, int32_t player, int32_t blockKind,
            int32_t graphic, const AnimeFrameSrc* const* anime, int32_t animeNo, int32_t offsetX,
            int32_t offsetY, int32_t judgeW, int32_t judgeH, int32_t width, int32_t height,
            int32_t facing, int32_t moveMode, int16_t paramMul);
  void SetMoveMode(int32_t mode);
  // Every scaled size (judge, offsets, graphic) = its value at scale 1 x s.
  void ScaleFromBase(double s);
  void ApplyScaleChange(double newScale, double oldScale, int32_t flag);
  void KeepCentreX(double newScale, double oldScale);
  int32_t StepX(int32_t mode);
  int32_t StepY(int32_t mode);
  void ApplyGravity();
  // The point a movement command aims from: the screen centre plus the
  // command's offsets, on the axes its locks leave free (x lock alone: y
  // only; y lock, with or without the x lock: x only). The other output is
  // left as the caller set it. The flow code passes its command's switches.
  void GetMoveTarget(double& x, double& y, bool xLock, bool yLock, int32_t offsetX,
                     int32_t offsetY) const;

  // True when the judge rectangle overlaps the given one (touching counts).
  bool HitTestRect(double left, double top, double right, double bottom) const;

  double X() const { return m_rcJudge.left; }
  double Y() const { return m_rcJudge.top; }

  int32_t m_nIdentity = 0;
  int32_t m_nLife = 0;
  int32_t m_nFacing = 0;
  int16_t m_nParamMul = 0;
  int32_t m_nGraphic = 0;
  int32_t m_nReserved1 = 0;
  cAnimePlayer m_Anime;
  int32_t m_nScreenLeft = 0, m_nScreenTop = 0, m_nScreenRight = 0, m_nScreenBottom = 0;
  int32_t m_nOffsetX = 0, m_nOffsetY = 0;
  int32_t m_nWidth = 0, m_nHeight = 0;
  int32_t m_nBaseOffsetX = 0, m_nBaseOffsetY = 0;
  int32_t m_nBaseWidth = 0, m_nBaseHeight = 0;
  int32_t m_nReserved2 = 0;
  int32_t m_nController = 0;  // 0 the player, 1 the computer
  int32_t m_nPlayer = 0;
  int32_t m_nBlockKind = 0;
  cRectD m_rcJudge;  // left and top are the position
  int32_t m_nCellLeft = 0, m_nCellTop = 0, m_nCellRight = 0, m_nCellBottom = 0;
  double m_dVX = 0, m_dVY = 0;
  double m_dMoveVX = 0, m_dMoveVY = 0;
  double m_dDecel = 0;
  int32_t m_nReserved3 = 0, m_nReserved4 = 0;
  int32_t m_bDecelX = 0, m_bDecelY = 0;
  int32_t m_bWithScroll = 0;
  int32_t m_nJudgeW = 0, m_nJudgeH = 0;
  int32_t m_nBaseJudgeW = 0, m_nBaseJudgeH = 0;
  int32_t m_bFloating = 0;
  uint8_t m_nFloatKind = 0;  // 0 passes through blocks, 1 hits them, 2 dies on them
  int32_t m_bPresent = 0;
  int32_t m_bOnScreen = 0;
  int32_t m_nSpare = 0;
  // The hero: drawn, and held in the view, by the screen rectangle of its own
  // rule (UpdateHeroScreenRect); aiming, searches and conditions refresh
  // its rectangle by the general rule as every object's.
  int32_t m_bHeroScreenRect = 0;
};

// Bound codes of the clamps: 0 inside; x: 1 outside the scroll limits, 2
// outside the object range, 3 stopped at a stage edge; y: 1 above and 4 below
// the scroll limits, 2 above and 5 below the object range, 3 stopped at the
// top, 6 at the bottom.
// The modes (any other mode only updates the cells and the right or bottom edge).
enum eClampMode : int32_t {
  kClampScroll = 0,  // kept inside the scroll limits
  kClampRange = 1,   // kept inside the object range
  kClampStage = 2,   // kept inside the stage, the range and scroll limits reported
};
int32_t ClampToStageX(cGameObj& obj, int32_t mode);
int32_t ClampToStageY(cGameObj& obj, int32_t mode);

void ApplyDeceleration(const cGameObj& obj, double& v, bool on);
// Refreshes the screen rectangle from the position and the scroll, by the
// general rule (the hero's too); UpdateHeroScreenRect is the hero's own rule
// that its drawing and the stage set-up use.
void UpdateScreenRect(cGameObj& obj);
void UpdateHeroScreenRect(cGameObj& hero);
bool IsOnScreen(const cGameObj& obj);
bool IsOnScreenAxes(const cGameObj& obj, bool ignoreX, bool ignoreY);
bool IsInsideStage(const cGameObj& obj, bool whole);
int32_t GetFacingSign(const cGameObj& obj);

// The interval a position condition tests on one axis.
void CalcJudgeRange(int32_t& low, int32_t& high, int32_t pos, int32_t size, int32_t lenLow,
                    int32_t lenHigh, bool wholeBody);
int32_t RangeJudge(const cGameObj& obj, int32_t pos, int32_t size, int32_t targetLow,
                   int32_t targetHigh, int32_t targetOffset, int32_t lenLow, int32_t lenHigh,
                   bool wholeBody, bool bottomRule, const cGameObj* target);

// The erase margins of an attack definition, in blocks, with their switches.
struct EraseArea {
  int32_t bLeft = 0, bRight = 0, bTop = 0, bBottom = 0;
  int32_t nLeft = 0, nRight = 0, nTop = 0, nBottom = 0;
};
bool IsBeyondEraseArea(const cGameObj& obj, const EraseArea& area);

// Circular and wave motion: the per-update change of radius x sin and of its
// derivative; both advance phase by step, wrapping at 360 x updates.
double CircleMoveDX(double radius, double speed, int32_t& phase, int32_t step, int32_t start);
// The same with a phase and step that need not be whole (a circle whose speed
// is a fraction of a degree per update).
double CircleMoveDX(double radius, double speed, double& phase, double step, int32_t start);
double CircleMoveDY(double radius, double speed, int32_t& phase, int32_t step, int32_t start);
double PerSecondToPerStep(double value);
void KnockbackVelocity(double& vx, double& vy, int8_t strength, double dx, double dy);

// Aims a velocity of magnitude `speed` from one point at another (screen
// coordinates). Returns the arrival report when asked.
int32_t AimVelocity(double& vx, double& vy, int32_t& dir, const cGameObj* other, double fromX,
                    double fromY, double toX, double toY, double speed, int32_t ownWithScroll,
                    bool plain, bool report);
int32_t AimVelocityX(double& vx, double& vy, int32_t& dir, const cGameObj* other, double from,
                     double to, double speed, int32_t ownWithScroll, bool report);
int32_t AimVelocityY(double& vx, double& vy, int32_t& dir, const cGameObj* other, double from,
                     double to, double speed, int32_t ownWithScroll, bool report);

// Aims a command run's velocity (its velocity pair and direction word) from
// the object's screen centre toward (x, y) at the command's speed; when the
// point is within one step and the command stops on arrival, the object is
// placed on it (ArriveAt*). `other` is the object whose point is aimed at.
void MoveToward(cGameObj& obj, cCmdRun& run, cGameObj* other, double x, double y,
                int32_t ownWithScroll, bool arrive);
void MoveTowardX(cGameObj& obj, cCmdRun& run, cGameObj* other, double x, int32_t ownWithScroll,
                 bool arrive);
void MoveTowardY(cGameObj& obj, cCmdRun& run, cGameObj* other, double y, int32_t ownWithScroll,
                 bool arrive);

// Updates per frame, never below 1.
int32_t StageSubSteps();
