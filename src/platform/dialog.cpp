#include "platform/dialog.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/internal/font.h"
#include "platform/internal/text_wrap.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/test_script.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/internal/window_internal.h"

namespace os {

namespace {

constexpr int kFrame = 2;     // border around the dialog, pixels
constexpr int kCaption = 20;  // caption bar height
constexpr int kPictureW = 640, kPictureH = 480;

struct Dialog;

struct Control {
  HWND hwnd = nullptr;
  Dialog* dialog = nullptr;
  DlgItemTemplate t;
  RECT rc{};  // pixels in the dialog's client area
  std::string text;
  int check = 0;
  bool enabled = true;
  size_t selStart = 0, selEnd = 0;  // edit selection, bytes; the caret is at selEnd
  size_t limit = 0;                 // edit byte limit; 0: none
  std::vector<std::string> items;   // list box
  int cursel = -1;
  int top = 0;                      // list box: the first row shown
  int wheelRest = 0;                // list box: wheel turns short of a notch
  DWORD lastClick = 0;
  int lastClickRow = -1;
  SCROLLINFO scroll{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};  // scroll bar
  bool dragging = false;  // the thumb of the scroll bar (or of the list's bar) is held
  int dragOffset = 0;     // where on the thumb it was taken, pixels
  bool pushed = false;    // a button held down by the mouse, the pointer over it
};

struct Dialog {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  DlgTemplate t;
  DLGPROC proc = nullptr;
  std::vector<std::unique_ptr<Control>> controls;
  int x = 0, y = 0;  // outer top-left in picture coordinates
  int cw = 0, ch = 0;  // client size in pixels
  bool ended = false;
  bool shown = false;
  LRESULT result = 0;
  Control* focus = nullptr;
  Control* capture = nullptr;  // the control that takes the mouse while the left button is held
  bool closeHeld = false;      // the left button went down on the close box
};

// Window thread only: the dialogs on show and the windows that stand for them.
std::vector<Dialog*> g_stack;
std::map<HWND, Dialog*> g_dialogs;
std::map<HWND, Control*> g_controls;
std::map<std::pair<HWND, std::string>, void*> g_props;
thread_local KeyboardHookProc t_hook = nullptr;
// Shift as the routed key messages left it (the key state at the message,
// not at the time it is handled).
bool g_shiftDown = false;

std::mutex g_templatesMutex;
std::map<int, DlgTemplate> g_templates;

std::mutex g_responderMutex;
DialogResponder g_responder;
std::vector<DialogRecord> g_records;

std::shared_ptr<Font> g_font;
bool g_fontTried = false;

// Picture colours (0x00RRGGBB).
constexpr uint32_t kFace = 0xF0F0F0, kShadow = 0xA0A0A0, kDark = 0x404040, kText = 0x000000,
                   kGreyText = 0x8C8C8C, kWhite = 0xFFFFFF, kCaptionBar = 0x2B579A, kHighlight = 0x3399FF;

Control* FindControl(HWND hwnd) {
  auto it = g_controls.find(hwnd);
  return it == g_controls.end() ? nullptr : it->second;
}

Dialog* FindDialog(HWND hwnd) {
  auto it = g_dialogs.find(hwnd);
  return it == g_dialogs.end() ? nullptr : it->second;
}

Control* ItemOf(Dialog* d, int id) {
  if (!d) return nullptr;
  for (auto& c : d->controls)
    if (c->t.id == id) return c.get();
  return nullptr;
}

void Invalidate() { DisplayInvalidate(); }

int RowHeight();
// The width of a text as the controls draw it, pixels.
int TextWidth(std::string_view s);

void Notify(Control* c, WORD code) {
  if (!c->dialog || !c->dialog->hwnd) return;
  SendMessage(c->dialog->hwnd, WM_COMMAND, WPARAM(WORD(c->t.id)) | (WPARAM(code) << 16), LPARAM(c->hwnd));
}

bool IsButtonKind(DlgItemKind k) {
  return k == DlgItemKind::Button || k == DlgItemKind::DefButton || k == DlgItemKind::CheckBox ||
         k == DlgItemKind::Radio;
}

// Byte offset of the character before `pos` (double-byte aware).
size_t PrevChar(const std::string& s, size_t pos) {
  size_t i = 0, prev = 0;
  while (i < pos) {
    prev = i;
    i += (IsSjisLead((unsigned char)s[i]) && i + 1 < s.size()) ? 2 : 1;
  }
  return prev;
}

// Keeps a byte offset on a character boundary.
size_t Snap(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  size_t i = 0;
  while (i < pos) {
    size_t n = SjisNextChar(s, i);
    if (n > pos) return i;
    i = n;
  }
  return i;
}

void EditChanged(Control* c) {
  Invalidate();
  Notify(c, EN_UPDATE);
  Notify(c, EN_CHANGE);
}

void EditReplaceSelection(Control* c, const std::string& insert) {
  size_t a = std::min(c->selStart, c->selEnd), b = std::max(c->selStart, c->selEnd);
  std::string add = insert;
  if (c->limit) {
    size_t room = c->limit > c->text.size() - (b - a) ? c->limit - (c->text.size() - (b - a)) : 0;
    if (add.size() > room) {
      std::vector<char> cut(room + 1);
      add.resize(SjisCopyBounded(cut.data(), cut.size(), add));
    }
  }
  if (add.empty() && a == b) return;
  c->text.replace(a, b - a, add);
  c->selStart = c->selEnd = a + add.size();
  EditChanged(c);
}

// The radio group of a radio button: back to the item that starts it, on to
// the next start. Returns [first, end) and the button's own index.
struct RadioGroup {
  size_t first, end, self;
};
RadioGroup GroupOf(const Control* c) {
  const Dialog* d = c->dialog;
  size_t i = 0;
  while (d->controls[i].get() != c) ++i;
  size_t first = i;
  while (first > 0 && !d->controls[first]->t.group && d->controls[first - 1]->t.kind == DlgItemKind::Radio) --first;
  size_t end = first + 1;
  while (end < d->controls.size() && !d->controls[end]->t.group && d->controls[end]->t.kind == DlgItemKind::Radio) ++end;
  return RadioGroup{first, end, i};
}

void ClickRadio(Control* c) {
  RadioGroup g = GroupOf(c);
  for (size_t j = g.first; j < g.end; ++j) {
    Control* o = c->dialog->controls[j].get();
    if (o->t.kind == DlgItemKind::Radio) o->check = o == c ? 1 : 0;
  }
}

// An edit control that gains the focus from the keyboard has its whole text
// selected; from a click, the click places the caret.
void SetFocusTo(Dialog* d, Control* c, bool selectAll = true) {
  if (d->focus == c) return;
  Control* old = d->focus;
  d->focus = c;
  if (c && c->t.kind == DlgItemKind::Edit && selectAll) c->selStart = 0, c->selEnd = c->text.size();
  Invalidate();
  if (old && old->t.kind == DlgItemKind::Edit) Notify(old, EN_KILLFOCUS);
  if (old && old->t.kind == DlgItemKind::ListBox) Notify(old, LBN_KILLFOCUS);
}

void Click(Control* c) {
  if (!c->enabled) return;
  switch (c->t.kind) {
    case DlgItemKind::CheckBox: c->check = c->check ? 0 : 1; break;
    case DlgItemKind::Radio: ClickRadio(c); break;
    case DlgItemKind::Button:
    case DlgItemKind::DefButton: break;
    default: return;
  }
  Invalidate();
  Notify(c, BN_CLICKED);
}

bool Focusable(const Control* c) {
  if (!c->enabled) return false;
  switch (c->t.kind) {
    case DlgItemKind::Edit:
    case DlgItemKind::Button:
    case DlgItemKind::DefButton:
    case DlgItemKind::CheckBox:
    case DlgItemKind::ListBox: return true;
    case DlgItemKind::Radio: {
      // A radio group is one stop: its checked button, or its first.
      if (c->check) return true;
      RadioGroup g = GroupOf(c);
      for (size_t j = g.first; j < g.end; ++j)
        if (c->dialog->controls[j]->check) return false;
      return g.self == g.first;
    }
    default: return false;
  }
}

Control* FirstFocusable(Dialog* d) {
  for (auto& c : d->controls)
    if (Focusable(c.get())) return c.get();
  return nullptr;
}

void MoveFocus(Dialog* d, bool back) {
  size_t n = d->controls.size();
  if (!n) return;
  size_t at = n;
  for (size_t i = 0; i < n; ++i)
    if (d->controls[i].get() == d->focus) at = i;
  for (size_t step = 1; step <= n; ++step) {
    size_t i = at == n ? (back ? n - step : step - 1) : (back ? (at + n - step) % n : (at + step) % n);
    if (Focusable(d->controls[i].get())) {
      SetFocusTo(d, d->controls[i].get());
      return;
    }
  }
}

int DefaultButtonId(Dialog* d) {
  for (auto& c : d->controls)
    if (c->t.kind == DlgItemKind::DefButton) return c->t.id;
  return IDOK;
}

void Command(Dialog* d, int id) { SendMessage(d->hwnd, WM_COMMAND, WPARAM(WORD(id)), 0); }

void KeyInRadioGroup(Control* c, int dir) {
  Dialog* d = c->dialog;
  size_t i = 0;
  while (d->controls[i].get() != c) ++i;
  size_t j = i;
  for (;;) {
    if (dir > 0) {
      if (j + 1 >= d->controls.size()) return;
      Control* o = d->controls[j + 1].get();
      if (o->t.kind != DlgItemKind::Radio || o->t.group) return;
      ++j;
    } else {
      if (j == 0 || d->controls[j]->t.group) return;
      if (d->controls[j - 1]->t.kind != DlgItemKind::Radio) return;
      --j;
    }
    if (d->controls[j]->enabled) break;
  }
  Control* o = d->controls[j].get();
  SetFocusTo(d, o);
  Click(o);
}

// ---------------------------------------------------------------------------
// Scroll bars: an arrow box at each end and a thumb in the track between.
// The bar does not move itself: it tells its dialog what was asked, and the
// dialog sets the new position.

LPARAM PackPoint(int x, int y) { return LPARAM(DWORD(WORD(int16_t(x))) | (DWORD(WORD(int16_t(y))) << 16)); }

int ScrollMaxPos(const SCROLLINFO& si) {
  const int64_t page = std::min<int64_t>(si.nPage, INT32_MAX);
  return int(std::max<int64_t>(si.nMin, int64_t(si.nMax) - std::max<int64_t>(page - 1, 0)));
}

struct ScrollGeometry {
  int length = 0;       // along the bar
  int arrow = 0;        // each arrow box
  int thumbStart = 0;   // from the bar's start
  int thumbLength = 0;  // 0: no thumb (no room, or nothing to scroll)
  int span = 0;         // the thumb's travel
};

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

// The mouse on a scroll bar, at (x, y) in the bar's own pixels.
void ScrollMouse(Control* c, UINT msg, int x, int y) {
  const int p = c->t.vertical ? y : x;
  const ScrollGeometry g = GeometryOf(c, c->dragging ? c->scroll.nTrackPos : c->scroll.nPos);
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!c->enabled) return;
      if (p < g.arrow) {
        ScrollNotify(c, SB_LINEUP, 0);
      } else if (p >= g.length - g.arrow) {
        ScrollNotify(c, SB_LINEDOWN, 0);
      } else if (g.thumbLength == 0) {
        return;
      } else if (p < g.thumbStart) {
        ScrollNotify(c, SB_PAGEUP, 0);
      } else if (p >= g.thumbStart + g.thumbLength) {
        ScrollNotify(c, SB_PAGEDOWN, 0);
      } else {
        c->dragging = true;
        c->dragOffset = p - g.thumbStart;
        c->scroll.nTrackPos = c->scroll.nPos;
        return;
      }
      ScrollNotify(c, SB_ENDSCROLL, 0);
      return;
    case WM_MOUSEMOVE: {
      if (!c->dragging) return;
      const int track = PositionAt(c->scroll, g, p - c->dragOffset);
      if (track == c->scroll.nTrackPos) return;
      c->scroll.nTrackPos = track;
      Invalidate();
      ScrollNotify(c, SB_THUMBTRACK, track);
      return;
    }
    case WM_LBUTTONUP:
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

// ---------------------------------------------------------------------------
// List boxes: whole rows under a two-pixel margin; a list with more rows than
// fit has a scroll bar along its right edge, inside its border.

constexpr int kListBar = 16;  // the list's scroll bar, across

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

void HandleKey(Dialog* d, int vk) {
  Control* f = d->focus;
  bool shift = g_shiftDown;
  switch (vk) {
    case 0x09: MoveFocus(d, shift); return;
    case 0x0D:
      if (!GetCompositionString().empty()) return;  // the input method's Enter
      if (f && (f->t.kind == DlgItemKind::Button || f->t.kind == DlgItemKind::DefButton)) Click(f);
      else Command(d, DefaultButtonId(d));
      return;
    case 0x1B: Command(d, d->t.cancelId); return;
    default: break;
  }
  if (!f || !f->enabled) return;
  if (f->t.kind == DlgItemKind::Edit) {
    size_t& caret = f->selEnd;
    switch (vk) {
      case 0x08:  // Backspace
        if (f->selStart == f->selEnd && f->selEnd > 0) f->selStart = PrevChar(f->text, f->selEnd);
        EditReplaceSelection(f, "");
        break;
      case 0x2E:  // Delete
        if (f->selStart == f->selEnd) f->selEnd = SjisNextChar(f->text, f->selEnd);
        EditReplaceSelection(f, "");
        break;
      case 0x25: caret = PrevChar(f->text, caret), f->selStart = shift ? f->selStart : caret; break;
      case 0x27: caret = SjisNextChar(f->text, caret), f->selStart = shift ? f->selStart : caret; break;
      case 0x24: caret = 0, f->selStart = shift ? f->selStart : caret; break;
      case 0x23: caret = f->text.size(), f->selStart = shift ? f->selStart : caret; break;
      default: break;
    }
    Invalidate();
    return;
  }
  if (vk == 0x20 && IsButtonKind(f->t.kind)) Click(f);
  else if (f->t.kind == DlgItemKind::Radio && (vk == 0x25 || vk == 0x26)) KeyInRadioGroup(f, -1);
  else if (f->t.kind == DlgItemKind::Radio && (vk == 0x27 || vk == 0x28)) KeyInRadioGroup(f, 1);
  else if (f->t.kind == DlgItemKind::ListBox && vk == 0x26) ListSelect(f, f->cursel - 1);
  else if (f->t.kind == DlgItemKind::ListBox && vk == 0x28) ListSelect(f, f->cursel + 1);
}

int RowHeight() { return 14; }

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

// The caret place nearest to x pixels from an edit control's left edge.
size_t CaretAt(const Control* c, int x) {
  const int textX = 3;  // where the text starts, as drawn
  size_t best = 0;
  int bestDistance = std::abs(x - textX);
  for (size_t i = 0; i < c->text.size();) {
    i = SjisNextChar(c->text, i);
    const int distance = std::abs(x - textX - TextWidth(std::string_view(c->text).substr(0, i)));
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  return best;
}

// A press on a list box at (x, y) in its own pixels: on its scroll bar a
// line or a page, or the thumb taken; on a row, that row chosen (twice in
// a short time: a double click). The margin under the last whole row holds
// no row.
void ListPress(Dialog* d, Control* c, int x, int y) {
  if (ListOverflows(c) && x >= ListBarRect(c).left) {
    const ScrollGeometry g = ListBarGeometry(c);
    const int p = y - ListBarRect(c).top, rows = ListRows(c);
    if (p < g.arrow) ListScrollTo(c, c->top - 1);
    else if (p >= g.length - g.arrow) ListScrollTo(c, c->top + 1);
    else if (g.thumbLength == 0) return;
    else if (p < g.thumbStart) ListScrollTo(c, c->top - rows);
    else if (p >= g.thumbStart + g.thumbLength) ListScrollTo(c, c->top + rows);
    else c->dragging = true, c->dragOffset = p - g.thumbStart, d->capture = c;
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
    case DlgItemKind::ListBox:
      if (up) c->dragging = false;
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
    if (msg != WM_LBUTTONUP) return;
    d->closeHeld = false;
    if (OnCloseBox(d, px, py)) SendMessage(d->hwnd, WM_CLOSE, 0, 0);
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
    d->closeHeld = true;
    return;
  }
  Control* c = ControlAt(d, cx, cy);
  if (!c) return;
  const int ix = cx - c->rc.left, iy = cy - c->rc.top;
  switch (c->t.kind) {
    case DlgItemKind::Edit:
      SetFocusTo(d, c, false);
      c->selStart = c->selEnd = CaretAt(c, ix);
      Invalidate();
      return;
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

// Takes the main window's input for the dialog on top. True when the
// message was the dialog's.
bool RouteInput(Dialog* d, const MSG& m) {
  // Input comes from the SDL windows only; a message left for a dialog that
  // has ended is not input for the next one.
  if (!m.hwnd || !GetSdlWindow(m.hwnd)) return false;
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      if (m.wParam == 0x10) g_shiftDown = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      if (t_hook && t_hook(0, m.wParam, m.lParam) != 0) return true;
      if (m.message == WM_KEYDOWN) HandleKey(d, int(m.wParam));
      return true;
    }
    case WM_CHAR:
    case WM_IME_CHAR: {
      Control* f = d->focus;
      if (!f || f->t.kind != DlgItemKind::Edit || !f->enabled) return true;
      std::string s;
      if (m.message == WM_IME_CHAR && (m.wParam >> 8)) s = {char(m.wParam >> 8), char(m.wParam & 0xFF)};
      else if ((m.wParam & 0xFF) >= 0x20 && (m.wParam & 0xFF) != 0x7F) s = std::string(1, char(m.wParam));
      if (!s.empty()) EditReplaceSelection(f, s);
      return true;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: HandleMouse(d, m.message, m.wParam, m.lParam); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Drawing.

struct Canvas {
  uint32_t* px;
  int w, h;
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) const {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) px[size_t(y) * w + x] = c;
  }
  void Frame(int x0, int y0, int x1, int y1, uint32_t c) const {
    Fill(x0, y0, x1, y0 + 1, c), Fill(x0, y1 - 1, x1, y1, c);
    Fill(x0, y0, x0 + 1, y1, c), Fill(x1 - 1, y0, x1, y1, c);
  }
  void Text(int x, int y, const std::string& s, uint32_t c, const RECT* clip = nullptr) const {
    EnsureFont();
    if (!g_font || s.empty()) return;
    PixelBuffer b;
    b.pixels = px, b.width = w, b.height = h, b.pitch = w * 4, b.bpp = 32;
    b.rMask = 0xFF0000, b.gMask = 0xFF00, b.bMask = 0xFF;
    g_font->DrawLine(b, x, y, s, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255, clip);
  }
  static void EnsureFont() {
    if (g_fontTried) return;
    g_fontTried = true;
    FontDesc desc;
    desc.height = -12;
    desc.faceName = "ＭＳ Ｐゴシック";
    g_font = Font::Create(desc, GlyphMode::Antialiased);
  }
  int Measure(std::string_view s) const {
    EnsureFont();
    return g_font ? g_font->MeasureText(s).cx : int(s.size()) * 6;
  }
};

int TextWidth(std::string_view s) { return Canvas{nullptr, 0, 0}.Measure(s); }

// The lines of a static text within `width` pixels, as it is drawn.
std::vector<std::string> WrapLines(const Canvas& cv, const std::string& text, int width) {
  return WrapText(text, width, [&](std::string_view s) { return cv.Measure(s); });
}

void DrawArrow(const Canvas& cv, int x0, int y0, int x1, int y1, int direction, uint32_t ink) {
  // direction 0 up, 1 down, 2 left, 3 right: a small filled triangle.
  int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  for (int i = 0; i < 4; ++i) {
    switch (direction) {
      case 0: cv.Fill(mx - i, my - 2 + i, mx + i + 1, my - 1 + i, ink); break;
      case 1: cv.Fill(mx - i, my + 1 - i, mx + i + 1, my + 2 - i, ink); break;
      case 2: cv.Fill(mx - 2 + i, my - i, mx - 1 + i, my + i + 1, ink); break;
      default: cv.Fill(mx + 1 - i, my - i, mx + 2 - i, my + i + 1, ink); break;
    }
  }
}

// A scroll bar over (x0, y0) - (x1, y1): an arrow box at each end and the thumb between.
void DrawScrollBar(const Canvas& cv, int x0, int y0, int x1, int y1, bool vertical, const ScrollGeometry& g,
                   uint32_t ink) {
  cv.Fill(x0, y0, x1, y1, 0xE8E8E8);
  auto span = [&](int from, int len, uint32_t fill) {
    int a0 = vertical ? x0 : x0 + from, b0 = vertical ? y0 + from : y0;
    int a1 = vertical ? x1 : a0 + len, b1 = vertical ? b0 + len : y1;
    cv.Fill(a0, b0, a1, b1, fill);
    cv.Frame(a0, b0, a1, b1, kShadow);
    return RECT{a0, b0, a1, b1};
  };
  RECT first = span(0, g.arrow, kFace), last = span(g.length - g.arrow, g.arrow, kFace);
  DrawArrow(cv, first.left, first.top, first.right, first.bottom, vertical ? 0 : 2, ink);
  DrawArrow(cv, last.left, last.top, last.right, last.bottom, vertical ? 1 : 3, ink);
  if (g.thumbLength > 0) span(g.thumbStart, g.thumbLength, 0xC2C2C2);
}

void DrawControl(const Canvas& cv, int ox, int oy, const Control* c, bool focused) {
  int x0 = ox + c->rc.left, y0 = oy + c->rc.top, x1 = ox + c->rc.right, y1 = oy + c->rc.bottom;
  uint32_t ink = c->enabled ? kText : kGreyText;
  RECT clip{x0, y0, x1, y1};
  switch (c->t.kind) {
    case DlgItemKind::Static: {
      int y = y0;
      for (const std::string& line : WrapLines(cv, c->text, x1 - x0)) {
        cv.Text(x0, y, line, ink, &clip);
        y += RowHeight();
      }
      break;
    }
    case DlgItemKind::ScrollBar:
      DrawScrollBar(cv, x0, y0, x1, y1, c->t.vertical,
                    GeometryOf(c, c->dragging ? c->scroll.nTrackPos : c->scroll.nPos), ink);
      break;
    case DlgItemKind::GroupBox:
      cv.Frame(x0, y0 + 6, x1, y1, kShadow);
      cv.Fill(x0 + 6, y0, x0 + 10 + cv.Measure(c->text), y0 + 13, kFace);
      cv.Text(x0 + 8, y0, c->text, ink);
      break;
    case DlgItemKind::Icon:
      cv.Fill(x0, y0, x0 + 32, y0 + 32, kCaptionBar);
      cv.Fill(x0 + 8, y0 + 8, x0 + 24, y0 + 24, 0xF2C12E);
      break;
    case DlgItemKind::Edit: {
      cv.Fill(x0, y0, x1, y1, c->enabled ? kWhite : kFace);
      cv.Frame(x0, y0, x1, y1, focused ? kHighlight : kShadow);
      size_t a = std::min(c->selStart, c->selEnd), b = std::max(c->selStart, c->selEnd);
      int tx = x0 + 3, ty = y0 + std::max(0, (y1 - y0 - 13) / 2);
      RECT inner{x0 + 1, y0 + 1, x1 - 1, y1 - 1};
      if (focused && a != b) {
        int sx = tx + cv.Measure(c->text.substr(0, a)), ex = tx + cv.Measure(c->text.substr(0, b));
        cv.Fill(sx, ty, std::min(ex, x1 - 1), ty + 13, kHighlight);
      }
      cv.Text(tx, ty, c->text, ink, &inner);
      if (focused && a != b) {
        int sx = tx + cv.Measure(c->text.substr(0, a));
        cv.Text(sx, ty, c->text.substr(a, b - a), kWhite, &inner);
      }
      if (focused) {
        int cx = tx + cv.Measure(c->text.substr(0, c->selEnd));
        // The input method's composition, underlined, at the caret.
        std::string comp = GetCompositionString();
        if (!comp.empty()) {
          int cw = cv.Measure(comp);
          cv.Fill(cx, ty, std::min(cx + cw, x1 - 1), ty + 13, kWhite);
          cv.Text(cx, ty, comp, kText, &inner);
          cv.Fill(cx, ty + 13, std::min(cx + cw, x1 - 1), ty + 14, kText);
          cx += cw;
        }
        if (cx < x1 - 1) cv.Fill(cx, ty, cx + 1, ty + 13, kText);
      }
      break;
    }
    case DlgItemKind::Button:
    case DlgItemKind::DefButton: {
      // Held down by the mouse: darker, and its text a dot down and right.
      const int sink = c->pushed ? 1 : 0;
      cv.Fill(x0, y0, x1, y1, c->pushed ? 0xCCCCCC : 0xE1E1E1);
      cv.Frame(x0, y0, x1, y1, c->t.kind == DlgItemKind::DefButton || focused ? kHighlight : kShadow);
      if (focused) cv.Frame(x0 + 1, y0 + 1, x1 - 1, y1 - 1, kHighlight);
      int tw = cv.Measure(c->text);
      cv.Text(x0 + (x1 - x0 - tw) / 2 + sink, y0 + (y1 - y0 - 13) / 2 + sink, c->text, ink, &clip);
      break;
    }
    case DlgItemKind::CheckBox:
    case DlgItemKind::Radio: {
      int by = y0 + (y1 - y0 - 12) / 2;
      if (c->t.kind == DlgItemKind::Radio) {
        // A round button: ring and, when checked, a dot (distances from the middle).
        for (int yy = 0; yy < 12; ++yy)
          for (int xx = 0; xx < 12; ++xx) {
            int d2 = (2 * xx - 11) * (2 * xx - 11) + (2 * yy - 11) * (2 * yy - 11);
            const uint32_t inside = c->check && d2 <= 30 ? kText : c->pushed ? kFace : kWhite;
            const uint32_t ring = focused ? kHighlight : kDark;
            if (d2 <= 144) cv.Fill(x0 + xx, by + yy, x0 + xx + 1, by + yy + 1, d2 > 90 ? ring : inside);
          }
      } else {
        cv.Fill(x0, by, x0 + 12, by + 12, c->pushed ? kFace : kWhite);
        cv.Frame(x0, by, x0 + 12, by + 12, focused ? kHighlight : kDark);
      }
      if (c->check && c->t.kind == DlgItemKind::CheckBox)
        for (int i = 0; i < 6; ++i) {
          int dy = i < 2 ? i : 3 - (i - 2);
          cv.Fill(x0 + 3 + i, by + 5 + dy, x0 + 4 + i, by + 8 + dy, kText);
        }
      cv.Text(x0 + 16, y0 + (y1 - y0 - 13) / 2, c->text, ink, &clip);
      break;
    }
    case DlgItemKind::ListBox: {
      cv.Fill(x0, y0, x1, y1, kWhite);
      cv.Frame(x0, y0, x1, y1, focused ? kHighlight : kShadow);
      const bool bar = ListOverflows(c);
      const RECT barRect = ListBarRect(c);
      const int rowsRight = bar ? x0 + barRect.left : x1 - 1;
      RECT inner{x0 + 1, y0 + 1, rowsRight, y1 - 1};
      const int rows = ListRows(c), top = ListTop(c);
      for (int r = 0; r < rows && top + r < int(c->items.size()); ++r) {
        int row = top + r, ry = y0 + 2 + r * RowHeight();
        bool sel = row == c->cursel;
        if (sel) cv.Fill(x0 + 1, ry, rowsRight, ry + RowHeight(), kHighlight);
        cv.Text(x0 + 3, ry, c->items[size_t(row)], sel ? kWhite : ink, &inner);
      }
      if (bar)
        DrawScrollBar(cv, x0 + barRect.left, y0 + barRect.top, x0 + barRect.right, y0 + barRect.bottom, true,
                      ListBarGeometry(c), ink);
      break;
    }
  }
}

void DrawDialog(const Canvas& cv, const Dialog* d) {
  int ow = d->cw + 2 * kFrame, oh = d->ch + 2 * kFrame + kCaption;
  cv.Fill(d->x + 4, d->y + 4, d->x + ow + 4, d->y + oh + 4, 0x000000);  // shadow
  cv.Fill(d->x, d->y, d->x + ow, d->y + oh, kFace);
  cv.Frame(d->x, d->y, d->x + ow, d->y + oh, kDark);
  cv.Fill(d->x + 1, d->y + 1, d->x + ow - 1, d->y + kCaption, kCaptionBar);
  RECT capClip{d->x + 4, d->y, d->x + ow - kCaption, d->y + kCaption};
  cv.Text(d->x + 6, d->y + 4, d->t.caption, kWhite, &capClip);
  // The close box.
  int bx = d->x + ow - kCaption + 4, by = d->y + 5;
  for (int i = 0; i < 10; ++i) {
    cv.Fill(bx + i, by + i, bx + i + 2, by + i + 1, kWhite);
    cv.Fill(bx + 9 - i, by + i, bx + 11 - i, by + i + 1, kWhite);
  }
  int ox = d->x + kFrame, oy = d->y + kFrame + kCaption;
  for (const auto& c : d->controls) DrawControl(cv, ox, oy, c.get(), c.get() == d->focus);
}

void DrawOverlay(uint32_t* px, int w, int h) {
  Canvas cv{px, w, h};
  for (const Dialog* d : g_stack)
    if (d->shown) DrawDialog(cv, d);
}

// ---------------------------------------------------------------------------

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Control* c = FindControl(hwnd);
  if (!c) return 0;
  switch (msg) {
    case WM_SETTEXT: {
      c->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (c->t.kind == DlgItemKind::Edit) {
        c->selStart = c->selEnd = 0;
        EditChanged(c);
      }
      Invalidate();
      return 1;
    }
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      return LRESULT(SjisCopyBounded(reinterpret_cast<char*>(lParam), size_t(wParam), c->text));
    }
    case WM_GETTEXTLENGTH: return LRESULT(c->text.size());
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK:
      c->check = int(wParam);
      Invalidate();
      return 0;
    case BM_CLICK: Click(c); return 0;
    case EM_GETSEL: {
      DWORD a = DWORD(std::min(c->selStart, c->selEnd)), b = DWORD(std::max(c->selStart, c->selEnd));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return LRESULT(DWORD(std::min<DWORD>(a, 0xFFFF) | (std::min<DWORD>(b, 0xFFFF) << 16)));
    }
    case EM_SETSEL: {
      intptr_t a = intptr_t(int32_t(wParam)), b = intptr_t(int32_t(lParam));
      if (a == -1) {  // no selection: the caret stays
        c->selStart = c->selEnd;
      } else {
        size_t n = c->text.size();
        size_t sa = a < 0 ? n : std::min(size_t(a), n), sb = b < 0 ? n : std::min(size_t(b), n);
        c->selStart = Snap(c->text, sa), c->selEnd = Snap(c->text, sb);
      }
      Invalidate();
      return 0;
    }
    case EM_LIMITTEXT: c->limit = size_t(wParam); return 0;
    case LB_ADDSTRING:
      c->items.push_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
      Invalidate();
      return LRESULT(c->items.size() - 1);
    case LB_RESETCONTENT:
      c->items.clear(), c->cursel = -1, c->top = 0;
      Invalidate();
      return 0;
    case LB_SETCURSEL:
      c->cursel = int32_t(wParam) >= 0 && int32_t(wParam) < int(c->items.size()) ? int(wParam) : -1;
      ListShowSelection(c);
      Invalidate();
      return c->cursel < 0 ? LB_ERR : c->cursel;
    case LB_GETCURSEL: return c->cursel < 0 ? LB_ERR : c->cursel;
    case LB_GETTOPINDEX: return ListTop(c);
    case LB_GETCOUNT: return LRESULT(c->items.size());
    case LB_GETTEXTLEN:
      return wParam < c->items.size() ? LRESULT(c->items[wParam].size()) : LB_ERR;
    case LB_GETTEXT:
      if (wParam >= c->items.size() || !lParam) return LB_ERR;
      std::memcpy(reinterpret_cast<char*>(lParam), c->items[wParam].c_str(), c->items[wParam].size() + 1);
      return LRESULT(c->items[wParam].size());
    case SBM_SETSCROLLINFO:
      if (c->t.kind != DlgItemKind::ScrollBar || !lParam) return 0;
      return SetScroll(c, *reinterpret_cast<const SCROLLINFO*>(lParam));
    case SBM_GETSCROLLINFO: {
      if (c->t.kind != DlgItemKind::ScrollBar || !lParam) return 0;
      auto* out = reinterpret_cast<SCROLLINFO*>(lParam);
      const UINT mask = out->fMask;
      if (mask & SIF_RANGE) out->nMin = c->scroll.nMin, out->nMax = c->scroll.nMax;
      if (mask & SIF_PAGE) out->nPage = c->scroll.nPage;
      if (mask & SIF_POS) out->nPos = c->scroll.nPos;
      if (mask & SIF_TRACKPOS) out->nTrackPos = c->scroll.nTrackPos;
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (c->t.kind == DlgItemKind::ScrollBar)
        ScrollMouse(c, msg, int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF));
      return 0;
    case WM_ENABLE:
      c->enabled = wParam != 0;
      if (!c->enabled && c->dialog->focus == c) c->dialog->focus = nullptr;
      Invalidate();
      return 0;
    default: return 0;
  }
}

LRESULT DialogProcHost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Dialog* d = FindDialog(hwnd);
  if (!d) return 0;
  LRESULT r = d->proc ? d->proc(hwnd, msg, wParam, lParam) : 0;
  // As the default dialog procedure: an unanswered close is the cancel command.
  if (msg == WM_CLOSE && !r && !d->ended) Command(d, d->t.cancelId);
  return r;
}

std::vector<DialogItemRecord> Snapshot(const Dialog* d) {
  std::vector<DialogItemRecord> r;
  for (const auto& c : d->controls) r.push_back(DialogItemRecord{c->t.id, c->t.kind, c->text, c->check});
  return r;
}

Control* AddControl(Dialog* d, const DlgItemTemplate& item, const RECT& pixels) {
  auto c = std::make_unique<Control>();
  c->dialog = d;
  c->t = item;
  c->text = item.text;
  c->rc = pixels;
  c->hwnd = CreateMessageWindow(&ControlProc);
  g_controls[c->hwnd] = c.get();
  d->controls.push_back(std::move(c));
  return d->controls.back().get();
}

// What a dialog answered headless without a responder showed, for the
// person reading the program's output: its caption and its items' texts,
// with the state of its check boxes and radio buttons.
void PrintHeadlessDialog(const std::string& caption, const std::vector<DialogItemRecord>& shown, LRESULT result) {
  std::string items;
  for (const DialogItemRecord& r : shown) {
    std::string mark;
    if (r.kind == DlgItemKind::CheckBox) mark = r.check ? "[x] " : "[ ] ";
    else if (r.kind == DlgItemKind::Radio) mark = r.check ? "(*) " : "( ) ";
    if (r.text.empty() && mark.empty()) continue;
    items += (items.empty() ? "" : " | ") + mark + Cp932ToUtf8(r.text);
  }
  std::fprintf(stderr, "[dialog] %s: %s -> %ld\n", Cp932ToUtf8(caption).c_str(), items.c_str(), long(result));
}

// Ends a dialog as its close box does; one that will not end so is ended
// by its cancel button, or else with 0.
void CloseForEnd(Dialog* d) {
  SendMessage(d->hwnd, WM_CLOSE, 0, 0);
  if (!d->ended) Command(d, d->t.cancelId);
  if (!d->ended) d->ended = true, d->result = 0;
}

LRESULT RunDialog(const DlgTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  auto d = std::make_unique<Dialog>();
  d->t = t;
  d->proc = proc;
  d->owner = owner && FindDialog(owner) ? FindDialog(owner)->owner : owner;
  d->cw = DialogUnitsToPixels(t.cx), d->ch = DialogUnitsToPixels(t.cy);
  d->x = (kPictureW - d->cw - 2 * kFrame) / 2, d->y = (kPictureH - d->ch - 2 * kFrame - kCaption) / 2;
  d->hwnd = CreateMessageWindow(&DialogProcHost);
  g_dialogs[d->hwnd] = d.get();
  for (const DlgItemTemplate& it : t.items)
    AddControl(d.get(), it,
               RECT{DialogUnitsToPixels(it.x), DialogUnitsToPixels(it.y), DialogUnitsToPixels(it.x + it.cx),
                    DialogUnitsToPixels(it.y + it.cy)});
  Dialog* dp = d.get();
  g_stack.push_back(dp);
  if (g_stack.size() == 1) DisplaySetOverlay(&DrawOverlay);

  // A dialog that comes before the main window is on show (the start-up
  // dialog, before the drawing layer exists) shows the window and the display
  // for its own time; the window hears nothing of it.
  SDL_Window* sdl = dp->owner ? GetSdlWindow(dp->owner) : nullptr;
  const bool showHere = sdl && !IsHeadless() && !IsWindowVisible(dp->owner);
  const bool displayHere = sdl && !IsHeadless() && !DisplayWindow();
  if (showHere) {
    // Shown where the program put it, even where the display server would
    // place a newly shown window by itself.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(sdl, &wx, &wy);
    SDL_ShowWindow(sdl);
    SDL_SetWindowPosition(sdl, wx, wy);
  }
  if (displayHere) DisplayOpen(sdl);

  // The focus goes to the first control that takes it as the dialog has set
  // itself up (a radio group's checked button), unless the dialog chose one.
  Control* first = FirstFocusable(dp);
  if (SendMessage(dp->hwnd, WM_INITDIALOG, WPARAM(first ? first->hwnd : nullptr), param) && !dp->focus)
    if (Control* now = FirstFocusable(dp)) SetFocusTo(dp, now);
  if (!dp->ended) {
    dp->shown = true;
    Invalidate();
  }
  std::vector<DialogItemRecord> shown = Snapshot(dp);
  std::string shownCaption = dp->t.caption;

  DialogResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_responderMutex);
    responder = g_responder;
  }
  bool answeredHere = false;
  if (!dp->ended && responder) {
    responder(dp->hwnd);
  } else if (!dp->ended && IsHeadless() && !ScriptAnswersDialogs()) {
    // Nobody to answer: the default button, then cancel, then give up.
    answeredHere = true;
    Command(dp, DefaultButtonId(dp));
    if (!dp->ended) Command(dp, dp->t.cancelId);
    if (!dp->ended) dp->ended = true, dp->result = 0;
  }
  bool quit = false;
  WPARAM quitCode = 0;
  while (!dp->ended) {
    // The program was asked to end (SIGINT, SIGTERM, SIGHUP): the dialog closes as
    // its close box closes it, and the WM_CLOSE that the request made waits
    // for the owner, which closes the program in order once the dialog (and
    // any under it) is gone.
    if (CloseSignalled()) {
      CloseForEnd(dp);
      break;
    }
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      quit = true, quitCode = m.wParam;
      break;
    }
    if (g_stack.back() == dp && RouteInput(dp, m)) continue;
    if (m.message == WM_CLOSE && m.hwnd && m.hwnd == dp->owner && g_stack.back() == dp) {
      // The owner is asked to close (its close box, a signal, the game
      // ending itself): the dialog closes as its own close box closes it,
      // and the close goes on to the owner once the dialog (and any under
      // it) is gone, so that the program ends in order.
      CloseForEnd(dp);
      PostMessage(m.hwnd, WM_CLOSE, m.wParam, m.lParam);
      break;
    }
    DispatchMessage(&m);
  }
  if (quit) PostQuitMessage(int(quitCode));
  if (answeredHere) PrintHeadlessDialog(shownCaption, shown, dp->result);

  DialogRecord rec{t.id, shownCaption, std::move(shown), Snapshot(dp), dp->result};
  {
    std::lock_guard<std::mutex> lock(g_responderMutex);
    g_records.push_back(std::move(rec));
  }
  LRESULT result = dp->result;
  SendMessage(dp->hwnd, WM_DESTROY, 0, 0);
  // The controls hear of their end too, so that a procedure put in front of
  // one can take itself away.
  for (auto& c : dp->controls) SendMessage(c->hwnd, WM_DESTROY, 0, 0);
  g_stack.erase(std::find(g_stack.begin(), g_stack.end(), dp));
  if (g_stack.empty()) DisplaySetOverlay(nullptr);
  else Invalidate();
  if (displayHere) DisplayClose();
  if (showHere) SDL_HideWindow(sdl);
  for (auto& c : dp->controls) {
    g_controls.erase(c->hwnd);
    for (auto it = g_props.begin(); it != g_props.end();) it = it->first.first == c->hwnd ? g_props.erase(it) : std::next(it);
    DestroyMessageWindow(c->hwnd);
  }
  for (auto it = g_props.begin(); it != g_props.end();) it = it->first.first == dp->hwnd ? g_props.erase(it) : std::next(it);
  g_dialogs.erase(dp->hwnd);
  DestroyMessageWindow(dp->hwnd);
  return result;
}

}  // namespace

