#include "runtime/block_map.h"

#include "runtime/cond_eval.h"
#include "runtime/game_obj.h"

std::vector<cBlockCell> g_BlockMap;
int32_t g_nBlockMapShift = 0;
int32_t g_nBlockMapRows = 0;

int32_t GetHitKind(cBlockCell& cell, int32_t blockKind) {
  if (!cell.m_vCond.empty() && !CheckBlockConditions(cell)) return 0;
  if (cell.b13 == blockKind) return 0;
  return cell.b12;
}

cBlockCell* BlockCellAt(int32_t row, int32_t column) {
  // A column past the row's stride would read the next row, and a negative
  // cell index lies before the map: both count as empty cells.
  if (g_nBlockMapShift < 0 || g_nBlockMapShift > 20) return nullptr;
  const int64_t stride = int64_t(1) << g_nBlockMapShift;
  if (column < 0 || column >= stride || row < 0 || row >= g_nBlockMapRows) return nullptr;
  const int64_t index = (int64_t(row) << g_nBlockMapShift) + column;
  if (index >= int64_t(g_BlockMap.size())) return nullptr;
  return &g_BlockMap[size_t(index)];
}

bool HitsBlockCorner(const cGameObj& obj) {
  const int32_t corners[4][2] = {{obj.m_nCellTop, obj.m_nCellLeft},
                                 {obj.m_nCellBottom, obj.m_nCellLeft},
                                 {obj.m_nCellTop, obj.m_nCellRight},
                                 {obj.m_nCellBottom, obj.m_nCellRight}};
  for (const auto& c : corners) {
    cBlockCell* cell = BlockCellAt(c[0], c[1]);
    if (cell && GetHitKind(*cell, obj.m_nBlockKind) != 0) return true;
  }
  return false;
}

bool HitsBlockCornerEx(const cGameObj& obj, int32_t) { return HitsBlockCorner(obj); }
