// The start-up dialog on the headless dialog host, answered through the
// responder as a player would: the bindings shown and read back, Boot.dat's
// bytes after Start, Cancel writing nothing, the do-not-ask switch, the
// English texts, the placement and the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/boot_data.h"
#include "app/dialog_ctrls.h"
#include "app/main_window.h"
#include "app/startup_dlg.h"
#include "app/system_ini.h"
#include "common/main_window.h"
#include "common/save_data.h"
#include "dialog_input.h"
#include "global_guard.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "project/system_data.h"
#include "record_bytes.h"
#include "test_util.h"

namespace {

using q4test::Key;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

std::string BootBytes(int32_t choice, int32_t noAsk) {
  return q4test::RecordBytes().I32(833).I32(2).I32(choice).I32(noAsk).I32(0).str();
}

// What the dialog showed of each item: its text and its check.
std::map<int, os::DialogItemRecord> ById(const std::vector<os::DialogItemRecord>& items) {
  std::map<int, os::DialogItemRecord> m;
  for (const auto& r : items) m[r.id] = r;
  return m;
}

class app_StartupDlg : public q4test::Keeping<q4test::KeepApp, q4test::KeepGame> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("user_data");
    os::RegisterClass(os::WNDCLASS{"Q4StartupDlgTestMain", &MainProc, 0});
    main_ = os::CreateWindow("Q4StartupDlgTestMain", "main", 0, 100, 60, 640, 480);
    ASSERT_NE(main_, nullptr);
    g_MainWnd.m_hWnd.store(main_);
    g_SystemData.m_strTitle = "ミニゲーム";
    g_SysIni.English = 0;
    os::TakeDialogRecords();
  }
  void TearDown() override {
    os::SetDialogResponder(nullptr);
    RemoveHooks();
    if (main_) os::DestroyWindow(main_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
    TakeRememberedClose();
  }
  // Runs the dialog over a record with `responder` answering.
  int Run(cBootData& boot, std::function<void(HWND)> responder) {
    os::SetDialogResponder(std::move(responder));
    return StartupDialog(boot);
  }
  std::string BootFile() const { return q4test::ReadFile("user_data/Boot.dat"); }

  q4test::TempDir dir_{true};
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(app_StartupDlg, ShowsTheRecordAndStartSavesWhatThePlayerChose) {
  cBootData boot;
  boot.m_nChoice = 0;  // DirectDraw, ask again
  // Up moves the radio group to Direct3D, Tab reaches the check box, Space
  // ticks it, Enter presses "ゲーム開始".
  ASSERT_EQ(Run(boot, [](HWND) { Key(0x26), Key(0x09), Key(0x20), Key(0x0D); }), 1);
  EXPECT_EQ(BootFile(), BootBytes(1, 1));
  EXPECT_EQ(boot.m_nChoice, 1);
  EXPECT_EQ(boot.m_bNoAsk, 1);
  auto records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].templateId, kStartupDlgId);
  EXPECT_EQ(records[0].caption, "ミニゲーム");
  auto shown = ById(records[0].shown);
  EXPECT_EQ(shown[kStartupDirect3D].check, 0);
  EXPECT_EQ(shown[kStartupDirectDraw].check, 1);
  EXPECT_EQ(shown[kStartupNoAsk].check, 0);

  // Shown again from what was saved; the mouse picks DirectDraw and the
  // check box, then the start button.
  cBootData again;
  ASSERT_TRUE(again.LoadFile(kBootDataPath));
  ASSERT_EQ(Run(again,
                [](HWND h) {
                  os::ClickDlgItem(h, kStartupDirectDraw);
                  os::ClickDlgItem(h, kStartupNoAsk);
                  os::ClickDlgItem(h, kStartupStart);
                }),
            1);
  EXPECT_EQ(BootFile(), BootBytes(0, 0));
  shown = ById(os::TakeDialogRecords().at(0).shown);
  EXPECT_EQ(shown[kStartupDirect3D].check, 1);
  EXPECT_EQ(shown[kStartupNoAsk].check, 1);
}

