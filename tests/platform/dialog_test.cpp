// The dialog host headless: a test template run modally over a hidden main
// window, with its input injected as SDL events and answered by a responder.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "box_keys.h"
#include "platform/clock.h"
#include "dialog_input.h"
#include "platform/input.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/display.h"
#include "platform/internal/window_internal.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

using q4test::Key;
using q4test::TakeInput;
using q4test::Utf8;

constexpr int kTemplate = 9001;
constexpr int kName = 101, kCheck = 102, kRadioA = 103, kRadioB = 104, kList = 105;
constexpr int kEndKey = 0x79;  // F10: the test's hook ends the dialog
constexpr int kLaterKey = 0x78;  // F9: the test's hook runs g_later (once the keys before it are taken)
std::function<void()> g_later;

// The keys the main window heard pressed (WM_KEYDOWN, repeats too).
std::vector<int> g_mainKeys;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  if (msg == WM_KEYDOWN) g_mainKeys.push_back(int(wParam));
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The dialog procedure: a button command ends the dialog with its id;
// WM_USER + 7 sent from another thread answers 42.
std::atomic<DWORD> g_servedOn{0};
LRESULT TestDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return 1;
    case WM_COMMAND: {
      int id = int(wParam & 0xFFFF);
      if (id == IDOK || id == IDCANCEL) os::EndDialog(dlg, id);
      return 1;
    }
    case WM_USER + 7:
      g_servedOn.store(os::GetCurrentThreadId());
      os::EndDialog(dlg, 7);
      return 42;
    default: return 0;
  }
}

// The test's keyboard hook: notes the focused item at every key press (before
// the dialog handles the key) and ends the dialog on F10.
std::vector<int> g_focusAtKey;
LRESULT g_listSelAtEnd = 0;
uint32_t g_focusFaceAtEnd = 0;  // a dot of the focused button's face, inside its frames
std::string g_compositionAtEnd;      // the composition under way then
std::vector<uint32_t> g_pictureAtEnd;  // the dialogs' picture then
LRESULT TestHook(int, WPARAM vk, LPARAM lParam) {
  if (DWORD(lParam) & 0x80000000u) return 0;
  g_focusAtKey.push_back(os::GetDlgCtrlID(os::GetFocus()));
  if (vk == kLaterKey && g_later) {
    g_later();
    return 1;
  }
  if (vk == kEndKey) {
    HWND dlg = os::ActiveDialog();
    g_listSelAtEnd = os::SendDlgItemMessage(dlg, kList, os::LB_GETCURSEL, 0, 0);
    RECT d{}, b{};
    POINT o{0, 0};
    os::GetDialogRect(dlg, &d);
    os::GetDlgItemRect(os::GetFocus(), &b);
    os::ClientToScreen(os::GetMainWindow(), &o);
    const int x = d.left - o.x + 2 + b.left + 2, y = d.top - o.y + 22 + b.top + 2;  // a frame of 2, a caption of 20
    g_pictureAtEnd = os::RenderDialogsForTest();
    g_focusFaceAtEnd = g_pictureAtEnd[size_t(y) * 640 + size_t(x)] & 0xFFFFFF;
    g_compositionAtEnd = os::GetCompositionString();
    os::EndDialog(dlg, 99);
    return 1;
  }
  return 0;
}

class platform_Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4DialogTestMain", &MainProc, 0});
    main_ = os::CreateWindow("Q4DialogTestMain", "main", 0, 50, 60, 640, 480);
    ASSERT_NE(main_, nullptr);
    os::DlgTemplate t;
    t.id = kTemplate;
    t.caption = "テスト";
    t.cx = 200, t.cy = 120;
    t.items = {
        {100, os::DlgItemKind::Static, 5, 5, 40, 10, "名前:"},
        {kName, os::DlgItemKind::Edit, 50, 5, 100, 12, ""},
        {kCheck, os::DlgItemKind::CheckBox, 5, 22, 80, 10, "チェック"},
        {kRadioA, os::DlgItemKind::Radio, 5, 36, 60, 10, "A", true},
        {kRadioB, os::DlgItemKind::Radio, 70, 36, 60, 10, "B"},
        {kList, os::DlgItemKind::ListBox, 5, 50, 100, 40, ""},
        {IDOK, os::DlgItemKind::DefButton, 90, 100, 50, 14, "OK"},
        {IDCANCEL, os::DlgItemKind::Button, 145, 100, 50, 14, "取消"},
    };
    os::RegisterDialogTemplate(t);
    os::TakeDialogRecords();
    g_focusAtKey.clear();
    g_later = nullptr;
    os::SetKeyboardHook(&TestHook);
  }
  void TearDown() override {
    os::DisplaySetFullScreen(false);
    os::SetDialogResponder(nullptr);
    os::SetKeyboardHook(nullptr);
    os::InjectComposition("");
    if (main_) os::DestroyWindow(main_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    os::ReleaseAllKeys();
  }
  LRESULT Run(std::function<void(HWND)> responder) {
    // Input left over from an earlier dialog goes first.
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
    os::SetDialogResponder(std::move(responder));
    return os::DialogBoxParam(nullptr, kTemplate, main_, &TestDlgProc, 0);
  }
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(platform_Dialog, ItemTextsReadBackWhole_AndACutNeverSplitsADoubleByteCharacter) {
  // "表" is 0x95 0x5C: its trail byte is a backslash.
  const std::string text = "a表\\b";
  ASSERT_EQ(text, std::string("a\x95\x5C\x5C" "b"));
  std::vector<std::string> read;
  LRESULT r = Run([&](HWND dlg) {
    EXPECT_TRUE(os::SetDlgItemText(dlg, kName, text.c_str()));
    for (int size : {16, 6, 5, 4, 3, 2, 1}) {
      char buf[16];
      std::memset(buf, 'x', sizeof buf);
      UINT n = os::GetDlgItemText(dlg, kName, buf, size);
      EXPECT_EQ(n, std::strlen(buf)) << size;
      read.push_back(buf);
    }
    EXPECT_FALSE(os::SetDlgItemText(dlg, 4242, "none"));
    os::EndDialog(dlg, 5);
  });
  EXPECT_EQ(r, 5);
  std::vector<std::string> want = {text, text, "a\x95\x5C\x5C", "a\x95\x5C", "a", "a", ""};
  EXPECT_EQ(read, want);
  auto records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].templateId, kTemplate);
  EXPECT_EQ(records[0].caption, "テスト");
  EXPECT_EQ(records[0].result, 5);
  EXPECT_EQ(records[0].shown[0].text, "名前:");
  EXPECT_EQ(records[0].final[1].text, text);
}

