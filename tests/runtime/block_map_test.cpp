#include "runtime/block_map.h"

#include <gtest/gtest.h>

#include "global_guard.h"
#include "runtime/game_obj.h"
#include "runtime/play_state.h"

namespace {

// A map of 4 rows of 8 cells (shift 3), empty but for the blocks a test sets.
class runtime_BlockMap : public q4test::Keeping<q4test::KeepGame> {
 protected:
  void SetUp() override {
    g_BlockMap.assign(32, cBlockCell{});
    for (cBlockCell& c : g_BlockMap) c.b12 = 0;
    g_nBlockMapShift = 3;
    g_nBlockMapRows = 4;
  }
  static cGameObj Cells(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind) {
    cGameObj o;
    o.m_nCellLeft = left;
    o.m_nCellTop = top;
    o.m_nCellRight = right;
    o.m_nCellBottom = bottom;
    o.m_nBlockKind = kind;
    return o;
  }
};

TEST_F(runtime_BlockMap, HitKindHonoursTheSparedKindAndTheConditions) {
  cBlockCell cell;
  cell.b12 = 2;
  cell.b13 = 5;
  EXPECT_EQ(GetHitKind(cell, 0), 2);
  EXPECT_EQ(GetHitKind(cell, 5), 0);
  // Appearance condition: stage variable 1 equals 1; latched.
  cell.m_vCond.resize(1);
  cell.m_vCond[0].m_c1 = 2;
  cell.m_vCond[0].m_c9 = 1;
  cell.m_vCond[0].m_c2 = 1;
  cell.b4 = 1;
  EXPECT_EQ(GetHitKind(cell, 0), 0);
  g_PlayState.m_vStageVar[1] = 1;
  EXPECT_EQ(GetHitKind(cell, 0), 2);
  g_PlayState.m_vStageVar[1] = 0;
  EXPECT_EQ(GetHitKind(cell, 0), 2);  // the latch keeps it
  cell.m_nCondLatch = 0;
  cell.b4 = 0;
  EXPECT_EQ(GetHitKind(cell, 0), 0);
}

TEST_F(runtime_BlockMap, CornersOfTheCellRectangle) {
  g_BlockMap[(2 << 3) + 5].b12 = 1;  // row 2, column 5
  g_BlockMap[(2 << 3) + 5].b13 = 4;
  struct Case {
    int32_t left, top, right, bottom, kind;
    bool hit;
  } cases[] = {
      {5, 2, 5, 2, 0, true},   // the cell itself
      {3, 0, 5, 2, 0, true},   // bottom right corner
      {5, 2, 7, 3, 0, true},   // top left corner
      {4, 1, 6, 3, 0, false},  // only inside, not on a corner
      {5, 2, 5, 2, 4, false},  // the block spares kind 4
      {6, 2, 7, 2, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitsBlockCorner(Cells(c.left, c.top, c.right, c.bottom, c.kind)), c.hit)
        << c.left << "," << c.top << " " << c.right << "," << c.bottom;
    EXPECT_EQ(HitsBlockCornerEx(Cells(c.left, c.top, c.right, c.bottom, c.kind), 99), c.hit);
  }
}

TEST_F(runtime_BlockMap, CellsOutsideTheMapAreEmpty) {
  // Column 0 of row 3 is solid: a column one past row 2's stride must not
  // reach it, nor negative or too-large indexes anything.
  g_BlockMap[3 << 3].b12 = 1;
  EXPECT_EQ(BlockCellAt(3, 0), &g_BlockMap[24]);
  EXPECT_EQ(BlockCellAt(2, 8), nullptr);
  EXPECT_EQ(BlockCellAt(-1, 0), nullptr);
  EXPECT_EQ(BlockCellAt(0, -1), nullptr);
  EXPECT_EQ(BlockCellAt(4, 0), nullptr);
  EXPECT_FALSE(HitsBlockCorner(Cells(8, 2, 8, 2, 0)));
  EXPECT_FALSE(HitsBlockCorner(Cells(-3, -2, -1, -1, 0)));
  EXPECT_TRUE(HitsBlockCorner(Cells(-1, 3, 0, 5, 0)));  // (0, 3) is still a corner
}

}  // namespace
