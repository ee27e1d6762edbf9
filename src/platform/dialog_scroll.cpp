#include "platform/internal/dialog_host.h"

#include <algorithm>

#include "platform/clock.h"

namespace os::dialog_host {

// Scroll bars: an arrow box at each end and a thumb in the track between.
// The bar does not move itself: it tells its dialog what was asked, and the
// dialog sets the new position.

LPARAM PackPoint(int x, int y) { return LPARAM(DWORD(WORD(int16_t(x))) | (DWORD(WORD(int16_t(y))) << 16)); }

int ScrollMaxPos(const SCROLLINFO& si) {
  const int64_t page = std::min<int64_t>(si.nPage, INT32_MAX);
  return int(std::max<int64_t>(si.nMin, int64_t(si.nMax) - std::max<int64_t>(page - 1, 0)));
}


// A bar of w x h pixels running down (vertical) or across, showing `si` at `pos`.
ScrollGeometry GeometryIn(int w, int h, bool vertical, const SCROLLINFO& si, int pos) {
  ScrollGeometry g;
  g.length = vertical ? h : w;
  const int thick = vertical ? w : h;
  g.arrow = std::max(0, std::min(thick, g.length / 2));
  const int track = g.length - 2 * g.arrow;
  const int64_t range = int64_t(si.nMax) - si.nMin + 1;
  const int maxPos = ScrollMaxPos(si);
  if (range <= 0 || track < 8 || maxPos <= si.nMin) return g;
  const int64_t page = std::min<int64_t>(si.nPage, range);
  int64_t len = page > 0 ? std::max<int64_t>(8, track * page / range) : std::min(track, thick);
  g.thumbLength = int(std::min<int64_t>(len, track));
  g.span = track - g.thumbLength;
  const int64_t at = std::clamp(pos, si.nMin, maxPos) - int64_t(si.nMin);
  g.thumbStart = g.arrow + int(g.span * at / (int64_t(maxPos) - si.nMin));
  return g;
}

ScrollGeometry GeometryOf(const Control* c, int pos) {
  return GeometryIn(c->rc.right - c->rc.left, c->rc.bottom - c->rc.top, c->t.vertical, c->scroll, pos);
}

// The position whose thumb starts nearest to `start` pixels along the bar.
int PositionAt(const SCROLLINFO& si, const ScrollGeometry& g, int start) {
  const int maxPos = ScrollMaxPos(si);
  if (g.span <= 0) return si.nMin;
  const int64_t along = std::clamp(start - g.arrow, 0, g.span);
  const int64_t count = int64_t(maxPos) - si.nMin;
  return int(si.nMin + (along * count + g.span / 2) / g.span);
}

int SetScroll(Control* c, const SCROLLINFO& in) {
  SCROLLINFO& si = c->scroll;
  if (in.fMask & SIF_RANGE) si.nMin = in.nMin, si.nMax = std::max(in.nMin, in.nMax);
  if (in.fMask & SIF_PAGE) si.nPage = in.nPage;
  if (in.fMask & SIF_POS) si.nPos = in.nPos;
  si.nPos = std::clamp(si.nPos, si.nMin, ScrollMaxPos(si));
  if (!c->dragging) si.nTrackPos = si.nPos;
  Invalidate();
  return si.nPos;
}

void ScrollNotify(Control* c, WORD code, int pos) {
  if (!c->dialog || !c->dialog->hwnd) return;
  SendMessage(c->dialog->hwnd, c->t.vertical ? WM_VSCROLL : WM_HSCROLL, WPARAM(code) | (WPARAM(WORD(pos)) << 16),
              LPARAM(c->hwnd));
}

int ScrollPartAt(const ScrollGeometry& g, int p) {
  if (p < g.arrow) return SB_LINEUP;
  if (p >= g.length - g.arrow) return SB_LINEDOWN;
  if (g.thumbLength == 0) return -1;
  if (p < g.thumbStart) return SB_PAGEUP;
  if (p >= g.thumbStart + g.thumbLength) return SB_PAGEDOWN;
  return -1;
}

void HoldPart(Control* c, WORD code, int x, int y) {
  c->holding = true;
  c->heldCode = code;
  c->heldX = x, c->heldY = y;
  c->repeatAt = timeGetTime() + kRepeatDelay;
}

// The mouse on a scroll bar, at (x, y) in the bar's own pixels. A press on an
// arrow or the track asks for its step at once and holds the part; the end
// of the scroll is told when the button is let go.
void ScrollMouse(Control* c, UINT msg, int x, int y) {
  const int p = c->t.vertical ? y : x;
  const ScrollGeometry g = GeometryOf(c, c->dragging ? c->scroll.nTrackPos : c->scroll.nPos);
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (!c->enabled) return;
      const int part = ScrollPartAt(g, p);
      if (part >= 0) {
        HoldPart(c, WORD(part), x, y);
        ScrollNotify(c, WORD(part), 0);
      } else if (g.thumbLength > 0) {
        c->dragging = true;
        c->dragOffset = p - g.thumbStart;
        c->scroll.nTrackPos = c->scroll.nPos;
      }
      return;
    }
    case WM_MOUSEMOVE: {
      c->heldX = x, c->heldY = y;
      if (!c->dragging) return;
      const int track = PositionAt(c->scroll, g, p - c->dragOffset);
      if (track == c->scroll.nTrackPos) return;
      c->scroll.nTrackPos = track;
      Invalidate();
      ScrollNotify(c, SB_THUMBTRACK, track);
      return;
    }
    case WM_LBUTTONUP:
      if (c->holding) {
        c->holding = false;
        ScrollNotify(c, SB_ENDSCROLL, 0);
        return;
      }
      if (!c->dragging) return;
      c->dragging = false;
      ScrollNotify(c, SB_THUMBPOSITION, c->scroll.nTrackPos);
      ScrollNotify(c, SB_ENDSCROLL, 0);
      c->scroll.nTrackPos = c->scroll.nPos;
      Invalidate();
      return;
    default: return;
  }
}