TEST_F(platform_Dialog, EnterPressesTheDefaultButtonAndEscapeCancels) {
  struct Case {
    int vk;
    const char8_t* composition;
    LRESULT result;
  } cases[] = {
      {0x0D, u8"", IDOK},
      {0x1B, u8"", IDCANCEL},
      {0x0D, u8"か", 99},  // Enter ends the composition only; F10 then ends the dialog
  };
  for (const Case& c : cases) {
    LRESULT r = Run([&](HWND) {
      os::InjectComposition(Utf8(c.composition));
      Key(c.vk);
      Key(kEndKey);
    });
    EXPECT_EQ(r, c.result) << c.vk;
  }
}

TEST_F(platform_Dialog, TabWalksTheControlsInTemplateOrderAndARadioGroupIsOneStop) {
  Run([&](HWND) {
    for (int i = 0; i < 6; ++i) Key(0x09);
    os::InjectKey(0x10, true);  // Shift+Tab goes back
    Key(0x09);
    os::InjectKey(0x10, false);
    Key(kEndKey);
  });
  // The focus seen at each press: the edit first, then each stop in turn,
  // round to the edit again, and back from it to the last button.
  std::vector<int> want = {kName, kCheck, kRadioA, kList, IDOK, IDCANCEL, kName, kName, IDCANCEL};
  EXPECT_EQ(g_focusAtKey, want);
}

TEST_F(platform_Dialog, CheckBoxTogglesAndARadioGroupKeepsOneChecked) {
  Run([&](HWND dlg) {
    os::ClickDlgItem(dlg, kCheck);
    os::ClickDlgItem(dlg, kRadioB);
    EXPECT_EQ(os::SendDlgItemMessage(dlg, kRadioA, os::BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(os::SendDlgItemMessage(dlg, kRadioB, os::BM_GETCHECK, 0, 0), 1);
    os::ClickDlgItem(dlg, kRadioA);
    // The arrow keys move the check within the group.
    Key(0x27);
    Key(kEndKey);
  });
  auto records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 1u);
  const auto& f = records[0].final;
  EXPECT_EQ(f[2].check, 1);  // the check box
  EXPECT_EQ(f[3].check, 0);  // A
  EXPECT_EQ(f[4].check, 1);  // B, by the arrow key
  // A disabled button ignores clicks.
  LRESULT r = Run([&](HWND dlg) {
    os::EnableWindow(os::GetDlgItem(dlg, IDOK), false);
    os::ClickDlgItem(dlg, IDOK);
    os::ClickDlgItem(dlg, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
}

TEST_F(platform_Dialog, TypedTextArrivesInCp932AndBackspaceTakesAWholeCharacter) {
  Run([&](HWND dlg) {
    os::SetDlgItemText(dlg, kName, "zz");
    os::SetFocus(os::GetDlgItem(dlg, kName));
    os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, 0, -1);  // typing replaces the whole text
    os::InjectText(Utf8(u8"ab表示"));  // as SDL gives it: UTF-8
    TakeInput();
    Key(0x08);  // Backspace: 示 (two bytes) goes
    os::InjectText(Utf8(u8"ソ"));
    TakeInput();
    Key(kEndKey);
  });
  auto records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].final[1].text, "ab表ソ") << ::testing::PrintToString(std::vector<unsigned char>(records[0].final[1].text.begin(), records[0].final[1].text.end()));
  EXPECT_EQ(records[0].final[1].text, std::string("ab\x95\x5C\x83\x5C"));
}

TEST_F(platform_Dialog, ASendFromAnotherThreadIsServedWhileTheDialogIsOpen) {
  LRESULT answer = 0;
  std::thread sender;
  LRESULT r = Run([&](HWND dlg) {
    sender = std::thread([&answer, dlg] { answer = os::SendMessage(dlg, WM_USER + 7, 0, 0); });
  });
  sender.join();
  EXPECT_EQ(r, 7);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(g_servedOn.load(), os::GetCurrentThreadId());
}

// The picture lies in the window as the display host shows it: over the
// whole client area of a window, whatever its shape, and full screen as
// large as it fits in its own shape. A click lands on the picture's dot that
// the clicked window dot shows, each axis by its own scale: on the cancel
// button's edge dots it presses the button, on a dot just beside it not.
TEST_F(platform_Dialog, AMouseClickOnAButtonPressesIt) {
  struct Case {
    bool fullScreen;
    int w, h;      // the main window's client area
    RECT picture;  // where the picture lies in it
  };
  const Case cases[] = {
      {false, 640, 480, {0, 0, 640, 480}},
      {false, 1280, 480, {0, 0, 1280, 480}},  // twice as wide, as high
      {false, 480, 960, {0, 0, 480, 960}},    // narrower, twice as high
      {true, 1000, 700, {33, 0, 966, 700}},
      {true, 1280, 480, {320, 0, 960, 480}},
  };
  for (Case c : cases) {
    if (c.fullScreen) {
      q4test::FullScreenOnThisDesktop(&c.w, &c.h, &c.picture);
      ASSERT_TRUE(os::SetWindowPosition(main_, 0, 0));
    }
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.fullScreen ? " full screen" : " window"));
    os::DisplaySetFullScreen(c.fullScreen);
    ASSERT_TRUE(os::SetClientSize(main_, c.w, c.h));
    const int pw = c.picture.right - c.picture.left, ph = c.picture.bottom - c.picture.top;
    // The first window dot that shows picture column x (row y): window dot
    // i shows the picture's dot i x 640 / pw.
    auto windowX = [&](int x) { return int(c.picture.left + (int64_t(x) * pw + 639) / 640); };
    auto windowY = [&](int y) { return int(c.picture.top + (int64_t(y) * ph + 479) / 480); };
    // Where the click falls, by the button's rectangle in the picture, and
    // whether it presses the button.
    struct Click {
      const char* what;
      POINT (*at)(const RECT& button);
      bool presses;
    } const clicks[] = {
        {"the middle", [](const RECT& b) { return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }, true},
        {"the last column", [](const RECT& b) { return POINT{b.right - 1, (b.top + b.bottom) / 2}; }, true},
        {"the last row", [](const RECT& b) { return POINT{(b.left + b.right) / 2, b.bottom - 1}; }, true},
        {"the column after", [](const RECT& b) { return POINT{b.right, (b.top + b.bottom) / 2}; }, false},
        {"the column before", [](const RECT& b) { return POINT{b.left - 1, (b.top + b.bottom) / 2}; }, false},
        {"the row below", [](const RECT& b) { return POINT{(b.left + b.right) / 2, b.bottom}; }, false},
    };
    for (const Click& k : clicks) {
      SCOPED_TRACE(k.what);
      LRESULT r = Run([&](HWND dlg) {
        RECT d, b;
        ASSERT_TRUE(os::GetDialogRect(dlg, &d));
        ASSERT_TRUE(os::GetDlgItemRect(os::GetDlgItem(dlg, IDCANCEL), &b));
        POINT o{0, 0};
        os::ClientToScreen(main_, &o);
        // The button in the picture: the dialog's frame is 2 dots, its caption 20.
        const int cx = d.left - o.x + 2, cy = d.top - o.y + 22;
        const POINT p = k.at(RECT{cx + b.left, cy + b.top, cx + b.right, cy + b.bottom});
        os::InjectMouseButton(main_, 1, true, windowX(p.x), windowY(p.y));
        os::InjectMouseButton(main_, 1, false, windowX(p.x), windowY(p.y));
        Key(kEndKey);  // a click that misses leaves the dialog to the key
      });
      EXPECT_EQ(r, k.presses ? IDCANCEL : 99);
    }
  }
}

