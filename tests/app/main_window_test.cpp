// The main window procedure on a real (headless) window: the requests of the
// game thread, activation, Escape, the ordered close, Window.dat and the
// editor notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/draw_state.h"
#include "app/main_window.h"
#include "app/dialog.h"
#include "app/winmain.h"
#include "common/log.h"
#include "common/thread.h"
#include "app/window_data.h"
#include "common/draw_state.h"
#include "global_guard.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "datagram_endpoint.h"
#include "record_bytes.h"
#include "common/record_test_env.h"

namespace {

// What the fake services saw, in order (window thread only, or read after
// the game thread has been joined).
std::vector<std::string> g_events;
int32_t g_dialogAnswer = 1;
bool g_actionOk = true;
bool g_proposeName = true;
os::ChosenFile g_chosen{"C:\\game\\chosen", ""};  // what the file dialog gives
std::atomic<int> g_frames{0};
// The play scene's close request, and whether the game thread saw it made
// when its request's reply came.
std::atomic<bool> g_quitRequested{false};
std::atomic<bool> g_quitAtReply{false};

// The window procedure's work, recorded.
struct FakeWork : cWindowThreadWork {
  int32_t RankNameDialog() override {
    if (rankDialog) return rankDialog();
    g_events.push_back("rank dialog");
    return g_dialogAnswer;
  }
  int32_t FileSelectDialog(int32_t mode, os::ChosenFile& file) override {
    g_events.push_back("file dialog " + std::to_string(mode) + " " + file.path);
    file = g_chosen;
    return g_dialogAnswer;
  }
  bool StartGame(const char* path, int32_t flag) override {
    g_events.push_back(std::string("start ") + path + " " + std::to_string(flag));
    return g_actionOk;
  }
  bool LoadReplayFile(const os::ChosenFile& file) override {
    g_events.push_back("load " + Named(file));
    return g_actionOk;
  }
  bool SaveReplayFile(const os::ChosenFile& file, int32_t previous) override {
    g_events.push_back("save " + Named(file) + " " + std::to_string(previous));
    return g_actionOk;
  }
  // A file by its name, and by its path on disk when it has one.
  static std::string Named(const os::ChosenFile& file) {
    return file.onDisk.empty() ? file.path : file.path + " on disk " + file.onDisk;
  }
  bool MakeReplayFileName(std::string& name) override {
    if (g_proposeName) name = "proposed";
    return g_proposeName;
  }
  void SetStageFilePath(const char* path) override { g_events.push_back(std::string("stage path ") + path); }
  void PlaySound(WPARAM i) override {
    if (onSound) onSound();
    g_events.push_back("sound " + std::to_string(i));
  }
  void MusicControl(WPARAM s, LPARAM n) override {
    g_events.push_back("music " + std::to_string(s) + " " + std::to_string(n));
  }
  void StopMusic() override { g_events.push_back("stop music"); }
  void RestoreDevice() override { g_events.push_back("restore"); }
  void SetDialogMode(int32_t on) override { g_events.push_back("dialog mode " + std::to_string(on)); }
  void RequestPlayQuit() override {
    g_events.push_back("quit request");
    g_quitRequested = true;
  }

