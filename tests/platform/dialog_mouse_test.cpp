// The dialog host with only a mouse, through the real path: SDL mouse events
// on the main window, mapped to the picture as the window shows it, to the
// control under the pointer. One small dialog: a group box around two round
// buttons, an edit holding text, a list with more rows than fit, and push
// buttons; a table of clicks, drags and wheel turns, each followed by what the
// dialog then shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialog_input.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

using q4test::Key;

constexpr int kTemplate = 9101;
constexpr int kGroup = 300, kRadioA = 301, kRadioB = 302, kEdit = 303, kList = 304, kPush = 305;
constexpr int kLookKey = 0x78;  // F9: the test's hook notes what the dialog shows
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
  bool operator==(const Look&) const = default;
};
void PrintTo(const Look& l, std::ostream* os) {
  *os << "{focus " << l.focus << ", radio " << l.radioA << l.radioB << ", list sel " << l.listSel << " top "
      << l.listTop << ", edit " << l.selStart << ".." << l.selEnd << ", pushes " << l.pushes << "}";
}

int g_pushes = 0;
std::vector<Look> g_looks;

LRESULT MouseDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      os::SendDlgItemMessage(dlg, kRadioA, os::BM_SETCHECK, 1, 0);
      os::SetDlgItemText(dlg, kEdit, "abcdef");
      for (int i = 0; i < kListItems; ++i) {
        const std::string row = "row " + std::to_string(i);
        os::SendDlgItemMessage(dlg, kList, os::LB_ADDSTRING, 0, LPARAM(row.c_str()));
      }
      return 1;
    case WM_COMMAND: {
      const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
      if (id == kPush && code == os::BN_CLICKED) ++g_pushes;
      if ((id == IDOK || id == IDCANCEL) && code == os::BN_CLICKED) os::EndDialog(dlg, id);
      return 1;
    }
    default: return 0;
  }
}

LRESULT LookHook(int, WPARAM vk, LPARAM lParam) {
  if ((DWORD(lParam) & 0x80000000u) || vk != kLookKey) return 0;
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
  g_looks.push_back(l);
  return 1;
}

// A place in the dialog: a control's rectangle (client pixels) to a point of it.
struct Place {
  int id;  // 0: the dialog's client area
  std::function<POINT(const RECT&)> at;
};

// One step of the table: the left button goes down at `press`, the pointer
// moves to `release` and the button comes up there; or, with `notches`, the
// pointer rests at `press` and the wheel turns.
struct Step {
  const char* what;
  Place press, release;
  int notches;
  Look after;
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
    };
    os::RegisterDialogTemplate(t);
    os::TakeDialogRecords();
    os::SetKeyboardHook(&LookHook);
  }
  void TearDown() override {
    os::DisplaySetFullScreen(false);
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
  };
  const Shown shownIn[] = {
      {"a 640 x 480 window", false, 640, 480, {0, 0, 640, 480}},
      {"a larger window", false, 1280, 960, {0, 0, 1280, 960}},
      {"full screen", true, 1000, 700, {33, 0, 966, 700}},
  };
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
      for (const Step& step : steps) {
        const POINT down = window(step.press);
        os::InjectMouseMove(main_, down.x, down.y);
        if (step.notches) {
          os::InjectMouseWheel(main_, step.notches);
        } else {
          const POINT up = step.release.at ? window(step.release) : down;
          os::InjectMouseButton(main_, 1, true, down.x, down.y);
          os::InjectMouseMove(main_, up.x, up.y);
          os::InjectMouseButton(main_, 1, false, up.x, up.y);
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
