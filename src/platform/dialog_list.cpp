#include "platform/internal/dialog_host.h"

#include <algorithm>

#include "platform/clock.h"

namespace os::dialog_host {

// List boxes: whole rows under a two-pixel margin; a list with more rows than
// fit has a scroll bar along its right edge, inside its border.

int ListRows(const Control* c) { return std::max(1, (c->rc.bottom - c->rc.top - 4) / RowHeight()); }
bool ListOverflows(const Control* c) { return int(c->items.size()) > ListRows(c); }
int ListMaxTop(const Control* c) { return std::max(0, int(c->items.size()) - ListRows(c)); }
// The first row shown, within what the rows allow now (rows may have gone).
int ListTop(const Control* c) { return std::clamp(c->top, 0, ListMaxTop(c)); }

// The scroll bar in the list's own pixels.
RECT ListBarRect(const Control* c) {
  const int w = c->rc.right - c->rc.left, h = c->rc.bottom - c->rc.top;
  return RECT{w - 1 - kListBar, 1, w - 1, h - 1};
}

// The list's rows as a scroll range: one position a row, a page the rows shown.
SCROLLINFO ListScroll(const Control* c) {
  const int top = ListTop(c);
  return SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, std::max(0, int(c->items.size()) - 1), UINT(ListRows(c)), top, top};
}

ScrollGeometry ListBarGeometry(const Control* c) {
  const RECT bar = ListBarRect(c);
  const SCROLLINFO si = ListScroll(c);
  return GeometryIn(bar.right - bar.left, bar.bottom - bar.top, true, si, si.nPos);
}

void ListScrollTo(Control* c, int top) {
  top = std::clamp(top, 0, ListMaxTop(c));
  if (top == c->top) return;
  c->top = top;
  Invalidate();
}

// Scrolls as little as shows the selected row.
void ListShowSelection(Control* c) {
  if (c->cursel < 0) return;
  ListScrollTo(c, std::clamp(c->top, c->cursel - ListRows(c) + 1, c->cursel));
}

void ListSelect(Control* c, int row) {
  if (c->items.empty()) return;
  row = std::clamp(row, 0, int(c->items.size()) - 1);
  if (row == c->cursel) return;
  c->cursel = row;
  ListShowSelection(c);
  Invalidate();
  Notify(c, LBN_SELCHANGE);
}


// One step of a list's bar: a row or a page of rows up or down.
void ListStep(Control* c, int code) {
  const int rows = ListRows(c);
  switch (code) {
    case SB_LINEUP: ListScrollTo(c, c->top - 1); return;
    case SB_LINEDOWN: ListScrollTo(c, c->top + 1); return;
    case SB_PAGEUP: ListScrollTo(c, c->top - rows); return;
    case SB_PAGEDOWN: ListScrollTo(c, c->top + rows); return;
    default: return;
  }
}

// A press on a list box at (x, y) in its own pixels: on its scroll bar a
// line or a page (held, repeated), or the thumb taken; on a row, that row
// chosen (twice in a short time: a double click). The margin under the last
// whole row holds no row.
void ListPress(Dialog* d, Control* c, int x, int y) {
  if (ListOverflows(c) && x >= ListBarRect(c).left) {
    const ScrollGeometry g = ListBarGeometry(c);
    const int p = y - ListBarRect(c).top;
    const int part = ScrollPartAt(g, p);
    if (part >= 0) {
      ListStep(c, part);
      HoldPart(c, WORD(part), x, y);
      d->capture = c;
    } else if (g.thumbLength > 0) {
      c->dragging = true, c->dragOffset = p - g.thumbStart, d->capture = c;
    }
    return;
  }
  SetFocusTo(d, c);
  const int shown = (y - 2) / RowHeight();
  if (y < 2 || shown >= ListRows(c)) return;
  const int row = ListTop(c) + shown;
  if (row >= int(c->items.size())) return;
  ListSelect(c, row);
  DWORD now = timeGetTime();
  bool dbl = row == c->lastClickRow && now - c->lastClick < 500;
  c->lastClick = now, c->lastClickRow = dbl ? -1 : row;
  if (dbl) Notify(c, LBN_DBLCLK);
}

ListComposition LayOutListComposition(const Control* c, int controlLeft, std::string_view comp) {
  const int top = ListTop(c);
  const bool chosenShown = c->cursel >= top && c->cursel < top + ListRows(c);
  ListComposition out;
  out.y = 2 + (chosenShown ? c->cursel - top : 0) * RowHeight();
  out.width = comp.empty() ? 0 : TextWidth(comp);
  out.x = kListTextX;
  if (controlLeft + out.x + out.width > kPictureW) out.x = std::max(kPictureW - out.width, 0) - controlLeft;
  return out;
}

void ListRepeat(Control* c) {
  if (!c->enabled || !ListOverflows(c)) return;
  const RECT bar = ListBarRect(c);
  if (c->heldX < bar.left || c->heldX >= bar.right || c->heldY < bar.top || c->heldY >= bar.bottom) return;
  if (ScrollPartAt(ListBarGeometry(c), c->heldY - bar.top) == c->heldCode) ListStep(c, c->heldCode);
}

}  // namespace os::dialog_host
