// The player program itself, run headless in a fresh game folder: start,
// frames, the ordered close, the editor link and the single instance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "datagram_endpoint.h"
#include "mini_project.h"
#include "player_process.h"
#include "platform/instance.h"
#include "record_bytes.h"
#include "test_util.h"

namespace {

using q4test::ExitedWith;
using q4test::Player;

// True when the lines appear in the text in this order (others may come between).
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (const std::string& line : lines) {
    size_t at = text.find(line + "\r\n", pos);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << line << "\n" << text;
    pos = at + line.size() + 2;
  }
  return ::testing::AssertionSuccess();
}

// The close in order, asked for once the game has run some frames: a game
// thread still loading its first scene when the close comes may be given up
// on, as any thread that does not end is. The game thread reads its WM_QUIT
// at any time after "Exit A" posts it, so its line may come before or after
// "Exit B" and "Exit C" (the window thread's); it always comes before
// "Exit D", which waits for it.
::testing::AssertionResult ClosedInOrder(const std::string& trace) {
  ::testing::AssertionResult order =
      InOrder(trace, {"GameLoop first frame", "WM_CLOSE 成功！", "thPause.Exit()", "Exit A", "Exit B", "Exit C",
                      "Exit D", "Exit E", "thGame.Exit()", "WM_DESTROY"});
  if (!order) return order;
  return InOrder(trace, {"Exit A", "GameLoop WM_QUIT!", "Exit D"});
}

using q4test::U8;

// The editor's window: a datagram socket of its class and title.
std::string EditorPath(const std::filesystem::path& runtime) {
  return (runtime / ("Quorvel4_Editor#Quorvel4#" + std::to_string(::getpid()))).string();
}

}  // namespace

TEST(e2e_Player, TheCloseBoxEndsTheGameInOrder) {
  q4test::TempDir game, runtime;
  q4test::WriteFile(game.path() / "System.ini", "WindowMode=1\nExit\n");
  Player p(game.path(), runtime.path().string(), {{"QUORVEL4_INJECT", "#30:close"}});
  int status = p.Wait();
  ASSERT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_EQ(p.Log().rfind("App : ver 833\r\n", 0), 0u) << p.Log();
  EXPECT_NE(p.Log().find("\r\nOS : "), std::string::npos);
  EXPECT_TRUE(ClosedInOrder(p.Trace()));
  EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();  // sanitizer builds report there
  // Closed in a window: the placement is kept, centred on the 1024x768 desktop.
  EXPECT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat"),
            q4test::RecordBytes().I32(833).I32(5).I32(192).I32(144).I32(640).I32(480).I32(0).I32(0).str());
  // The window's socket is gone with it.
  for (const auto& e : std::filesystem::directory_iterator(runtime.path()))
    EXPECT_NE(e.path().filename().string().rfind("Quorvel4#", 0), 0u) << e.path();
}

TEST(e2e_Player, EscapeSigtermAndSigintCloseTheSameWay) {
  q4test::TempDir game1, game2, game3, runtime1, runtime2, runtime3;
  Player escape(game1.path(), runtime1.path().string(), {{"QUORVEL4_INJECT", "#30:key:27"}});
  Player term(game2.path(), runtime2.path().string(), {{"QUORVEL4_INJECT", "#30:snap:ready"}});
  Player interrupt(game3.path(), runtime3.path().string(), {{"QUORVEL4_INJECT", "#30:snap:ready"}});
  ASSERT_TRUE(term.WaitForFile("ready.png"));
  ASSERT_TRUE(interrupt.WaitForFile("ready.png"));
  ::kill(term.pid(), SIGTERM);
  ::kill(interrupt.pid(), SIGINT);
  for (Player* p : {&escape, &term, &interrupt}) {
    int status = p->Wait();
    EXPECT_TRUE(ExitedWith(status, 0)) << status;
    EXPECT_TRUE(ClosedInOrder(p->Trace()));
    EXPECT_EQ(p->Stderr().find("Sanitizer"), std::string::npos) << p->Stderr();
  }
}

TEST(e2e_Player, TheEditorHearsOfStartAndEndOnlyWhenItStartedThePlayer) {
  q4test::TempDir game, runtime;
  q4test::DatagramEndpoint editor(EditorPath(runtime.path()));
  ASSERT_TRUE(editor.bound());
  {
    Player p(game.path(), runtime.path().string(), {{"QUORVEL4_SHOW", "5"}, {"QUORVEL4_INJECT", "300:close"}});
    const int status = p.Wait();
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
  }
  EXPECT_EQ(editor.TakeAll(), (std::vector<std::string>{std::string("\x01\0\0\0\x04\0\0\0\x01\0\0\0", 12),
                                                        std::string("\0\0\0\0\x04\0\0\0\x01\0\0\0", 12)}));
  {
    Player p(game.path(), runtime.path().string(), {{"QUORVEL4_INJECT", "300:close"}});
    const int status = p.Wait();
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
  }
  EXPECT_TRUE(editor.TakeAll().empty());
}