TEST_F(platform_Dialog, HeadlessWithoutAResponderTheDefaultButtonAnswers) {
  // On a display the dialog rightly waits for a person.
  if (!os::IsHeadless()) GTEST_SKIP() << "a display is there: the dialog would wait for a person";
  os::SetDialogResponder(nullptr);
  EXPECT_EQ(os::DialogBoxParam(nullptr, kTemplate, main_, &TestDlgProc, 0), IDOK);
  EXPECT_EQ(os::DialogBoxParam(nullptr, 777777, main_, &TestDlgProc, 0), -1);  // no such template
}

TEST_F(platform_Dialog, ListBoxKeepsItsEntriesAndSelection) {
  Run([&](HWND dlg) {
    for (const char* s : {"一", "two", "三"}) os::SendDlgItemMessage(dlg, kList, os::LB_ADDSTRING, 0, LPARAM(s));
    EXPECT_EQ(os::SendDlgItemMessage(dlg, kList, os::LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(os::SendDlgItemMessage(dlg, kList, os::LB_GETCURSEL, 0, 0), os::LB_ERR);
    EXPECT_EQ(os::SendDlgItemMessage(dlg, kList, os::LB_SETCURSEL, 5, 0), os::LB_ERR);
    os::SendDlgItemMessage(dlg, kList, os::LB_SETCURSEL, 0, 0);
    os::SetFocus(os::GetDlgItem(dlg, kList));
    Key(0x28);  // Down
    Key(kEndKey);
  });
  EXPECT_EQ(g_focusAtKey.front(), kList);
  EXPECT_EQ(g_listSelAtEnd, 1);  // moved down by the key
}

// A static text longer than its control goes on in the lines below, within
// the control.
TEST_F(platform_Dialog, AStaticTextWrapsWithinItsControl) {
  os::DlgTemplate t;
  t.id = kTemplate + 1;
  t.cx = 100, t.cy = 60;
  // Twenty-five double-byte characters of about 12 pixels in a control 90
  // pixels wide.
  t.items = {{200, os::DlgItemKind::Static, 4, 4, 60, 40, "あいうえおかきくけこさしすせそたちつてとなにぬねの"}};
  os::RegisterDialogTemplate(t);
  std::vector<uint32_t> px;
  RECT r{};
  os::SetDialogResponder([&](HWND h) {
    os::GetDialogRect(h, &r);
    px = os::RenderDialogsForTest();
    os::EndDialog(h, 0);
  });
  os::DialogBoxParam(nullptr, t.id, main_, &TestDlgProc, 0);
  POINT o{0, 0};
  os::ClientToScreen(main_, &o);
  // The control's corner in the picture: the frame, the caption, 4 units.
  const int x0 = r.left - o.x + 2 + 6, y0 = r.top - o.y + 2 + 20 + 6, x1 = x0 + 90;
  auto inkIn = [&](int top, int bottom, int left, int right) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if ((px[size_t(y) * 640 + x] & 0xFF) < 0x80) ++n;
    return n;
  };
  if (inkIn(y0, y0 + 14, x0, x1) == 0) GTEST_SKIP() << "no Japanese font to draw with";
  EXPECT_GT(inkIn(y0 + 14, y0 + 28, x0, x1), 0);  // the second line
  EXPECT_GT(inkIn(y0 + 28, y0 + 42, x0, x1), 0);  // and the third
  EXPECT_EQ(inkIn(y0, y0 + 60, x1, x1 + 40), 0);  // nothing past the control's right edge
}

// Space on a button holds it down (drawn pressed) and acts as it is let go,
// with the focus still there; the focus leaving it lets it up unanswered.
// F10 ends the dialog (99) where Space did not.
TEST_F(platform_Dialog, SpaceActsOnAButtonAsItIsLetGo) {
  using q4test::kHold;
  using q4test::kLetGo;
  constexpr int kSpace = 0x20, kTab = 0x09;
  struct Case {
    const char* what;
    int control;  // the focus at the start
    std::vector<int> keys;
    LRESULT result;
    int check;       // the check box's, at the end
    bool drawnDown;  // the focused button drawn pressed at the end
  } const cases[] = {
      {"OK, Space held", IDOK, {kHold | kSpace, kEndKey, kLetGo | kSpace}, 99, 0, true},
      {"OK, Space pressed and let go", IDOK, {kSpace}, IDOK, 0, false},
      {"取消, Space pressed and let go", IDCANCEL, {kSpace}, IDCANCEL, 0, false},
      {"OK, Space held, Tab, Space let go", IDOK, {kHold | kSpace, kTab, kLetGo | kSpace, kEndKey}, 99, 0, false},
      {"the check box, Space held", kCheck, {kHold | kSpace, kEndKey, kLetGo | kSpace}, 99, 0, false},
      {"the check box, Space pressed and let go", kCheck, {kSpace, kEndKey}, 99, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_focusFaceAtEnd = 0;
    const LRESULT r = Run([&](HWND dlg) {
      os::SetFocus(os::GetDlgItem(dlg, c.control));
      for (int k : c.keys) q4test::PressBoxKey(k);
    });
    EXPECT_EQ(r, c.result);
    const auto records = os::TakeDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].final[2].check, c.check);
    if (c.result == 99 && c.control != kCheck) EXPECT_EQ(g_focusFaceAtEnd, c.drawnDown ? 0xCCCCCCu : 0xE1E1E1u);
  }
}

