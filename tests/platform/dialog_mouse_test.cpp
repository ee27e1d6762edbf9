// The dialog host with only a mouse, through the real path: SDL mouse events
// on the main window, mapped to the picture as the window shows it, to the
// control under the pointer. One small dialog: a group box around two round
// buttons (a static text over one), an edit holding text, a list with more
// rows than fit, a scroll bar and push buttons; a table of clicks, drags,
// holds and wheel turns, each followed by what the dialog then shows; the
// edit holding a text wider than itself, as it is drawn; and what is held
// going on in time with no input. Time passes on a test clock that the modal
// loop reads: in the table only while a step holds the button down, moved
// by a key of the test's; in the last test, moved by another thread alone.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialog_input.h"
#include "platform/dialog.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

using q4test::Key;
using q4test::TakeInput;

constexpr int kTemplate = 9101;
constexpr int kGroup = 300, kRadioA = 301, kRadioB = 302, kEdit = 303, kList = 304, kPush = 305;
constexpr int kNote = 306, kBar = 307;
constexpr int kLookKey = 0x78;  // F9: the test's hook notes what the dialog shows
constexpr int kTickKey = 0x79;  // F10: the test's hook moves the test clock on by kTick
constexpr int kPutKey = 0x7A;   // F11: the test's hook puts the next of g_puts into the edit, as the program would
constexpr DWORD kTick = 25;
constexpr int kBarMax = 20, kBarPage = 5;  // the scroll bar's range 0 .. 20, a page of 5
constexpr int kListRows = 5, kListItems = 20;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// What the dialog shows at a moment.
struct Look {
  int focus = 0;
  int radioA = 0, radioB = 0;
  int listSel = -1, listTop = 0;
  int selStart = 0, selEnd = 0;  // the edit's selection; the caret at its end
  int pushes = 0;                // commands of the push button so far
  int barPos = 0;                // the scroll bar's position
  int pushLook = 0;              // the push button drawn: 0 raised, 1 pressed, 2 neither
  std::string text = "abcdef";   // the edit's text (CP932); the rows that type change it
  int closeLook = 0;             // the close box drawn: 0 plain, 1 pressed, 2 neither
  bool operator==(const Look&) const = default;
};
void PrintTo(const Look& l, std::ostream* os) {
  *os << "{focus " << l.focus << ", radio " << l.radioA << l.radioB << ", list sel " << l.listSel << " top "
      << l.listTop << ", edit " << l.selStart << ".." << l.selEnd << ", pushes " << l.pushes << ", bar "
      << l.barPos << ", push drawn " << l.pushLook << ", text \"" << l.text << "\", close box drawn "
      << l.closeLook << "}";
}

int g_pushes = 0;
std::vector<Look> g_looks;
HWND g_main = nullptr;
std::deque<std::string> g_puts;  // what kPutKey puts, in turn

// The edit as drawn at a look: its pixels (0x00RRGGBB), row by row.
struct Field {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};
std::vector<Field> g_fields;

// The dialog's client area in the picture.
int g_clientX = 0, g_clientY = 0;

// The box around the dots of a button's text that differ from its face.
struct InkBox {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  bool operator==(const InkBox&) const = default;
  InkBox Moved(int d) const { return x1 < x0 ? *this : InkBox{x0 + d, y0 + d, x1 + d, y1 + d}; }
};
// A button as drawn: its face (a dot inside its frames) and its text's ink.
struct ButtonDrawn {
  uint32_t face;
  InkBox ink;
};
InkBox g_raisedInk;  // the push button's text, as drawn before any press
InkBox g_plainMark;  // the close box's mark, as drawn before any press

ButtonDrawn DrawnButton(const std::vector<uint32_t>& px, HWND dlg, int id) {
  RECT r{};
  EXPECT_TRUE(os::GetDlgItemRect(os::GetDlgItem(dlg, id), &r));
  auto at = [&](int x, int y) { return px[size_t(g_clientY + y) * 640 + size_t(g_clientX + x)] & 0xFFFFFFu; };
  ButtonDrawn b{at(r.left + 3, r.top + 3), {}};
  for (int y = r.top + 2; y < r.bottom - 2; ++y)
    for (int x = r.left + 2; x < r.right - 2; ++x)
      if (at(x, y) != b.face)
        b.ink = InkBox{std::min(b.ink.x0, x), std::min(b.ink.y0, y), std::max(b.ink.x1, x), std::max(b.ink.y1, y)};
  return b;
}

// The pressed look: a face darker than a raised button's (the OK button's),
// and the text a dot down and right of where it is drawn raised.
int PushLook(HWND dlg) {
  const std::vector<uint32_t> px = os::RenderDialogsForTest();
  const ButtonDrawn push = DrawnButton(px, dlg, kPush), raised = DrawnButton(px, dlg, IDOK);
  auto light = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
  if (push.face == raised.face && push.ink == g_raisedInk) return 0;
  if (light(push.face) < light(raised.face) && push.ink == g_raisedInk.Moved(1)) return 1;
  return 2;
}