// The second copy started in the same game folder: answered No, it ends and
// leaves the running copy's log and trace as they were (it opens neither
// before it knows that it runs).
TEST(e2e_Player, ASecondCopyAsksAndNoEndsIt) {
  q4test::TempDir game, runtime;
  Player first(game.path(), runtime.path().string(), {});
  ASSERT_TRUE(first.WaitForTrace("GameLoop first frame"));
  const std::string log = first.Log(), trace = first.Trace();
  ASSERT_EQ(log.rfind("App : ver 833\r\n", 0), 0u) << log;
  Player second(game.path(), runtime.path().string(), {{"QUORVEL4_MSGBOX_ANSWER", "7"}}, false);
  ASSERT_TRUE(ExitedWith(second.Wait(), 0));
  EXPECT_NE(second.Stderr().find(U8(u8"二重起動: 既に起動しています。\n実行中のプログラムを閉じて再起動しますか？\n\nRunning this program now. Restart? -> 7")),
            std::string::npos)
      << second.Stderr();
  EXPECT_EQ(first.Log().compare(0, log.size(), log), 0) << first.Log();
  EXPECT_EQ(first.Log().find("App : ver", 1), std::string::npos) << first.Log();
  EXPECT_EQ(first.Trace().compare(0, trace.size(), trace), 0);
  EXPECT_EQ(first.Wait(50), -1);  // the first copy runs on
  ::kill(first.pid(), SIGTERM);
  EXPECT_TRUE(ExitedWith(first.Wait(), 0));
}

TEST(e2e_Player, YesEndsTheFirstCopyAndTheSecondHoldsTheGuard) {
  q4test::TempDir game1, game2, game3, runtime;
  Player first(game1.path(), runtime.path().string(), {});
  ASSERT_TRUE(first.WaitForTrace("GameLoop first frame"));
  Player second(game2.path(), runtime.path().string(),
                {{"QUORVEL4_MSGBOX_ANSWER", "6"}, {"QUORVEL4_INJECT", "#30:snap:ready"}});
  int firstStatus = first.Wait();
  ASSERT_NE(firstStatus, -1);
  EXPECT_TRUE(WIFSIGNALED(firstStatus));  // ended outright: it writes nothing more
  EXPECT_EQ(first.Trace().find("WM_CLOSE"), std::string::npos);
  ASSERT_TRUE(second.WaitForFile("ready.png"));
  // A third copy still finds the guard taken.
  Player third(game3.path(), runtime.path().string(), {{"QUORVEL4_MSGBOX_ANSWER", "7"}});
  EXPECT_TRUE(ExitedWith(third.Wait(), 0));
  EXPECT_NE(third.Stderr().find(U8(u8"二重起動")), std::string::npos);
  ::kill(second.pid(), SIGTERM);
  EXPECT_TRUE(ExitedWith(second.Wait(), 0));
  EXPECT_TRUE(ClosedInOrder(second.Trace()));
}

TEST(e2e_Player, YesWithoutAFindableWindowGoesOnAndAnUnendableCopyIsReported) {
  q4test::TempDir runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  // This test process holds the guard, as a copy that has no window yet.
  bool exists = true;
  os::NamedMutex* guard = os::CreateNamedMutex("ゲーム", &exists);
  ASSERT_NE(guard, nullptr);
  EXPECT_FALSE(exists);
  {
    q4test::TempDir game;
    Player p(game.path(), runtime.path().string(), {{"QUORVEL4_MSGBOX_ANSWER", "6"}, {"QUORVEL4_INJECT", "#30:close"}});
    EXPECT_TRUE(ExitedWith(p.Wait(), 0));
    EXPECT_NE(p.Stderr().find(U8(u8"二重起動: 既に起動しています。")), std::string::npos);
    EXPECT_TRUE(ClosedInOrder(p.Trace()));  // it went on and ran
  }
  {
    // A window whose process cannot be reached (it has gone): the player
    // says so and ends.
    q4test::DatagramEndpoint window((runtime.path() / "Quorvel4##999999999").string());
    ASSERT_TRUE(window.bound());
    q4test::TempDir game;
    Player p(game.path(), runtime.path().string(), {{"QUORVEL4_MSGBOX_ANSWER", "6"}});
    EXPECT_TRUE(ExitedWith(p.Wait(), 1));  // it could not start
    EXPECT_NE(p.Stderr().find(U8(u8"二重起動: プログラムの終了に失敗しました。")), std::string::npos) << p.Stderr();
    EXPECT_EQ(p.Trace().find("GameLoop first frame"), std::string::npos);
  }
  os::CloseNamedMutex(guard);
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

// The key configuration is read at start-up: a cut-off file is logged, the
// fixed keys take over and the game runs on (keys held meanwhile) until it is
// closed.
TEST(e2e_Player, ShortKeyConfigurationIsLoggedAndPlayGoesOn) {
  q4test::TempDir game, runtime;
  std::filesystem::create_directories(game.path() / "user_data");
  q4test::WriteFile(game.path() / "user_data" / "KeyConfig.dat", std::string(50, '\x08'));
  Player p(game.path(), runtime.path().string(),
           {{"QUORVEL4_INJECT", "#20:keydown:37,#23:keydown:90,#26:keyup:37,#29:keyup:90,#35:close"}});
  ASSERT_TRUE(ExitedWith(p.Wait(), 0));
  EXPECT_NE(p.Log().find("file damaged : user_data\\KeyConfig.dat ( 50 bytes, 108 expected )\r\n"), std::string::npos)
      << p.Log();
  EXPECT_TRUE(ClosedInOrder(p.Trace()));
  EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
}