TEST_F(app_StartupDlg, CancelEscapeAndTheCloseBoxWriteNothing) {
  const std::function<void(HWND)> answers[] = {
      [](HWND h) { os::ClickDlgItem(h, kStartupCancel); },
      [](HWND) { Key(0x1B); },
      [](HWND h) { os::SendMessage(h, WM_CLOSE, 0, 0); },
  };
  for (const auto& answer : answers) {
    std::filesystem::remove("user_data/Boot.dat");
    cBootData boot;
    EXPECT_EQ(Run(boot,
                  [&](HWND h) {
                    os::ClickDlgItem(h, kStartupDirectDraw);
                    answer(h);
                  }),
              0);
    EXPECT_FALSE(std::filesystem::exists("user_data/Boot.dat"));
  }
  // A file that is there stays as it was.
  q4test::WriteFile("user_data/Boot.dat", BootBytes(1, 0));
  cBootData boot;
  EXPECT_EQ(Run(boot, [](HWND h) { os::ClickDlgItem(h, kStartupCancel); }), 0);
  EXPECT_EQ(BootFile(), BootBytes(1, 0));
}

TEST_F(app_StartupDlg, EnglishReplacesTheJapaneseTexts) {
  struct Case {
    int32_t english;
    std::map<int, std::string> texts;
  } cases[] = {
      {0,
       {{kStartupGroup, "描画モード"},
        {kStartupDirect3D, "Direct3D"},
        {kStartupDirectDraw, "DirectDraw"},
        {kStartupNote, "詳細な設定は環境設定ファイル「System.ini」で行って下さい。"},
        {kStartupNoAsk, "次回からこのダイアログを表示しない"},
        {kStartupStart, "ゲーム開始"},
        {kStartupCancel, "ゲーム中止"}}},
      {1,
       {{kStartupGroup, "Drawing mode"},
        {kStartupDirect3D, "Direct3D"},
        {kStartupDirectDraw, "DirectDraw"},
        {kStartupNote, "Configure the detail settings at \"System.ini\"."},
        {kStartupNoAsk, "Do not ask this dialog again"},
        {kStartupStart, "Start"},
        {kStartupCancel, "Cancel"}}},
  };
  for (const Case& c : cases) {
    g_SysIni.English = c.english;
    cBootData boot;
    Run(boot, [](HWND h) { os::ClickDlgItem(h, kStartupCancel); });
    auto records = os::TakeDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "ミニゲーム");
    auto shown = ById(records[0].shown);
    for (const auto& [id, text] : c.texts) EXPECT_EQ(shown[id].text, text) << c.english << " " << id;
  }
}

TEST_F(app_StartupDlg, SitsOverTheMainWindowWithTheMouseOnStart) {
  RECT mainRect{};
  ASSERT_TRUE(os::GetWindowRect(main_, &mainRect));
  RECT dlgRect{};
  POINT cursor{};
  HWND start = nullptr;
  cBootData boot;
  Run(boot, [&](HWND h) {
    os::GetDialogRect(h, &dlgRect);
    os::GetCursorPos(&cursor);
    start = os::GetDlgItem(h, kStartupStart);
    RECT button{};
    os::GetDlgItemRect(start, &button);
    // The mouse is on the start button (client pixels under the caption).
    const int x = cursor.x - dlgRect.left - GetFrameMetric(SM_CXDLGFRAME);
    const int y = cursor.y - dlgRect.top - GetFrameMetric(SM_CYDLGFRAME) - GetFrameMetric(SM_CYCAPTION);
    EXPECT_TRUE(x >= button.left && x < button.right && y >= button.top && y < button.bottom) << x << "," << y;
    os::ClickDlgItem(h, kStartupCancel);
  });
  EXPECT_EQ(dlgRect.left, mainRect.left + 320 - 187);
  EXPECT_EQ(dlgRect.top, mainRect.top + 240 - 136);
  EXPECT_EQ(cursor.x, dlgRect.left + 181);
  EXPECT_EQ(cursor.y, dlgRect.top + 198);
}

// With only a mouse: a click on DirectDraw, on its round button or on its
// label inside the group box, then on the do-not-ask box and on the start
// button, through the mouse events of the main window, keeps DirectDraw.
TEST_F(app_StartupDlg, TheMouseAloneChoosesDirectDraw) {
  for (int dx : {6, 40}) {  // the round button or box, the label
    SCOPED_TRACE(dx);
    std::filesystem::remove("user_data/Boot.dat");
    cBootData boot;  // Direct3D, ask again
    ASSERT_EQ(Run(boot,
                  [&](HWND h) {
                    RECT d{};
                    ASSERT_TRUE(os::GetDialogRect(h, &d));
                    POINT o{0, 0};
                    os::ClientToScreen(main_, &o);
                    const int cx = d.left - o.x + GetFrameMetric(SM_CXDLGFRAME);
                    const int cy = d.top - o.y + GetFrameMetric(SM_CYDLGFRAME) + GetFrameMetric(SM_CYCAPTION);
                    for (int32_t id : {kStartupDirectDraw, kStartupNoAsk, kStartupStart}) {
                      RECT r{};
                      ASSERT_TRUE(os::GetDlgItemRect(os::GetDlgItem(h, id), &r));
                      const int x = cx + (id == kStartupStart ? (r.left + r.right) / 2 : r.left + dx);
                      const int y = cy + (r.top + r.bottom) / 2;
                      os::InjectMouseButton(main_, 1, true, x, y);
                      os::InjectMouseButton(main_, 1, false, x, y);
                    }
                  }),
              1);
    EXPECT_EQ(BootFile(), BootBytes(0, 1));
  }
}