  int32_t (*rankDialog)() = nullptr;  // a test's own dialog
  void (*onSound)() = nullptr;         // what a test has the sound do first
} g_work;

void InstallFakes() {
  g_events.clear();
  g_work.rankDialog = nullptr;
  g_work.onSound = nullptr;
  SetWindowThreadWork(&g_work);
}

// The game thread's side of a request: clear the flag, send, wait for it.
std::atomic<UINT> g_request{0};
std::atomic<WPARAM> g_requestParam{0};
std::atomic<bool> g_requestDone{false};
bool RequestingFrame() {
  g_frames.fetch_add(1);
  if (UINT msg = g_request.exchange(0)) {
    std::atomic<int32_t>& flag = msg == WM_USER + 1 ? g_bRankReply : g_bFileSelReply;
    flag = 0;
    os::SendMessage(g_hWnd.load(), msg, g_requestParam.load(), 0);
    while (!flag.load()) os::Sleep(1);
    g_quitAtReply = g_quitRequested.load();
    g_requestDone = true;
  }
  os::Sleep(1);
  return true;
}

class app_MainWnd : public q4test::Keeping<q4test::KeepApp, q4test::KeepDrawing, q4test::KeepRecordFiles> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("user_data");
    InstallFakes();
    g_dialogAnswer = 1;
    g_actionOk = true;
    g_proposeName = true;
    g_DrawBackEnd = kBackEndNone;
    g_bActive = 0;
    g_bRunning = 0;
    g_bFromEditor = 0;
    g_DDWindowMode = 1;
    g_bNewerFile = 0;  // the failed loads of the fakes are no newer files
    os::RegisterClass(os::WNDCLASS{kMainWndClass, &WndProcThunk, 0x23});
    MakeWindow();
  }
  void TearDown() override {
    thGame.Exit();
    thPause.Exit();
    SetGameFrame(nullptr);
    if (os::IsWindow(hwnd_)) os::DestroyWindow(hwnd_);
    Pump(5);
  }
  void MakeWindow() {
    hwnd_ = os::CreateWindow(kMainWndClass, "", 0x80CB0000, 100, 100, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    SetMainWindow(hwnd_);
  }
  void Pump(int ms) {
    for (int i = 0; i < ms; ++i) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
      os::Sleep(1);
    }
  }
  // Has the game thread send `msg` and pumps until its reply flag is set;
  // the close requests it makes are counted, not carried out.
  void Request(UINT msg, WPARAM wParam) {
    g_requestDone = false;
    g_requestParam = wParam;
    g_request = msg;
    closes_ = 0;
    const DWORD start = os::timeGetTime();
    while (!g_requestDone.load() && os::timeGetTime() - start < 60000) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
        if (m.message == WM_CLOSE) ++closes_;
        else os::DispatchMessage(&m);
      }
      os::Sleep(1);
    }
    ASSERT_TRUE(g_requestDone.load());
    closes_ += CountPosted(WM_CLOSE);
  }
  int closes_ = 0;
  int CountPosted(UINT msg) {
    int n = 0;
    os::MSG m;
    while (os::PeekMessage(&m, hwnd_, msg, msg, os::PM_REMOVE)) ++n;
    return n;
  }
  q4test::RecordTestEnv env_;
  HWND hwnd_ = nullptr;
};

}  // namespace