void RegisterDialogTemplate(const DlgTemplate& dialogTemplate) {
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  g_templates[dialogTemplate.id] = dialogTemplate;
}

const DlgTemplate* FindDialogTemplate(int id) {
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  auto it = g_templates.find(id);
  return it == g_templates.end() ? nullptr : &it->second;
}

int DialogUnitsToPixels(int units) { return units * 3 / 2; }

LRESULT DialogBoxParam(HINSTANCE, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const DlgTemplate* t = FindDialogTemplate(templateId);
  if (!t) return -1;
  DlgTemplate copy = *t;
  return RunDialog(copy, owner, proc, param);
}

LRESULT DialogBoxIndirectParam(const DlgTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  return RunDialog(dialogTemplate, owner, proc, param);
}

bool EndDialog(HWND dialog, LRESULT result) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  d->ended = true;
  d->result = result;
  // Wakes the modal loop when the end came from a message sent by another
  // thread, which the loop's wait does not return for.
  PostMessage(dialog, WM_NULL, 0, 0);
  return true;
}

bool IsDialog(HWND hwnd) { return FindDialog(hwnd) != nullptr; }
HWND ActiveDialog() { return g_stack.empty() ? nullptr : g_stack.back()->hwnd; }

bool GetDialogRect(HWND dialog, RECT* rect) {
  Dialog* d = FindDialog(dialog);
  if (!d || !rect) return false;
  POINT o{0, 0};
  if (d->owner) ClientToScreen(d->owner, &o);
  *rect = RECT{o.x + d->x, o.y + d->y, o.x + d->x + d->cw + 2 * kFrame, o.y + d->y + d->ch + 2 * kFrame + kCaption};
  return true;
}

