// The runtime block cells of the playing stage: one cell per 32 x 32-dot block
// of the stage with its margin, each a copy of the placed block's definition
// with the latch of its appearance conditions. Cell index = (row << shift) +
// column.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/cond_eval.h"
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
// Inline, as BlockCellAt: shots and characters ask for several cells every
// update.
inline int32_t GetHitKind(cBlockCell& cell, int32_t blockKind) {
  if (!cell.m_vCond.empty() && !CheckBlockConditions(cell)) return 0;
  if (cell.b13 == blockKind) return 0;
  return cell.b12;
}

// The cell at (row, column), or null when it lies outside the block map.
inline cBlockCell* BlockCellAt(int32_t row, int32_t column) {
  // A column past the row's stride would read the next row, and a negative
  // cell index lies before the map: both count as empty cells.
  if (g_nBlockMapShift < 0 || g_nBlockMapShift > 20) return nullptr;
  const int64_t stride = int64_t(1) << g_nBlockMapShift;
  if (column < 0 || column >= stride || row < 0 || row >= g_nBlockMapRows) return nullptr;
  const int64_t index = (int64_t(row) << g_nBlockMapShift) + column;
  if (index >= int64_t(g_BlockMap.size())) return nullptr;
  return &g_BlockMap[size_t(index)];
}

// True when a corner cell of the object's cell rectangle holds a block that
// hits the object's block kind.
bool HitsBlockCorner(const cGameObj& obj);
bool HitsBlockCornerEx(const cGameObj& obj, int32_t ignored);
