// The real window procedure serving the game thread's dialog requests
// (WM_USER+1 to +4) with the real ranking-name and file-selection dialogs,
// headless, answered through the responder as a player would. The stage,
// replay and save work behind the dialogs is faked and recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog.h"
#include "app/file_select_dlg.h"
#include "app/main_window.h"
#include "app/rank_name_dlg.h"
#include "app/startup.h"
#include "app/system_ini.h"
#include "common/draw_state.h"
#include "common/main_window.h"
#include "common/thread.h"
#include "dialog_input.h"
#include "global_guard.h"
#include "message_boxes.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "play/scene.h"
#include "play/scene_manager.h"
#include "project/options.h"
#include "test_util.h"

namespace {

using q4test::Key;
using q4test::TakeInput;
using q4test::Utf8;

// The work behind the dialogs: the program's own dialogs, and stage, replay
// and save services that answer as the test says and note their calls.
struct DialogWork : cWindowThreadWork {
  int32_t RankNameDialog() override { return ::RankNameDialog(); }
  int32_t FileSelectDialog(int32_t mode, os::ChosenFile& file) override { return ::FileSelectDialog(mode, file); }
  bool StartGame(const char* path, int32_t flag) override {
    calls.push_back("start " + Tail(path) + " " + std::to_string(flag));
    return ok;
  }
  // A replay chosen in the game folder comes named inside it.
  bool LoadReplayFile(const os::ChosenFile& file) override {
    calls.push_back("load " + file.path + OnDisk(file));
    return ok;
  }
  bool SaveReplayFile(const os::ChosenFile& file, int32_t previous) override {
    calls.push_back("save " + file.path + OnDisk(file) + " " + std::to_string(previous));
    return ok;
  }
  // A row of the list comes by its path on disk too.
  static std::string OnDisk(const os::ChosenFile& file) {
    return file.onDisk.empty() ? "" : " on disk " + file.onDisk;
  }
  bool MakeReplayFileName(std::string& name) override {
    if (proposal.empty()) return false;
    name = proposal;
    return true;
  }
  void SetStageFilePath(const char* path) override { calls.push_back(std::string("stage path ") + path); }
  void UpdateMouse() override { MainWndUpdateMouse(); }
  // The path as far as the game folder: a full path must name the file there.
  std::string Tail(const std::string& path) const {
    return path.rfind(folder + "\\", 0) == 0 ? path.substr(folder.size() + 1) : "?" + path;
  }
  std::vector<std::string> calls;
  bool ok = true;
  std::string proposal;
  std::string folder;
} g_work;

struct Request {
  UINT msg;
  WPARAM wParam;
  std::atomic<bool> done{false};
};

// The game thread's side: clear the reply flag, send, wait for the flag.
unsigned SendRequest(void* argument) {
  auto* r = static_cast<Request*>(argument);
  std::atomic<int32_t>& flag = r->msg == WM_USER + 1 ? g_bRankReply : g_bFileSelReply;
  flag = 0;
  os::SendMessage(g_hWnd.load(), r->msg, r->wParam, 0);
  while (!flag.load()) os::Sleep(1);
  r->done = true;
  return 0;
}

class app_DialogRequests : public q4test::Keeping<q4test::KeepApp, q4test::KeepGame, q4test::KeepDrawing> {
 protected:
  void SetUp() override {
    for (const char* f : {"data", "data/stg4", "user_data", "user_data/rpl4"}) std::filesystem::create_directory(f);
    for (const char* f : {"data/stg4/a.stg4_001", "data/stg4/b.rpl4_833", "data/stg4/c.txt",
                          "user_data/rpl4/old.rpl4_833", "user_data/rpl4/s.stg4_001"})
      q4test::WriteFile(f, "x");
    ASSERT_TRUE(os::GetCurrentDirectory(g_work.folder));
    g_work.calls.clear();
    g_work.ok = true;
    g_work.proposal.clear();
    SetWindowThreadWork(&g_work);
    g_DDWindowMode = 1;
    g_SysIni.English = 0;
    os::RegisterClass(os::WNDCLASS{kMainWndClass, &WndProcThunk, 0x23});
    hwnd_ = os::CreateWindow(kMainWndClass, "", 0x80CB0000, 100, 100, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    SetMainWindow(hwnd_);
    os::TakeDialogRecords();
  }
  void TearDown() override {
    os::SetDialogResponder(nullptr);
    os::SetMessageBoxResponder(nullptr);
    RemoveHooks();
    g_pGameScene.store(nullptr);
    if (os::IsWindow(hwnd_)) os::DestroyWindow(hwnd_);
    SetMainWindow(nullptr);
    g_MainWndObject.m_hWnd = nullptr;
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
  }
  // Has the game thread send `msg`, the dialog answered by `responder`,
  // and pumps until the reply flag is set; close requests are counted.
  void Serve(UINT msg, WPARAM wParam, std::function<void(HWND)> responder) {
    os::SetDialogResponder(std::move(responder));
    Request r{msg, wParam};
    closes_ = 0;
    ASSERT_TRUE(thGame.Create(&SendRequest, &r));
    // A deadline, not a count: the first dialog loads the fonts, which takes
    // seconds under the thread sanitizer on a loaded machine.
    const DWORD start = os::timeGetTime();
    while (!r.done.load() && os::timeGetTime() - start < 60000) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
        if (m.message == WM_CLOSE) ++closes_;
        else os::DispatchMessage(&m);
      }
      os::Sleep(1);
    }
    ASSERT_TRUE(r.done.load()) << "the reply flag was never set";
    thGame.Wait();
    os::SetDialogResponder(nullptr);
  }
  // The file dialog's record (the carrier ends before it is drawn).
  os::DialogRecord FileDialogRecord() {
    auto records = os::TakeDialogRecords();
    for (const auto& r : records)
      if (r.templateId == os::kFileDlgTemplate) return r;
    ADD_FAILURE() << "no file dialog";
    return {};
  }
  static std::vector<std::string> Listed(HWND h) {
    std::vector<std::string> names;
    LRESULT n = os::SendDlgItemMessage(h, os::kFileDlgList, os::LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char buf[MAX_PATH];
      os::SendDlgItemMessage(h, os::kFileDlgList, os::LB_GETTEXT, WPARAM(i), LPARAM(buf));
      names.push_back(buf);
    }
    return names;
  }
  // A click on the dialog's close box at the right end of its caption.
  void ClickCloseBox(HWND h) {
    RECT r{};
    os::GetDialogRect(h, &r);
    POINT o{0, 0};
    os::ClientToScreen(hwnd_, &o);
    const int x = r.right - 10 - o.x, y = r.top + 10 - o.y;
    os::InjectMouseButton(hwnd_, 1, true, x, y);
    os::InjectMouseButton(hwnd_, 1, false, x, y);
  }
  static void Choose(HWND h, const char* name) {
    os::SetDlgItemText(h, os::kFileDlgName, name);
    Key(0x0D);
  }