bool SetDialogPosition(HWND dialog, int x, int y) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  POINT o{0, 0};
  if (d->owner) ClientToScreen(d->owner, &o);
  d->x = x - o.x, d->y = y - o.y;
  Invalidate();
  return true;
}

bool SetDialogCaption(HWND dialog, const char* text) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  d->t.caption = text ? text : "";
  Invalidate();
  return true;
}

bool GetDialogClientSize(HWND dialog, int* width, int* height) {
  Dialog* d = FindDialog(dialog);
  if (!d) return false;
  if (width) *width = d->cw;
  if (height) *height = d->ch;
  return true;
}

HWND CreateDlgItem(HWND dialog, const DlgItemTemplate& item, const RECT& pixels) {
  Dialog* d = FindDialog(dialog);
  if (!d || (item.id != 0 && ItemOf(d, item.id))) return nullptr;
  Control* c = AddControl(d, item, pixels);
  Invalidate();
  return c->hwnd;
}

bool MoveDlgItem(HWND item, const RECT& pixels) {
  Control* c = FindControl(item);
  if (!c) return false;
  c->rc = pixels;
  Invalidate();
  return true;
}

bool GetDlgItemRect(HWND item, RECT* pixels) {
  Control* c = FindControl(item);
  if (!c || !pixels) return false;
  *pixels = c->rc;
  return true;
}

