#include "runtime/block_contact.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "project/system_data.h"
#include "runtime/block_chara_contact.h"
#include "runtime/block_map.h"
#include "runtime/chara.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "runtime/stage_chara.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_record.h"

namespace {

// Flow triggers of block contact.
constexpr int32_t kTrigSides = 10;
constexpr int32_t kTrigLeft = 11;
constexpr int32_t kTrigRight = 12;

constexpr int32_t kController_Chara = 1;  // an ordinary (computer) character

bool PassesBlocks(const cChara& o) { return o.m_bFloating && o.m_nFloatKind == 0; }
bool DiesOnBlocks(const cChara& o) { return o.m_bFloating && o.m_nFloatKind == 2; }
bool HitsBlocksInOrder(const cChara& o) {
  return o.m_bFloating && o.m_nFloatKind != 0 && o.m_nFloatKind != 2;
}
bool IsOrdinaryChara(const cChara& o) { return o.m_nController == kController_Chara; }
// Rising through a floor does not land on it (unless the object floats or
// the old rule lands it anyway).
bool RisesThroughFloors(const cChara& o) {
  return o.m_dVY < 0 && !o.m_bFloating && !g_SystemData.m_bRule677;
}

// The size factor of the probe counts: the definition's giant level, at least 1.
int32_t SizeFactor(const cChara& o) { return std::max<int32_t>(DefGiant(o.m_Def), 1); }

// The probed extent in dots: the playfield's, but never past the block map.
int32_t ExtentX() {
  int64_t mapDots = 0;
  if (g_nBlockMapShift >= 0 && g_nBlockMapShift <= 20)
    mapDots = (int64_t(1) << g_nBlockMapShift) * 32;
  return int32_t(std::min<int64_t>(g_ObjAxisX.nDots, mapDots));
}
int32_t ExtentY() {
  return int32_t(std::min<int64_t>(g_ObjAxisY.nDots, int64_t(g_nBlockMapRows) * 32));
}
int32_t ClampTo(int32_t v, int32_t extent) { return std::clamp(v, 0, std::max(extent - 1, 0)); }

ProbedCell Probe(const cChara& obj, int32_t x, int32_t y) {
  ProbedCell p;
  p.pCell = BlockCellAt(y >> 5, x >> 5);
  if (p.pCell) p.nKind = GetHitKind(*p.pCell, obj.m_nBlockKind);
  return p;
}

ProbedCell FirstCell() {
  ProbedCell p;
  if (!g_BlockMap.empty()) p.pCell = &g_BlockMap[0];
  return p;
}

void PushOutLeft(cChara& obj) {
  obj.m_bContactLeft = 1;
  obj.m_dMoveVX = 0;
  obj.m_rcJudge.left += 32 - (DoubleToInt32(obj.m_rcJudge.left) % 32);
  obj.AfterMoveX();
  obj.m_nLastBlockSide = 0;
  obj.RunFlowsByTrigger(kTrigBlock);
  obj.RunFlowsByTrigger(kTrigSides);
  obj.RunFlowsByTrigger(kTrigLeft);
}

void PushOutRight(cChara& obj) {
  obj.m_bContactRight = 1;
  obj.m_dMoveVX = 0;
  obj.m_rcJudge.left -= (DoubleToInt32(obj.m_rcJudge.right) % 32) + 1;
  obj.AfterMoveX();
  obj.m_nLastBlockSide = 1;
  obj.RunFlowsByTrigger(kTrigBlock);
  obj.RunFlowsByTrigger(kTrigSides);
  obj.RunFlowsByTrigger(kTrigRight);
}

// What a cell on a side or over the head does: 0 nothing, 1 it stops the
// object, 2 it kills it. A killing cell stops an ordinary character.
int32_t Touch(const ProbedCell& cell, const cChara& obj) {
  if (cell.nKind == 1) return DiesOnBlocks(obj) ? 2 : 1;
  if (cell.nKind == 2) return (!IsOrdinaryChara(obj) || DiesOnBlocks(obj)) ? 2 : 1;
  return 0;
}

// One side: the strongest cell on the edge and what it does.
int32_t SideContact(cChara& obj, double edgeX, void (*pushOut)(cChara&)) {
  if (PassesBlocks(obj)) return 0;
  const int32_t touch =
      Touch(ScanEdgeCells(obj, edgeX, obj.m_rcJudge.top, edgeX, obj.m_rcJudge.bottom), obj);
  if (touch == 1) pushOut(obj);
  return touch == 2 ? 2 : 0;
}

void Land(cChara& obj) {
  if (obj.m_nController == 0) obj.m_pBlockUnder = FindFootCell(obj).pCell;
  obj.m_pLastLanded = obj.m_pBlockUnder;
  obj.LandOnBlock();
}

// The foot part shared by the two foot tests. `counts` says whether an empty
// cell underfoot counts towards falling (BlockContactBottom) or changes
// nothing (BlockContactFloorCeiling). `goOn` tells the floor-and-ceiling
// test to go on with the head: after a landing or over an empty cell.
int32_t FootContact(cChara& obj, bool counts, bool& goOn) {
  goOn = false;
  const ProbedCell cell = ScanEdgeCells(obj, obj.m_rcJudge.left, obj.m_rcJudge.bottom,
                                        obj.m_rcJudge.right, obj.m_rcJudge.bottom);
  if (cell.nKind == 0) {
    goOn = true;
    if (!counts) return 0;
    obj.m_pBlockUnder = nullptr;
    obj.m_nNoGroundSteps += 1;
    if (obj.m_nNoGroundSteps >= StageFallDelay(g_Stage)) {
      if (obj.m_nController != 0) {
        obj.m_bJumping = 1;
      } else if (!obj.m_bRiding) {
        obj.m_bJumping = 1;
        // The hero's own fall state: it may start a jump again once it stands.
        if (cHero* hero = dynamic_cast<cHero*>(&obj)) hero->m_bJumpReady = 1;
      }
    }
    return 0;
  }
  obj.m_pBlockUnder = cell.pCell;
  obj.m_nNoGroundSteps = 0;
  if (cell.nKind == 2) {
    obj.m_pLastLanded = cell.pCell;
    if (!IsOrdinaryChara(obj) || DiesOnBlocks(obj)) return 2;
  } else if (DiesOnBlocks(obj)) {
    return 2;
  }
  if (RisesThroughFloors(obj)) return 0;
  Land(obj);
  goOn = true;
  return 0;
}

}  // namespace

