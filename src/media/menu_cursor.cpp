/*
 * Keeps the cursor stack as a vector of levels with two cached pointers into it: the top and the
 * one below. Relink recomputes them after every change to the vector, copy or assignment, so
 * callers can use m_pCur directly. Both moves act only on the current level and end by turning its
 * cells into a pixel position. MoveCursor wraps the column and row into the grid. MoveListCursor
 * moves one index, scrolls top with it and clamps both to the list.
 */
#include "media/menu_cursor.h"

#include <algorithm>

namespace {

constexpr WORD kLeft = 1, kRight = 2, kUp = 4, kDown = 8;

}  // namespace

cMenuCursor::cMenuCursor() : m_vLevels(1) { Relink(); }

// Copied pointers would still point into the other cursor's vector, so they are rebuilt.
cMenuCursor::cMenuCursor(const cMenuCursor& other) : m_vLevels(other.m_vLevels) { Relink(); }

cMenuCursor& cMenuCursor::operator=(const cMenuCursor& other) {
  m_vLevels = other.m_vLevels;
  Relink();
  return *this;
}

// The pointers follow the vector, which moves its levels when it grows.
void cMenuCursor::Relink() {
  size_t n = m_vLevels.size();
  m_pCur = n ? &m_vLevels[n - 1] : nullptr;
  m_pPrev = n >= 2 ? &m_vLevels[n - 2] : nullptr;
}

void cMenuCursor::Push(int32_t mode) {
  m_vLevels.push_back(MenuCursorLevel{});
  Relink();
  if (mode == 1 && m_pPrev) *m_pCur = *m_pPrev;
}

void cMenuCursor::Pop(int32_t mode) {
  if (m_vLevels.size() < 2) return;
  // Taken before pop_back, since mode 2 needs the dropped values.
  MenuCursorLevel removed = m_vLevels.back();
  m_vLevels.pop_back();
  Relink();
  if (mode == 0) *m_pCur = MenuCursorLevel{};
  else if (mode == 2) *m_pCur = removed;
}

void MoveCursor(cMenuCursor& cursor, WORD dir, int32_t x0, int32_t y0, int32_t dx, int32_t dy,
                int32_t columns, int32_t rows) {
  MenuCursorLevel* c = cursor.m_pCur;
  // A grid without columns or rows has no cell to wrap to.
  if (!c || columns <= 0 || rows <= 0) return;
  if (dir & kLeft) --c->nColumn;
  else if (dir & kRight) ++c->nColumn;
  if (dir & kUp) --c->nRow;
  else if (dir & kDown) ++c->nRow;
  // With 3 rows, a row of -1 wraps to 2 and a row of 3 wraps to 0.
  if (c->nRow < 0) c->nRow = rows - 1;
  else if (c->nRow >= rows) c->nRow = 0;
  if (c->nColumn < 0) c->nColumn = columns - 1;
  else if (c->nColumn >= columns) c->nColumn = 0;
  c->nX = c->nColumn * dx + x0;
  c->nY = c->nRow * dy + y0;
}

void MoveListCursor(cMenuCursor& cursor, WORD dir, int32_t vertical, int32_t& top, int32_t base,
                    int32_t step, int32_t other, int32_t visible, int32_t total, int32_t page) {
  MenuCursorLevel* c = cursor.m_pCur;
  if (!c) return;
  int32_t& index = vertical ? c->nRow : c->nColumn;
  if (total <= 0) {
    // An empty list: the cursor rests on its first place.
    index = 0;
    top = 0;
  } else {
    if (dir & kUp) {
      // Stepping up from the first shown item scrolls the list up as well.
      if (index - top < 1) --top;
      --index;
    } else if (dir & kDown) {
      if (index - top >= visible - 1) ++top;
      ++index;
    }
    if (page) {
      if (dir & kRight) {
        // On the last page, paging right jumps to the last item. Otherwise the index and top both
        // move by visible - 1, so one item of the old page stays on screen.
        if (top == total - visible) {
          index = total - 1;
        } else {
          top += visible - 1;
          index += visible - 1;
        }
      } else if (dir & kLeft) {
        if (top == 0) {
          index = 0;
        } else {
          top -= visible - 1;
          index -= visible - 1;
        }
      }
    }
    // The clamps catch steps past either end. With total 10 and visible 4, paging right from top 5
    // and index 6 gives top 8 and index 9. Top is then cut to 6.
    index = std::clamp(index, int32_t(0), total - 1);
    top = std::clamp(top, int32_t(0), std::max(total - visible, int32_t(0)));
  }
  int32_t along = (index - top) * step + base;
  if (vertical) {
    c->nY = along;
    c->nX = other;
  } else {
    c->nX = along;
    c->nY = other;
  }
}
