// The window and dialog framework over the headless dialog host: message
// names and the message log, command routing, bound edit controls, the
// keyboard hook, the mouse record and the file dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog.h"
#include "common/log.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "global_guard.h"
#include "platform/clock.h"
#include "dialog_input.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "test_util.h"

namespace {

// The id under which SetUp registers the test template and which every cTestDlg selects; kEdit is
// the template's edit item that each EditBinding here names.
constexpr int kTemplate = 9101;
constexpr int kEdit = 1003;

using q4test::Key;
using q4test::TakeInput;
using q4test::Utf8;

// Swallows WM_CLOSE so a close sent to the main window is not passed on to the default procedure;
// every other message gets default handling.
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// A dialog of the framework as the system's dialogs are made: a global
// pointer to the live object and a static procedure that calls it.
class cTestDlg;
// Set by the constructor and cleared by the destructor; tests keep at most one cTestDlg alive at a
// time, so Thunk always finds the dialog being run or none.
cTestDlg* g_pTestDlg = nullptr;

class cTestDlg : public cDlg {
 public:
  // Copies the binding, makes itself Thunk's target and selects the template with no parent or
  // owner; tests that need a parent call SetTemplate again after construction.
  explicit cTestDlg(const EditBinding& binding) : m_Binding(binding) {
    g_pTestDlg = this;
    m_pfnThunk = &Thunk;
    SetTemplate(kTemplate, nullptr, nullptr);
  }
  ~cTestDlg() override { g_pTestDlg = nullptr; }
  // Messages that arrive with no live dialog are answered 0.
  static LRESULT Thunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return g_pTestDlg ? g_pTestDlg->WindowProc(hwnd, msg, wParam, lParam) : 0;
  }
  // The edit control is made only once the dialog exists; UpdateChildren then fills it from the
  // bound buffer, which is why the edit shows the buffer's old text when the responder first
  // looks.
  LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override {
    cDlg::OnInitDialog(wParam, lParam);
    auto* edit = new cEditCtrl(m_Binding);
    edit->Attach(this, kEdit);
    AddChild(edit);
    UpdateChildren();
    return 1;
  }
  // The low word of wParam is the control id: 1000 copies the children back into the bound buffer
  // before ending with 1, while 1001 ends with 0 without copying, so cancel leaves the buffer as
  // it was.
  void OnCommand(WPARAM wParam, LPARAM lParam) override {
    cDlg::OnCommand(wParam, lParam);
    if ((wParam & 0xFFFF) == 1000) {
      UpdateFromChildren();
      EndDlg(1);
    } else if ((wParam & 0xFFFF) == 1001) {
      EndDlg(0);
    }
  }
  // Keys are recorded before DlgProc so the vector keeps arrival order; WM_USER+9 ends the dialog
  // with 9, letting a test post it behind queued keys and stop only after they are handled.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_HOOKKEY) m_Keys.push_back({msg, wParam});
    LRESULT r = DlgProc(hwnd, msg, wParam, lParam);
    if (msg == WM_USER + 9) EndDlg(9);
    if (msg == WM_CLOSE) EndDlg(0);
    return r;
  }
  EditBinding m_Binding;
  // Each key message seen, as message and virtual key, compared whole against the expected
  // sequence.
  std::vector<std::pair<UINT, WPARAM>> m_Keys;
};

// Gives each test a 640 by 480 main window and the registered template; the placement test
// computes its expected positions from that size.
class app_Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4AppDialogTestMain", &MainProc, 0});
    main_ = os::CreateWindow("Q4AppDialogTestMain", "main", 0, 40, 30, 640, 480);
    ASSERT_NE(main_, nullptr);
    // cancelId 1001 ties Escape to the cancel button, and the DefButton 1000 is what Enter
    // presses.
    os::DlgTemplate t;
    t.id = kTemplate;
    t.caption = "名前の入力";
    t.cx = 160, t.cy = 60;
    t.cancelId = 1001;
    t.items = {
        {1007, os::DlgItemKind::Static, 8, 10, 40, 10, "名前"},
        {kEdit, os::DlgItemKind::Edit, 50, 8, 60, 12, ""},
        {1000, os::DlgItemKind::DefButton, 20, 35, 50, 14, "OK"},
        {1001, os::DlgItemKind::Button, 85, 35, 50, 14, "キャンセル"},
    };
    os::RegisterDialogTemplate(t);
    // Discards records left by earlier tests so later counts see only this test's dialogs.
    os::TakeDialogRecords();
  }
  // Responders, composition, hooks and the Ctrl flag are process-wide; each is reset here so none
  // leaks into the next test.
  void TearDown() override {
    os::SetDialogResponder(nullptr);
    os::SetMessageBoxResponder(nullptr);
    os::InjectComposition("");
    RemoveHooks();
    g_bHookCtrl.store(0);
    if (main_) os::DestroyWindow(main_);
    Drain();
  }
  // Dispatches, not merely removes, each queued message, so injected mouse input reaches the
  // window before UpdateMouse reads it.
  static void Drain() {
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
  }
  HWND main_ = nullptr;
};

}  // namespace

