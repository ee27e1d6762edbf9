// A failure that ends the program: the ways the common base ends the game on
// a failure each record it (the program's status is then 1), write the one
// log line that says why, once, and ask the main window to close; the plain
// close request records nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/record_test_env.h"
#include "common/util.h"
#include "no_memory.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

TEST(common_FailureClose, EachFailureLogsWhyOnceAndClosesWithFailure) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string log;  // what the log holds after it
  };
  // What the log held when a box was shown: a failure's line is written
  // before its box, which may take the last memory or be ended by the close.
  const q4test::RecordTestEnv* shown = nullptr;
  std::vector<std::string> logAtBox;
  const Case cases[] = {
      {"a reason", [] { PostFailureClose("bmp\\Title.bmp の読み込みに失敗！"); },
       "異常終了 : bmp\\Title.bmp の読み込みに失敗！\r\n"},
      {"a reason over two lines, with a percent sign", [] { PostFailureClose("a 100%\nb"); },
       "異常終了 : a 100%\\nb\r\n"},
      {"a formatted reason", [] { PostFailureCloseF("%s が読み込めません！", "data\\stg4\\x.stg4"); },
       "異常終了 : data\\stg4\\x.stg4 が読み込めません！\r\n"},
      {"no memory", [] { MemoryErr(); }, "異常終了 : メモリが不足しています！\r\n"},
      {"a box that ends the game", [] { ErrBoxAndEndF("%s が壊れています！", "data\\System.dat"); },
       "異常終了 : data\\System.dat が壊れています！\r\n"},
      {"a bad index",
       [] {
         std::vector<int32_t> v(3);
         CheckedAt(v, 5);
       },
       "err V[5] ( 3 , 4 )\r\n異常終了 : err V[5] ( 3 , 4 )\r\n"},
      {"an error a scene threw", [] { TraceFatal(g_hWnd.load(), "Run : %s", "broken"); },
       "異常終了 : Run : broken\r\n"},
  };
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord&) {
    logAtBox.push_back(shown->Log());
    return IDOK;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::RecordTestEnv env;
    shown = &env;
    logAtBox.clear();
    ASSERT_FALSE(ClosedOnFailure());
    c.fail();
    EXPECT_TRUE(ClosedOnFailure());
    EXPECT_EQ(env.Log(), c.log);
    for (const std::string& log : logAtBox) EXPECT_EQ(log, c.log) << "the line comes before the box";
    EXPECT_EQ(env.TakeCloses(), 1);
    // A second failure closes again and writes no second line.
    PostFailureClose("again");
    EXPECT_EQ(env.Log(), c.log);
    EXPECT_EQ(env.TakeCloses(), 1);
  }
  os::TakeMessageBoxRecords();
  os::SetMessageBoxResponder(nullptr);
}