  q4test::TempDir dir_{true};
  HWND hwnd_ = nullptr;
  int closes_ = 0;
};

}  // namespace

TEST_F(app_DialogRequests, TheNameDialogKeepsThreeCharactersAndOnlyOkChangesTheName) {
  g_SceneMgr.m_nStartMode = 5;  // the options asked
  struct Case {
    const char8_t* typed;
    int key;  // 0x0D OK, 0x1B cancel, 0 the close box
    const char* name;
  } cases[] = {
      {u8"ABC", 0x0D, "ABC"},
      {u8"ABCD", 0x0D, "ABC"},               // four characters keep three
      {u8"表示名", 0x0D, "表示名"},          // three double-byte ones: six bytes
      {u8"ab表示", 0x0D, "ab表"},
      {u8"A\U0001F600BC", 0x0D, "ABC"},      // a character CP932 lacks is refused
      {u8"XYZ", 0x1B, "aaa"},                // cancel keeps the name
      {u8"XYZ", 0, "aaa"},                   // so does the dialog's close box
      {u8"XYZ", 1, "aaa"},                   // and the game window's, which then closes the game
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<const char*>(c.typed));
    g_OptionData.m_strRankName = "aaa";
    std::string shown;
    Serve(WM_USER + 1, 0, [&](HWND h) {
      char buf[8];
      os::GetDlgItemText(h, kRankNameEdit, buf, sizeof buf);
      shown = buf;
      os::InjectText(Utf8(c.typed));  // replaces the whole text, selected at opening
      TakeInput();
      if (c.key == 0) ClickCloseBox(h);
      else if (c.key == 1) os::InjectCloseBox(nullptr);
      else Key(c.key);
    });
    EXPECT_EQ(shown, "aaa");
    EXPECT_EQ(g_OptionData.m_strRankName, c.name);
    EXPECT_EQ(g_bRankReply.load(), 1);
    EXPECT_EQ(closes_, c.key == 1 ? 1 : 0);  // the game window's close goes on to it once the dialog is gone
    EXPECT_TRUE(os::IsWindow(hwnd_));
  }
}