// The close box at the right end of the caption bar (the dialog is 2 dots
// of frame and its client area wide, the bar 20 dots high under a dot of
// frame): a dot of its square left of its mark, and the box around its
// mark's white dots.
struct CloseDrawn {
  uint32_t square, bar;  // a dot of the square, a bare dot of the bar
  InkBox mark;
};
CloseDrawn DrawnCloseBox(const std::vector<uint32_t>& px, HWND dlg) {
  RECT d{};
  EXPECT_TRUE(os::GetDialogRect(dlg, &d));
  POINT o{0, 0};
  os::ClientToScreen(g_main, &o);
  const int x0 = d.left - o.x, y0 = d.top - o.y, right = d.right - o.x;
  auto at = [&](int x, int y) { return px[size_t(y) * 640 + size_t(x)] & 0xFFFFFFu; };
  CloseDrawn c{at(right - 19, y0 + 2), at(x0 + 3, y0 + 2), {}};
  for (int y = y0 + 1; y < y0 + 20; ++y)
    for (int x = right - 20; x < right - 1; ++x)
      if (at(x, y) == 0xFFFFFF)
        c.mark = InkBox{std::min(c.mark.x0, x), std::min(c.mark.y0, y), std::max(c.mark.x1, x), std::max(c.mark.y1, y)};
  return c;
}

// The pressed look: the square darker than the bar, and the mark a dot down
// and right of where it is drawn plain.
int CloseLook(HWND dlg) {
  const CloseDrawn c = DrawnCloseBox(os::RenderDialogsForTest(), dlg);
  auto light = [](uint32_t v) { return (v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF); };
  if (c.square == c.bar && c.mark == g_plainMark) return 0;
  if (light(c.square) < light(c.bar) && c.mark == g_plainMark.Moved(1)) return 1;
  return 2;
}

LRESULT MouseDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      os::SendDlgItemMessage(dlg, kRadioA, os::BM_SETCHECK, 1, 0);
      os::SetDlgItemText(dlg, kEdit, "abcdef");
      for (int i = 0; i < kListItems; ++i) {
        const std::string row = "row " + std::to_string(i);
        os::SendDlgItemMessage(dlg, kList, os::LB_ADDSTRING, 0, LPARAM(row.c_str()));
      }
      {
        const os::SCROLLINFO si{sizeof(os::SCROLLINFO), os::SIF_RANGE | os::SIF_PAGE | os::SIF_POS, 0, kBarMax,
                                kBarPage, 0, 0};
        os::SetScrollInfo(os::GetDlgItem(dlg, kBar), os::SB_CTL, &si, true);
      }
      return 1;
    case WM_HSCROLL: {
      // The scroll bar moves as it is asked: a line, a page, or where its thumb was taken.
      HWND bar = os::GetDlgItem(dlg, kBar);
      os::SCROLLINFO si{sizeof(os::SCROLLINFO), os::SIF_ALL, 0, 0, 0, 0, 0};
      os::GetScrollInfo(bar, os::SB_CTL, &si);
      int pos = si.nPos;
      switch (WORD(wParam & 0xFFFF)) {
        case os::SB_LINELEFT: pos -= 1; break;
        case os::SB_LINERIGHT: pos += 1; break;
        case os::SB_PAGELEFT: pos -= kBarPage; break;
        case os::SB_PAGERIGHT: pos += kBarPage; break;
        case os::SB_THUMBTRACK:
        case os::SB_THUMBPOSITION: pos = int(int16_t(wParam >> 16)); break;
        default: return 1;
      }
      si.fMask = os::SIF_POS, si.nPos = pos;
      os::SetScrollInfo(bar, os::SB_CTL, &si, true);
      return 1;
    }
    case WM_COMMAND: {
      const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
      if (id == kPush && code == os::BN_CLICKED) ++g_pushes;
      if ((id == IDOK || id == IDCANCEL) && code == os::BN_CLICKED) os::EndDialog(dlg, id);
      return 1;
    }
    default: return 0;
  }
}

// The edit as drawn now. In the picture, the dialog's client area lies
// under a frame of 2 dots and a caption of 20.
Field FieldOf(HWND dlg) {
  RECT d{}, e{};
  os::GetDialogRect(dlg, &d);
  os::GetDlgItemRect(os::GetDlgItem(dlg, kEdit), &e);
  POINT o{0, 0};
  os::ClientToScreen(g_main, &o);
  const int x0 = d.left - o.x + 2 + e.left, y0 = d.top - o.y + 22 + e.top;
  const std::vector<uint32_t> picture = os::RenderDialogsForTest();
  Field f{e.right - e.left, e.bottom - e.top, {}};
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) f.px.push_back(picture[size_t(y0 + y) * 640 + size_t(x0 + x)]);
  return f;
}

// The columns of a field where the caret stands: 13 dots of black, one above
// the other.
std::vector<int> CaretColumns(const Field& f) {
  std::vector<int> at;
  for (int x = 0; x < f.w; ++x) {
    int run = 0, longest = 0;
    for (int y = 0; y < f.h; ++y) longest = std::max(longest, run = f.At(x, y) == 0 ? run + 1 : 0);
    if (longest >= 13) at.push_back(x);
  }
  return at;
}