// A key that a dialog took is the dialog's until it is let go: Escape or
// Enter that ended it, held on, reaches the main window neither as a repeat
// nor as held (a game reading the key state does not see it), nor the next
// dialog; a fresh press after its release does. A key held in the window
// before the dialog came (a game's key) neither acts in the dialog nor types
// into it, and is the window's again after it.
TEST_F(platform_Dialog, AKeyIsTheDialogsThatTookItUntilItIsLetGo) {
  auto pump = [] {
    for (int i = 0; i < 20; ++i) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
      os::Sleep(1);
    }
  };
  for (const int vk : {0x1B, 0x0D}) {
    SCOPED_TRACE(vk);
    EXPECT_EQ(Run([&](HWND) { os::InjectKey(vk, true); }), vk == 0x1B ? IDCANCEL : IDOK);
    g_mainKeys.clear();
    for (int i = 0; i < 3; ++i) os::InjectKey(vk, true);  // its repeats
    pump();
    EXPECT_TRUE(g_mainKeys.empty());
    EXPECT_GE(os::GetAsyncKeyState(vk), 0) << "held for the window";
    os::InjectKey(vk, false);
    pump();
    Key(vk);
    pump();
    EXPECT_EQ(g_mainKeys, std::vector<int>{vk});
  }
  // Enter that ended a dialog, held into the next one (as the first start's
  // question and the start-up dialog come one after the other).
  EXPECT_EQ(Run([&](HWND) { os::InjectKey(0x0D, true); }), IDOK);
  EXPECT_EQ(Run([&](HWND) {
              for (int i = 0; i < 3; ++i) os::InjectKey(0x0D, true);
              os::InjectKey(0x0D, false);
              Key(kEndKey);
            }),
            99);
  // 'Z' held in the window, its repeats typed while the dialog is up.
  os::InjectKey('Z', true);
  pump();
  ASSERT_LT(os::GetAsyncKeyState('Z'), 0);
  const LRESULT r = Run([&](HWND dlg) {
    os::SetFocus(os::GetDlgItem(dlg, kName));
    EXPECT_GE(os::GetAsyncKeyState('Z'), 0) << "held for the dialog";
    os::InjectKey('Z', true);
    os::InjectText("z");
    os::InjectText("a");  // typed as itself
    TakeInput();
    Key(kEndKey);
  });
  EXPECT_EQ(r, 99);
  EXPECT_EQ(os::TakeDialogRecords().back().final[1].text, "a");
  EXPECT_LT(os::GetAsyncKeyState('Z'), 0) << "the window's again";
  os::InjectKey('Z', false);
  pump();
}