TEST_F(app_DialogRequests, TheNameDialogsLabelPlaceAndBinding) {
  g_SceneMgr.m_nStartMode = 5;
  g_OptionData.m_strRankName = "abc";
  RECT mainRect{};
  ASSERT_TRUE(os::GetWindowRect(hwnd_, &mainRect));
  for (int32_t english : {0, 1}) {
    g_SysIni.English = english;
    RECT at{};
    POINT cursor{};
    Serve(WM_USER + 1, 0, [&](HWND h) {
      os::GetDialogRect(h, &at);
      os::GetCursorPos(&cursor);
      Key(0x0D);
    });
    auto records = os::TakeDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    for (const auto& item : records[0].shown)
      if (item.id == kRankNameLabel) { EXPECT_EQ(item.text, english ? "     Name" : "名前"); }
    EXPECT_EQ(at.left, mainRect.left + 240);
    EXPECT_EQ(at.top, mainRect.top + 220);
    EXPECT_EQ(cursor.x, at.left + 80);
    EXPECT_EQ(cursor.y, at.top + 65);
  }
  EXPECT_EQ(g_OptionData.m_strRankName, "abc");

  // Neither the options nor a play scene: the dialog edits nothing.
  g_SceneMgr.m_nStartMode = 0;
  EXPECT_EQ(RankNameTarget(), nullptr);
  Serve(WM_USER + 1, 0, [](HWND h) {
    os::SetDlgItemText(h, kRankNameEdit, "ZZ");
    Key(0x0D);
  });
  EXPECT_EQ(g_OptionData.m_strRankName, "abc");
  EXPECT_EQ(g_bRankReply.load(), 1);
  // A running play scene has its own name to edit.
  cGameSceneBase play;
  g_pGameScene.store(&play);
  EXPECT_EQ(RankNameTarget(), &play.m_strRankName);
  play.m_strRankName = "aaa";
  Serve(WM_USER + 1, 0, [](HWND h) {
    os::SetDlgItemText(h, kRankNameEdit, "XYZ");
    Key(0x0D);
  });
  EXPECT_EQ(play.m_strRankName, "XYZ");
  EXPECT_EQ(g_OptionData.m_strRankName, "abc");
  g_SceneMgr.m_nStartMode = 5;
  EXPECT_EQ(RankNameTarget(), &g_OptionData.m_strRankName);
}

TEST_F(app_DialogRequests, StageFilesAreListedChosenAndStarted) {
  struct Case {
    const char* name;  // null: cancel
    bool ok;
    std::vector<std::string> calls;
    int32_t result;
  } cases[] = {
      {"b.rpl4_833", true, {"start data\\stg4\\b.rpl4_833 0"}, 1},
      {"a.stg4_001", false, {"start data\\stg4\\a.stg4_001 0"}, 0},  // does not start: 0, the title stays
      {nullptr, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "cancel");
    g_work.calls.clear();
    g_work.ok = c.ok;
    std::vector<std::string> listed;
    Serve(WM_USER + 2, 0, [&](HWND h) {
      listed = Listed(h);
      if (c.name) Choose(h, c.name);
      else Key(0x1B);
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"a.stg4_001", "b.rpl4_833"}));
    EXPECT_EQ(g_work.calls, c.calls);
    EXPECT_EQ(g_nFileSelResult.load(), c.result);
    EXPECT_EQ(g_bFileSelReply.load(), 1);
    EXPECT_EQ(closes_, 0);
    os::DialogRecord rec = FileDialogRecord();
    EXPECT_EQ(rec.caption, "ステージファイルの読み込み");
    for (const auto& item : rec.shown) {
      if (item.id == os::kFileDlgFolder) { EXPECT_EQ(item.text, std::filesystem::current_path().string() + "/data/stg4"); }
      if (item.id == os::kFileDlgFilter) { EXPECT_EQ(item.text, "StageFile ( *.stg4_*;*.rpl4_* )"); }
    }
  }
}