// A failed start, replay load or replay save answers 0 like a Cancel and
// closes nothing; a failed load or save is reported in a box (a stage that
// cannot be started is reported by its loader). A replay chosen inside the
// game folder is loaded, saved and named relative to it, as the game's own
// files are; one elsewhere by its full path. No name to propose for a save
// (the game folder lies too deep) is told.
TEST_F(app_MainWnd, RequestsOfTheGameThreadAlwaysGetTheirReply) {
  SetGameFrame(&RequestingFrame);
  g_bActive = 1;
  ASSERT_TRUE(StartThreadWithHandshake(thGame, &GameLoop, nullptr));
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  os::TakeMessageBoxRecords();
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  const os::ChosenFile inside{cwd + "\\user_data\\rpl4\\r.rpl4_833", ""};
  struct Case {
    UINT msg;
    WPARAM wParam;
    int32_t answer;
    bool actionOk;
    bool propose;
    std::vector<std::string> events;
    int32_t result;
    std::vector<std::string> boxes;
    os::ChosenFile chosen{"C:\\game\\chosen", ""};
  } cases[] = {
      {WM_USER + 1, 0, 1, true, true, {"dialog mode 1", "rank dialog", "dialog mode 0"}, -1, {}},
      {WM_USER + 2, 0, 1, true, true,
       {"dialog mode 1", "file dialog 0 ", "dialog mode 0", "start C:\\game\\chosen 0"}, 1, {}},
      {WM_USER + 2, 0, 0, true, true, {"dialog mode 1", "file dialog 0 ", "dialog mode 0"}, 0, {}},
      {WM_USER + 2, 0, 1, false, true,
       {"dialog mode 1", "file dialog 0 ", "dialog mode 0", "start C:\\game\\chosen 0"}, 0, {}},
      {WM_USER + 3, 0, 1, true, true,
       {"dialog mode 1", "file dialog 1 ", "dialog mode 0", "load C:\\game\\chosen", "stage path C:\\game\\chosen"}, 1, {}},
      {WM_USER + 3, 0, 0, true, true, {"dialog mode 1", "file dialog 1 ", "dialog mode 0"}, 0, {}},
      {WM_USER + 3, 0, 1, false, true,
       {"dialog mode 1", "file dialog 1 ", "dialog mode 0", "load C:\\game\\chosen"}, 0,
       {"C:\\game\\chosen の読み込みに失敗しました！"}},
      {WM_USER + 4, 0, 1, true, true,
       {"dialog mode 1", "file dialog 2 proposed", "dialog mode 0", "save C:\\game\\chosen 0"}, 1, {}},
      {WM_USER + 4, 7, 1, true, true,
       {"dialog mode 1", "file dialog 2 proposed", "dialog mode 0", "save C:\\game\\chosen 1"}, 1, {}},
      {WM_USER + 4, 0, 0, true, true, {"dialog mode 1", "file dialog 2 proposed", "dialog mode 0"}, 0, {}},
      {WM_USER + 4, 0, 1, false, true,
       {"dialog mode 1", "file dialog 2 proposed", "dialog mode 0", "save C:\\game\\chosen 0"}, 0,
       {"リプレイファイル C:\\game\\chosen の保存に失敗しました！"}},
      // No name to propose: no dialog, the player is told, and the sender
      // is still released.
      {WM_USER + 4, 0, 1, true, false, {}, 0, {"リプレイファイルを保存できません！\nゲームフォルダのパスが長すぎます。"}},
      {WM_USER + 3, 0, 1, true, true,
       {"dialog mode 1", "file dialog 1 ", "dialog mode 0", "load user_data\\rpl4\\r.rpl4_833",
        "stage path user_data\\rpl4\\r.rpl4_833"},
       1, {}, inside},
      {WM_USER + 3, 0, 1, false, true,
       {"dialog mode 1", "file dialog 1 ", "dialog mode 0", "load user_data\\rpl4\\r.rpl4_833"}, 0,
       {"user_data\\rpl4\\r.rpl4_833 の読み込みに失敗しました！"}, inside},
      {WM_USER + 4, 0, 1, false, true,
       {"dialog mode 1", "file dialog 2 proposed", "dialog mode 0", "save user_data\\rpl4\\r.rpl4_833 0"}, 0,
       {"リプレイファイル user_data\\rpl4\\r.rpl4_833 の保存に失敗しました！"}, inside},
      // A row of the list goes on by its path on disk too, with its name.
      {WM_USER + 3, 0, 1, true, true,
       {"dialog mode 1", "file dialog 1 ", "dialog mode 0", "load user_data\\rpl4\\r.rpl4_833 on disk rpl4/r\x82",
        "stage path user_data\\rpl4\\r.rpl4_833"},
       1, {}, {inside.path, "rpl4/r\x82"}},
      {WM_USER + 4, 1, 1, true, true,
       {"dialog mode 1", "file dialog 2 proposed", "dialog mode 0", "save user_data\\rpl4\\r.rpl4_833 on disk rpl4/r\x82 1"},
       1, {}, {inside.path, "rpl4/r\x82"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.msg << " answer " << c.answer << " ok " << c.actionOk);
    g_events.clear();
    g_dialogAnswer = c.answer;
    g_actionOk = c.actionOk;
    g_proposeName = c.propose;
    g_chosen = c.chosen;
    g_nFileSelResult = -1;
    Request(c.msg, c.wParam);
    EXPECT_EQ(g_events, c.events);
    if (c.result >= 0) {
      EXPECT_EQ(g_nFileSelResult.load(), c.result);
    }
    EXPECT_EQ(closes_, 0);
    std::vector<std::string> boxes;
    for (const auto& r : os::TakeMessageBoxRecords()) boxes.push_back(r.text);
    EXPECT_EQ(boxes, c.boxes);
  }
  g_chosen = {"C:\\game\\chosen", ""};
  os::SetMessageBoxResponder(nullptr);
}

TEST_F(app_MainWnd, TheGameThreadStandsStillDuringADialog) {
  SetGameFrame(&RequestingFrame);
  g_bActive = 1;
  ASSERT_TRUE(StartThreadWithHandshake(thGame, &GameLoop, nullptr));
  static std::atomic<bool> stoodStill{false};
  stoodStill = false;
  g_work.rankDialog = [] {
    int before = g_frames.load();
    os::Sleep(40);
    stoodStill = g_frames.load() == before;
    return 1;
  };
  Request(WM_USER + 1, 0);
  EXPECT_TRUE(stoodStill.load());
  int before = g_frames.load();
  Pump(100);
  EXPECT_GT(g_frames.load(), before);  // resumed
}

// The name dialog ended by the game's close (the close box or a signal,
// whose WM_CLOSE the dialog leaves for the window) makes the play scene's
// close request before the reply: the game thread, told the name is there,
// already sees the game close. The close itself is left for the window.
// OK, Cancel and the dialog's own close box reply with no close request.
TEST_F(app_MainWnd, TheGamesCloseDuringTheNameDialogComesBeforeTheReply) {
  SetGameFrame(&RequestingFrame);
  g_bActive = 1;
  ASSERT_TRUE(StartThreadWithHandshake(thGame, &GameLoop, nullptr));
  struct Case {
    const char* what;
    int32_t (*dialog)();
    bool quit;
  } const cases[] = {
      {"OK", [] { return 1; }, false},
      {"Cancel or the dialog's close box", [] { return 0; }, false},
      {"the game's close",
       [] {
         os::PostMessage(g_hWnd.load(), WM_CLOSE, 0, 0);
         return 0;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_events.clear();
    g_quitRequested = false;
    g_quitAtReply = false;
    g_work.rankDialog = c.dialog;
    Request(WM_USER + 1, 0);
    EXPECT_EQ(g_quitAtReply.load(), c.quit);
    EXPECT_EQ(closes_, c.quit ? 1 : 0);
    EXPECT_TRUE(os::IsWindow(hwnd_));
  }
}

// Hooked, the framework's object of the main window names the window: the
// dialogs made with it as their parent are owned by the main window, and its
// mouse record is read over the window's client area.
TEST_F(app_MainWnd, HookWndProcAttachesTheWindowToTheDialogFramework) {
  g_MainWndObject.m_hWnd = nullptr;
  ASSERT_EQ(g_MainWnd.m_hWnd.load(), hwnd_);  // WM_CREATE came through the class's procedure
  g_MainWnd.HookWndProc();
  EXPECT_EQ(g_MainWndObject.m_hWnd, hwnd_);
  EXPECT_EQ(g_MainWndObject.m_hInst, g_hInstance);
  cDlg dialog;
  dialog.SetTemplate(1, &g_MainWndObject, nullptr);
  EXPECT_EQ(dialog.m_hParent, hwnd_);
  os::InjectMouseMove(hwnd_, 12, 34);
  Pump(2);
  ASSERT_TRUE(UpdateMouse(&g_MainWndObject, 0, 7));
  EXPECT_EQ(g_MainWndObject.m_Mouse.x, 12);
  EXPECT_EQ(g_MainWndObject.m_Mouse.y, 34);
  g_MainWndObject.m_hWnd = nullptr;
  g_MainWndObject.m_hInst = nullptr;
}

TEST_F(app_MainWnd, SoundMusicAndRestoreAreForwarded) {
  os::SendMessage(hwnd_, WM_USER + 5, 3, 0);
  os::SendMessage(hwnd_, WM_USER + 6, 4, 9);
  os::SendMessage(hwnd_, WM_USER + 6, 0, 0);
  os::SendMessage(hwnd_, WM_USER + 6, 5, 9);  // no such slot: nothing
  os::SendMessage(hwnd_, WM_USER + 100, 0, 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"sound 3", "music 4 9", "music 0 0", "restore"}));
}

// What the window thread does for a message may throw (no memory, broken
// data): the game ends in order as a failure, the error goes no further than
// the window procedure, and a dialog's bracket is closed all the same.
TEST_F(app_MainWnd, AnErrorInTheWindowThreadsWorkEndsTheGameAsAFailure) {
  struct Case {
    const char* name;
    UINT msg;
    std::vector<std::string> events;
    const char* line;
    const char* box;  // null: none
  } const cases[] = {
      {"no memory for a sound", WM_USER + 5, {}, "異常終了 : メモリが不足しています！\r\n", "メモリが不足しています！"},
      {"an error in a dialog", WM_USER + 1, {"dialog mode 1", "dialog mode 0"}, "異常終了 : WndProc : broken\r\n",
       nullptr},
  };
  g_work.onSound = [] { throw std::bad_alloc(); };
  g_work.rankDialog = []() -> int32_t { throw std::runtime_error("broken"); };
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  os::TakeMessageBoxRecords();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetClosedOnFailure(false);
    g_events.clear();
    const std::string before = env_.Log();
    EXPECT_EQ(os::SendMessage(hwnd_, c.msg, 3, 0), 0);
    EXPECT_EQ(g_events, c.events);
    EXPECT_TRUE(ClosedOnFailure());
    EXPECT_EQ(env_.Log(), before + c.line);
    EXPECT_EQ(CountPosted(WM_CLOSE), 1);
    const auto boxes = os::TakeMessageBoxRecords();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  os::SetMessageBoxResponder(nullptr);
}

TEST_F(app_MainWnd, ActivationRestoresTheDeviceOnlyForFullScreenDirect3D) {
  struct Case {
    eDrawBackEnd backend;
    int windowMode;
    int32_t wasActive;
    WPARAM wParam;
    bool restores;
  } cases[] = {
      {kBackEndDirect3D, 0, 0, 1, true},   {kBackEndDirect3D, 1, 0, 1, false}, {kBackEndDirect3D, 0, 1, 1, false},
      {kBackEndDirect3D, 0, 0, 0, false},  {kBackEndDirectDraw, 0, 0, 1, false}, {kBackEndNone, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    g_events.clear();
    g_DrawBackEnd = c.backend;
    g_DDWindowMode = c.windowMode;
    g_bActive = c.wasActive;
    os::SendMessage(hwnd_, WM_ACTIVATEAPP, c.wParam, 0);
    EXPECT_EQ(!g_events.empty(), c.restores) << c.backend << " " << c.windowMode << " " << c.wasActive;
    EXPECT_EQ(g_bActive.load(), int32_t(c.wParam));
  }
}

TEST_F(app_MainWnd, ShowingTheWindowActivatesTheGame) {
  EXPECT_EQ(g_bActive.load(), 0);
  os::ShowWindow(hwnd_, SW_SHOWNORMAL);
  EXPECT_EQ(g_bActive.load(), 1);
}

TEST_F(app_MainWnd, EscapeClosesAndOtherKeysAreSwallowed) {
  os::SendMessage(hwnd_, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(CountPosted(WM_CLOSE), 0);
  os::InjectKey(0x1B, true);
  os::InjectKey(0x1B, false);
  // The key goes through the queue like a person's: dispatch it, not the close.
  for (int i = 0; i < 100; ++i) {
    os::MSG m;
    if (os::PeekMessage(&m, hwnd_, WM_KEYDOWN, WM_KEYDOWN, os::PM_REMOVE)) {
      os::DispatchMessage(&m);
      break;
    }
    os::Sleep(1);
  }
  EXPECT_EQ(CountPosted(WM_CLOSE), 1);
}

namespace {

// A pause thread that ends when it reads WM_QUIT, as the real one does.
unsigned EndsOnQuit(void*) {
  os::MSG m;
  while (os::GetMessage(&m, nullptr, 0, 0)) {
  }
  return 1;
}

}  // namespace

TEST_F(app_MainWnd, CloseDuringAPauseOnlyEndsThePause) {
  ASSERT_TRUE(thPause.Create(&EndsOnQuit, nullptr));
  os::SendMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(os::IsWindow(hwnd_));
  EXPECT_EQ(g_events, (std::vector<std::string>{"quit request"}));
  // The pause thread got its WM_QUIT and ends by itself.
  thPause.Wait();
  EXPECT_EQ(env_.Trace(), "WM_CLOSE thPause.m_hThread\r\n");
  // The second close, from the play scene, ends the game.
  os::SendMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(os::IsWindow(hwnd_));
  EXPECT_EQ(g_hWnd.load(), nullptr);
  EXPECT_EQ(g_MainWnd.m_hWnd.load(), nullptr);
  EXPECT_EQ(env_.Trace(),
            "WM_CLOSE thPause.m_hThread\r\nWM_CLOSE 成功！\r\nthPause.Exit()\r\nthGame.Exit()\r\nWM_DESTROY\r\n");
  os::MSG m;
  ASSERT_TRUE(os::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, os::PM_REMOVE));
  EXPECT_EQ(m.wParam, 0u);
}

TEST_F(app_MainWnd, CloseStopsTheThreadsInOrder) {
  SetGameFrame(&RequestingFrame);
  ASSERT_TRUE(StartThreadWithHandshake(thGame, &GameLoop, nullptr));
  os::SendMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(thGame.HasThread());
  EXPECT_EQ(g_events, (std::vector<std::string>{"stop music"}));
  // The game thread reads its WM_QUIT at any time after "Exit A".
  std::string trace = env_.Trace();
  size_t quit = trace.find("GameLoop WM_QUIT!\r\n");
  ASSERT_NE(quit, std::string::npos) << trace;
  EXPECT_GT(quit, trace.find("Exit A\r\n"));
  trace.erase(quit, std::strlen("GameLoop WM_QUIT!\r\n"));
  EXPECT_EQ(trace,
            "WM_CLOSE 成功！\r\nthPause.Exit()\r\nExit A\r\nExit B\r\nExit C\r\nExit D\r\nExit E\r\nthGame.Exit()\r\n"
            "WM_DESTROY\r\n");
}

TEST_F(app_MainWnd, WindowDatIsWrittenOnCloseOnlyInARunningWindow) {
  struct Case {
    int windowMode;
    uint8_t running;
    int show;
    bool written;
  } cases[] = {
      {1, 1, SW_SHOWNORMAL, true},  {0, 1, SW_SHOWNORMAL, false}, {1, 0, SW_SHOWNORMAL, false},
      {1, 1, SW_MINIMIZE, false},   {1, 1, SW_SHOWMAXIMIZED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowMode << " " << int(c.running) << " " << c.show);
    std::filesystem::remove("user_data/Window.dat");
    if (!os::IsWindow(hwnd_)) MakeWindow();
    os::ShowWindow(hwnd_, c.show);
    os::SetWindowPosition(hwnd_, 37, 41);
    Pump(5);
    g_DDWindowMode = c.windowMode;
    g_bRunning = c.running;
    os::SendMessage(hwnd_, WM_CLOSE, 0, 0);
    ASSERT_EQ(std::filesystem::exists("user_data/Window.dat"), c.written);
    if (!c.written) continue;
    std::string expected = q4test::RecordBytes()
                               .I32(833)
                               .I32(5)
                               .I32(37)
                               .I32(41)
                               .I32(640)
                               .I32(480)
                               .I32(c.show == SW_SHOWMAXIMIZED ? 1 : 0)
                               .I32(0);
    EXPECT_EQ(q4test::ReadFile("user_data/Window.dat"), expected);
  }
}

TEST_F(app_MainWnd, TheEditorHearsOfStartAndEnd) {
  q4test::TempDir runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  q4test::DatagramEndpoint editor(runtime / "Quorvel4_Editor#Quorvel4#1");
  ASSERT_TRUE(editor.bound());
  auto receive = [&editor] { return editor.Receive(50); };
  const std::string start("\x01\0\0\0\x04\0\0\0\x01\0\0\0", 12);
  const std::string end("\0\0\0\0\x04\0\0\0\x01\0\0\0", 12);
  const std::string failed("\0\0\0\0\x04\0\0\0\0\0\0\0", 12);

  g_MainWnd.NotifyEditorStart();
  EXPECT_EQ(receive(), start);
  g_MainWnd.NotifyEditorEnd(0);
  EXPECT_EQ(receive(), failed);
  // The end notice comes from WM_DESTROY, only when the editor started us.
  os::SendMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_EQ(receive(), "");
  MakeWindow();
  g_bFromEditor = 1;
  os::SendMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_EQ(receive(), end);
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

// The corner and the client size are both kept on the desktop: a size of
// 0x7fffffff would otherwise be added to screen coordinates by the layout.
TEST(app_WindowData, LoadKeepsTheCornerAndTheSizeOnTheDesktop) {
  q4test::RecordTestEnv env;
  std::filesystem::create_directory("user_data");
  const int sw = os::GetSystemMetrics(os::SM_CXSCREEN);
  const int sh = os::GetSystemMetrics(os::SM_CYSCREEN);
  ASSERT_GT(sw, 800);
  ASSERT_GT(sh, 600);
  struct Case {
    int32_t x, y, w, h;
    int32_t wantX, wantY, wantW, wantH;
  } cases[] = {
      {-50, 99999, 800, 600, 0, sh, 800, 600},
      {99999, -1, 800, 600, sw, 0, 800, 600},
      {10, 20, 800, 600, 10, 20, 800, 600},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {10, 20, 0x7fffffff, 0x7fffffff, 10, 20, sw, sh},
      {10, 20, -5, int32_t(0x80000000), 10, 20, 0, 0},
  };
  for (const Case& c : cases) {
    q4test::WriteFile(env.dir().path() / "user_data" / "Window.dat",
                      q4test::RecordBytes().I32(833).I32(5).I32(c.x).I32(c.y).I32(c.w).I32(c.h).I32(1).I32(0));
    cWindowData w;
    ASSERT_TRUE(LoadWindowData(w));
    EXPECT_EQ(w.x, c.wantX);
    EXPECT_EQ(w.y, c.wantY);
    EXPECT_EQ(w.width, c.wantW);
    EXPECT_EQ(w.height, c.wantH);
    EXPECT_EQ(w.maximised, 1);
  }
}

// A place saved on a larger screen comes back in sight: the whole window
// (its frame included) on the screen where it fits, else its top-left corner.
TEST(app_WindowData, KeepOnScreenBringsTheWholeWindowInSight) {
  const int sw = os::GetSystemMetrics(os::SM_CXSCREEN);
  const int sh = os::GetSystemMetrics(os::SM_CYSCREEN);
  ASSERT_GT(sw, 700);
  ASSERT_GT(sh, 520);
  struct Case {
    const char* what;
    int32_t x, y, outerW, outerH;
    int32_t wantX, wantY;
  } cases[] = {
      {"far right and down: back to the edges", 3000, 1500, 650, 500, sw - 650, sh - 500},
      {"its corner on the screen, the rest off", sw - 10, sh - 10, 650, 500, sw - 650, sh - 500},
      {"wholly on the screen: kept", 20, 30, 650, 500, 20, 30},
      {"ending at the edges: kept", sw - 650, sh - 500, 650, 500, sw - 650, sh - 500},
      {"above and left of the screen", -50, -40, 650, 500, 0, 0},
      {"larger than the screen: its corner at the top left", 100, 100, sw + 1, sh + 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cWindowData w;
    w.Set(c.x, c.y, 640, 480, 0);
    w.KeepOnScreen(c.outerW, c.outerH);
    EXPECT_EQ(w.x, c.wantX);
    EXPECT_EQ(w.y, c.wantY);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 480);
  }
}

// Monitors of a test's own for as long as it runs.
struct TestMonitors {
  explicit TestMonitors(std::vector<RECT> monitors) { os::SetTestMonitors(std::move(monitors)); }
  ~TestMonitors() { os::SetTestMonitors({}); }
};

// On a desktop of two monitors side by side, 1920 x 1080 and 1280 x 1024 (56
// rows under the second on no monitor), or with a monitor left of the first
// (negative places), a place is kept on the monitor that holds the most of
// the window, or the nearest, wholly on it.
TEST(app_WindowData, KeepOnScreenKeepsThePlaceOnTheMonitorItWasOn) {
  struct Case {
    const char* what;
    std::vector<RECT> monitors;
    int32_t x, y;
    int32_t wantX, wantY;
  };
  const std::vector<RECT> sideBySide{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  const std::vector<RECT> leftOfFirst{{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}};
  const Case cases[] = {
      {"wholly on the second: kept", sideBySide, 2400, 100, 2400, 100},
      {"on the second, reaching under it: up", sideBySide, 2000, 700, 2000, 1024 - 500},
      {"in the rows under the second: onto the nearest, the second", sideBySide, 2500, 1050, 2500, 1024 - 500},
      {"right of the whole desktop: onto the second", sideBySide, 3100, 100, 3200 - 650, 100},
      {"over the seam, mostly on the first: back onto it", sideBySide, 1500, 300, 1920 - 650, 300},
      {"over the seam, mostly on the second: onto it", sideBySide, 1800, 300, 1920, 300},
      {"low on the first: kept", sideBySide, 100, 580, 100, 580},
      {"on a monitor left of the first: kept", leftOfFirst, -1000, 200, -1000, 200},
      {"above a monitor left of the first: down onto it", leftOfFirst, -700, -300, -700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMonitors monitors(c.monitors);
    cWindowData w;
    w.Set(c.x, c.y, 640, 480, 0);
    w.KeepOnScreen(650, 500);
    EXPECT_EQ(w.x, c.wantX);
    EXPECT_EQ(w.y, c.wantY);
  }
}

// Loaded on a desktop of two monitors, a place on the second is kept as it
// was, and the corner is bounded by the whole desktop.
TEST(app_WindowData, LoadKeepsAPlaceOnAnyMonitor) {
  q4test::RecordTestEnv env;
  std::filesystem::create_directory("user_data");
  TestMonitors monitors({{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}, {1920, 0, 3200, 1024}});
  struct Case {
    int32_t x, y, wantX, wantY;
  } cases[] = {{2500, 300, 2500, 300}, {-1000, 200, -1000, 200}, {-5000, 99999, -1280, 1080}, {99999, -1, 3200, 0}};
  for (const Case& c : cases) {
    q4test::WriteFile(env.dir().path() / "user_data" / "Window.dat",
                      q4test::RecordBytes().I32(833).I32(5).I32(c.x).I32(c.y).I32(640).I32(480).I32(0).I32(0));
    cWindowData w;
    ASSERT_TRUE(LoadWindowData(w));
    EXPECT_EQ(w.x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(w.y, c.wantY) << c.x << "," << c.y;
  }
}

// Each damage of Window.dat: one log line naming the file, the placement as
// it was, and the file kept aside whole when the placement is saved.
TEST(app_WindowData, DamagedFilesAreReportedAndKeptAside) {
  q4test::RecordTestEnv env;
  std::filesystem::create_directory("user_data");
  const std::string good = q4test::RecordBytes().I32(833).I32(5).I32(1).I32(2).I32(3).I32(4).I32(0).I32(0);
  struct Case {
    const char* what;
    std::string bytes;
    const char* logLine;
    bool taken;
  } cases[] = {
      {"a sixth field", q4test::RecordBytes().I32(833).I32(6).I32(1).I32(2).I32(3).I32(4).I32(0).I32(9).I32(0),
       "file damaged : user_data\\Window.dat ( 6 fields stored, 5 known )", false},
      {"a string", q4test::RecordBytes().I32(833).I32(5).I32(1).I32(2).I32(3).I32(4).I32(0).I32(1).Str("w"),
       "file damaged : user_data\\Window.dat ( 1 strings stored, 0 known )", false},
      {"newer", q4test::RecordBytes().I32(900).I32(5).I32(1).I32(2).I32(3).I32(4).I32(0).I32(0),
       "file refused : user_data\\Window.dat ( version 900, newer than 833 )", false},
      {"cut", good.substr(0, 12), "file damaged : user_data\\Window.dat ( ends early )", false},
      {"trailing bytes", good + std::string(1000, '\0'),
       "file has trailing bytes : user_data\\Window.dat ( 1000 bytes after the record, ignored )", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::WriteFile("user_data/Window.dat", c.bytes);
    cWindowData w;
    w.Set(7, 7, 7, 7, 1);
    const size_t before = env.Log().size();
    EXPECT_EQ(LoadWindowData(w), c.taken);
    EXPECT_EQ(env.Log().substr(before), std::string(c.logLine) + "\r\n");
    EXPECT_EQ(w.x, c.taken ? 1 : 7);
    EXPECT_EQ(w.height, c.taken ? 4 : 7);
    ASSERT_TRUE(SaveWindowData(w));
    EXPECT_EQ(q4test::ReadFile("user_data/Window.dat.bak"), c.bytes);
    cWindowData again;
    ASSERT_TRUE(LoadWindowData(again));
    EXPECT_EQ(again.x, w.x);
    std::filesystem::remove("user_data/Window.dat.bak");
    EXPECT_EQ(env.TakeCloses(), 0);
  }
}

TEST(app_WindowData, ANewRecordIsZeroAndSavesAs32Bytes) {
  q4test::RecordTestEnv env;
  std::filesystem::create_directory("user_data");
  cWindowData w;
  EXPECT_EQ(w.x | w.y | w.width | w.height | w.maximised, 0);
  w.Set(1, 2, 3, 4, 1);
  ASSERT_TRUE(w.SaveFile(kWindowDataPath));
  EXPECT_EQ(q4test::ReadFile("user_data/Window.dat"),
            q4test::RecordBytes().I32(833).I32(5).I32(1).I32(2).I32(3).I32(4).I32(1).I32(0).str());
  // A damaged file keeps nothing back from the caller: the load says so.
  q4test::WriteFile("user_data/Window.dat", q4test::RecordBytes().I32(833).I32(5).I32(1));
  cWindowData damaged;
  EXPECT_FALSE(damaged.LoadFile(kWindowDataPath));
}