// A key pressed while a composition is open is the input method's, with
// every repeat of it, until it is let go: the dialog acts on none of them,
// also where the press reached the window before the input method's answer
// to it (an input method slow to answer has SDL let the key through, and
// takes it all the same): Enter that commits, Escape that drops, Backspace
// that empties the composition, Tab that the input method leaves alone. A
// key that went down before the composition began is the dialog's, and so
// is a fresh press once the key is let go. In the name field ("ab", the caret
// at its end); F10, last, ends a dialog that is still open.
TEST_F(platform_Dialog, AKeyPressedWhileComposingIsTheInputMethodsUntilItIsLetGo) {
  auto held = [](int vk, const std::function<void()>& answer) {
    os::InjectKey(vk, true);
    answer();  // the input method's answer, after the press
    for (int i = 0; i < 3; ++i) os::InjectKey(vk, true);  // its repeats
    os::InjectKey(vk, false);
  };
  struct Case {
    const char* what;
    std::function<void()> keys;
    LRESULT result;
    const char* text;  // the name field's at the end
  } const cases[] = {
      {"Enter, committed after the press",
       [&] {
         os::InjectComposition(Utf8(u8"かな"));
         held(0x0D, [] { os::InjectText(Utf8(u8"かな")); });
         Key(0x0D);
       },
       IDOK, "abかな"},
      {"Escape, dropped after the press",
       [&] {
         os::InjectComposition(Utf8(u8"かな"));
         held(0x1B, [] { os::InjectComposition(""); });
         Key(0x0D);
       },
       IDOK, "ab"},
      {"Backspace, emptying it after the press",
       [&] {
         os::InjectComposition(Utf8(u8"か"));
         held(0x08, [] { os::InjectComposition(""); });
         Key(0x0D);
       },
       IDOK, "ab"},
      {"Tab, left alone by the input method, which commits later",
       [&] {
         os::InjectComposition(Utf8(u8"かな"));
         held(0x09, [] {});
         os::InjectText(Utf8(u8"かな"));
         Key(0x0D);
       },
       IDOK, "abかな"},
      {"Enter, pressed before a composition begins",
       [&] {
         os::InjectKey(0x0D, true);
         os::InjectComposition(Utf8(u8"か"));
         os::InjectKey(0x0D, false);
       },
       IDOK, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_focusAtKey.clear();
    const LRESULT r = Run([&](HWND dlg) {
      os::SetDlgItemText(dlg, kName, "ab");
      os::SetFocus(os::GetDlgItem(dlg, kName));
      os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, 2, 2);
      c.keys();
      Key(kEndKey);
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(os::TakeDialogRecords().back().final[1].text, c.text);
    ASSERT_FALSE(g_focusAtKey.empty());
    EXPECT_EQ(g_focusAtKey.back(), kName) << "the focus left the field";
    os::InjectComposition("");
  }
}

// A list takes Up and Down, Page Up and Page Down (the rows it shows, less
// one), Home and End, and a typed character: the next row after the chosen
// one whose text starts with it, without regard to case, round to the first.
TEST_F(platform_Dialog, AListTakesPagesHomeEndAndAFirstCharacter) {
  const std::vector<std::string> rows = {"apple", "Banana", "blueberry", "cherry", "date",
                                         "elder", "fig",    "いちご",    "grape",  "ぶどう"};
  constexpr int kHome = 0x24, kEnd = 0x23, kPageUp = 0x21, kPageDown = 0x22, kUp = 0x26, kDown = 0x28;
  struct Case {
    const char* what;
    int from;  // the chosen row at the start (-1: none)
    std::vector<int> keys;      // virtual-key codes
    const char8_t* typed;       // then typed
    int chosen;
  } const cases[] = {
      {"End", -1, {kEnd}, u8"", 9},
      {"Home", 6, {kHome}, u8"", 0},
      {"Page Down: the rows shown less one", 0, {kPageDown}, u8"", 3},
      {"Page Down past the end", 8, {kPageDown}, u8"", 9},
      {"Page Down, no row chosen: the first row shown", -1, {kPageDown}, u8"", 0},
      {"Page Up", 7, {kPageUp}, u8"", 4},
      {"Page Up past the start", 2, {kPageUp}, u8"", 0},
      {"Down, Down, Up", 4, {kDown, kDown, kUp}, u8"", 5},
      {"b, another case", 0, {}, u8"b", 1},
      {"b twice: the next b", 0, {}, u8"bb", 2},
      {"b three times: round to the first b", 0, {}, u8"bbb", 1},
      {"a after the last a: round to it", 5, {}, u8"a", 0},
      {"a letter no row starts with", 3, {}, u8"q", 3},
      {"a double-byte character", 0, {}, u8"ぶ", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run([&](HWND dlg) {
      for (const std::string& row : rows) os::SendDlgItemMessage(dlg, kList, os::LB_ADDSTRING, 0, LPARAM(row.c_str()));
      os::SendDlgItemMessage(dlg, kList, os::LB_SETCURSEL, WPARAM(c.from), 0);
      os::SetFocus(os::GetDlgItem(dlg, kList));
      for (int k : c.keys) Key(k);
      for (const char8_t* p = c.typed; *p;) {
        // One character at a time, as typed.
        const char8_t* next = p + 1;
        while ((*next & 0xC0) == 0x80) ++next;
        os::InjectText(std::string(reinterpret_cast<const char*>(p), size_t(next - p)).c_str());
        TakeInput();
        p = next;
      }
      Key(kEndKey);
    });
    EXPECT_EQ(g_listSelAtEnd, c.chosen);
  }
}

// Ctrl+A in an edit control chooses its whole text, which a typed text then
// replaces; 'A' alone moves nothing.
TEST_F(platform_Dialog, CtrlAChoosesTheWholeText) {
  for (const bool ctrl : {true, false}) {
    SCOPED_TRACE(ctrl ? "Ctrl+A" : "A");
    Run([&](HWND dlg) {
      os::SetDlgItemText(dlg, kName, "abc");
      os::SetFocus(os::GetDlgItem(dlg, kName));
      os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, 3, 3);  // the caret at the end
      if (ctrl) os::InjectKey(0x11, true);
      Key('A');
      if (ctrl) os::InjectKey(0x11, false);
      os::InjectText("x");
      TakeInput();
      Key(kEndKey);
    });
    EXPECT_EQ(os::TakeDialogRecords().at(0).final[1].text, ctrl ? "x" : "abcx");
  }
}

namespace {
RECT ItemInPicture(HWND dlg, int id);
}  // namespace

// Text input, and so the input method, is on only while the focus is on a
// control that takes typed text (the name field, the list's first
// character): every other key is the game's, and a key the input method took
// would never reach it. A composition under way ends with the field's focus
// (committed into the field).
TEST_F(platform_Dialog, TextInputIsOnOnlyWhileAControlThatTakesTextHasTheFocus) {
  EXPECT_FALSE(os::internal::TextInputOn()) << "on before any dialog";
  struct Step {
    const char* what;
    int focus;     // the control given the focus
    bool disable;  // then disabled
    bool on;
  } const steps[] = {
      {"the name field", kName, false, true},   {"a check box", kCheck, false, false},
      {"the list", kList, false, true},         {"a push button", IDOK, false, false},
      {"the name field again", kName, false, true}, {"the name field, disabled", kName, true, false},
  };
  Run([&](HWND dlg) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      os::EnableWindow(os::GetDlgItem(dlg, s.focus), true);
      os::SetFocus(os::GetDlgItem(dlg, s.focus));
      if (s.disable) os::EnableWindow(os::GetDlgItem(dlg, s.focus), false);
      EXPECT_EQ(os::internal::TextInputOn(), s.on);
    }
    os::EnableWindow(os::GetDlgItem(dlg, kName), true);
    os::SetFocus(os::GetDlgItem(dlg, kName));
    os::InjectComposition(Utf8(u8"か"));
    os::InjectKey(kEndKey, true);
  });
  EXPECT_EQ(g_compositionAtEnd, "か") << "the field did not hear the input method";
  EXPECT_FALSE(os::internal::TextInputOn()) << "still on once the dialog is gone";
  EXPECT_EQ(os::GetCompositionString(), "") << "a composition outlived its dialog";
  os::InjectKey(kEndKey, false);
  // Leaving the field for a check box (a click on it: Tab is the input
  // method's while it composes) ends the composition begun in it.
  Run([&](HWND dlg) {
    os::SetFocus(os::GetDlgItem(dlg, kName));
    os::InjectComposition(Utf8(u8"か"));
    const RECT box = ItemInPicture(dlg, kCheck);
    os::InjectMouseButton(os::GetMainWindow(), 1, true, box.left + 4, (box.top + box.bottom) / 2);
    os::InjectMouseButton(os::GetMainWindow(), 1, false, box.left + 4, (box.top + box.bottom) / 2);
    Key(kEndKey);
  });
  EXPECT_EQ(g_compositionAtEnd, "") << "the composition stayed with the check box";
}