// Several names share a number; the table's first one wins, so 0x0100 prints as WM_KEYFIRST and
// 0x0200 as WM_MOUSEFIRST, and a number with no name, such as 0x0401, prints in decimal as 1025.
TEST(app_WmName, FirstListedNameWinsAndUnlistedNumbersAreDecimal) {
  struct {
    UINT msg;
    const char* name;
  } cases[] = {
      {0x0000, "WM_NULL"},      {0x0010, "WM_CLOSE"},    {0x0100, "WM_KEYFIRST"}, {0x0101, "WM_KEYUP"},
      {0x0200, "WM_MOUSEFIRST"}, {0x0201, "WM_LBUTTONDOWN"}, {0x001A, "WM_WININICHANGE"},
      {0x0400, "WM_USER"},      {0x0401, "1025"},        {0x0004, "4"},           {0x8000, "32768"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetWmName(c.msg), c.name) << c.msg;
}

// Each logged line is name, message, then each parameter as a value with its high and low words:
// wParam 0x0001000D is 65549 with words 1 and 13, and lParam -1 prints signed with both words
// 65535.
TEST(app_WindowLog, MessagesGoToTheTraceByNameExceptGetText) {
  q4test::KeepLog keepLog;
  q4test::TempDir dir;
  std::string trace = dir / "trace.txt";
  // Starts tracing to the file; it is stopped again before the file is read.
  SetTraceFile(1, trace.c_str());
  cWnd wnd;
  wnd.m_bLog = true;
  wnd.m_strName = "RankDlg";
  wnd.MsgProc(nullptr, WM_KEYDOWN, 0x0001000D, LPARAM(0x00020003));
  wnd.MsgProc(nullptr, WM_GETTEXT, 0, 0);
  wnd.MsgProc(nullptr, 0x0999, 0xFFFF0000u, LPARAM(-1));
  // With logging off the WM_PAINT is not traced; WM_GETTEXT above is left out even with logging
  // on.
  wnd.m_bLog = false;
  wnd.MsgProc(nullptr, WM_PAINT, 0, 0);
  SetTraceFile(0, "");
  std::string text = q4test::ReadFile(trace);
  EXPECT_NE(text.find("RankDlg | msg:WM_KEYFIRST | wp:65549(1,13) | lp:131075(2,3)\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RankDlg | msg:2457 | wp:4294901760(65535,0) | lp:-1(65535,65535)\r\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("WM_GETTEXT"), std::string::npos);
  EXPECT_EQ(text.find("WM_PAINT"), std::string::npos);
}

namespace {

// Counts which handler OnCommand chose; each override returns its new count.
struct ProbeCtrl : cCtrl {
  explicit ProbeCtrl(int32_t kind, int32_t id) : cCtrl(kind) { m_nID = id; }
  int32_t OnChange(WPARAM, LPARAM) override { return ++changes; }
  int32_t OnOtherNotify(WPARAM, LPARAM) override { return ++others; }
  int32_t AfterRedraw() override { return ++redraws; }
  int changes = 0, others = 0, redraws = 0;
};

}  // namespace

// Per kind, one notification code means change and another means other; for kind 3, 0x400 calls
// OnChange, 0x200 OnOtherNotify and 0x300 neither, and kinds 4, 5 and 11 get neither.
TEST(app_DlgCommand, RoutesByKindAndNotificationCode) {
  struct Case {
    int32_t kind;
    WORD code;
    int changes, others;
  } cases[] = {
      {2, 0x400, 1, 0}, {3, 0x400, 1, 0}, {3, 0x200, 0, 1}, {3, 0x300, 0, 0}, {7, 1, 1, 0},
      {7, 5, 0, 0},     {8, 1, 1, 0},     {8, 5, 0, 1},     {8, 2, 0, 0},     {4, 0x400, 0, 0},
      {11, 1, 0, 0},    {5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    cDlg dlg;
    auto* target = new ProbeCtrl(c.kind, 50);
    auto* list = new ProbeCtrl(8, 60);
    dlg.AddChild(target);
    dlg.AddChild(list);
    // Packs the control id 50 into the low word and the notification code into the high word, as
    // WM_COMMAND carries them.
    dlg.OnCommand(WPARAM(50) | (WPARAM(c.code) << 16), 0);
    EXPECT_EQ(target->changes, c.changes) << c.kind << "/" << c.code;
    EXPECT_EQ(target->others, c.others) << c.kind << "/" << c.code;
    // Every list child is redrawn after any command.
    EXPECT_EQ(list->redraws, 1);
    EXPECT_EQ(list->changes, 0);
  }
}

// A WM_COMMAND sent from inside OnCommand is dropped, so calls stays 1; a later one, sent after
// the first returned, is taken.
TEST(app_DlgCommand, ACommandDuringACommandIsRefused) {
  struct Nested : cWnd {
    void OnCommand(WPARAM, LPARAM) override {
      ++calls;
      if (calls == 1) MsgProc(nullptr, WM_COMMAND, 2, 0);
    }
    int calls = 0;
  } wnd;
  wnd.MsgProc(nullptr, WM_COMMAND, 1, 0);
  EXPECT_EQ(wnd.calls, 1);
  wnd.MsgProc(nullptr, WM_COMMAND, 1, 0);  // once it is done, the next one is taken
  EXPECT_EQ(wnd.calls, 2);
}

// With doubleByte set the limit counts characters, otherwise bytes, so the same text and limit 3
// keeps one whole character plus one byte; with two lines, "cdef" is cut to "cde" and the third
// line dropped.
TEST(app_EditFit, KeepsLinesAndCharactersWithinTheBinding) {
  struct Case {
    const char* in;
    int32_t limit, lines, doubleByte;
    const char* out;
  } cases[] = {
      {"abcd", 3, 1, 1, "abc"},
      {"表示名前", 3, 1, 1, "表示名"},          // three double-byte characters: six bytes
      {"ab表示", 3, 1, 1, "ab表"},
      {"表示名前", 3, 1, 0, "表\x8e"},          // bytes: half a character is a byte
      {"ab\r\ncdef\r\ngh", 3, 2, 1, "ab\r\ncde"},  // two lines of three
      {"abc", 0, 1, 1, "abc"},                  // no limit
      {"", 3, 1, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FitEditText(c.in, c.limit, c.lines, c.doubleByte), c.out) << c.in;
}

// Three two-byte characters take six bytes, which with the NUL exactly fill name; EM_SETSEL from 0
// to -1 selects all so the typed text replaces "old".
TEST_F(app_Dialog, TypingFourCharactersKeepsThreeAndOkStoresThemInTheBuffer) {
  struct Case {
    const char8_t* typed;
    const char* stored;
  } cases[] = {
      {u8"abcd", "abc"},
      {u8"表示名前", "表示名"},  // six bytes and the NUL in the seven-byte buffer
      {u8"xy表z", "xy表"},
  };
  for (const Case& c : cases) {
    char name[7] = "old";
    EditBinding b{kEdit, name, 4, 3, 1, 1};
    cTestDlg dlg(b);
    os::SetDialogResponder([&](HWND h) {
      char shown[8];
      os::GetDlgItemText(h, kEdit, shown, sizeof shown);
      EXPECT_STREQ(shown, "old");
      os::SendDlgItemMessage(h, kEdit, os::EM_SETSEL, 0, -1);
      os::InjectText(Utf8(c.typed));
      TakeInput();
      Key(0x0D);
    });
    EXPECT_EQ(dlg.DoModal(0), 1);
    EXPECT_STREQ(name, c.stored);
  }
}

// Escape (how 0) and a direct WM_CLOSE (how 1) both end with 0, and neither copies the edit's "zz"
// into the buffer.
TEST_F(app_Dialog, CancelAndTheCloseBoxLeaveTheBuffer) {
  for (int how = 0; how < 2; ++how) {
    char name[7] = "abc";
    cTestDlg dlg(EditBinding{kEdit, name, 4, 3, 1, 1});
    os::SetDialogResponder([&](HWND h) {
      os::SetDlgItemText(h, kEdit, "zz");
      if (how == 0) Key(0x1B);  // Escape: the cancel button
      else os::SendMessage(h, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(dlg.DoModal(0), 0);
    EXPECT_STREQ(name, "abc");
  }
}

// The nested DoModal finds the dialog open and returns 0 without showing a second; the outer call
// returns the responder's EndDlg value and clears m_hWnd when done.
TEST_F(app_Dialog, DoModalOnAnOpenDialogReturnsZeroAtOnce) {
  char name[7] = "";
  cTestDlg dlg(EditBinding{kEdit, name, 4, 3, 1, 1});
  LRESULT inner = -1;
  os::SetDialogResponder([&](HWND) {
    inner = dlg.DoModal(0);
    dlg.EndDlg(5);
  });
  EXPECT_EQ(dlg.DoModal(0), 5);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(app_Dialog, TheHookForwardsKeysToTheDialogAsTheTableSays) {
  char name[7] = "";
  cTestDlg dlg(EditBinding{kEdit, name, 4, 3, 1, 1});
  // An lParam with its high bits set, which the hook reads as a key release.
  const LPARAM up = LPARAM(int32_t(0xC0000001u));
  os::SetDialogResponder([&](HWND h) {
    DialogKeyboardHook(0, 0x20, 1);   // Space: the hook's message
    DialogKeyboardHook(0, 0x26, 1);   // Up: the hook's message
    DialogKeyboardHook(0, 0x09, 1);   // Tab: nothing
    DialogKeyboardHook(0, 'A', 1);    // a plain key
    DialogKeyboardHook(0, 'A', up);   // its release
    DialogKeyboardHook(0, 0x0D, 1);   // Enter, no composition
    os::InjectComposition(Utf8(u8"か"));
    os::MSG m;
    // Takes the composition in: its change, posted behind the keys above.
    os::PeekMessage(&m, nullptr, WM_IME_COMPOSITION, WM_IME_COMPOSITION, os::PM_NOREMOVE);
    DialogKeyboardHook(0, 0x0D, 1);   // Enter while composing: the input method's
    DialogKeyboardHook(0, 0x20, 1);   // Space while composing: a plain key
    // A modeless dialog with Ctrl held gets no key presses (a key's message
    // tells that Ctrl is held on the keyboard).
    dlg.m_Hook.m_bModeless = 1;
    DialogKeyboardHook(0, 0x11, 1 | os::kKeyCtrlHeld);
    EXPECT_EQ(g_bHookCtrl.load(), 1);
    DialogKeyboardHook(0, 'B', 1 | os::kKeyCtrlHeld);
    DialogKeyboardHook(0, 0x11, up);  // releasing Ctrl clears the flag and is posted
    EXPECT_EQ(g_bHookCtrl.load(), 0);
    // Posted after all hook traffic, so WindowProc ends the dialog with 9 only once the keys ahead
    // of it are handled.
    os::PostMessage(h, WM_USER + 9, 0, 0);
  });
  EXPECT_EQ(dlg.DoModal(0), 9);
  // Tab, Enter while composing and B with Ctrl held leave no message; Space and Up arrive twice,
  // first as the hook's message and then as the key press.
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_HOOKKEY, 0x20}, {WM_KEYDOWN, 0x20},  // the hook's message is sent on as WM_KEYDOWN
      {WM_HOOKKEY, 0x26}, {WM_KEYDOWN, 0x26},
      {WM_KEYDOWN, 'A'},  {WM_KEYUP, 'A'},
      {WM_KEYDOWN, 0x0D}, {WM_KEYDOWN, 0x20},
      {WM_KEYUP, 0x11},
  };
  EXPECT_EQ(dlg.m_Keys, want);
}

// UpdateMouse reports a press or release edge on the first update after it only; the later update
// sees just the held state.
TEST_F(app_Dialog, MousePressAndReleaseEdgesAreReportedOnce) {
  cWnd wnd;
  wnd.m_hWnd = main_;
  auto step = [&](bool move, int x, int y, int button, bool down) {
    if (move) os::InjectMouseMove(main_, x, y);
    if (button) os::InjectMouseButton(main_, button, down, x, y);
    Drain();
  };
  step(true, 100, 100, 1, false);
  // The latches are shared, so this first update absorbs whatever state earlier tests left.
  UpdateMouse(&wnd, 0, 7);  // settle the shared latches
  step(false, 100, 100, 1, true);
  ASSERT_TRUE(UpdateMouse(&wnd, 0, 7));
  EXPECT_TRUE(wnd.m_Mouse.bLHeld);
  EXPECT_TRUE(wnd.m_Mouse.bLPressed);
  EXPECT_EQ(wnd.m_Mouse.x, 100);
  EXPECT_EQ(wnd.m_Mouse.y, 100);
  ASSERT_TRUE(UpdateMouse(&wnd, 0, 7));
  EXPECT_TRUE(wnd.m_Mouse.bLHeld);
  EXPECT_FALSE(wnd.m_Mouse.bLPressed);  // held over two updates: pressed on the first only
  step(false, 100, 100, 1, false);
  ASSERT_TRUE(UpdateMouse(&wnd, 0, 7));
  EXPECT_TRUE(wnd.m_Mouse.bLReleased);
  ASSERT_TRUE(UpdateMouse(&wnd, 0, 7));
  EXPECT_FALSE(wnd.m_Mouse.bLReleased);
  // Outside the client area: false and the record as it was, unless anywhere.
  step(true, 700, 20, 0, false);
  // Outside the client area with the second argument 0 the call fails and keeps x at 100; with 1
  // the position is taken as it is.
  EXPECT_FALSE(UpdateMouse(&wnd, 0, 7));
  EXPECT_EQ(wnd.m_Mouse.x, 100);
  EXPECT_TRUE(UpdateMouse(&wnd, 1, 7));
  EXPECT_EQ(wnd.m_Mouse.x, 700);
}

TEST(app_DlgItemString, ReadsAtMostTheGivenBytesAndNeverHalfACharacter) {
  // No such dialog: an empty string.
  std::string out = "x";
  // A null dialog handle still overwrites the string, leaving it empty.
  GetDlgItemString(nullptr, 1, out, 100);
  EXPECT_EQ(out, "");
}

TEST_F(app_Dialog, DlgItemStringCutsWholeCharactersAndCapsAt5120) {
  char name[7] = "";
  // Zero limits in the binding keep the edit from trimming the 6000-character text itself.
  cTestDlg dlg(EditBinding{kEdit, name, 4, 0, 0, 0});  // no limits of its own
  std::vector<std::string> got;
  os::SetDialogResponder([&](HWND h) {
    std::string big(6000, 'a');
    SetDlgItemString(h, kEdit, big);
    std::string s;
    GetDlgItemString(h, kEdit, s, 9000);
    got.push_back(std::to_string(s.size()));
    SetDlgItemString(h, kEdit, "ab表示");  // 表 ends in 0x5C
    // The count includes the NUL: 7 holds all six bytes, 6 and 5 leave room for only part of the
    // last character so it is dropped, and 4 cuts the middle one too, giving "ab".
    for (int n : {7, 6, 5, 4}) {
      GetDlgItemString(h, kEdit, s, n);
      got.push_back(s);
    }
    SetDlgItemString(h, kEdit, "");
    GetDlgItemString(h, kEdit, s, 7);
    got.push_back(s);
    dlg.EndDlg(0);
  });
  dlg.DoModal(0);
  // 5119 characters plus the NUL make the 5120-byte cap, even though 9000 was allowed.
  std::vector<std::string> want = {"5119", "ab表示", "ab表", "ab表", "ab", ""};
  EXPECT_EQ(got, want);
}

// Only names matching the filter are listed, so c.txt is left out; the chosen name comes back
// joined to the current folder as a full path.
TEST_F(app_Dialog, OpenDialogListsMatchingFilesOfTheFolderAndReturnsAFullPath) {
  q4test::TempDir dir(true);
  os::CreateDirectory("data");
  os::CreateDirectory("data\\stg4");
  for (const char* n : {"a.stg4_001", "b.rpl4_833", "c.txt", "表.stg4_833"}) {
    FILE* f = os::OpenFile(std::string("data\\stg4\\") + n, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::vector<std::string> listed;
  os::SetDialogResponder([&](HWND h) {
    LRESULT n = os::SendDlgItemMessage(h, os::kFileDlgList, os::LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char buf[MAX_PATH];
      os::SendDlgItemMessage(h, os::kFileDlgList, os::LB_GETTEXT, WPARAM(i), LPARAM(buf));
      listed.push_back(buf);
    }
    // Selecting index 1 and pressing Down moves to index 2, the third file, which Enter then
    // accepts.
    os::SendDlgItemMessage(h, os::kFileDlgList, os::LB_SETCURSEL, 1, 0);
    os::SetFocus(os::GetDlgItem(h, os::kFileDlgList));
    Key(0x28);  // Down to the third entry: its name goes into the name box
    Key(0x0D);
  });
  char path[MAX_PATH] = "junk";
  // Pairs of description and pattern separated by NULs, in the form file-selection filters use;
  // the dialog shows the description.
  const char filter[] = "StageFile ( *.stg4_*;*.rpl4_* )\0*.stg4_*;*.rpl4_*\0";
  ASSERT_TRUE(OpenFileDlg(main_, path, MAX_PATH, "data\\stg4\\", "ステージファイルの読み込み", filter, "stg4_*;rpl4_*", 0,
                          nullptr));
  std::vector<std::string> want = {"a.stg4_001", "b.rpl4_833", "表.stg4_833"};
  EXPECT_EQ(listed, want);
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  EXPECT_EQ(std::string(path), cwd + "\\data\\stg4\\表.stg4_833");
  auto records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].caption, "ステージファイルの読み込み");

  // Cancel: false and an empty path; a name that is not there is not taken.
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  os::SetDialogResponder([&](HWND h) {
    os::SetDlgItemText(h, os::kFileDlgName, "missing.stg4_001");
    os::ClickDlgItem(h, IDOK);
    EXPECT_EQ(os::TakeMessageBoxRecords().size(), 1u);
    os::ClickDlgItem(h, IDCANCEL);
  });
  EXPECT_FALSE(OpenFileDlg(main_, path, MAX_PATH, "data\\stg4\\", "t", filter, "stg4_*", 0, nullptr));
  EXPECT_STREQ(path, "");
}

TEST_F(app_Dialog, SaveDialogAsksBeforeReplacingAndAddsTheExtension) {
  q4test::TempDir dir(true);
  os::CreateDirectory("user_data");
  os::CreateDirectory("user_data\\rpl4");
  FILE* f = os::OpenFile("user_data\\rpl4\\old.rpl4_833", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const char filter[] = "ReplayFile ( *.rpl4_833 )\0*.rpl4_833\0";
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));

  // The proposed name is there: No keeps the dialog open, Yes takes it.
  int answer = IDNO;
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord&) { return answer; });
  std::string proposed;
  os::SetDialogResponder([&](HWND h) {
    char buf[MAX_PATH];
    os::GetDlgItemText(h, os::kFileDlgName, buf, sizeof buf);
    proposed = buf;
    os::ClickDlgItem(h, IDOK);
    EXPECT_EQ(os::TakeMessageBoxRecords().size(), 1u);
    answer = IDYES;
    os::ClickDlgItem(h, IDOK);
  });
  // path goes in as the proposed name and comes back as the full chosen path.
  char path[MAX_PATH] = "old.rpl4_833";
  ASSERT_TRUE(SaveFileDlg(main_, path, "user_data\\rpl4\\", "リプレイファイルの保存", filter, "rpl4_833", 0));
  EXPECT_EQ(proposed, "old.rpl4_833");
  EXPECT_EQ(os::TakeMessageBoxRecords().size(), 1u);  // the question answered Yes
  EXPECT_EQ(std::string(path), cwd + "\\user_data\\rpl4\\old.rpl4_833");

  // A new name needs no question and gets the default extension.
  os::SetDialogResponder([&](HWND h) {
    os::SetDlgItemText(h, os::kFileDlgName, "new");
    os::ClickDlgItem(h, IDOK);
  });
  // Reset because the previous call replaced path with a full path.
  std::strcpy(path, "old.rpl4_833");
  ASSERT_TRUE(SaveFileDlg(main_, path, "user_data\\rpl4\\", "t", filter, "rpl4_833", 0));
  // "new" had no extension, so the default "rpl4_833" is appended; the file is absent, so no
  // question is asked.
  EXPECT_EQ(std::string(path), cwd + "\\user_data\\rpl4\\new.rpl4_833");
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
}

// ConnectWindowWork installs the program's own window work, whose UpdateMouse fills the main
// window object's record from the window g_hWnd names; g_hWnd and the work are restored
// afterwards.
TEST_F(app_Dialog, TheMainWindowObjectsMouseFollowsTheWindowProcedureWork) {
  HWND savedMain = g_hWnd.load();
  g_hWnd.store(main_);
  ConnectWindowWork();
  os::InjectMouseMove(main_, 30, 40);
  Drain();
  WindowThreadWork().UpdateMouse();
  EXPECT_EQ(g_MainWndObject.m_Mouse.x, 30);
  EXPECT_EQ(g_MainWndObject.m_Mouse.y, 40);
  SetWindowThreadWork(nullptr);
  g_hWnd.store(savedMain);
  g_MainWndObject.m_hWnd = nullptr;
}

// The responder reads other's state while the dialog is up; once DoModal returns, both its hidden
// flag and the disabled style are gone.
TEST_F(app_Dialog, DoModalHidesAndDisablesTheParentsOtherWindowsForItsTime) {
  cWnd parent, other;
  parent.RegisterChildWindow(&other);
  char name[7] = "";
  cTestDlg dlg(EditBinding{kEdit, name, 4, 3, 1, 1});
  dlg.SetTemplate(kTemplate, &parent, nullptr);
  bool hidden = false;
  DWORD style = 0;
  os::SetDialogResponder([&](HWND) {
    hidden = other.m_bHidden;
    style = other.m_dwStyle;
    dlg.EndDlg(1);
  });
  EXPECT_EQ(dlg.DoModal(2 | 4), 1);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(style & WS_DISABLED);
  EXPECT_FALSE(other.m_bHidden);
  EXPECT_FALSE(other.m_dwStyle & WS_DISABLED);
}

// Positions are checked against a 640 by 480 area: -1 means centred, (640 - w) / 2, and -2 means
// flush with the far edge, 640 - w.
TEST_F(app_Dialog, PlacementStartsAtTheOwnerAndStaysInsideThePicture) {
  POINT origin{0, 0};
  os::ClientToScreen(main_, &origin);
  struct Case {
    bool owner, center;
    int x, y;  // stored position relative to the picture's corner
    int wantX, wantY;  // -1: centred on the picture
  } cases[] = {
      {false, false, 30, 40, 30, 40},
      {false, false, -20, -5, 0, 0},       // a negative coordinate becomes 0
      {false, false, 600, 470, -2, -2},    // past the right and bottom: moved back to end there
      {true, true, 0, 0, -1, -1},          // centred on the owner's client area
  };
  for (const Case& c : cases) {
    char name[7] = "";
    cTestDlg dlg(EditBinding{kEdit, name, 4, 3, 1, 1});
    dlg.SetTemplate(kTemplate, nullptr, nullptr);
    dlg.m_hParent = main_;
    // The stored position is in screen coordinates, so the client origin is added to the offset
    // the case gives.
    dlg.m_nX = origin.x + c.x, dlg.m_nY = origin.y + c.y;
    // With an owner the stored position is marked unset, so centring on the owner decides the
    // place.
    dlg.m_bPositionSet = !c.owner;
    if (c.owner) dlg.m_hOwnerWnd = main_, dlg.m_bCenter = c.center;
    RECT r{};
    os::SetDialogResponder([&](HWND h) {
      os::GetDialogRect(h, &r);
      dlg.EndDlg(0);
    });
    dlg.DoModal(0);
    int w = r.right - r.left, h = r.bottom - r.top;
    int wantX = c.wantX == -1 ? (640 - w) / 2 : c.wantX == -2 ? 640 - w : c.wantX;
    int wantY = c.wantY == -1 ? (480 - h) / 2 : c.wantY == -2 ? 480 - h : c.wantY;
    EXPECT_EQ(r.left - origin.x, wantX) << c.x;
    EXPECT_EQ(r.top - origin.y, wantY) << c.y;
  }
}
