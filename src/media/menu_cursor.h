// The menu cursor of the scenes: a stack of levels, one per open menu, each
// holding the cursor's column and row and the pixel position the scene draws
// it at; and the two moves on the current level: in a grid with wrap-around,
// and in a scrolled list without it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/types.h"

struct MenuCursorLevel {
  int32_t nColumn = 0;
  int32_t nRow = 0;
  int32_t nX = 0;
  int32_t nY = 0;
};

class cMenuCursor {
 public:
  // One zeroed level, the current one.
  cMenuCursor();
  cMenuCursor(const cMenuCursor& other);
  cMenuCursor& operator=(const cMenuCursor& other);

  // Puts a zeroed level on top and makes it current; with mode 1 it starts as
  // a copy of the level below.
  void Push(int32_t mode);
  // With two levels or more: drops the top level. The new top is zeroed (mode
  // 0), kept (mode 1) or given the dropped level's values (mode 2).
  void Pop(int32_t mode);

  MenuCursorLevel* m_pCur = nullptr;   // the current level (the top)
  MenuCursorLevel* m_pPrev = nullptr;  // the level below it; null with one level
  std::vector<MenuCursorLevel> m_vLevels;

 private:
  void Relink();
};

// Moves the current level in a grid of columns x rows by the direction word
// (1 left, 2 right, 4 up, 8 down), wrapping around at the edges, and sets its
// position to (column * dx + x0, row * dy + y0). An empty grid moves nothing.
void MoveCursor(cMenuCursor& cursor, WORD dir, int32_t x0, int32_t y0, int32_t dx, int32_t dy,
                int32_t columns, int32_t rows);

// Moves the current level in a list of `total` items of which `visible` are
// shown from `top` on: up and down by one, and with `page` right and left by a
// page, never past either end; `top` follows so that the item stays shown.
// The index is the column (vertical 0) or the row (vertical 1); the position
// along the list is (index - top) * step + base, the other one `other`.
void MoveListCursor(cMenuCursor& cursor, WORD dir, int32_t vertical, int32_t& top, int32_t base,
                    int32_t step, int32_t other, int32_t visible, int32_t total, int32_t page);