int SetScrollInfo(HWND bar, int which, const SCROLLINFO* info, bool) {
  if (which != SB_CTL || !info) return 0;
  return int(SendMessage(bar, SBM_SETSCROLLINFO, 0, LPARAM(info)));
}

bool GetScrollInfo(HWND bar, int which, SCROLLINFO* info) {
  if (which != SB_CTL || !info) return false;
  return SendMessage(bar, SBM_GETSCROLLINFO, 0, LPARAM(info)) != 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  Control* c = ItemOf(FindDialog(dialog), id);
  return c ? c->hwnd : nullptr;
}

int GetDlgCtrlID(HWND item) {
  Control* c = FindControl(item);
  return c ? c->t.id : 0;
}

HWND GetParentDialog(HWND item) {
  Control* c = FindControl(item);
  return c ? c->dialog->hwnd : nullptr;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  Control* c = ItemOf(FindDialog(dialog), id);
  if (!c) {
    buffer[0] = 0;
    return 0;
  }
  return UINT(SjisCopyBounded(buffer, size_t(size), c->text));
}

bool SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return false;
  SendMessage(item, WM_SETTEXT, 0, LPARAM(text ? text : ""));
  return true;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

HWND SetFocus(HWND item) {
  Control* c = FindControl(item);
  if (!c) return nullptr;
  HWND old = c->dialog->focus ? c->dialog->focus->hwnd : nullptr;
  SetFocusTo(c->dialog, c);
  return old;
}