// A replay that cannot be read is reported in a box that names it.
TEST_F(app_DialogRequests, ReplaysAreListedLoadedAndBecomeTheStagePath) {
  q4test::MessageBoxes boxes;
  const std::string unread = "エラー: user_data\\rpl4\\old.rpl4_833 の読み込みに失敗しました！";
  struct Case {
    bool ok;
    std::vector<std::string> calls;
    int32_t result;
    std::vector<std::string> boxes;
  } cases[] = {
      {true, {"load user_data\\rpl4\\old.rpl4_833", "stage path user_data\\rpl4\\old.rpl4_833"}, 1, {}},
      {false, {"load user_data\\rpl4\\old.rpl4_833"}, 0, {unread}},  // not loaded: 0 and nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok);
    g_work.calls.clear();
    g_work.ok = c.ok;
    std::vector<std::string> listed;
    Serve(WM_USER + 3, 0, [&](HWND h) {
      listed = Listed(h);
      Choose(h, "old.rpl4_833");
    });
    EXPECT_EQ(listed, std::vector<std::string>{"old.rpl4_833"});
    EXPECT_EQ(g_work.calls, c.calls);
    EXPECT_EQ(g_nFileSelResult.load(), c.result);
    EXPECT_EQ(g_bFileSelReply.load(), 1);
    EXPECT_EQ(closes_, 0);
    EXPECT_EQ(FileDialogRecord().caption, "リプレイファイルの読み込み");
    EXPECT_EQ(boxes.Take(), c.boxes);
  }
}

TEST_F(app_DialogRequests, ReplaySavesTakeANewNameAskBeforeReplacingAndReportAFailure) {
  std::vector<std::string> boxes;
  int answer = IDYES;
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord& r) {
    boxes.push_back(r.text);
    return answer;
  });
  struct Case {
    const char* name;
    WPARAM wParam;
    int answer;  // to the question about replacing
    bool ok;
    std::vector<std::string> calls;
    int32_t result;
    size_t boxes;
  } cases[] = {
      {"new.rpl4_833", 0, IDYES, true, {"save user_data\\rpl4\\new.rpl4_833 0"}, 1, 0},
      {"old.rpl4_833", 1, IDYES, true, {"save user_data\\rpl4\\old.rpl4_833 1"}, 1, 1},
      {"old.rpl4_833", 0, IDNO, true, {}, 0, 1},  // No keeps the dialog open; then cancel
      {"new.rpl4_833", 0, IDYES, false, {"save user_data\\rpl4\\new.rpl4_833 0"}, 0, 1},  // shown, play goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_work.calls.clear();
    g_work.ok = c.ok;
    g_work.proposal = g_work.folder + "\\user_data\\rpl4\\" + c.name;
    answer = c.answer;
    boxes.clear();
    std::string proposed;
    Serve(WM_USER + 4, c.wParam, [&](HWND h) {
      char buf[MAX_PATH];
      os::GetDlgItemText(h, os::kFileDlgName, buf, sizeof buf);
      proposed = buf;
      Key(0x0D);
      if (c.answer == IDNO) Key(0x1B);
    });
    EXPECT_EQ(proposed, c.name);
    EXPECT_EQ(g_work.calls, c.calls);
    EXPECT_EQ(g_nFileSelResult.load(), c.result);
    EXPECT_EQ(g_bFileSelReply.load(), 1);
    EXPECT_EQ(closes_, 0);
    EXPECT_EQ(boxes.size(), c.boxes);
    os::DialogRecord rec = FileDialogRecord();
    EXPECT_EQ(rec.caption, "リプレイファイルの保存");
    for (const auto& item : rec.shown)
      if (item.id == os::kFileDlgFilter) { EXPECT_EQ(item.text, "ReplayFile ( *.rpl4_833 )"); }
  }
  EXPECT_NE(boxes.at(0).find("new.rpl4_833 の保存に失敗しました！"), std::string::npos) << boxes.at(0);

  // No name to propose: no dialog, the player is told, and the sender is
  // released with 0.
  g_work.calls.clear();
  g_work.proposal.clear();
  boxes.clear();
  Serve(WM_USER + 4, 0, [](HWND) { ADD_FAILURE() << "a dialog was shown"; });
  EXPECT_EQ(boxes, std::vector<std::string>{"リプレイファイルを保存できません！\nゲームフォルダのパスが長すぎます。"});
  EXPECT_TRUE(os::TakeDialogRecords().empty());
  EXPECT_TRUE(g_work.calls.empty());
  EXPECT_EQ(g_nFileSelResult.load(), 0);
  EXPECT_EQ(g_bFileSelReply.load(), 1);
}

