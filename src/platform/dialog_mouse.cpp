// The mouse over a dialog: what a press, a move, a release or the wheel
// does to the control under it or to the one that holds the mouse.
#include "platform/internal/dialog_host.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/internal/window_internal.h"

namespace os::dialog_host {

namespace {

// A point of the owner's client area (the main window) as a point of the
// picture it shows; an owner that is not shown in a window of its own takes
// the picture's points as they are.
bool ToPicture(HWND owner, int x, int y, int* px, int* py) {
  RECT client{};
  HWND main = owner && GetSdlWindow(owner) ? owner : nullptr;
  if (!main || !GetClientRect(main, &client)) {
    *px = x, *py = y;
    return true;
  }
  return internal::WindowToPicture(client.right, client.bottom, x, y, px, py);
}

// What a click goes to: a group box, a static text and an icon take none, so
// that the click reaches the control under them (a round button inside a
// group box).
bool TakesClicks(const Control* c) {
  switch (c->t.kind) {
    case DlgItemKind::Static:
    case DlgItemKind::GroupBox:
    case DlgItemKind::Icon: return false;
    default: return c->enabled;
  }
}

Control* ControlAt(Dialog* d, int cx, int cy) {
  for (auto& cp : d->controls) {
    Control* c = cp.get();
    if (cx >= c->rc.left && cx < c->rc.right && cy >= c->rc.top && cy < c->rc.bottom && TakesClicks(c)) return c;
  }
  return nullptr;
}

bool OnCloseBox(const Dialog* d, int px, int py) {
  const int ow = d->cw + 2 * kFrame;
  return py >= d->y && py < d->y + kCaption && px >= d->x + ow - kCaption && px < d->x + ow;
}

// Where the caret at byte `i` of an edit control stands, pixels from where
// the text starts: the text is drawn from its first shown character, and the
// characters before it lie left of the control.
int EditCaretX(const Control* c, size_t i) {
  const std::string_view s = c->text;
  const size_t first = std::min(c->editFirst, s.size());
  return i < first ? -TextWidth(s.substr(i, first - i)) : TextWidth(s.substr(first, i - first));
}

// The caret place nearest to x pixels from an edit control's left edge,
// always between two characters.
size_t CaretAt(const Control* c, int x) {
  size_t best = 0;
  int bestDistance = 0;
  bool found = false;
  for (size_t i : EditBoundaries(c)) {
    const int distance = std::abs(x - kEditTextX - EditCaretX(c, i));
    if (!found || distance < bestDistance) best = i, bestDistance = distance, found = true;
  }
  return best;
}

// The character under x pixels from an edit control's left edge: the last
// shown one that starts at or left of x (the first shown one left of the text).
size_t CharAt(const Control* c, int x) {
  const size_t first = std::min(c->editFirst, c->text.size());
  size_t under = first;
  for (size_t i : EditBoundaries(c))
    if (i > first && i < c->text.size() && kEditTextX + EditCaretX(c, i) <= x) under = i;
  return under;
}

// A press in an edit control, x pixels from its left edge: it places the
// caret, and a drag from there selects; a second press soon after at about
// the same place selects the word under it.
constexpr DWORD kDoubleClickMs = 500;
constexpr int kDoubleClickSlack = 4;  // pixels the second press may stray

void EditPress(Dialog* d, Control* c, int x) {
  SetFocusTo(d, c, false);
  const DWORD now = timeGetTime();
  if (c->lastClickX != kNoEditClick && now - c->lastClick < kDoubleClickMs &&
      std::abs(x - c->lastClickX) <= kDoubleClickSlack) {
    const auto [from, to] = EditWordAt(c, CharAt(c, x));
    c->selStart = from, c->selEnd = to;
    c->lastClickX = kNoEditClick;  // a third press places the caret again
  } else {
    c->selStart = c->selEnd = CaretAt(c, x);
    c->lastClick = now, c->lastClickX = x;
    c->heldX = x;
    d->capture = c;
  }
  EditFollowCaret(c);
  Invalidate();
}

// The pointer moved (or the button came up) during a drag that began in an
// edit control: the selection runs from where the press fell to the caret
// place under the pointer, and the text scrolls to show it. Out past the
// edge of the text's room, it goes on from there in time (EditDragStep).
void EditDrag(Control* c, int x, bool up) {
  const bool wasBeyond = EditDragBeyond(c);
  c->heldX = x;
  if (!up && !wasBeyond && EditDragBeyond(c)) c->repeatAt = timeGetTime() + kRepeatEvery;
  const size_t caret = CaretAt(c, x);
  if (caret == c->selEnd) return;
  c->selEnd = caret;
  EditFollowCaret(c);
  Invalidate();
}

// The wheel over the dialog: it scrolls the list under the pointer, or else
// the list that has the focus, three rows a notch.
void Wheel(Dialog* d, int cx, int cy, int delta) {
  Control* c = ControlAt(d, cx, cy);
  if (!c || c->t.kind != DlgItemKind::ListBox) c = d->focus;
  if (!c || c->t.kind != DlgItemKind::ListBox || !c->enabled) return;
  const int turned = c->wheelRest + delta;
  c->wheelRest = turned % 120;
  ListScrollTo(c, c->top - turned / 120 * 3);
}

// The moves and the release of the left button while a control holds the
// mouse, at (x, y) in the control's own pixels. A button acts when the
// button is let go over it; let go elsewhere, it does nothing.
void CapturedMouse(Dialog* d, Control* c, UINT msg, int x, int y) {
  const bool up = msg == WM_LBUTTONUP;
  if (up) d->capture = nullptr;
  switch (c->t.kind) {
    case DlgItemKind::ScrollBar: SendMessage(c->hwnd, msg, 0, PackPoint(x, y)); return;
    case DlgItemKind::Edit: EditDrag(c, x, up); return;
    case DlgItemKind::ListBox:
      c->heldX = x, c->heldY = y;
      if (up) c->dragging = c->holding = false;
      else if (c->dragging)
        ListScrollTo(c, PositionAt(ListScroll(c), ListBarGeometry(c), y - ListBarRect(c).top - c->dragOffset));
      return;
    default: {
      const bool over = x >= 0 && x < c->rc.right - c->rc.left && y >= 0 && y < c->rc.bottom - c->rc.top;
      if (c->pushed != (over && !up)) c->pushed = over && !up, Invalidate();
      if (up && over) Click(c);
      return;
    }
  }
}

}  // namespace

bool EditDragBeyond(const Control* c) {
  if (c->t.kind != DlgItemKind::Edit || !c->dialog || c->dialog->capture != c) return false;
  return c->heldX < kEditTextX || c->heldX >= kEditTextX + EditRoom(c);
}

void EditDragStep(Control* c) {
  if (!EditDragBeyond(c)) return;
  const std::vector<size_t> at = EditBoundaries(c);
  size_t k = 0;
  while (k + 1 < at.size() && at[k] < c->selEnd) ++k;
  if (c->heldX < kEditTextX) k = k > 0 ? k - 1 : 0;
  else k = std::min(k + 1, at.size() - 1);
  if (at[k] == c->selEnd) return;
  c->selEnd = at[k];
  EditFollowCaret(c);
  Invalidate();
}

void HandleMouse(Dialog* d, UINT msg, WPARAM wParam, LPARAM lParam) {
  int x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
  if (msg == WM_MOUSEWHEEL && d->owner && GetSdlWindow(d->owner)) {
    // The wheel's place is in screen coordinates.
    POINT p{x, y};
    ScreenToClient(d->owner, &p);
    x = p.x, y = p.y;
  }
  int px, py;
  if (!ToPicture(d->owner, x, y, &px, &py)) return;
  const int cx = px - d->x - kFrame, cy = py - d->y - kFrame - kCaption;
  if (msg == WM_MOUSEWHEEL) {
    Wheel(d, cx, cy, int16_t((wParam >> 16) & 0xFFFF));
    return;
  }
  // What the left button went down on takes the mouse until it is let go.
  if (d->closeHeld) {
    // Drawn pressed while the pointer is over it; let go there, it closes.
    const bool over = OnCloseBox(d, px, py);
    const bool up = msg == WM_LBUTTONUP;
    if (d->closePushed != (over && !up)) d->closePushed = over && !up, Invalidate();
    if (!up) return;
    d->closeHeld = false;
    if (over) SendMessage(d->hwnd, WM_CLOSE, 0, 0);
    return;
  }
  if (Control* c = d->capture) {
    if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) CapturedMouse(d, c, msg, cx - c->rc.left, cy - c->rc.top);
    return;
  }
  if (msg == WM_RBUTTONUP) {
    Control* c = ControlAt(d, cx, cy);
    if (c && c->t.kind == DlgItemKind::ScrollBar)
      SendMessage(c->hwnd, WM_RBUTTONUP, 0, PackPoint(cx - c->rc.left, cy - c->rc.top));
    return;
  }
  if (msg != WM_LBUTTONDOWN) return;
  // The close box at the right end of the caption.
  if (OnCloseBox(d, px, py)) {
    d->closeHeld = d->closePushed = true;
    Invalidate();
    return;
  }
  Control* c = ControlAt(d, cx, cy);
  if (!c) return;
  const int ix = cx - c->rc.left, iy = cy - c->rc.top;
  switch (c->t.kind) {
    case DlgItemKind::Edit: EditPress(d, c, ix); return;
    case DlgItemKind::ListBox: ListPress(d, c, ix, iy); return;
    case DlgItemKind::ScrollBar:
      // As a scroll bar that is a tab stop: the click takes the focus.
      SetFocusTo(d, c);
      d->capture = c;
      SendMessage(c->hwnd, WM_LBUTTONDOWN, 1, PackPoint(ix, iy));
      return;
    default:
      if (IsButtonKind(c->t.kind)) {
        // The press takes the focus and holds the button down; the release decides.
        SetFocusTo(d, c);
        d->capture = c;
        c->pushed = true;
        Invalidate();
      }
      return;
  }
}

}  // namespace os::dialog_host