ProbedCell ScanEdgeCells(const cChara& obj, double x1d, double y1d, double x2d, double y2d) {
  const int32_t w = ExtentX(), h = ExtentY();
  const int32_t x1 = ClampTo(DoubleToInt32(x1d), w), x2 = ClampTo(DoubleToInt32(x2d), w);
  const int32_t y1 = ClampTo(DoubleToInt32(y1d), h), y2 = ClampTo(DoubleToInt32(y2d), h);
  const int32_t probes = SizeFactor(obj) + 1;
  ProbedCell best;
  if (x1 == x2) {
    int32_t y = y1;
    for (int32_t i = 0; i < probes; ++i) {
      const ProbedCell p = Probe(obj, x1, y);
      if (i == 0 || p.nKind > best.nKind) best = p;
      y = ClampTo(y + obj.m_nBaseJudgeH - 1, h);
    }
    return best;
  }
  if (y1 == y2) {
    const int32_t middle = (x1 + x2) >> 1;
    int32_t bestDist = 0;
    int32_t x = x1;
    for (int32_t i = 0; i < probes; ++i) {
      const ProbedCell p = Probe(obj, x, y1);
      const int32_t dist = std::abs(x - middle);
      if (i == 0 || p.nKind > best.nKind || (p.nKind == best.nKind && dist < bestDist)) {
        best = p;
        bestDist = dist;
      }
      x = ClampTo(x + obj.m_nBaseJudgeW - 1, w);
    }
    return best;
  }
  return FirstCell();
}

ProbedCell FindFootCell(const cChara& obj) {
  const int32_t w = ExtentX(), h = ExtentY();
  const int32_t k = SizeFactor(obj);
  const int32_t probes = (k % 2 == 0) ? k + 1 : k + 2;
  const int32_t step = obj.m_nJudgeW / (probes - 1);
  const int32_t left = DoubleToInt32(obj.m_rcJudge.left);
  const int32_t right = DoubleToInt32(obj.m_rcJudge.right);
  const int32_t centre = (left + right) >> 1;
  const int32_t y = ClampTo(DoubleToInt32(obj.m_rcJudge.bottom), h);
  ProbedCell best;
  int32_t bestDist = 0;
  int32_t x = left;
  for (int32_t i = 0; i < probes; ++i) {
    const int32_t px = ClampTo(i == probes - 1 ? right : x, w);
    const ProbedCell p = Probe(obj, px, y);
    const int32_t dist = std::abs(px - centre);
    if (i == 0 || p.nKind > best.nKind || (p.nKind == best.nKind && dist < bestDist)) {
      best = p;
      bestDist = dist;
    }
    x += step;
  }
  return best;
}

ProbedCell FindCornerCell(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t blockKind) {
  const int32_t corners[4][2] = {{top, left}, {top, right}, {bottom, left}, {bottom, right}};
  ProbedCell best;
  for (int32_t i = 0; i < 4; ++i) {
    ProbedCell p;
    p.pCell = BlockCellAt(corners[i][0], corners[i][1]);
    if (p.pCell) p.nKind = GetHitKind(*p.pCell, blockKind);
    if (i == 0 || p.nKind > best.nKind) best = p;
  }
  return best;
}

int32_t BlockContactLeft(cChara& obj) { return SideContact(obj, obj.m_rcJudge.left, PushOutLeft); }

