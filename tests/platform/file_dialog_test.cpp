// The file dialog shows its folder as the system names it: the full path on
// disk with '/' between the names, whatever form the program gave it in
// (relative, full, another case, double-byte names whose trail byte is a
// backslash). The save dialog takes a name typed at once.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialog_input.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "test_util.h"

namespace {

// The folder text the dialog showed for a request.
std::string ShownFolder(const os::FileDialogRequest& request) {
  std::string shown;
  os::SetDialogResponder([&](HWND h) {
    char buf[MAX_PATH * 2];
    os::GetDlgItemText(h, os::kFileDlgFolder, buf, sizeof buf);
    shown = buf;
    os::ClickDlgItem(h, IDCANCEL);
  });
  std::string path;
  EXPECT_FALSE(os::RunFileDialog(request, &path));
  os::SetDialogResponder(nullptr);
  os::TakeDialogRecords();
  return shown;
}

}  // namespace

TEST(platform_FileDialog, TheFolderIsShownAsTheSystemNamesIt) {
  q4test::TempDir dir(true);
  // "表" is 0x95 0x5C and "ソ" 0x83 0x5C: their trail bytes are backslashes.
  for (const char* folder : {"user_data", "user_data\\rpl4", "表", "表\\ソ"}) ASSERT_TRUE(os::CreateDirectory(folder));
  const std::string host = os::Utf8ToCp932(std::filesystem::current_path().string());
  std::string full;
  ASSERT_TRUE(os::GetCurrentDirectory(full));
  struct Case {
    std::string initialDir, fileName;
    std::string shown;  // after the working folder
  } const cases[] = {
      {"user_data\\rpl4\\", "", "/user_data/rpl4"},
      {"USER_DATA\\Rpl4", "", "/user_data/rpl4"},  // the names as they are on disk
      {"user_data\\rpl4\\", full + "\\user_data\\rpl4\\a.rpl4_833", "/user_data/rpl4"},  // a proposed full name
      {"表\\ソ\\", "", "/表/ソ"},
      {"", "", ""},  // the working folder itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initialDir + " " + c.fileName);
    os::FileDialogRequest rq;
    rq.title = "t";
    rq.initialDir = c.initialDir;
    rq.fileName = c.fileName;
    rq.filters = {{"ReplayFile", "*.rpl4_*"}};
    EXPECT_EQ(ShownFolder(rq), host + c.shown);
  }
}

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return msg == WM_CLOSE ? 0 : os::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// The save dialog comes up in its name field with the proposed name
// selected, as a desktop's does: a name typed at once replaces it, and
// Enter saves under it (the default extension added). Typed through the
// window's events, as a person types.
TEST(platform_FileDialog, TheSaveDialogTakesANameTypedAtOnce) {
  q4test::TempDir dir(true);
  ASSERT_TRUE(os::CreateDirectory("user_data"));
  ASSERT_TRUE(os::CreateDirectory("user_data\\rpl4"));
  q4test::WriteFile("user_data/rpl4/kept.rpl4_833", "x");  // a file in the list
  os::RegisterClass(os::WNDCLASS{"Q4FileDialogMain", &PlainProc, 0});
  HWND main = os::CreateWindow("Q4FileDialogMain", "main", 0, 0, 0, 640, 480);
  ASSERT_NE(main, nullptr);
  os::FileDialogRequest rq;
  rq.owner = main;
  rq.title = "リプレイファイルの保存";
  rq.initialDir = "user_data\\rpl4\\";
  rq.fileName = "proposed__0001.rpl4_833";
  rq.filters = {{"ReplayFile ( *.rpl4_833 )", "*.rpl4_833"}};
  rq.defExt = "rpl4_833";
  rq.save = true;
  rq.overwritePrompt = true;
  os::SetDialogResponder([](HWND) {
    os::InjectText("mine");
    q4test::TakeInput();
    q4test::Key(0x0D);
  });
  std::string path;
  EXPECT_TRUE(os::RunFileDialog(rq, &path));
  os::SetDialogResponder(nullptr);
  os::TakeDialogRecords();
  const std::string end = "\\user_data\\rpl4\\mine.rpl4_833";
  ASSERT_GE(path.size(), end.size()) << path;
  EXPECT_EQ(path.substr(path.size() - end.size()), end);
  os::DestroyWindow(main);
  os::MSG m;
  while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
  }
}