TEST_F(app_DialogRequests, EnglishTitlesOfTheFileDialogs) {
  g_SysIni.English = 1;
  g_work.proposal = "p.rpl4_833";
  const std::pair<UINT, const char*> cases[] = {
      {WM_USER + 2, "load stage file"}, {WM_USER + 3, "load replay file"}, {WM_USER + 4, "save replay file"}};
  for (const auto& [msg, title] : cases) {
    Serve(msg, 0, [](HWND) { Key(0x1B); });
    EXPECT_EQ(FileDialogRecord().caption, title);
    EXPECT_EQ(g_nFileSelResult.load(), 0);
  }
}

// The program's own window work serves the dialogs; what stands behind them
// in play is not there yet, so a chosen stage does not start, and the stage
// file, which is no stage, is reported.
TEST_F(app_DialogRequests, TheProgramsWindowWorkRunsTheDialogs) {
  q4test::MessageBoxes boxes;
  ConnectWindowWork();
  g_SceneMgr.m_nStartMode = 5;
  g_OptionData.m_strRankName = "aaa";
  Serve(WM_USER + 1, 0, [](HWND h) {
    os::SetDlgItemText(h, kRankNameEdit, "QRS");
    Key(0x0D);
  });
  EXPECT_EQ(g_OptionData.m_strRankName, "QRS");
  EXPECT_EQ(boxes.Take(), std::vector<std::string>{});
  Serve(WM_USER + 2, 0, [](HWND h) { Choose(h, "a.stg4_001"); });
  EXPECT_EQ(FileDialogRecord().caption, "ステージファイルの読み込み");
  EXPECT_EQ(g_nFileSelResult.load(), 0);
  EXPECT_EQ(g_bFileSelReply.load(), 1);
  EXPECT_EQ(closes_, 0);
  EXPECT_EQ(boxes.Take(), std::vector<std::string>{"エラー: ステージファイル .\\data\\stg4\\a.stg4_001 の読み込みに失敗しました！"});
}

// A key that ended a dialog of the window procedure is the dialog's until it
// is let go: Escape held on past the key repeat's delay cancels the ranking
// name dialog or a file dialog once, and its repeats after the dialog do not
// reach the game's window, whose Escape would close the game, nor does the
// game read it as held. Let go, a fresh Escape reaches the window again.
TEST_F(app_DialogRequests, EscapeHeldOnADialogDoesNotCloseTheGame) {
  g_SceneMgr.m_nStartMode = 5;
  g_OptionData.m_strRankName = "aaa";
  g_work.proposal = g_work.folder + "\\user_data\\rpl4\\new.rpl4_833";
  auto pump = [&] {
    for (int i = 0; i < 30; ++i) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
        if (m.message == WM_CLOSE) ++closes_;
        else os::DispatchMessage(&m);
      }
      os::Sleep(1);
    }
  };
  const std::pair<UINT, const char*> cases[] = {{WM_USER + 1, "the name dialog"},
                                                {WM_USER + 3, "the open dialog"},
                                                {WM_USER + 4, "the save dialog"}};
  for (const auto& [msg, what] : cases) {
    SCOPED_TRACE(what);
    g_work.calls.clear();
    // Pressed, and repeating while the dialog is still up.
    Serve(msg, 0, [](HWND) {
      for (int i = 0; i < 3; ++i) os::InjectKey(0x1B, true);
    });
    EXPECT_TRUE(g_work.calls.empty());
    EXPECT_EQ(g_OptionData.m_strRankName, "aaa");
    // Held on after it.
    for (int i = 0; i < 3; ++i) os::InjectKey(0x1B, true);
    pump();
    EXPECT_GE(os::GetAsyncKeyState(0x1B), 0) << "held for the game";
    os::InjectKey(0x1B, false);
    pump();
    EXPECT_EQ(closes_, 0);
    Key(0x1B);
    pump();
    EXPECT_EQ(closes_, 1) << "a fresh Escape closes the game";
  }
}