HWND GetFocus() {
  if (g_stack.empty() || !g_stack.back()->focus) return nullptr;
  return g_stack.back()->focus->hwnd;
}

bool EnableWindow(HWND item, bool enable) {
  Control* c = FindControl(item);
  if (!c) return false;
  bool was = !c->enabled;
  SendMessage(item, WM_ENABLE, enable ? 1 : 0, 0);
  return was;
}

bool IsWindowEnabled(HWND item) {
  Control* c = FindControl(item);
  return c && c->enabled;
}

void ClickDlgItem(HWND dialog, int id) {
  Dialog* d = FindDialog(dialog);
  Control* c = ItemOf(d, id);
  if (!c || !c->enabled) return;
  if (c->t.kind == DlgItemKind::Edit || c->t.kind == DlgItemKind::ListBox || IsButtonKind(c->t.kind))
    SetFocusTo(d, c);
  Click(c);
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  if (!proc) return nullptr;
  return internal::ReplaceWindowProc(hwnd, proc);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

bool SetProp(HWND hwnd, const char* name, void* value) {
  if (!hwnd || !name) return false;
  g_props[{hwnd, name}] = value;
  return true;
}

void* GetProp(HWND hwnd, const char* name) {
  auto it = g_props.find({hwnd, name ? name : ""});
  return it == g_props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, const char* name) {
  auto it = g_props.find({hwnd, name ? name : ""});
  if (it == g_props.end()) return nullptr;
  void* v = it->second;
  g_props.erase(it);
  return v;
}

void* SetKeyboardHook(KeyboardHookProc proc) {
  t_hook = proc;
  return proc ? reinterpret_cast<void*>(proc) : nullptr;
}

bool UnhookKeyboardHook(void* hook) {
  if (!hook || reinterpret_cast<void*>(t_hook) != hook) return false;
  t_hook = nullptr;
  return true;
}

LRESULT CallNextKeyboardHook(int, WPARAM, LPARAM) { return 0; }

void SetDialogResponder(DialogResponder responder) {
  std::lock_guard<std::mutex> lock(g_responderMutex);
  g_responder = std::move(responder);
}

std::vector<DialogRecord> TakeDialogRecords() {
  std::lock_guard<std::mutex> lock(g_responderMutex);
  std::vector<DialogRecord> r;
  r.swap(g_records);
  return r;
}

StaticTextLayout LayOutStaticText(const std::string& text, int width) {
  const Canvas cv{nullptr, 0, 0};
  StaticTextLayout out{WrapLines(cv, text, width), 0, RowHeight()};
  for (const std::string& line : out.lines) out.width = std::max(out.width, cv.Measure(line));
  return out;
}

std::vector<uint32_t> RenderDialogsForTest() {
  std::vector<uint32_t> px(size_t(kPictureW) * kPictureH, 0);
  DrawOverlay(px.data(), kPictureW, kPictureH);
  return px;
}

}  // namespace os
