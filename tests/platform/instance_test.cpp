// The named mutex, finding windows of other processes, WM_COPYDATA datagrams
// and ending another process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/instance.h"
#include "platform/messages.h"
#include "datagram_endpoint.h"
#include "test_util.h"

namespace {

// Points the runtime folder at a fresh folder for the test's lifetime.
class RuntimeFolderScope {
 public:
  RuntimeFolderScope() {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) old_ = old, hadOld_ = true;
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  ~RuntimeFolderScope() {
    if (hadOld_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  const q4test::TempDir& dir() const { return dir_; }

 private:
  q4test::TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

using FakeWindow = q4test::DatagramEndpoint;
using q4test::U8;

}  // namespace

TEST(platform_Instance, TheMutexStaysTakenWhileAnyHolderLives) {
  RuntimeFolderScope scope;
  bool exists = true;
  os::NamedMutex* first = os::CreateNamedMutex("ゲーム", &exists);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(exists);
  const std::filesystem::path lockFile = scope.dir().path() / U8(u8"quorvel4-ゲーム.lock");
  EXPECT_TRUE(std::filesystem::exists(lockFile));
  EXPECT_EQ(std::atoi(q4test::ReadFile(lockFile).c_str()), int(::getpid()));
  os::NamedMutex* second = os::CreateNamedMutex("ゲーム", &exists);
  EXPECT_TRUE(exists);
  // The first holder goes: the second still holds it, so a third is refused.
  os::CloseNamedMutex(first);
  os::NamedMutex* third = os::CreateNamedMutex("ゲーム", &exists);
  EXPECT_TRUE(exists);
  os::CloseNamedMutex(third);
  os::CloseNamedMutex(second);
  os::NamedMutex* again = os::CreateNamedMutex("ゲーム", &exists);
  EXPECT_FALSE(exists);
  os::NamedMutex* other = os::CreateNamedMutex("別", &exists);
  EXPECT_FALSE(exists);  // another name is another mutex
  os::CloseNamedMutex(other);
  os::CloseNamedMutex(again);
  os::CloseNamedMutex(nullptr);
}

TEST(platform_Instance, FindWindowByClassAndTitle) {
  RuntimeFolderScope scope;
  const std::string dir = scope.dir().path().string();
  // pid 1 stands for another process; the socket itself is ours.
  FakeWindow editor(dir + "/Quorvel4_Editor#Quorvel4#1");
  FakeWindow other(dir + U8(u8"/Quorvel4#ゲーム名#1"));
  ASSERT_TRUE(editor.bound());
  ASSERT_TRUE(other.bound());
  struct Case {
    const char* cls;
    const char* title;
    bool found;
  } cases[] = {
      {"Quorvel4_Editor", "Quorvel4", true},
      {"Quorvel4_Editor", nullptr, true},
      {"Quorvel4_Editor", "quorvel4", false},  // titles match exactly
      {"Quorvel4", nullptr, true},               // a class is not a prefix of another
      {"Quorvel4", "ゲーム名", true},
      {"Quorvel4", "Quorvel4", false},
      {"Quorvel", nullptr, false},
  };
  for (const Case& c : cases) {
    HWND w = os::FindWindow(c.cls, c.title);
    EXPECT_EQ(w != nullptr, c.found) << c.cls << " " << (c.title ? c.title : "(any)");
    if (w) {
      EXPECT_EQ(os::GetWindowProcessId(w), 1);
    }
  }
  // A socket file whose owner has gone is no window, and is cleared away.
  { FakeWindow stale(dir + "/Stale#t#999999"); }
  std::filesystem::path leftover = scope.dir().path() / "Stale#t#999999";
  q4test::WriteFile(leftover, "");
  EXPECT_EQ(os::FindWindow("Stale", "t"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST(platform_Instance, CopyDataIsOneDatagram) {
  RuntimeFolderScope scope;
  FakeWindow editor(scope.dir().path().string() + "/Quorvel4_Editor#Quorvel4#1");
  ASSERT_TRUE(editor.bound());
  HWND w = os::FindWindow("Quorvel4_Editor", "Quorvel4");
  ASSERT_NE(w, nullptr);
  int32_t value = 1;
  os::COPYDATASTRUCT cds{1, 4, &value};
  EXPECT_EQ(os::SendMessage(w, WM_COPYDATA, 0, LPARAM(&cds)), 1);
  EXPECT_EQ(editor.Receive(), std::string("\x01\0\0\0\x04\0\0\0\x01\0\0\0", 12));
  int32_t zero = 0;
  os::COPYDATASTRUCT end{0, 4, &zero};
  os::SendMessage(w, WM_COPYDATA, 0, LPARAM(&end));
  EXPECT_EQ(editor.Receive(), std::string(12, '\0').replace(4, 1, "\x04"));
  // Other messages do not travel.
  EXPECT_EQ(os::SendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(editor.Receive(), "");
}

TEST(platform_Instance, EndingAnotherProcess) {
  pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  os::Process* p = os::OpenProcess(child);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(os::WaitForProcess(p, 20));
  EXPECT_TRUE(os::TerminateProcess(p));
  // Not reaped yet: a process that has ended counts as ended.
  EXPECT_TRUE(os::WaitForProcess(p, 500));
  os::CloseProcess(p);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(os::OpenProcess(child), nullptr);
  EXPECT_EQ(os::OpenProcess(0), nullptr);
}

TEST(platform_Instance, ShowCommandFromTheEnvironment) {
  const char* old = std::getenv("QUORVEL4_SHOW");
  std::string saved = old ? old : "";
  ::unsetenv("QUORVEL4_SHOW");
  EXPECT_EQ(os::GetStartupShowCommand(), SW_SHOWNORMAL);
  ::setenv("QUORVEL4_SHOW", "5", 1);
  EXPECT_EQ(os::GetStartupShowCommand(), SW_SHOW);
  if (old) ::setenv("QUORVEL4_SHOW", saved.c_str(), 1);
  else ::unsetenv("QUORVEL4_SHOW");
}
