#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ending.h"

namespace {

int g_pipe = -1;
void Say(const char* what) { (void)!::write(g_pipe, what, std::char_traits<char>::length(what)); }

// A library that ends the process from one of its threads (exit()) must not
// have the program's objects destroyed under its other threads: the exit hook
// runs before the end work registered before it and before that of a library
// loaded after it, and ends the process there.
TEST(platform_Ending, TheExitHookRunsFirstWhenALibraryThreadCallsExit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    g_pipe = fds[1];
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
  ::close(fds[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(said, "hook;");
}

}  // namespace