LRESULT LookHook(int, WPARAM vk, LPARAM lParam) {
  if (DWORD(lParam) & 0x80000000u) return 0;
  if (vk == kTickKey) {
    os::AdvanceTestClock(kTick);
    return 1;
  }
  if (vk == kPutKey && !g_puts.empty()) {
    os::SetDlgItemText(os::ActiveDialog(), kEdit, g_puts.front().c_str());
    g_puts.pop_front();
    return 1;
  }
  if (vk != kLookKey) return 0;
  HWND dlg = os::ActiveDialog();
  Look l;
  l.focus = os::GetDlgCtrlID(os::GetFocus());
  l.radioA = int(os::SendDlgItemMessage(dlg, kRadioA, os::BM_GETCHECK, 0, 0));
  l.radioB = int(os::SendDlgItemMessage(dlg, kRadioB, os::BM_GETCHECK, 0, 0));
  l.listSel = int(os::SendDlgItemMessage(dlg, kList, os::LB_GETCURSEL, 0, 0));
  l.listTop = int(os::SendDlgItemMessage(dlg, kList, os::LB_GETTOPINDEX, 0, 0));
  DWORD a = 0, b = 0;
  os::SendDlgItemMessage(dlg, kEdit, os::EM_GETSEL, WPARAM(&a), LPARAM(&b));
  l.selStart = int(a), l.selEnd = int(b);
  l.pushes = g_pushes;
  char text[256];
  os::GetDlgItemText(dlg, kEdit, text, sizeof text);
  l.text = text;
  os::SCROLLINFO si{sizeof(os::SCROLLINFO), os::SIF_POS, 0, 0, 0, 0, 0};
  os::GetScrollInfo(os::GetDlgItem(dlg, kBar), os::SB_CTL, &si);
  l.barPos = si.nPos;
  l.pushLook = PushLook(dlg);
  l.closeLook = CloseLook(dlg);
  g_looks.push_back(l);
  g_fields.push_back(FieldOf(dlg));
  return 1;
}

// A place in the dialog: a control's rectangle (client pixels) to a point of it.
struct Place {
  int id;  // 0: the dialog's client area
  std::function<POINT(const RECT&)> at;
};

// One step of the table: the left button goes down at `press` and is held
// there `heldMs`, the pointer moves to `release` (when one is named) and the
// button comes up there (`presses` times, as a double-click); or, with
// `notches`, the pointer rests at `press` and the wheel turns (reported
// flipped, as some devices do, with `flipped`). With `stillDown` the button
// stays down, and the next step begins by moving to its `press`. With
// `retype`, the edit's whole text is first replaced by it (a click at the
// edit's right end, Home, Shift+End and the text typed); with `put`, the
// program puts it there (a text that cannot be typed); `typed` is typed
// after the step.
struct Step {
  const char* what;
  Place press, release;
  int notches;
  Look after;
  DWORD heldMs = 0;
  bool stillDown = false;
  bool flipped = false;
  int presses = 1;
  const char8_t* retype = nullptr;
  const char8_t* typed = nullptr;
  const char* put = nullptr;  // CP932
};

