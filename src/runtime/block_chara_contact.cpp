#include "runtime/block_chara_contact.h"

#include <vector>

#include "common/log.h"
#include "common/numeric.h"
#include "project/system_data.h"
#include "runtime/block_contact.h"
#include "runtime/block_map.h"
#include "runtime/chara.h"
#include "runtime/game_obj.h"
#include "runtime/rect_grid.h"
#include "runtime/roster_stamp.h"
#include "runtime/stage_chara.h"

namespace {

constexpr int32_t kTrigBlockChara = 5;      // met a block character
constexpr int32_t kTrigOnBlockChara = 6;    // rides a block character
constexpr int32_t kTrigRiddenByHero = 16;   // the carrier, ridden by the hero
constexpr int32_t kTrigRiddenByChara = 17;  // the carrier, ridden by a character

bool Meets(const cRectD& a, const cRectD& b) { return cRectD::Intersects(a, b); }

// Depths of box a into box b (0 when they do not meet).
double DepthX(const cRectD& a, const cRectD& b) {
  if (!Meets(a, b)) return 0;
  return (a.left < b.left && b.left <= a.right) ? a.right - b.left + 1 : b.right - a.left + 1;
}
double DepthY(const cRectD& a, const cRectD& b) {
  if (!Meets(a, b)) return 0;
  return (a.top < b.top && b.top <= a.bottom) ? a.bottom - b.top + 1 : b.bottom - a.top + 1;
}

// One way out of the block characters: a position on one axis, with the
// character that proposed it and that character's velocity on the axis.
struct Proposal {
  bool bHas = false;
  double dPos = 0;
  cStageChara* pBy = nullptr;
  double dVel = 0;

