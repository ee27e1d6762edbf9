/*
 * Tests cMenuCursor's stack of levels and the two cursor movers. Push and Pop must keep m_pCur and
 * m_pPrev on the top two levels, even after the vector reallocates or the cursor is copied.
 * MoveCursor wraps a column and row inside a grid and sets nX and nY from them. MoveListCursor
 * moves one index through a list, scrolling a window of visible items without wrapping.
 */
#include "media/menu_cursor.h"

#include <gtest/gtest.h>

namespace {

// Direction bits, combined with | for diagonals and for opposing pairs; the tables check which bit
// of a pair wins.
constexpr WORD L = 1, R = 2, U = 4, D = 8;

// Compares all four fields in aggregate order, so {1, 2, 3, 4} is column 1, row 2, x 3, y 4.
bool operator==(const MenuCursorLevel& a, const MenuCursorLevel& b) {
  return a.nColumn == b.nColumn && a.nRow == b.nRow && a.nX == b.nX && a.nY == b.nY;
}

TEST(media_MenuCursor, PushAndPopKeepThePointersOnTheTopTwoLevels) {
  cMenuCursor c;
  ASSERT_EQ(c.m_vLevels.size(), 1u);
  EXPECT_EQ(c.m_pCur, &c.m_vLevels[0]);
  EXPECT_EQ(c.m_pPrev, nullptr);
  c.Pop(0);  // one level: nothing happens
  EXPECT_EQ(c.m_vLevels.size(), 1u);

  *c.m_pCur = {1, 2, 3, 4};
  // Push(1) copies the level below, while Push(0) starts a zeroed level, as the check after the
  // forty pushes shows.
  c.Push(1);  // starts as a copy of the level below
  ASSERT_EQ(c.m_vLevels.size(), 2u);
  EXPECT_EQ(c.m_pCur, &c.m_vLevels[1]);
  EXPECT_EQ(c.m_pPrev, &c.m_vLevels[0]);
  EXPECT_TRUE(*c.m_pCur == (MenuCursorLevel{1, 2, 3, 4}));
  *c.m_pCur = {5, 6, 7, 8};
  // Many pushes move the vector's storage; the pointers follow it.
  for (int i = 0; i < 40; ++i) c.Push(0);
  EXPECT_EQ(c.m_pCur, &c.m_vLevels.back());
  EXPECT_EQ(c.m_pPrev, &c.m_vLevels[c.m_vLevels.size() - 2]);
  EXPECT_TRUE(*c.m_pCur == MenuCursorLevel{});
  // Mode 1 leaves each revealed level untouched, so level 1 keeps the {5, 6, 7, 8} it held before
  // the pushes.
  for (int i = 0; i < 40; ++i) c.Pop(1);
  EXPECT_TRUE(*c.m_pCur == (MenuCursorLevel{5, 6, 7, 8}));
  EXPECT_EQ(c.m_pPrev, &c.m_vLevels[0]);

  struct Case {
    int32_t mode;
    MenuCursorLevel after;
  };
  // The Pop mode decides what happens to the level that becomes current, once the top level is
  // dropped.
  const Case cases[] = {
      {0, {0, 0, 0, 0}},  // zeroed
      {1, {1, 2, 3, 4}},  // kept
      {2, {5, 6, 7, 8}},  // given the dropped level's values
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    cMenuCursor m;
    *m.m_pCur = {1, 2, 3, 4};
    m.Push(0);
    *m.m_pCur = {5, 6, 7, 8};
    m.Pop(k.mode);
    // Popping down to one level also clears m_pPrev, because no level lies below it.
    ASSERT_EQ(m.m_vLevels.size(), 1u);
    EXPECT_EQ(m.m_pCur, &m.m_vLevels[0]);
    EXPECT_EQ(m.m_pPrev, nullptr);
    EXPECT_TRUE(*m.m_pCur == k.after);
  }

  // A copy points at its own levels.
  cMenuCursor copy = c;
  // The copy's pointers must address its own vector; sharing c's storage would leave them dangling
  // once c changes or dies.
  EXPECT_EQ(copy.m_pCur, &copy.m_vLevels.back());
  EXPECT_EQ(copy.m_pPrev, &copy.m_vLevels[0]);
}

TEST(media_MenuCursor, MoveCursorWrapsInTheGrid) {
  struct Case {
    WORD dir;
    int32_t column, row;          // before
    int32_t wantColumn, wantRow;  // after
  };
  const Case cases[] = {
      {D, 0, 2, 0, 0},  // down from the last row goes to the first
      {U, 0, 0, 0, 2},  // up from the first goes to the last
      {D, 0, 1, 0, 2},
      {R, 3, 1, 0, 1},  // 4 columns
      {L, 0, 1, 3, 1},
      {L | R, 1, 1, 0, 1},  // left wins
      {U | D, 1, 1, 1, 0},  // up wins
      {U | L, 0, 0, 3, 2},  // a diagonal moves both
      {0, 2, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dir " << c.dir << " at " << c.column << "," << c.row);
    cMenuCursor m;
    m.m_pCur->nColumn = c.column;
    m.m_pCur->nRow = c.row;
    // The grid's origin is (100, 50), with cells of 20 by 32, 4 columns and 3 rows. For example,
    // column 3 and row 1 give x = 3*20+100 = 160 and y = 1*32+50 = 82.
    MoveCursor(m, c.dir, 100, 50, 20, 32, 4, 3);
    EXPECT_EQ(m.m_pCur->nColumn, c.wantColumn);
    EXPECT_EQ(m.m_pCur->nRow, c.wantRow);
    EXPECT_EQ(m.m_pCur->nX, c.wantColumn * 20 + 100);
    EXPECT_EQ(m.m_pCur->nY, c.wantRow * 32 + 50);
  }
  // An empty or negative grid moves nothing (no row -1 is left behind).
  for (auto [columns, rows] : {std::pair{0, 3}, {4, 0}, {-1, 3}, {4, -1}}) {
    cMenuCursor m;
    *m.m_pCur = {1, 1, 9, 9};
    MoveCursor(m, U | L, 0, 0, 10, 10, columns, rows);
    EXPECT_TRUE(*m.m_pCur == (MenuCursorLevel{1, 1, 9, 9})) << columns << "x" << rows;
  }
}

TEST(media_MenuCursor, MoveListCursorScrollsWithoutWrapping) {
  struct Case {
    const char* what;
    WORD dir;
    int32_t page;
    int32_t index, top;          // before
    int32_t visible, total;
    int32_t wantIndex, wantTop;  // after
  };
  const Case cases[] = {
      {"down inside the page", D, 0, 1, 0, 4, 10, 2, 0},
      {"down at the page's last row scrolls", D, 0, 3, 0, 4, 10, 4, 1},
      {"up at the page's first row scrolls", U, 0, 4, 4, 4, 10, 3, 3},
      {"up at the first item stays", U, 0, 0, 0, 4, 10, 0, 0},
      {"down at the last item stays", D, 0, 9, 6, 4, 10, 9, 6},
      {"page right", R, 1, 1, 0, 4, 10, 4, 3},
      {"page right near the end stops at the end", R, 1, 5, 4, 4, 10, 8, 6},
      {"page right on the last page goes to the last", R, 1, 7, 6, 4, 10, 9, 6},
      {"page left", L, 1, 8, 6, 4, 10, 5, 3},
      {"page left on the first page goes to the first", L, 1, 2, 0, 4, 10, 0, 0},
      {"left and right without pages do nothing", R, 0, 2, 0, 4, 10, 2, 0},
      {"a list shorter than the page", D, 0, 2, 0, 4, 3, 2, 0},
      {"a short list paged right", R, 1, 0, 0, 4, 3, 2, 0},
      {"up and page left together", U | L, 1, 5, 4, 4, 10, 1, 1},
      {"an empty list rests at 0", D, 0, 3, 2, 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case runs twice, once on nRow and nY and once on nColumn and nX, so one table covers
    // both orientations.
    for (int32_t vertical : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.what << (vertical ? " (rows)" : " (columns)"));
      cMenuCursor m;
      int32_t& index = vertical ? m.m_pCur->nRow : m.m_pCur->nColumn;
      index = c.index;
      int32_t top = c.top;
      // The position is measured from 160 in steps of 16, and the other axis is fixed at 152.
      MoveListCursor(m, c.dir, vertical, top, 160, 16, 152, c.visible, c.total, c.page);
      EXPECT_EQ(index, c.wantIndex);
      EXPECT_EQ(top, c.wantTop);
      // The on-screen slot is the index less the top. With index 4 and top 1 this gives
      // (4-1)*16+160 = 208.
      int32_t along = (c.wantIndex - c.wantTop) * 16 + 160;
      EXPECT_EQ(vertical ? m.m_pCur->nY : m.m_pCur->nX, along);
      EXPECT_EQ(vertical ? m.m_pCur->nX : m.m_pCur->nY, 152);
    }
  }
}

}  // namespace