// A reason longer than the line can hold is cut between whole characters:
// never after the lead byte of a double-byte character, nor inside the
// escape of a control character; what is kept is the reason's beginning, as
// much of it as the line holds.
TEST(common_FailureClose, ALongReasonIsCutBetweenWholeCharacters) {
  std::string a;
  for (int i = 0; i < 3000; ++i) a += "あ";
  const std::string head = "異常終了 : ";
  struct Case {
    const char* what;
    std::string reason;
  } const cases[] = {
      {"double-byte characters after one byte", "x" + a},
      {"double-byte characters", a},
      {"line feeds, escaped, after one byte", "x" + std::string(3000, '\n')},
      {"single bytes", std::string(6000, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::RecordTestEnv env;
    PostFailureClose(c.reason.c_str());
    const std::string log = env.Log();
    ASSERT_EQ(log.rfind(head, 0), 0u) << log.substr(0, 40);
    ASSERT_GE(log.size(), head.size() + 2);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    const std::string kept = log.substr(head.size(), log.size() - head.size() - 2);
    EXPECT_GT(kept.size(), 5000u) << "cut near the line's bound, not dropped";
    // Where the reason's characters end, as the log writes them.
    std::vector<size_t> ends{0};
    for (size_t i = 0; i < c.reason.size();) {
      const size_t bytes = os::IsSjisLead(static_cast<unsigned char>(c.reason[i])) ? 2 : 1;
      ends.push_back(ends.back() + LogName(c.reason.substr(i, bytes)).size());
      i += bytes;
    }
    EXPECT_TRUE(std::find(ends.begin(), ends.end(), kept.size()) != ends.end())
        << "cut inside a character at " << kept.size();
    EXPECT_EQ(kept, LogName(c.reason).substr(0, kept.size()));
    EXPECT_EQ(env.TakeCloses(), 1);
    EXPECT_TRUE(env.TakeFailure());
  }
}

// No memory left: the box of the failure cannot be made either (its own
// allocation fails), and the error met while reporting must not leave the
// report, where it would end the process from a thread's procedure. The
// failure is still recorded and written, and the close asked for.
TEST(common_FailureClose, AFailureWhoseBoxFindsNoMemoryStillEndsTheGame) {
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) -> int { throw std::bad_alloc(); });
  q4test::RecordTestEnv env;
  bool escaped = false;
  try {
    try {
      throw std::bad_alloc();
    } catch (...) {
      EndOnCaughtError("Run");
    }
  } catch (...) {
    escaped = true;
  }
  EXPECT_FALSE(escaped);
  EXPECT_TRUE(ClosedOnFailure());
  EXPECT_EQ(env.Log(), "異常終了 : メモリが不足しています！\r\n");
  EXPECT_EQ(env.TakeCloses(), 1);
  os::TakeMessageBoxRecords();
  os::SetMessageBoxResponder(nullptr);
}

// An error caught for want of room is no memory, whatever was being made:
// a thread or a mapping the system had no room for (EAGAIN, ENOMEM) says so
// with the memory box and line, not with the system's own words. Other
// errors keep their words.
TEST(common_FailureClose, AThreadWithNoRoomIsToldAsNoMemory) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string log;
  };
  const Case cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }, "異常終了 : メモリが不足しています！\r\n"},
      {"a thread: no room (EAGAIN)",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       "異常終了 : メモリが不足しています！\r\n"},
      {"a mapping: no memory (ENOMEM)",
       [] { throw std::system_error(std::make_error_code(std::errc::not_enough_memory)); },
       "異常終了 : メモリが不足しています！\r\n"},
      {"another system error keeps its words",
       [] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "open"); },
       "異常終了 : Run : open: Permission denied\r\n"},
      {"another error keeps its words", [] { throw std::runtime_error("broken"); }, "異常終了 : Run : broken\r\n"},
  };
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::RecordTestEnv env;
    try {
      c.raise();
    } catch (...) {
      EndOnCaughtError("Run");
    }
    EXPECT_EQ(env.Log(), c.log);
    EXPECT_EQ(env.TakeCloses(), 1);
  }
  os::TakeMessageBoxRecords();
  os::SetMessageBoxResponder(nullptr);
}

// Run only by the test below, in a process of its own: with no memory left
// at all, a failure still writes its line.
TEST(common_FailureClose, DISABLED_WithNoMemoryLeftTheLineIsWritten) {
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  q4test::RecordTestEnv env;
  LogPrintf("App : ver 833");  // as every run begins
  bool held = false;
  {
    q4test::NoMemoryLeft none;
    held = none.Holds();
    MemoryErr();
  }
  EXPECT_TRUE(held);
  EXPECT_TRUE(ClosedOnFailure());
  EXPECT_EQ(env.Log(), "App : ver 833\r\n異常終了 : メモリが不足しています！\r\n");
  os::TakeMessageBoxRecords();
  os::SetMessageBoxResponder(nullptr);
}

TEST(common_FailureClose, WithNoMemoryLeftAFailureStillWritesItsLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators need address space of their own";
#endif
  std::string output;
  EXPECT_TRUE(q4test::RunTestInChild("common_FailureClose.DISABLED_WithNoMemoryLeftTheLineIsWritten", &output))
      << output;
}

TEST(common_FailureClose, ThePlainCloseRequestIsNoFailure) {
  q4test::RecordTestEnv env;
  PostMainWindowClose();
  EXPECT_EQ(env.TakeCloses(), 1);
  EXPECT_FALSE(ClosedOnFailure());
  EXPECT_EQ(env.Log(), "");
}

}  // namespace