  void Largest(double pos, cStageChara& by, double vel) {
    if (!bHas || pos > dPos) Take(pos, by, vel);
  }
  bool Smallest(double pos, cStageChara& by, double vel) {
    if (bHas && pos >= dPos) return false;
    Take(pos, by, vel);
    return true;
  }
  void Take(double pos, cStageChara& by, double vel) {
    bHas = true;
    dPos = pos;
    pBy = &by;
    dVel = vel;
  }
};

void MoveX(cChara& obj, double x) {
  obj.m_rcJudge.left = x;
  obj.AfterMoveX();
}
void MoveY(cChara& obj, double y) {
  obj.m_rcJudge.top = y;
  obj.AfterMoveY();
}

bool IsHeroLike(const cChara& obj) { return obj.m_nController == 0; }

// The carrier becomes `by`: its identity and its judge rectangle now.
void Remember(cChara& obj, const cStageChara& by) {
  obj.m_nCarrierId = by.m_nIdentity;
  obj.m_rcCarrier = by.m_rcJudge;
}

// Knocked down from under a block character: it falls with that character.
void PushDownBelow(cChara& obj, const cStageChara& by) {
  obj.m_dMoveVY = 0;
  obj.m_bJumpUsed = obj.m_bInAir = obj.m_bJumpLock = 1;
  if (!g_SystemData.m_bRule808) obj.m_dKnockY = 0;
  obj.m_dVY = by.m_dVY;
  MoveY(obj, by.m_rcJudge.bottom + 1.0);
}

// The characters of the list with the block-character flag, in list order.
// The walks of one judgement go over these; whether each one counts is still
// asked where it is used. Wherever flows may have run they are gathered
// again if the list grew (a flow summoned a character); nothing leaves the
// list while it is judged.
//
// Every character of the list is judged once per update and each judgement
// asks for them, so the last gathering is kept and handed out again while
// the list, its size and the roster count (roster_stamp.h: characters made
// or destroyed, a block-character flag changed) are those it was made from.
// With the broad phase off, every call walks the list (the reference).
using BlockCharas = std::vector<cStageChara*>;
struct BlockCharaCache {
  const std::list<cStageChara>* pList = nullptr;
  size_t nSize = 0;
  uint64_t nRoster = 0;
  BlockCharas vBlocks;
};
BlockCharas CollectBlockCharas(std::list<cStageChara>& list) {
  static BlockCharaCache cache;  // the game thread's
  const uint64_t roster = RosterChanges();
  const bool keep = g_nBroadPhase != kBroadPhaseOff;
  if (keep && cache.pList == &list && cache.nSize == list.size() && cache.nRoster == roster)
    return cache.vBlocks;
  BlockCharas out;
  for (cStageChara& c : list)
    if (c.m_bBlockChara) out.push_back(&c);
  if (keep) {
    cache.pList = &list;
    cache.nSize = list.size();
    cache.nRoster = roster;
    cache.vBlocks = out;
  }
  return out;
}
struct BlockCharaView {
  explicit BlockCharaView(std::list<cStageChara>& l)
      : list(l), blocks(CollectBlockCharas(l)), size(l.size()) {}
  void AfterFlows() {
    if (list.size() == size) return;
    blocks = CollectBlockCharas(list);
    size = list.size();
  }
  std::list<cStageChara>& list;
  BlockCharas blocks;
  size_t size;
};

// The first block character in list order that meets `box` (depth not 0).
cStageChara* FirstMeeting(const cChara& obj, const cRectD& box, const BlockCharas& blocks) {
  for (cStageChara* b : blocks)
    if (Meets(box, b->m_rcJudge) && IsBlockCharaFor(*b, obj)) return b;
  return nullptr;
}

bool TouchesExcept(const cChara& obj, const cRectD& box, int32_t exceptId,
                   const BlockCharas& blocks) {
  for (const cStageChara* b : blocks)
    if (Meets(box, b->m_rcJudge) && IsBlockCharaFor(*b, obj) && b->m_nIdentity != exceptId)
      return true;
  return false;
}

bool Contains(const cRectD& r, double x, double y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

bool Squeezed(const cChara& obj, const cRectD& box, const BlockCharas& blocks) {
  if (obj.m_bFloating && obj.m_nFloatKind == 0) return false;
  const cRectD& r = obj.m_rcJudge;
  const double corners[4][4] = {
      {r.left, r.top, box.left, box.top},
      {r.right, r.top, box.right, box.top},
      {r.left, r.bottom - 1.0, box.left, box.bottom - 1.0},
      {r.right, r.bottom - 1.0, box.right, box.bottom - 1.0},
  };
  for (const auto& c : corners) {
    bool inside = false;
    for (const cStageChara* b : blocks) {
      if ((Contains(b->m_rcJudge, c[0], c[1]) || Contains(b->m_rcJudge, c[2], c[3])) &&
          IsBlockCharaFor(*b, obj)) {
        inside = true;
        break;
      }
    }
    if (!inside) return false;
  }
  return true;
}

// The strip under the object's feet that a carrier must meet.
cRectD FootStrip(const cChara& obj) {
  return {obj.m_rcJudge.left, obj.m_rcJudge.bottom, obj.m_rcJudge.right,
          obj.m_rcJudge.bottom + 5.0};
}

// The carrier (by identity) when it is a block character under the feet.
cStageChara* CarrierUnderFeet(const cChara& obj, const BlockCharas& blocks) {
  const cRectD strip = FootStrip(obj);
  for (cStageChara* c : blocks)
    if (c->m_nIdentity == obj.m_nCarrierId)
      return IsBlockCharaFor(*c, obj) && Meets(strip, c->m_rcJudge) ? c : nullptr;
  return nullptr;
}

// Whether the object, moved to y, would stand in a solid block: the moved
// rectangle's corner cells, nothing of the character touched.
bool HitsBlockAtY(const cChara& obj, double y) {
  const int32_t top = DoubleToInt32(y) >> 5;
  const int32_t bottom = DoubleToInt32(y + obj.m_nJudgeH - 1) >> 5;
  return FindCornerCell(obj.m_nCellLeft, top, obj.m_nCellRight, bottom, obj.m_nBlockKind).nKind !=
         0;
}
cRectD MovedToY(const cChara& obj, double y) {
  cRectD r = obj.m_rcJudge;
  r.top = y;
  r.bottom = y + obj.m_nJudgeH - 1;
  return r;
}

// Repeats a 0.1-dot move while the object stands in a solid block, at most
// 15 times.
void Unstick(cChara& obj, double dx, double dy) {
  for (int32_t i = 0; i < 15 && HitsBlockCornerEx(obj, 0); ++i) {
    if (dx != 0) MoveX(obj, obj.m_rcJudge.left + dx);
    if (dy != 0) MoveY(obj, obj.m_rcJudge.top + dy);
  }
}

// The ways out of block character `b` along one axis, from the edge lines of
// `box` (the corners left out): axis 0 the left line (x = b's right + 1, the
// largest wins) and the right line (x = b's left - judge width, the
// smallest); axis 1 the top line (y = b's bottom + 1) and the bottom line
// (y = b's top - judge height). Each sets its contact flag.
void ProposeOutOf(cChara& obj, const cRectD& box, cStageChara& b, int32_t axis, Proposal& low,
                  Proposal& high) {
  const cRectD& bb = b.m_rcJudge;
  if (axis == 0) {
    if (Meets({box.left, box.top + 1, box.left, box.bottom - 1}, bb)) {
      obj.m_bContactLeft = 1;
      low.Largest(bb.right + 1.0, b, b.m_dVX);
    }
    if (Meets({box.right, box.top + 1, box.right, box.bottom - 1}, bb)) {
      obj.m_bContactRight = 1;
      high.Smallest(bb.left - obj.m_nJudgeW, b, b.m_dVX);
    }
  } else {
    if (Meets({box.left + 1, box.top, box.right - 1, box.top}, bb)) {
      obj.m_bContactTop = 1;
      low.Largest(bb.bottom + 1.0, b, b.m_dVY);
    }
    if (Meets({box.left + 1, box.bottom, box.right - 1, box.bottom}, bb)) {
      obj.m_bContactBottom = 1;
      high.Smallest(bb.top - obj.m_nJudgeH, b, b.m_dVY);
    }
  }
}

void PushOut(cChara& obj, const BlockCharas& blocks, int32_t axis) {
  const cRectD box = obj.m_rcJudge;
  Proposal low, high;  // left / top, right / bottom
  for (cStageChara* b : blocks)
    if (Meets(box, b->m_rcJudge) && IsBlockCharaFor(*b, obj))
      ProposeOutOf(obj, box, *b, axis, low, high);
  for (const Proposal* side : {&low, &high}) {
    if (!side->bHas) continue;
    if (axis == 0) {
      if (side->pBy->m_nIdentity != obj.m_nCarrierId || !obj.m_bRiding) obj.m_bSidePushed = 1;
      MoveX(obj, side->dPos);
    } else {
      MoveY(obj, side->dPos);
    }
  }
}

// One way out of a block-mode object, on the low (left, top) or high side of
// an axis: taken when the pusher does not move away or the object moves
// toward it; refused, its contact flag is cleared and the object is pushed
// out on the other axis. Either way the move velocity of the axis stops.
void TakeOrRefuse(cChara& obj, const Proposal& p, int32_t axis, bool lowSide, int32_t& contact,
                  const BlockCharas& blocks) {
  if (!p.bHas) return;
  (axis == 0 ? obj.m_dMoveVX : obj.m_dMoveVY) = 0;
  const double own = axis == 0 ? obj.m_dVX : obj.m_dVY;
  const bool taken = lowSide ? (p.dVel >= 0 || own < 0) : (p.dVel <= 0 || own > 0);
  if (!taken) {
    contact = 0;
    PushOut(obj, blocks, 1 - axis);
  } else if (axis == 0) {
    MoveX(obj, p.dPos);
    obj.m_bSidePushed = 1;
  } else {
    MoveY(obj, p.dPos);
  }
}

// An object in a block mode: the nearest way out on each side.
int32_t FloatingHitJudge(cChara& obj, std::list<cStageChara>& list) {
  if (obj.m_nFloatKind == 0) return 0;
  BlockCharaView view(list);
  const BlockCharas& blocks = view.blocks;
  const cRectD box = obj.m_rcJudge;
  Proposal left, right, top, bottom;
  bool met = false;
  for (cStageChara* b : blocks) {
    if (!Meets(box, b->m_rcJudge) || !IsBlockCharaFor(*b, obj)) continue;
    met = true;
    if (DepthX(box, b->m_rcJudge) <= DepthY(box, b->m_rcJudge))
      ProposeOutOf(obj, box, *b, 0, left, right);
    else
      ProposeOutOf(obj, box, *b, 1, top, bottom);
  }
  if (met) {
    obj.RunFlowsByTrigger(kTrigBlockChara);
    view.AfterFlows();
  }
  if (obj.m_nFloatKind == 2) return (left.bHas || right.bHas || top.bHas || bottom.bHas) ? 2 : 0;
  TakeOrRefuse(obj, left, 0, true, obj.m_bContactLeft, blocks);
  TakeOrRefuse(obj, right, 0, false, obj.m_bContactRight, blocks);
  TakeOrRefuse(obj, top, 1, true, obj.m_bContactTop, blocks);
  TakeOrRefuse(obj, bottom, 1, false, obj.m_bContactBottom, blocks);
  return 0;
}

// The proposals of an ordinary object, gathered over the block characters.
struct Proposals {
  Proposal left, right, pushDown, landing;
  bool bMet = false;
};

// A sideways proposal from a side line of the object meeting `b`.
void ProposeLeft(cChara& obj, Proposals& p, cStageChara& b) {
  obj.m_bContactLeft = 1;
  p.left.Largest(b.m_rcJudge.right + 1.5, b, b.m_dVX);
}
void ProposeRight(cChara& obj, Proposals& p, cStageChara& b) {
  obj.m_bContactRight = 1;
  p.right.Smallest(b.m_rcJudge.left - obj.m_nJudgeW - 0.5, b, b.m_dVX);
}
void ProposeLanding(cChara& obj, Proposals& p, cStageChara& b) {
  if (b.m_dVY < 0) obj.m_bContactBottom = 1;
  // The carrier is the block character whose landing wins, at once.
  if (p.landing.Smallest(b.m_rcJudge.top - obj.m_nJudgeH, b, b.m_dVY)) Remember(obj, b);
}

Proposals GatherProposals(cChara& obj, const BlockCharas& blocks, const cRectD& upper) {
  const double n = StageSubSteps();
  const cRectD& box = obj.m_rcJudge;
  const cRectD& prev = obj.m_rcPrevJudge;
  const cRectD foot{box.left + 1.0, box.bottom - double(obj.m_nJudgeH / 3), box.right - 1.0,
                    box.bottom};
  const cRectD sweep{prev.left, box.top, prev.right, box.bottom};
  Proposals p;
  for (cStageChara* pb : blocks) {
    cStageChara& b = *pb;
    if (!Meets(box, b.m_rcJudge) || !IsBlockCharaFor(b, obj)) continue;
    p.bMet = true;
    const cRectD& bb = b.m_rcJudge;
    if (Meets(upper, bb)) {
      const double w = DepthX(upper, bb), h = DepthY(upper, bb);
      const double pw = DepthX(prev, bb);
      const bool swept = Meets(sweep, b.m_rcPrevJudge);
      if (obj.m_dVY > 2.0 / n && swept && prev.top < b.m_rcPrevJudge.top) {
        TraceWrite("D Hit");
        ProposeLanding(obj, p, b);
      } else if ((w - h > 0.4 / n && box.bottom > bb.bottom) ||
                 (swept && prev.top > b.m_rcPrevJudge.top && pw == 0)) {
        if (b.m_dVY > 0) obj.m_bContactTop = 1;
        p.pushDown.Largest(bb.bottom + 1.0, b, b.m_dVY);
        if (obj.m_bRiding && obj.m_dVY < 0) obj.m_bContactBottom = 1;
      } else {
        const bool leftLine = Meets({box.left, box.top, box.left, upper.bottom}, bb);
        const bool rightLine = Meets({box.right, box.top, box.right, upper.bottom}, bb);
        if (obj.m_dVX < 0) {
          if (leftLine)
            ProposeLeft(obj, p, b);
          else if (rightLine)
            ProposeRight(obj, p, b);
        } else {
          if (rightLine)
            ProposeRight(obj, p, b);
          else if (leftLine)
            ProposeLeft(obj, p, b);
        }
      }
    } else if (DepthY(box, bb) > DepthX(box, bb)) {
      // Met with the lower body only, deeper than wide: a side.
      if (Meets({box.right, box.top, box.right, box.bottom}, bb)) ProposeRight(obj, p, b);
      if (Meets({box.left, box.top, box.left, box.bottom}, bb)) ProposeLeft(obj, p, b);
    } else if (Meets(foot, bb)) {
      ProposeLanding(obj, p, b);
    }
  }
  return p;
}

int32_t OrdinaryHitJudge(cChara& obj, std::list<cStageChara>& list) {
  BlockCharaView view(list);
  const BlockCharas& blocks = view.blocks;
  const double entryX = obj.m_rcJudge.left;
  const cRectD entry = obj.m_rcJudge;
  const cRectD upper{entry.left, entry.top, entry.right, entry.top + double(obj.m_nJudgeH / 2)};
  const Proposals p = GatherProposals(obj, blocks, upper);
  const bool bothSides = p.left.bHas && p.right.bHas;
  bool landed = false;
  bool sideways = true;

  if (p.pushDown.bHas && !p.landing.bHas) {
    // Pushed down from under a block character, unless a pusher moving up
    // would press it into a block or another block character.
    cStageChara& by = *p.pushDown.pBy;
    const bool blocked = by.m_dVY < 0 && (HitsBlockAtY(obj, p.pushDown.dPos) ||
                                          TouchesExcept(obj, MovedToY(obj, p.pushDown.dPos),
                                                        by.m_nIdentity, blocks));
    if (!blocked) {
      obj.m_dMoveVY = 0;
      obj.m_bJumpUsed = obj.m_bInAir = obj.m_bJumpLock = 1;
      if (!g_SystemData.m_bRule808) obj.m_dKnockY = 0;
      obj.m_dVY = p.pushDown.dVel;
      MoveY(obj, p.pushDown.dPos);
      BlockContactFloorCeiling(obj);  // may fire the block triggers
      view.AfterFlows();
    }
  } else if (bothSides && !p.landing.bHas) {
    // Pressed from both sides with nothing to stand on: not moved sideways,
    // but pushed down below the first block character over its upper body.
    if (cStageChara* by = FirstMeeting(obj, upper, blocks)) PushDownBelow(obj, *by);
    obj.m_bContactLeft = obj.m_bContactRight = 0;
    sideways = false;
  } else if (p.landing.bHas && !bothSides) {
    cStageChara& carrier = *p.landing.pBy;
    if (carrier.m_dVY > 0 && HitsBlockAtY(obj, p.landing.dPos)) {
      obj.m_bRiding = 0;
    } else {
      obj.m_dMoveVY = 0;
      landed = true;
      if (!obj.m_bRiding) {
        obj.m_bRiding = 1;
        if (IsHeroLike(obj)) carrier.RunFlows(kTrigRiddenByHero, &obj, 0);
        carrier.RunFlows(kTrigRiddenByChara, &obj, 0);
        view.AfterFlows();
      }
      MoveY(obj, p.landing.dPos);
      obj.m_dVY = 0;
      obj.m_nJumpHold = obj.m_bInAir = obj.m_bJumpUsed = obj.m_bJumping = obj.m_bKnockback = 0;
      if (obj.m_nController == 1)
        obj.m_bJumpLock = 0;
      else if (IsHeroLike(obj))
        obj.m_bNoJump = 0;
    }
  }

  if (sideways) {
    const auto push = [&](const Proposal& side) {
      obj.m_dMoveVX = 0;
      if (!(side.pBy->m_nIdentity == obj.m_nCarrierId && obj.m_bRiding)) obj.m_bSidePushed = 1;
      MoveX(obj, side.dPos);
    };
    if (p.left.bHas) push(p.left);
    if (p.right.bHas) push(p.right);
    if (bothSides && !p.landing.bHas) {
      MoveX(obj, entryX);
      if (cStageChara* by = FirstMeeting(obj, upper, blocks)) {
        if (by->m_dVY > 0) obj.m_bContactTop = 1;
        PushDownBelow(obj, *by);
      }
      obj.m_bContactLeft = obj.m_bContactRight = 0;
    }
  }

  // A rider's no-jump flag clears before the triggers that see the ride;
  // when it met a block character, trigger 5 comes first.
  if (p.bMet) obj.RunFlowsByTrigger(kTrigBlockChara);
  if (obj.m_bRiding) {
    if (IsHeroLike(obj)) obj.m_bNoJump = 0;
    if (!p.bMet) obj.RunFlowsByTrigger(kTrigBlockChara);
    obj.RunFlowsByTrigger(kTrigOnBlockChara);
  }
  view.AfterFlows();

  if (obj.m_bContactLeft && obj.m_bContactRight) return 2;
  if (obj.m_bContactTop && obj.m_bContactBottom) return 2;
  if (Squeezed(obj, entry, blocks)) return 2;

  // Out of any solid block a push left it in, a tenth of a dot at a time.
  const bool byFlags = g_SystemData.m_bRule818A != 0;
  if (byFlags ? obj.m_bContactLeft != 0 : p.left.bHas) Unstick(obj, -0.1, 0);
  if (byFlags ? obj.m_bContactRight != 0 : p.right.bHas) Unstick(obj, 0.1, 0);
  if (byFlags ? obj.m_bContactTop != 0 : p.pushDown.bHas) Unstick(obj, 0, -0.1);
  if (byFlags ? obj.m_bContactBottom != 0 : p.landing.bHas) Unstick(obj, 0, 0.1);

  // The ride goes on while a block character stays under its feet.
  if (obj.m_bRiding && !landed) {
    if (obj.m_dKnockY < 0) {
      obj.StopOnChara(1);
    } else {
      cStageChara* carrier = CarrierUnderFeet(obj, blocks);
      if (!carrier) carrier = FirstMeeting(obj, FootStrip(obj), blocks);
      if (carrier) {
        Remember(obj, *carrier);
        obj.m_nJumpHold = obj.m_bKnockback = 0;
      } else {
        obj.StopOnChara(1);
      }
    }
  }
  return 0;
}

}  // namespace

bool IsBlockCharaFor(const cChara& other, const cChara& obj) {
  return other.m_bBlockChara && !other.m_bDefeated && !other.m_bRemoved && other.m_bPresent &&
         other.m_nIdentity != obj.m_nIdentity;
}

int32_t DirectHitJudge(cChara& obj, std::list<cStageChara>& list) {
  if (obj.m_bFloating) return FloatingHitJudge(obj, list);
  return OrdinaryHitJudge(obj, list);
}

int32_t RideBlockChara(cChara& obj, std::list<cStageChara>& list) {
  if (obj.m_bFloating) return 0;
  for (cStageChara& carrier : list) {
    if (carrier.m_nIdentity != obj.m_nCarrierId) continue;
    obj.m_dVX += carrier.m_rcJudge.left - obj.m_rcCarrier.left;
    if (carrier.m_bFloating || carrier.m_bJumping)
      obj.m_dVY = carrier.m_rcJudge.top - obj.m_rcCarrier.top;
    if (IsHeroLike(obj)) carrier.RunFlows(kTrigRiddenByHero, &obj, 0);
    carrier.RunFlows(kTrigRiddenByChara, &obj, 0);
    break;
  }
  return 0;
}

void PushOutOfBlockCharas(cChara& obj, std::list<cStageChara>& list, int32_t axis) {
  PushOut(obj, CollectBlockCharas(list), axis);
}

int32_t IsOnCarrier(const cChara& obj, std::list<cStageChara>& list) {
  return CarrierUnderFeet(obj, CollectBlockCharas(list)) ? 1 : 0;
}

cStageChara* FindBlockCharaBelow(const cChara& obj, std::list<cStageChara>& list) {
  return FirstMeeting(obj, FootStrip(obj), CollectBlockCharas(list));
}

int32_t IsSqueezedByBlockChara(const cChara& obj, const cRectD& box, std::list<cStageChara>& list) {
  return Squeezed(obj, box, CollectBlockCharas(list)) ? 1 : 0;
}

int32_t TouchesBlockCharaExcept(const cChara& obj, const cRectD& box, int32_t exceptId,
                                std::list<cStageChara>& list) {
  return TouchesExcept(obj, box, exceptId, CollectBlockCharas(list)) ? 1 : 0;
}