int32_t BlockContactRight(cChara& obj) {
  return SideContact(obj, obj.m_rcJudge.right, PushOutRight);
}

int32_t BlockContactTop(cChara& obj) {
  if (PassesBlocks(obj)) return 0;
  const int32_t touch = Touch(ScanEdgeCells(obj, obj.m_rcJudge.left, obj.m_rcJudge.top,
                                            obj.m_rcJudge.right, obj.m_rcJudge.top),
                              obj);
  if (touch == 1) obj.HitCeiling();
  return touch == 2 ? 2 : 0;
}

int32_t BlockContactBottom(cChara& obj) {
  if (PassesBlocks(obj)) return 0;
  bool goOn = false;
  return FootContact(obj, true, goOn);
}

namespace {
// Two tests in turn: the first one's 2 is returned at once, else the second's.
int32_t Both(cChara& obj, int32_t (*first)(cChara&), int32_t (*second)(cChara&)) {
  if (first(obj) == 2) return 2;
  return second(obj) == 2 ? 2 : 0;
}
}  // namespace

// A floating object that hits blocks tests its right side first. A kill on
// that side is returned as one on the left is: a hero floating into a
// killing block dies whichever side it meets it on.
int32_t BlockContactX(cChara& obj) {
  if (PassesBlocks(obj)) return 0;
  if (HitsBlocksInOrder(obj) || obj.m_dVX > 0)
    return Both(obj, BlockContactRight, BlockContactLeft);
  return Both(obj, BlockContactLeft, BlockContactRight);
}

int32_t BlockContactY(cChara& obj) {
  if (PassesBlocks(obj)) return 0;
  obj.m_pBlockUnder = nullptr;
  if (HitsBlocksInOrder(obj) || obj.m_dVY > 0)
    return Both(obj, BlockContactBottom, BlockContactTop);
  return Both(obj, BlockContactTop, BlockContactBottom);
}

int32_t BlockContactSides(cChara& obj) {
  if (PassesBlocks(obj)) return 0;
  return Both(obj, BlockContactRight, BlockContactLeft);
}

int32_t BlockContactFloorCeiling(cChara& obj) {
  if (PassesBlocks(obj)) return 0;
  bool goOn = false;
  if (FootContact(obj, false, goOn) == 2) return 2;
  if (!goOn) return 0;
  return BlockContactTop(obj);
}

namespace {
// Holds the object inside the view on one axis; 2 when it pushed a walking
// object back from the far (bottom) side.
int32_t KeepInView(cChara& obj, bool vertical) {
  const ObjAxis& axis = vertical ? g_ObjAxisY : g_ObjAxisX;
  if (!axis.bAutoScroll && !obj.m_bFloating) return 0;
  // The hero is held by the screen rectangle it is drawn at.
  if (obj.m_bHeroScreenRect)
    UpdateHeroScreenRect(obj);
  else
    UpdateScreenRect(obj);
  const int32_t nearEdge = vertical ? obj.m_nScreenTop : obj.m_nScreenLeft;
  const int32_t farEdge = vertical ? obj.m_nScreenBottom : obj.m_nScreenRight;
  const int32_t offset = vertical ? obj.m_nOffsetY : obj.m_nOffsetX;
  const int32_t view = vertical ? 480 : 640;
  const int32_t size = vertical ? obj.m_nJudgeH : obj.m_nJudgeW;
  double& pos = vertical ? obj.m_rcJudge.top : obj.m_rcJudge.left;
  int32_t result = 0;
  if (nearEdge + offset < 0) {
    (vertical ? obj.m_bContactTop : obj.m_bContactLeft) = 1;
    pos = axis.dScroll;
  } else if (farEdge - offset + 1 >= view) {
    (vertical ? obj.m_bContactBottom : obj.m_bContactRight) = 1;
    pos = axis.dScroll + view - size - 1.0;
    if (vertical && !obj.m_bFloating) result = 2;
  } else {
    return 0;
  }
  if (vertical)
    obj.AfterMoveY();
  else
    obj.AfterMoveX();
  return result;
}
}  // namespace

void KeepInViewX(cChara& obj) { KeepInView(obj, false); }

int32_t KeepInViewY(cChara& obj) { return KeepInView(obj, true); }

int32_t IsPositionBlocked(cChara& obj) {
  if (PassesBlocks(obj)) return 0;
  if (FindCornerCell(obj.m_nCellLeft, obj.m_nCellTop, obj.m_nCellRight, obj.m_nCellBottom,
                     obj.m_nBlockKind)
          .nKind != 0)
    return 1;
  return TouchesBlockChara(obj, g_CharaList);
}

int32_t TouchesBlockChara(const cChara& obj, std::list<cStageChara>& list) {
  if (PassesBlocks(obj)) return 0;
  for (const cStageChara& other : list)
    if (cRectD::Intersects(other.m_rcJudge, obj.m_rcJudge) && IsBlockCharaFor(other, obj)) return 1;
  return 0;
}
