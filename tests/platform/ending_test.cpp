#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ending.h"

namespace {

void Say(const char* what) { (void)!::write(2, what, std::char_traits<char>::length(what)); }

void ExitFromALibraryThread() {
  std::atexit([] { Say("program objects destroyed;"); });
  os::SetExitHook([] {
    Say("hook;");
    std::_Exit(42);
  });
  // A library loaded afterwards registers its own end work; its load
  // renews the hook.
  std::atexit([] { Say("library end work;"); });
  os::internal::RenewExitHook();
  std::thread([] { std::exit(3); }).join();
  std::_Exit(99);
}

// A library that ends the process from one of its threads (exit()) must not
// have the program's objects destroyed under its other threads: the exit hook
// runs before the end work registered before it and before that of a library
// loaded after it, and ends the process there.
TEST(platform_Ending, TheExitHookRunsFirstWhenALibraryThreadCallsExit) {
  // The child is a fresh run of this test program, not a fork of one whose
  // earlier tests left threads behind: a thread sanitizer refuses threads
  // started after a fork of a process with threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitFromALibraryThread(), testing::ExitedWithCode(42), testing::Eq("hook;"));
}

}  // namespace