namespace {

// An item of the dialog on top, in the picture's pixels (the main window's
// client area shows the picture dot for dot).
RECT ItemInPicture(HWND dlg, int id) {
  RECT d{}, b{};
  POINT o{0, 0};
  os::GetDialogRect(dlg, &d);
  os::GetDlgItemRect(os::GetDlgItem(dlg, id), &b);
  os::ClientToScreen(os::GetMainWindow(), &o);
  const int x = d.left - o.x + 2, y = d.top - o.y + 22;  // a frame of 2, a caption of 20
  return RECT{x + b.left, y + b.top, x + b.right, y + b.bottom};
}

// The longest run of black dots in the picture that starts within `r`
// (rows r.top .. r.bottom + 1), the lowest of equal ones: the composition's
// underline. Its start and length.
std::pair<int, int> Underline(const std::vector<uint32_t>& picture, const RECT& r) {
  auto black = [&](int x, int y) { return (picture[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) == 0; };
  int start = -1, longest = 0;
  for (int y = r.top; y < r.bottom + 2; ++y)
    for (int x = r.left; x < r.right; ++x) {
      if (!black(x, y) || black(x - 1, y)) continue;
      int run = 0;
      while (x + run < 640 && black(x + run, y)) ++run;
      if (run >= longest) start = x, longest = run;  // the lowest of equal runs: a glyph's stroke lies above
    }
  return {start, longest};
}

}  // namespace

// The input method's composition is committed into the control it was made
// in as the focus leaves it, as the desktop's input methods commit one: for
// another control (a click on it; on a button, which it then answers), or as
// the window loses the focus, also where the input method takes it back
// then. In a list it acts as
// typed letters. An input method that commits it as well, as it is told to
// stop or loses the focus (some do), has it taken once, whether that comes
// at once or after the dialog heard of the loss.
TEST_F(platform_Dialog, ACompositionIsCommittedWhereItWasMadeAsTheFocusLeaves) {
  const std::vector<std::string> rows = {"apple", "ぶどう", "ぶなしめじ", "かき", "cherry"};
  auto window = [this](bool focus) { os::InjectFocus(main_, focus); };
  auto click = [](HWND dlg, int id) {
    // A control in its middle, the list on its first row.
    const RECT r = ItemInPicture(dlg, id);
    const int x = (r.left + r.right) / 2, y = id == kList ? r.top + 8 : (r.top + r.bottom) / 2;
    os::InjectMouseButton(os::GetMainWindow(), 1, true, x, y);
    os::InjectMouseButton(os::GetMainWindow(), 1, false, x, y);
  };
  // What the input method does: takes its composition back, and commits it too.
  auto takesBack = [] { os::InjectComposition(""); };
  auto commitsToo = [](const char8_t* text) {
    return [text] {
      os::InjectComposition("");
      os::InjectText(Utf8(text));
    };
  };
  const std::function<void()> nothing = [] {};
  struct Case {
    const char* what;
    int control;  // the composition is made in the name field ("abcd", the caret after "ab") or the list
    std::function<void(HWND)> leave;  // the focus leaves, and at once what the input method does
    std::function<void()> later;      // then what it does once the dialog took that
    LRESULT result;
    const char* text;  // the name field's at the end
    int chosen;        // the list's
  } const cases[] = {
      {"a click on the check box", kName, [&](HWND dlg) { click(dlg, kCheck); }, nothing, 99, "abかなcd", 0},
      {"a click on OK", kName, [&](HWND dlg) { click(dlg, IDOK); }, nothing, IDOK, "abかなcd", 0},
      {"a click on the list; the input method commits it too", kName, [&](HWND dlg) { click(dlg, kList); },
       commitsToo(u8"かな"), 99, "abかなcd", 0},
      {"the window loses the focus", kName, [&](HWND) { window(false); }, nothing, 99, "abかなcd", 0},
      {"the window loses the focus; the input method takes it back at once",
       kName,
       [&](HWND) {
         window(false);
         takesBack();
       },
       nothing, 99, "abかなcd", 0},
      {"the window loses the focus; the input method commits it too at once",
       kName,
       [&](HWND) {
         window(false);
         commitsToo(u8"かな")();
       },
       nothing, 99, "abかなcd", 0},
      {"the window loses the focus; the input method commits it too later", kName, [&](HWND) { window(false); },
       commitsToo(u8"かな"), 99, "abかなcd", 0},
      {"in the list, a click on the name field", kList, [&](HWND dlg) { click(dlg, kName); }, nothing, 99, "abcd", 1},
      {"in the list, the window loses the focus; the input method commits it too", kList,
       [&](HWND) { window(false); }, commitsToo(u8"ぶ"), 99, "abcd", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window(true);
    // Once the keys before it are taken: what the input method does then,
    // the window's focus back, and the end.
    g_later = [&] {
      c.later();
      window(true);
      Key(kEndKey);
    };
    const LRESULT r = Run([&](HWND dlg) {
      os::SetDlgItemText(dlg, kName, "abcd");
      for (const std::string& row : rows) os::SendDlgItemMessage(dlg, kList, os::LB_ADDSTRING, 0, LPARAM(row.c_str()));
      os::SendDlgItemMessage(dlg, kList, os::LB_SETCURSEL, 0, 0);
      os::SetFocus(os::GetDlgItem(dlg, c.control));
      os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, 2, 2);
      os::InjectComposition(Utf8(c.control == kName ? u8"かな" : u8"ぶ"));
      c.leave(dlg);
      Key(kLaterKey);
    });
    EXPECT_EQ(r, c.result);
    const auto records = os::TakeDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].final[1].text, c.text);
    if (c.result == 99) {
      EXPECT_EQ(g_listSelAtEnd, c.chosen);
    }
    EXPECT_EQ(os::GetCompositionString(), "");
  }
}