POINT Mid(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// How the picture lies in the main window.
struct Shown {
  const char* what;
  bool fullScreen;
  int w, h;      // the client area
  RECT picture;  // where the picture lies in it
};

class platform_DialogMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4DialogMouseMain", &MainProc, 0});
    main_ = os::CreateWindow("Q4DialogMouseMain", "main", 0, 50, 60, 640, 480);
    ASSERT_NE(main_, nullptr);
    g_main = main_;
    g_looks.clear();
    g_fields.clear();
    g_puts.clear();
    os::DlgTemplate t;
    t.id = kTemplate;
    t.caption = "マウス";
    t.cx = 200, t.cy = 90;
    t.items = {
        {kGroup, os::DlgItemKind::GroupBox, 5, 5, 120, 40, "グループ"},
        {kRadioA, os::DlgItemKind::Radio, 12, 16, 80, 10, "A", true},
        {kRadioB, os::DlgItemKind::Radio, 12, 30, 80, 10, "B"},
        {kEdit, os::DlgItemKind::Edit, 5, 50, 100, 12, ""},
        // 81 dots high: five whole rows of 14 under a margin of 2, and a strip.
        {kList, os::DlgItemKind::ListBox, 130, 5, 60, 54, ""},
        {kPush, os::DlgItemKind::Button, 5, 70, 50, 14, "押す"},
        {IDOK, os::DlgItemKind::DefButton, 140, 70, 50, 14, "OK"},
        // 105 x 12 dots across: arrow boxes of 12, a thumb of 19 with 62 dots of travel.
        {kBar, os::DlgItemKind::ScrollBar, 60, 63, 70, 8, ""},
    };
    // A static text over round button B's label; it comes before the button,
    // so that a static text taking clicks would take this one.
    t.items.insert(t.items.begin() + 1, {kNote, os::DlgItemKind::Static, 30, 31, 40, 8, "注"});
    os::RegisterDialogTemplate(t);
    os::TakeDialogRecords();
    os::SetKeyboardHook(&LookHook);
  }
  void TearDown() override {
    os::DisplaySetFullScreen(false);
    os::UninstallTestClock();
    os::SetDialogResponder(nullptr);
    os::SetKeyboardHook(nullptr);
    if (main_) os::DestroyWindow(main_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    os::TakeDialogRecords();
  }
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(platform_DialogMouse, ClicksDragsAndTheWheelReachTheControlUnderThePointer) {
  const int abc = os::LayOutStaticText("abc", 1000).width, a = os::LayOutStaticText("a", 1000).width;
  // The width of a text as the controls draw it.
  auto width = [](const char* s) { return os::LayOutStaticText(s, 1000).width; };
  auto in = [](int id, std::function<POINT(const RECT&)> at) { return Place{id, std::move(at)}; };
  auto mid = [](int id) { return Place{id, Mid}; };
  // The list's scroll bar runs down its right edge inside the border, 16
  // dots across, with an arrow box of 16 dots at each end; the rows lie left
  // of it, from 2 dots under the top.
  auto bar = [&](int y) { return in(kList, [y](const RECT& r) { return POINT{r.right - 9, r.top + y}; }); };
  auto row = [&](int y) { return in(kList, [y](const RECT& r) { return POINT{r.left + 20, r.top + y}; }); };
  // A dot `dx` from a control's left edge, half way down.
  auto across = [&](int id, int dx) {
    return in(id, [dx](const RECT& r) { return POINT{r.left + dx, (r.top + r.bottom) / 2}; });
  };
  const Place beside = in(0, [](const RECT&) { return POINT{120, 125}; });  // the dialog's bare face
  const Place belowList = in(kList, [](const RECT& r) { return POINT{r.right - 9, r.bottom + 60}; });
  // The close box: the caption's right end, 20 dots square, over the client area's top right.
  const Place closeBox = in(0, [](const RECT&) { return POINT{300 - 8, -12}; });
  const int lastTop = kListItems - kListRows;
  const Step steps[] = {
      {"radio B's label, inside the group box", across(kRadioB, 20), {}, 0, {kRadioB, 0, 1, -1, 0, 0, 0, 0}},
      {"radio A's circle", across(kRadioA, 6), {}, 0, {kRadioA, 1, 0, -1, 0, 0, 0, 0}},
      {"the group box's bare part", in(kGroup, [](const RECT& r) { return POINT{r.right - 8, r.bottom - 8}; }), {}, 0,
       {kRadioA, 1, 0, -1, 0, 0, 0, 0}},
      {"the edit between c and d", across(kEdit, 3 + abc), {}, 0, {kEdit, 1, 0, -1, 0, 3, 3, 0}},
      {"the edit again, after a", across(kEdit, 3 + a), {}, 0, {kEdit, 1, 0, -1, 0, 1, 1, 0}},
      {"the push button, slid off before the release", mid(kPush), beside, 0, {kPush, 1, 0, -1, 0, 1, 1, 0}},
      {"pressed beside, let go on the push button", beside, mid(kPush), 0, {kPush, 1, 0, -1, 0, 1, 1, 0}},
      {"the push button", mid(kPush), {}, 0, {kPush, 1, 0, -1, 0, 1, 1, 1}},
      {"the wheel down a notch over the list", row(30), {}, -1, {kPush, 1, 0, -1, 3, 1, 1, 1}},
      {"the bar's down arrow", bar(80 - 8), {}, 0, {kPush, 1, 0, -1, 4, 1, 1, 1}},
      // At top 4 the thumb lies from 25 to 36 dots down the bar.
      {"the track under the thumb", bar(1 + 55), {}, 0, {kPush, 1, 0, -1, 4 + kListRows, 1, 1, 1}},
      // At top 9 the thumb lies from 37 to 48; dragged far below the list.
      {"the thumb dragged to the end", bar(1 + 42), belowList, 0, {kPush, 1, 0, -1, lastTop, 1, 1, 1}},
      {"the strip under the last whole row", row(2 + kListRows * 14 + 3), {}, 0, {kList, 1, 0, -1, lastTop, 1, 1, 1}},
      {"the second row shown", row(2 + 14 + 7), {}, 0, {kList, 1, 0, lastTop + 1, lastTop, 1, 1, 1}},
      {"the wheel up far over the list", row(30), {}, 10, {kList, 1, 0, lastTop + 1, 0, 1, 1, 1}},
      {"the static text over round button B", mid(kNote), {}, 0, {kRadioB, 0, 1, lastTop + 1, 0, 1, 1, 1}},
      // Held: a step at once, then one at 400 ms and every 50 ms after. At
      // top 5 the thumb lies from 28 to 39 dots down the bar, at top 10 from
      // 40 to 51: the page steps stop once it is under the pointer.
      {"the list's track under the thumb, held", bar(1 + 45), {}, 0, {kRadioB, 0, 1, lastTop + 1, 10, 1, 1, 1}, 575},
      {"the list's up arrow, held", bar(8), {}, 0, {kRadioB, 0, 1, lastTop + 1, 5, 1, 1, 1}, 575},
      {"the list's down arrow, slid off while held", bar(80 - 8), beside, 0, {kRadioB, 0, 1, lastTop + 1, 6, 1, 1, 1},
       0, true},
      {"held on beside it", beside, beside, 0, {kRadioB, 0, 1, lastTop + 1, 6, 1, 1, 1}, 575},
      {"the strip under the last whole row, rows below it", row(2 + kListRows * 14 + 3), {}, 0,
       {kList, 0, 1, lastTop + 1, 6, 1, 1, 1}},
      {"the wheel down a notch, reported flipped", row(30), {}, -1, {kList, 0, 1, lastTop + 1, 9, 1, 1, 1}, 0, false,
       true},
      // The scroll bar's right arrow box lies from 93 dots on; at position 5
      // its thumb lies from 31 to 50, at 10 from 50 to 69, at 15 from 70 to 89.
      {"the scroll bar's right arrow, held", across(kBar, 99), {}, 0, {kBar, 0, 1, lastTop + 1, 9, 1, 1, 1, 5}, 575},
      {"the scroll bar's track right of the thumb, held", across(kBar, 80), {}, 0,
       {kBar, 0, 1, lastTop + 1, 9, 1, 1, 1, 15}, 575},
      {"the close box, let go beside it", closeBox, beside, 0, {kBar, 0, 1, lastTop + 1, 9, 1, 1, 1, 15}},
      // Held down, it is drawn pressed while the pointer is over it.
      {"the close box, held", closeBox, {}, 0, {kBar, 0, 1, lastTop + 1, 9, 1, 1, 1, 15, 0, "abcdef", 1}, 0, true},
      {"held, slid off it", beside, beside, 0, {kBar, 0, 1, lastTop + 1, 9, 1, 1, 1, 15, 0, "abcdef", 0}, 0, true},
      {"held, back over it", closeBox, {}, 0, {kBar, 0, 1, lastTop + 1, 9, 1, 1, 1, 15, 0, "abcdef", 1}, 0, true},
      {"let go beside it", beside, {}, 0, {kBar, 0, 1, lastTop + 1, 9, 1, 1, 1, 15, 0, "abcdef", 0}},
      {"the push button, held", mid(kPush), {}, 0, {kPush, 0, 1, lastTop + 1, 9, 1, 1, 1, 15, 1}, 0, true},
      {"held, slid off it", beside, beside, 0, {kPush, 0, 1, lastTop + 1, 9, 1, 1, 1, 15, 0}, 0, true},
      {"held, back over it", mid(kPush), {}, 0, {kPush, 0, 1, lastTop + 1, 9, 1, 1, 1, 15, 1}, 0, true},
      {"let go over it", mid(kPush), {}, 0, {kPush, 0, 1, lastTop + 1, 9, 1, 1, 2, 15, 0}},
      // The edit, typed into first. A click lands between two characters,
      // never inside a double-byte one, so that what is typed next leaves
      // them whole.
      {"あいう, a click just right of the middle of い, then x typed",
       across(kEdit, 3 + width("あ") + width("い") / 2 + 1), {}, 0,
       {kEdit, 0, 1, lastTop + 1, 9, 5, 5, 2, 15, 0, "あいxう"}, 0, false, false, 1, u8"あいう", u8"x"},
      {"あいう, a click just left of the middle of い, then x typed",
       across(kEdit, 3 + width("あ") + (width("い") - 1) / 2 - 1), {}, 0,
       {kEdit, 0, 1, lastTop + 1, 9, 3, 3, 2, 15, 0, "あxいう"}, 0, false, false, 1, u8"あいう", u8"x"},
      // A drag selects what it passes over, whole characters.
      {"abあいう, a drag from after a to the right half of い",
       across(kEdit, 3 + width("a")), across(kEdit, 3 + width("abあ") + width("い") * 3 / 4), 0,
       {kEdit, 0, 1, lastTop + 1, 9, 1, 6, 2, 15, 0, "abあいう"}, 0, false, false, 1, u8"abあいう"},
      {"a drag from after b out past the edit's right end", across(kEdit, 3 + width("ab")),
       in(kEdit, [](const RECT& r) { return POINT{r.right + 40, (r.top + r.bottom) / 2}; }), 0,
       {kEdit, 0, 1, lastTop + 1, 9, 2, 8, 2, 15, 0, "abあいう"}},
      {"a drag from the end out past the edit's left end", across(kEdit, 3 + width("abあいう")),
       in(kEdit, [](const RECT& r) { return POINT{r.left - 30, r.bottom + 5}; }), 0,
       {kEdit, 0, 1, lastTop + 1, 9, 0, 8, 2, 15, 0, "abあいう"}},
      // A double-click selects the word under it: a run of non-blanks.
      {"ab cd ef, a double-click on d", across(kEdit, 3 + width("ab c") + width("d") / 2), {}, 0,
       {kEdit, 0, 1, lastTop + 1, 9, 3, 5, 2, 15, 0, "ab cd ef"}, 0, false, false, 2, u8"ab cd ef"},
      {"あい　うえ, a double-click on う", across(kEdit, 3 + width("あい　") + width("う") / 2), {}, 0,
       {kEdit, 0, 1, lastTop + 1, 9, 6, 10, 2, 15, 0, "あい　うえ"}, 0, false, false, 2, u8"あい　うえ"},
      // A tab parts words too; the double-click falls past the text's end,
      // on its last word.
      {"ab<tab>cd put there, a double-click past its end", in(kEdit, [](const RECT& r) {
         return POINT{r.right - 2, (r.top + r.bottom) / 2};
       }), {}, 0, {kEdit, 0, 1, lastTop + 1, 9, 3, 5, 2, 15, 0, "ab\tcd"}, 0, false, false, 2, nullptr, nullptr,
       "ab\tcd"},
      // A third press places the caret again.
      {"ab cd ef, a triple-click just inside d", across(kEdit, 3 + width("ab c") + 1), {}, 0,
       {kEdit, 0, 1, lastTop + 1, 9, 4, 4, 2, 15, 0, "ab cd ef"}, 0, false, false, 3, u8"ab cd ef"},
  };
  const Shown shownIn[] = {
      {"a 640 x 480 window", false, 640, 480, {0, 0, 640, 480}},
      {"a larger window", false, 1280, 960, {0, 0, 1280, 960}},
      {"full screen", true, 1000, 700, {33, 0, 966, 700}},
  };
  os::InstallTestClock(1000);
  for (Shown s : shownIn) {
    SCOPED_TRACE(s.what);
    os::DisplaySetFullScreen(s.fullScreen);
    if (s.fullScreen) {
      q4test::FullScreenOnThisDesktop(&s.w, &s.h, &s.picture);
      ASSERT_TRUE(os::SetWindowPosition(main_, 0, 0));
    }
    ASSERT_TRUE(os::SetClientSize(main_, s.w, s.h));
    const int pw = s.picture.right - s.picture.left, ph = s.picture.bottom - s.picture.top;
    g_looks.clear();
    g_pushes = 0;
    os::SetDialogResponder([&](HWND dlg) {
      RECT d{};
      ASSERT_TRUE(os::GetDialogRect(dlg, &d));
      POINT o{0, 0};
      os::ClientToScreen(main_, &o);
      // The client area in the picture: under a frame of 2 dots and a caption of 20.
      const int cx = d.left - o.x + 2, cy = d.top - o.y + 22;
      g_clientX = cx, g_clientY = cy;
      g_raisedInk = DrawnButton(os::RenderDialogsForTest(), dlg, kPush).ink;
      g_plainMark = DrawnCloseBox(os::RenderDialogsForTest(), dlg).mark;
      // The first window dot that shows a picture dot.
      auto window = [&](const Place& p) {
        RECT r{0, 0, 0, 0};
        if (p.id) {
          EXPECT_TRUE(os::GetDlgItemRect(os::GetDlgItem(dlg, p.id), &r));
        }
        const POINT q = p.at(r);
        return POINT{int(s.picture.left + (int64_t(cx + q.x) * pw + 639) / 640),
                     int(s.picture.top + (int64_t(cy + q.y) * ph + 479) / 480)};
      };
      bool held = false;
      for (const Step& step : steps) {
        if (step.put) {
          g_puts.push_back(step.put);
          Key(kPutKey);
        }
        if (step.retype) {
          const POINT end = window(in(kEdit, [](const RECT& r) { return POINT{r.right - 2, (r.top + r.bottom) / 2}; }));
          os::InjectMouseButton(main_, 1, true, end.x, end.y);
          os::InjectMouseButton(main_, 1, false, end.x, end.y);
          Key(0x24);
          os::InjectKey(0x10, true);
          Key(0x23);
          os::InjectKey(0x10, false);
          os::InjectText(q4test::Utf8(step.retype));
          TakeInput();
        }
        const POINT down = window(step.press);
        os::InjectMouseMove(main_, down.x, down.y);
        if (step.notches && step.flipped) {
          // Reported with the sign turned, and marked so.
          SDL_Event e{};
          e.type = SDL_MOUSEWHEEL;
          e.wheel.windowID = SDL_GetWindowID(os::GetSdlWindow(main_));
          e.wheel.y = -step.notches;
          e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
          SDL_PushEvent(&e);
        } else if (step.notches) {
          os::InjectMouseWheel(main_, step.notches);
        } else {
          const POINT up = step.release.at ? window(step.release) : down;
          for (int i = 0; i < step.presses; ++i) {
            if (!held) os::InjectMouseButton(main_, 1, true, down.x, down.y);
            for (DWORD t = 0; t < step.heldMs; t += kTick) Key(kTickKey);
            if (step.release.at) os::InjectMouseMove(main_, up.x, up.y);
            if (!step.stillDown) os::InjectMouseButton(main_, 1, false, up.x, up.y);
            held = step.stillDown;
          }
        }
        if (step.typed) {
          os::InjectText(q4test::Utf8(step.typed));
          TakeInput();
        }
        Key(kLookKey);
      }
      const POINT ok = window(mid(IDOK));
      os::InjectMouseButton(main_, 1, true, ok.x, ok.y);
      os::InjectMouseButton(main_, 1, false, ok.x, ok.y);
      Key(0x1B);  // a click that missed leaves the dialog to Escape, so that the test ends
    });
    EXPECT_EQ(os::DialogBoxParam(nullptr, kTemplate, main_, &MouseDlgProc, 0), IDOK);
    os::MSG m;  // the Escape the dialog did not need
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    ASSERT_EQ(g_looks.size(), std::size(steps));
    for (size_t i = 0; i < g_looks.size(); ++i) EXPECT_EQ(g_looks[i], steps[i].after) << steps[i].what;
  }
}

// A name longer than its field: the field shows the part around the caret,
// scrolled as little as shows it, and a click lands on the character drawn
// under it. Read from the field as drawn: where the caret stands and what
// the selection holds. No character of the text comes twice, so that the
// field typed to the end, drawn, is told from one showing another part: it
// must be drawn as the field holding only the end that fits.
TEST_F(platform_DialogMouse, AnEditWiderThanItsFieldShowsTheCaretAndClicksLandOnWhatIsShown) {
  const std::string text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // 62 characters
  const int size = int(text.size());
  auto width = [](const std::string& s) { return os::LayOutStaticText(s, 1000).width; };
  int widest = 0;
  for (char c : text) widest = std::max(widest, width(std::string(1, c)));
  int fieldW = 0;
  std::string tail;  // the end of the text that fits the field
  os::SetDialogResponder([&](HWND dlg) {
    RECT d{}, e{};
    ASSERT_TRUE(os::GetDialogRect(dlg, &d));
    ASSERT_TRUE(os::GetDlgItemRect(os::GetDlgItem(dlg, kEdit), &e));
    fieldW = e.right - e.left;
    // The text has the field's width less 3 dots on either side.
    for (size_t first = 0; first < text.size() && tail.empty(); ++first)
      if (width(text.substr(first)) <= fieldW - 6) tail = text.substr(first);
    POINT o{0, 0};
    os::ClientToScreen(main_, &o);
    // `dx` dots from the field's left edge, half way down (the window shows
    // the picture dot for dot).
    auto at = [&](int dx) {
      return POINT{d.left - o.x + 2 + e.left + dx, d.top - o.y + 22 + (e.top + e.bottom) / 2};
    };
    auto click = [&](int dx) {
      const POINT p = at(dx);
      os::InjectMouseButton(main_, 1, true, p.x, p.y);
      os::InjectMouseButton(main_, 1, false, p.x, p.y);
    };
    auto retype = [&](const std::string& s) {
      Key(0x24);
      os::InjectKey(0x10, true);
      Key(0x23);
      os::InjectKey(0x10, false);
      os::InjectText(s.c_str());
      TakeInput();
    };
    click(1);
    retype(text);
    Key(kLookKey);  // 0: typed to the end
    click(fieldW - 4);
    Key(kLookKey);  // 1: a click at the right end
    click(fieldW / 2);
    Key(kLookKey);  // 2: a click in the middle
    Key(0x24);
    Key(kLookKey);  // 3: Home
    const POINT from = at(3), past = at(fieldW + 30);
    os::InjectMouseButton(main_, 1, true, from.x, from.y);
    os::InjectMouseMove(main_, past.x, past.y);
    os::InjectMouseButton(main_, 1, false, past.x, past.y);
    Key(kLookKey);  // 4: dragged from the start out past the right end
    Key(0x23);
    for (int i = 0; i < size - 10; ++i) Key(0x08);
    Key(kLookKey);  // 5: shrunk to 10 characters
    retype(tail);
    Key(kLookKey);  // 6: only the end that fits, typed
    Key(0x1B);
  });
  os::DialogBoxParam(nullptr, kTemplate, main_, &MouseDlgProc, 0);
  ASSERT_EQ(g_looks.size(), 7u);
  ASSERT_EQ(g_fields.size(), 7u);
  EXPECT_EQ(g_looks[0].text, text);
  ASSERT_GT(width(text), fieldW) << "the text must be wider than its field";
  ASSERT_FALSE(tail.empty());
  ASSERT_LT(tail.size(), text.size());
  EXPECT_EQ(g_looks[6].text, tail);
  // The caret stands in the field at every look, once.
  std::vector<int> caret;
  for (size_t i = 0; i < g_fields.size(); ++i) {
    const std::vector<int> at = CaretColumns(g_fields[i]);
    ASSERT_EQ(at.size(), 1u) << "look " << i;
    caret.push_back(at[0]);
  }
  // Typed to the end: the caret at the end of the text, after the end that
  // fits, drawn as the field holding only that end draws it, dot for dot.
  EXPECT_EQ(g_looks[0].selEnd, size);
  EXPECT_EQ(caret[0], 3 + width(tail));
  EXPECT_LE(caret[0], fieldW - 3);
  EXPECT_TRUE(g_fields[0].px == g_fields[6].px) << "the field typed to the end shows another part than its end";
  // A click at the right end: the caret after the last character shown.
  EXPECT_EQ(g_looks[1].selStart, size);
  EXPECT_EQ(g_looks[1].selEnd, size);
  EXPECT_EQ(caret[1], caret[0]);
  // A click in the middle: the caret between two characters of the end
  // shown, drawn within half a character of the click.
  EXPECT_GT(g_looks[2].selEnd, size - int(tail.size()));
  EXPECT_LT(g_looks[2].selEnd, size);
  EXPECT_LE(std::abs(caret[2] - fieldW / 2), widest / 2 + 1);
  // Home: the start again.
  EXPECT_EQ(g_looks[3].selEnd, 0);
  EXPECT_EQ(caret[3], 3);
  // Dragged past the right end: the selection runs from the start on beyond
  // what was shown, and its end shows.
  int fits = 0;
  while (fits < size && width(text.substr(0, size_t(fits) + 1)) <= fieldW - 6) ++fits;
  EXPECT_EQ(g_looks[4].selStart, 0);
  EXPECT_GT(g_looks[4].selEnd, fits);
  EXPECT_GT(caret[4], fieldW / 2);
  EXPECT_LE(caret[4], fieldW - 3);
  // Shrunk to what fits: the whole text from the left edge again.
  EXPECT_EQ(g_looks[5].text, text.substr(0, 10));
  EXPECT_EQ(g_looks[5].selEnd, 10);
  EXPECT_EQ(caret[5], 3 + width(text.substr(0, 10)));
}

// With the pointer kept still and no input at all, what is held goes on in
// its time, as the layer's clock moves: the modal loop wakes by itself. A
// held arrow of the scroll bar and of the list step again after 400 ms and
// then every 50 ms; a drag from the edit held out past its right edge, then
// past its left edge, takes in a character further every 50 ms, scrolling
// the text. Another thread moves the clock and reads the dialog through the
// window thread, which sends the loop no input.
TEST_F(platform_DialogMouse, WhatIsHeldGoesOnInTimeWithThePointerStill) {
  const std::string text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // 62 characters
  os::InstallTestClock(1000);
  const DWORD windowThread = os::GetCurrentThreadId();
  // What the other thread saw, for the checks below.
  std::vector<int> bar, list, dragRight, dragLeft, dragRightCaret;
  int fieldW = 0;
  std::thread mover;
  os::SetDialogResponder([&](HWND dlg) {
    RECT d{};
    ASSERT_TRUE(os::GetDialogRect(dlg, &d));
    POINT o{0, 0};
    os::ClientToScreen(main_, &o);
    auto window = [&](int id, std::function<POINT(const RECT&)> at) {
      RECT r{};
      EXPECT_TRUE(os::GetDlgItemRect(os::GetDlgItem(dlg, id), &r));
      const POINT q = at(r);
      return POINT{d.left - o.x + 2 + q.x, d.top - o.y + 22 + q.y};
    };
    const POINT barRight = window(kBar, [](const RECT& r) { return POINT{r.right - 6, (r.top + r.bottom) / 2}; });
    const POINT listDown = window(kList, [](const RECT& r) { return POINT{r.right - 9, r.bottom - 8}; });
    const POINT editStart = window(kEdit, [](const RECT& r) { return POINT{r.left + 4, (r.top + r.bottom) / 2}; });
    const POINT pastRight = window(kEdit, [](const RECT& r) { return POINT{r.right + 20, (r.top + r.bottom) / 2}; });
    const POINT pastLeft = window(kEdit, [](const RECT& r) { return POINT{r.left - 20, (r.top + r.bottom) / 2}; });
    fieldW = FieldOf(dlg).w;
    mover = std::thread([&, dlg, barRight, listDown, editStart, pastRight, pastLeft] {
      // Reads the dialog on the window thread.
      auto read = [&](const std::function<int()>& what) {
        int v = 0;
        os::CallOnThread(windowThread, [&] { v = what(); });
        return v;
      };
      auto barPos = [&] {
        os::SCROLLINFO si{sizeof(os::SCROLLINFO), os::SIF_POS, 0, 0, 0, 0, 0};
        os::GetScrollInfo(os::GetDlgItem(dlg, kBar), os::SB_CTL, &si);
        return si.nPos;
      };
      auto listTop = [&] { return int(os::SendDlgItemMessage(dlg, kList, os::LB_GETTOPINDEX, 0, 0)); };
      // The selection's ends: a drag to the right moves its last, one to
      // the left its first.
      auto selection = [&](bool last) {
        return [&, last] {
          DWORD a = 0, b = 0;
          os::SendDlgItemMessage(dlg, kEdit, os::EM_GETSEL, WPARAM(&a), LPARAM(&b));
          return int(last ? b : a);
        };
      };
      // Waits (real time, 5 s at most) until `what` differs from `from`, and
      // gives what it became.
      auto change = [&](const std::function<int()>& what, int from) {
        for (int i = 0; i < 1000; ++i) {
          const int v = read(what);
          if (v != from) return v;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return from;
      };
      // Holds the left button at `p` (after moving there from `press`), and
      // notes `what` as it is at once, then after the clock moves on by 400
      // ms, and twice by 50 ms.
      auto hold = [&](POINT press, POINT p, const std::function<int()>& what, std::vector<int>* seen) {
        os::AdvanceTestClock(1000);  // no press of an earlier hold makes this one a double-click
        const int before = read(what);
        os::InjectMouseMove(main_, press.x, press.y);
        os::InjectMouseButton(main_, 1, true, press.x, press.y);
        if (p.x != press.x) os::InjectMouseMove(main_, p.x, p.y);
        seen->push_back(change(what, before));
        for (DWORD step : {DWORD(400), DWORD(50), DWORD(50)}) {
          os::AdvanceTestClock(step);
          seen->push_back(change(what, seen->back()));
        }
        os::InjectMouseButton(main_, 1, false, p.x, p.y);
        // The release is taken before the next hold begins.
        for (int i = 0; i < 1000 && read([&] { return os::GetAsyncKeyState(os::VK_LBUTTON) < 0 ? 1 : 0; }); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      };
      hold(barRight, barRight, barPos, &bar);
      hold(listDown, listDown, listTop, &list);
      read([&] { return os::SetDlgItemText(dlg, kEdit, text.c_str()) ? 1 : 0; });
      hold(editStart, pastRight, selection(true), &dragRight);
      // The field drawn as the drag ended: the text scrolled with it.
      read([&] {
        dragRightCaret = CaretColumns(FieldOf(dlg));
        return 0;
      });
      hold(editStart, pastLeft, selection(false), &dragLeft);
      os::InjectKey(0x1B, true);
      os::InjectKey(0x1B, false);
    });
  });
  os::DialogBoxParam(nullptr, kTemplate, main_, &MouseDlgProc, 0);
  mover.join();
  EXPECT_EQ(bar, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(dragRight.size(), 4u);
  EXPECT_GT(dragRight[0], 0);
  EXPECT_EQ(dragRight[1], dragRight[0] + 1);
  EXPECT_EQ(dragRight[2], dragRight[0] + 2);
  EXPECT_EQ(dragRight[3], dragRight[0] + 3);
  ASSERT_EQ(dragRightCaret.size(), 1u);
  EXPECT_GT(dragRightCaret[0], fieldW / 2);
  EXPECT_LE(dragRightCaret[0], fieldW - 3);
  ASSERT_EQ(dragLeft.size(), 4u);
  EXPECT_EQ(dragLeft[1], dragLeft[0] - 1);
  EXPECT_EQ(dragLeft[2], dragLeft[0] - 2);
  EXPECT_EQ(dragLeft[3], dragLeft[0] - 3);
}
