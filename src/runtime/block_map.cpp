/*
 * Holds the runtime block map with its row shift and row count; HitsBlockCorner looks up the four
 * corners of an object's cell rectangle through BlockCellAt and GetHitKind, so a corner outside
 * the map counts as empty.
 */
#include "runtime/block_map.h"

#include "runtime/cond_eval.h"
#include "runtime/game_obj.h"

std::vector<cBlockCell> g_BlockMap;
int32_t g_nBlockMapShift = 0;
int32_t g_nBlockMapRows = 0;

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