// A held scroll bar steps again when the pointer is on the bar, over the
// part that was pressed (a page no longer once the thumb has reached it).
void ScrollRepeat(Control* c) {
  const int w = c->rc.right - c->rc.left, h = c->rc.bottom - c->rc.top;
  if (!c->enabled || c->heldX < 0 || c->heldX >= w || c->heldY < 0 || c->heldY >= h) return;
  if (ScrollPartAt(GeometryOf(c, c->scroll.nPos), c->t.vertical ? c->heldY : c->heldX) == c->heldCode)
    ScrollNotify(c, c->heldCode, 0);
}

namespace {

// Whether the control that holds the mouse steps in time: a held arrow or
// track, or a drag held out past an edit's edge.
bool StepsInTime(const Control* c) {
  return c && (c->holding || (c->t.kind == DlgItemKind::Edit && EditDragBeyond(c)));
}

}  // namespace

void RepeatHeldPart(Dialog* d) {
  Control* c = d->capture;
  if (!StepsInTime(c)) return;
  const DWORD now = timeGetTime();
  if (int32_t(now - c->repeatAt) < 0) return;
  c->repeatAt = now + kRepeatEvery;
  if (c->t.kind == DlgItemKind::ListBox) ListRepeat(c);
  else if (c->t.kind == DlgItemKind::Edit) EditDragStep(c);
  else ScrollRepeat(c);
}

DWORD HeldPartWait(const Dialog* d) {
  const Control* c = d->capture;
  if (!StepsInTime(c)) return kNothingHeld;
  const int32_t left = int32_t(c->repeatAt - timeGetTime());
  return left > 0 ? DWORD(left) : 0;
}

}  // namespace os::dialog_host
