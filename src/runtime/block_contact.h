// Block contact: after the playing frame has moved a character by one update
// (horizontal step, then gravity and the vertical step), these tests compare
// its judge rectangle with the block map and push it back out of solid
// blocks. They set its contact flags, fire the block triggers, land it on the
// ground or stop it at a ceiling, keep it inside an auto-scrolling view, and
// tell the caller whether the contact killed it.
//
// Results: 0 no effect or pushed out, 2 killed; IsPositionBlocked answers 1
// when the place is taken. For the hero a 2 is a miss, for another character
// a defeat.
//
// What a block does to an object depends on three things:
//   - the cell's hit kind for the object's block kind (GetHitKind): 0 none,
//     1 solid, 2 kills the hero on contact;
//   - the object's controller: an ordinary character (1) treats a killing
//     cell as solid, anything else (the hero) dies on it;
//   - the object's block mode (its floating field and floating kind): off;
//     pass-through (kind 0, never touched); hit-blocks (kind 1, sides and
//     floor in a fixed order); die-on-touch (kind 2, any solid or killing
//     contact gives 2).
//
// A typical update of a walking character:
//   c.StepMoveX();  if (BlockContactX(c) == 2) ...killed;
//   c.ApplyGravity(); c.StepMoveY();  if (BlockContactY(c) == 2) ...killed;
//
// Every probe point is clamped to the block map and to the horizontal and
// vertical extent of the playfield (g_ObjAxisX / g_ObjAxisY nDots), so no
// probe wraps into the next row or leaves the map. Probe counts follow the
// object's size factor (its definition's giant level); a factor below 1
// counts as 1.
#pragma once
#include <cstdint>
#include <list>

class cChara;
class cStageChara;
struct cBlockCell;

// A cell found by a probe and its hit kind for the probing object.
struct ProbedCell {
  cBlockCell* pCell = nullptr;
  int32_t nKind = 0;
};

// The strongest cell on one edge: a vertical edge (x1 = x2) probed from y1
// down in steps of the base judge height - 1, a horizontal edge (y1 = y2)
// probed from x1 right in steps of the base judge width - 1, ties going to
// the probe nearest the edge's middle. Any other segment probes nothing and
// gives the map's first cell.
ProbedCell ScanEdgeCells(const cChara& obj, double x1, double y1, double x2, double y2);
// The cell under the object's feet nearest its centre: an odd number of
// probes along the bottom edge, the last one at the right edge.
ProbedCell FindFootCell(const cChara& obj);
// The strongest of the four corner cells of a cell rectangle, for a block
// kind; ties keep the earlier (top left, top right, bottom left, bottom right).
ProbedCell FindCornerCell(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t blockKind);

// One edge each.
int32_t BlockContactLeft(cChara& obj);
int32_t BlockContactRight(cChara& obj);
int32_t BlockContactTop(cChara& obj);
int32_t BlockContactBottom(cChara& obj);

// After the horizontal step: both sides, the side the object moves toward
// first (left first when it stands still).
int32_t BlockContactX(cChara& obj);
// After the vertical step: clears the cell stood on, then foot and head, the
// foot first when falling.
int32_t BlockContactY(cChara& obj);
// Right then left, for an object that a body contact moved.
int32_t BlockContactSides(cChara& obj);
// Foot then head without a direction; an empty cell underfoot changes
// nothing (no fall counting).
int32_t BlockContactFloorCeiling(cChara& obj);

// Keep an object inside a view that scrolls by itself (or any object in a
// block mode): pushed back at the view's edges. KeepInViewY gives 2 when it
// pushed the object back up from the bottom with the block mode off.
void KeepInViewX(cChara& obj);
int32_t KeepInViewY(cChara& obj);

// 1 when a block hits a corner of the object's cell rectangle or a block
// character overlaps it; for placing characters.
int32_t IsPositionBlocked(cChara& obj);
// 1 when a block character of the list other than the object, alive and
// present, overlaps its judge rectangle (edges included).
int32_t TouchesBlockChara(const cChara& obj, std::list<cStageChara>& list);