// The items are spread over the dialog's whole height: from its top to its
// bottom no band higher than 20 dialog units goes without an item.
TEST_F(app_StartupDlg, TheItemsLeaveNoEmptyBand) {
  int width = 0, height = 0;
  std::vector<RECT> items;
  cBootData boot;
  Run(boot, [&](HWND h) {
    ASSERT_TRUE(os::GetDialogClientSize(h, &width, &height));
    for (int32_t id : {kStartupIcon, kStartupGroup, kStartupDirect3D, kStartupDirectDraw, kStartupNote, kStartupNoAsk,
                       kStartupStart, kStartupCancel}) {
      RECT r{};
      ASSERT_TRUE(os::GetDlgItemRect(os::GetDlgItem(h, id), &r)) << id;
      items.push_back(r);
    }
    os::ClickDlgItem(h, kStartupCancel);
  });
  ASSERT_EQ(items.size(), 8u);
  std::sort(items.begin(), items.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  int covered = 0, widest = 0;  // rows [0, covered) have an item or a band already measured
  for (const RECT& r : items) {
    widest = std::max(widest, int(r.top) - covered);
    covered = std::max(covered, int(r.bottom));
  }
  widest = std::max(widest, height - covered);
  EXPECT_LE(widest, os::DialogUnitsToPixels(20));
}

TEST_F(app_StartupDlg, TheBackEndChoiceAsksUnlessBootDatSaysNotTo) {
  SetStartupDialog(&StartupDialog);
  struct Case {
    const char* name;
    std::string bootBefore;  // empty: no file
    const char* answer;      // the key that answers, null: no dialog expected
    bool chosen;
    int32_t direct3D;
    std::string bootAfter;
  } cases[] = {
      {"no file: asked, Start", "", "start", true, 1, BootBytes(1, 0)},
      {"no file: asked, Cancel", "", "cancel", false, 2, ""},
      {"asked again: DirectDraw kept", BootBytes(0, 0), "start", true, 0, BootBytes(0, 0)},
      {"do not ask: the stored choice", BootBytes(0, 1), nullptr, true, 0, BootBytes(0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("user_data/Boot.dat");
    if (!c.bootBefore.empty()) q4test::WriteFile("user_data/Boot.dat", c.bootBefore);
    std::string answer = c.answer ? c.answer : "";
    os::SetDialogResponder([&](HWND) { Key(answer == "start" ? 0x0D : 0x1B); });
    SysIni ini{};
    ini.Direct3D = 2;
    EXPECT_EQ(ChooseBackEnd(ini), c.chosen);
    if (c.chosen) { EXPECT_EQ(ini.Direct3D, c.direct3D); }
    EXPECT_EQ(os::TakeDialogRecords().size(), c.answer ? 1u : 0u);
    if (c.bootAfter.empty()) {
      EXPECT_FALSE(std::filesystem::exists("user_data/Boot.dat"));
    } else {
      EXPECT_EQ(BootFile(), c.bootAfter);
    }
  }
}

TEST(app_FindCheckCtrl, FindsByIdOrAsksTheMainWindowToClose) {
  TakeRememberedClose();
  int32_t a = 0, b = 0;
  cCheckCtrl first(&a), second(&b);
  first.m_nID = 1004, second.m_nID = 1010;
  std::vector<cCheckCtrl*> list = {&first, &second};
  EXPECT_EQ(FindCheckCtrl(list, 1010), &second);
  EXPECT_FALSE(TakeRememberedClose());
  // Before the main window is known the close request waits for it.
  HWND saved = g_hWnd.exchange(nullptr);
  EXPECT_EQ(FindCheckCtrl(list, 1099), nullptr);
  EXPECT_TRUE(TakeRememberedClose());
  g_hWnd.store(saved);
}
