// The file dialog shows its folder as the system names it: the full path on
// disk with '/' between the names, whatever form the program gave it in
// (relative, full, another case, double-byte names whose trail byte is a
// backslash).
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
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