// A click that moves the focus, and a composition the input method begins
// after it, read by the window at once (as a busy machine reads them): the
// click is taken first, and the composition is the list's, where it shows and
// where its commit chooses a row; the name field keeps its text.
TEST_F(platform_Dialog, ACompositionBegunAfterTheFocusMovedIsTheNewControls) {
  int focusAtLater = 0;
  std::string compositionAtLater;
  g_later = [&] {
    focusAtLater = os::GetDlgCtrlID(os::GetFocus());
    compositionAtLater = os::GetCompositionString();
    os::InjectComposition("");
    os::InjectText(Utf8(u8"ぶ"));
    Key(kEndKey);
  };
  const LRESULT r = Run([&](HWND dlg) {
    os::SetDlgItemText(dlg, kName, "abcd");
    for (const char* row : {"apple", "ぶどう", "cherry"})
      os::SendDlgItemMessage(dlg, kList, os::LB_ADDSTRING, 0, LPARAM(row));
    os::SendDlgItemMessage(dlg, kList, os::LB_SETCURSEL, 0, 0);
    os::SetFocus(os::GetDlgItem(dlg, kName));
    os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, 2, 2);
    const RECT list = ItemInPicture(dlg, kList);
    os::InjectMouseButton(os::GetMainWindow(), 1, true, list.left + 10, list.top + 8);
    os::InjectMouseButton(os::GetMainWindow(), 1, false, list.left + 10, list.top + 8);
    os::InjectComposition(Utf8(u8"ぶ"));
    Key(kLaterKey);
  });
  EXPECT_EQ(r, 99);
  EXPECT_EQ(focusAtLater, kList);
  EXPECT_EQ(compositionAtLater, "ぶ");
  const auto records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].final[1].text, "abcd");
  EXPECT_EQ(g_listSelAtEnd, 1);
}

// A composition is shown at the caret, in place of the selection: the
// text before it as it was, the composition from there on.
TEST_F(platform_Dialog, AShortCompositionIsShownAtTheCaret) {
  struct Case {
    const char* what;
    int from, to;        // the selection in "abcd"
    const char* before;  // the text shown before the composition
  } const cases[] = {
      {"the caret in the middle", 2, 2, "ab"},
      {"the caret at the end", 4, 4, "abcd"},
      {"a selection", 1, 3, "a"},
  };
  const int width = os::LayOutStaticText("かな", 10000).width;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT field{};
    Run([&](HWND dlg) {
      os::SetDlgItemText(dlg, kName, "abcd");
      os::SetFocus(os::GetDlgItem(dlg, kName));
      os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, c.from, c.to);
      field = ItemInPicture(dlg, kName);
      os::InjectComposition(Utf8(u8"かな"));
      Key(kEndKey);  // the test's hook reads the picture
    });
    ASSERT_EQ(g_pictureAtEnd.size(), 640u * 480u);
    const auto [start, length] = Underline(g_pictureAtEnd, field);
    // The text starts 3 dots into the field.
    EXPECT_EQ(start, field.left + 3 + os::LayOutStaticText(c.before, 10000).width);
    EXPECT_GE(length, width);
  }
}

// In a list, typed letters choose a row from the chosen one on: a
// composition there is shown over that row, from where its text starts, or
// over the first row shown when none is chosen.
TEST_F(platform_Dialog, AListShowsACompositionOverTheRowTheTypingChoosesFrom) {
  const std::vector<std::string> rows = {"apple", "banana", "cherry", "date", "elder", "fig"};  // 4 shown
  struct Case {
    int chosen;
    int shownRow;  // the row it is shown over, from the first shown
  } const cases[] = {{-1, 0}, {2, 2}, {5, 3}};
  const int width = os::LayOutStaticText("ぶど", 10000).width;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    RECT list{};
    Run([&](HWND dlg) {
      for (const std::string& row : rows) os::SendDlgItemMessage(dlg, kList, os::LB_ADDSTRING, 0, LPARAM(row.c_str()));
      os::SendDlgItemMessage(dlg, kList, os::LB_SETCURSEL, WPARAM(c.chosen), 0);
      os::SetFocus(os::GetDlgItem(dlg, kList));
      list = ItemInPicture(dlg, kList);
      os::InjectComposition(Utf8(u8"ぶど"));
      Key(kEndKey);
    });
    ASSERT_EQ(g_pictureAtEnd.size(), 640u * 480u);
    // Rows of 14 dots under a margin of 2; the text 3 dots in, the underline
    // on its 14th row.
    const int rowTop = list.top + 2 + c.shownRow * 14;
    const auto [start, length] = Underline(g_pictureAtEnd, RECT{list.left, rowTop, list.right, rowTop + 12});
    EXPECT_EQ(start, list.left + 3);
    EXPECT_GE(length, width);
    EXPECT_EQ(g_compositionAtEnd, "ぶど");
  }
}

