// The runtime block cells of the playing stage: one cell per 32 x 32-dot block
// of the stage with its margin, each a copy of the placed block's definition
// with the latch of its appearance conditions. Cell index = (row << shift) +
// column.
#pragma once
#include <cstdint>
#include <vector>

#include "stage/palette_records.h"

class cGameObj;

struct cBlockCell : cBlock {
  int32_t m_nCondLatch = 0;  // conditions-met latch of the condition check
};

extern std::vector<cBlockCell> g_BlockMap;
extern int32_t g_nBlockMapShift;  // row shift: log2 of the cells per row
extern int32_t g_nBlockMapRows;

// Hit kind of one cell for one object kind: 0 when its appearance conditions
// fail (CheckBlockConditions) or the block spares that kind, else the block's
// hit kind.
int32_t GetHitKind(cBlockCell& cell, int32_t blockKind);

// The cell at (row, column), or null when it lies outside the block map.
cBlockCell* BlockCellAt(int32_t row, int32_t column);

// True when a corner cell of the object's cell rectangle holds a block that
// hits the object's block kind.
bool HitsBlockCorner(const cGameObj& obj);
bool HitsBlockCornerEx(const cGameObj& obj, int32_t ignored);