// A composition of any length is shown whole, at the caret and in view: the
// input method gives one longer than SDL's short event in a string of its
// own, and one wider than the field runs on past its edge.
TEST_F(platform_Dialog, ALongCompositionIsShownWholeAtTheCaret) {
  const char8_t* const kana = u8"にほんごにゅうりょくてすとです";  // 15 kana, 45 bytes of UTF-8
  const std::string cp932 = "にほんごにゅうりょくてすとです";
  std::string heard;
  std::vector<uint32_t> picture;
  RECT field{};
  Run([&](HWND dlg) {
    os::SetDlgItemText(dlg, kName, "ab");
    os::SetFocus(os::GetDlgItem(dlg, kName));
    os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, 2, 2);
    RECT d{}, b{};
    POINT o{0, 0};
    os::GetDialogRect(dlg, &d);
    os::GetDlgItemRect(os::GetDlgItem(dlg, kName), &b);
    os::ClientToScreen(main_, &o);
    const int x = d.left - o.x + 2, y = d.top - o.y + 22;  // a frame of 2, a caption of 20
    field = RECT{x + b.left, y + b.top, x + b.right, y + b.bottom};
    os::InjectComposition(Utf8(kana));
    Key(kEndKey);  // the test's hook reads the picture
  });
  heard = g_compositionAtEnd;
  picture = g_pictureAtEnd;
  EXPECT_EQ(heard, cp932);
  ASSERT_EQ(picture.size(), 640u * 480u);
  const int width = os::LayOutStaticText(cp932, 10000).width;
  ASSERT_GT(width, field.right - field.left) << "the composition must be wider than the field";
  // Its underline: the longest run of black dots that starts in the field
  // (the picture around the dialog is black too).
  auto black = [&](int x, int y) { return (picture[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) == 0; };
  int longest = 0;
  for (int y = field.top; y < field.bottom + 2; ++y)
    for (int x = field.left; x < field.right; ++x) {
      if (!black(x, y) || black(x - 1, y)) continue;
      int run = 0;
      while (x + run < 640 && black(x + run, y)) ++run;
      longest = std::max(longest, run);
    }
  EXPECT_GE(longest, width) << "the composition is cut";
}

// Shift and Ctrl are the keyboard's own with each key a dialog takes: one
// held as a dialog ends and let go while the game has the keys is up in the
// next dialog, and one held into a dialog is down there.
TEST_F(platform_Dialog, ShiftAndCtrlAreTheKeyboardsOwnInEachDialog) {
  auto pump = [] {
    os::MSG m;
    for (int i = 0; i < 50; ++i) {
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
      os::Sleep(1);
    }
  };
  struct Case {
    const char* what;
    int modifier;
    bool heldInto;  // still held as the next dialog opens
    int caret;      // in "abc"
    int key;        // then this key, and "x" typed
    const char* text;
  } const cases[] = {
      {"Shift let go while the game had the keys: End moves", 0x10, false, 0, 0x23, "abcx"},
      {"Ctrl let go while the game had the keys: A chooses nothing", 0x11, false, 3, 'A', "abcx"},
      {"Shift held into the dialog: End chooses the text", 0x10, true, 0, 0x23, "x"},
      {"Ctrl held into the dialog: Ctrl+A chooses the text", 0x11, true, 3, 'A', "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Escape with the modifier held ends a dialog.
    EXPECT_EQ(Run([&](HWND) {
                os::InjectKey(c.modifier, true);
                Key(0x1B);
              }),
              IDCANCEL);
    if (!c.heldInto) os::InjectKey(c.modifier, false);
    pump();
    Run([&](HWND dlg) {
      os::SetDlgItemText(dlg, kName, "abc");
      os::SetFocus(os::GetDlgItem(dlg, kName));
      os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, c.caret, c.caret);
      Key(c.key);
      os::InjectText("x");
      TakeInput();
      Key(kEndKey);
    });
    EXPECT_EQ(os::TakeDialogRecords().back().final[1].text, c.text);
    if (c.heldInto) os::InjectKey(c.modifier, false);
    pump();
  }
}

// Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste through the desktop's
// clipboard: what is pasted is its first line, less the characters CP932
// cannot hold (as typed text is), within the field's limit.
TEST_F(platform_Dialog, CtrlCXAndVUseTheClipboard) {
  auto withCtrl = [](int vk) {
    os::InjectKey(0x11, true);
    Key(vk);
    os::InjectKey(0x11, false);
  };
  struct Case {
    const char* what;
    const char8_t* clipboard;  // before (UTF-8)
    int from, to;              // the selection in "ab表cd"
    int vk;
    const char* text;          // the field after
    const char* copied;        // the clipboard after (CP932)
  } const cases[] = {
      {"copy", u8"old", 1, 4, 'C', "ab表cd", "b表"},
      {"cut", u8"old", 1, 4, 'X', "acd", "b表"},
      {"copy with nothing chosen keeps the clipboard", u8"old", 2, 2, 'C', "ab表cd", "old"},
      {"paste over the selection", u8"日本", 1, 4, 'V', "a日本cd", "日本"},
      {"paste of the first line only", u8"xy\nz", 6, 6, 'V', "ab表cdxy", "xy\nz"},
      {"paste leaves out what CP932 cannot hold", u8"k\U0001F600한l", 0, 0, 'V', "klab表cd", "kl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SDL_SetClipboardText(Utf8(c.clipboard)), 0);
    Run([&](HWND dlg) {
      os::SetDlgItemText(dlg, kName, "ab表cd");
      os::SetFocus(os::GetDlgItem(dlg, kName));
      os::SendDlgItemMessage(dlg, kName, os::EM_SETSEL, c.from, c.to);
      withCtrl(c.vk);
      Key(kEndKey);
    });
    EXPECT_EQ(os::TakeDialogRecords().back().final[1].text, c.text);
    EXPECT_EQ(os::GetClipboardCp932(), c.copied);
  }
}
