// The file dialog shows its folder as the system names it: the full path on
// disk with '/' between the names, whatever form the program gave it in
// (relative, full, another case, double-byte names whose trail byte is a
// backslash). The open and save dialogs take a name typed at once; the save
// dialog's question before replacing a file hears no key of the dialog; names
// stored in CP932 bytes are listed as their text.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "dialog_input.h"
#include "platform/input.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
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

namespace {

// A main window for the dialogs, and a request for the replay folder.
struct ReplayFolder {
  q4test::TempDir dir{true};
  HWND main = nullptr;
  os::FileDialogRequest rq;
  explicit ReplayFolder(bool save) {
    EXPECT_TRUE(os::CreateDirectory("user_data"));
    EXPECT_TRUE(os::CreateDirectory("user_data\\rpl4"));
    os::RegisterClass(os::WNDCLASS{"Q4FileDialogMain", &PlainProc, 0});
    main = os::CreateWindow("Q4FileDialogMain", "main", 0, 0, 0, 640, 480);
    EXPECT_NE(main, nullptr);
    rq.owner = main;
    rq.title = save ? "リプレイファイルの保存" : "リプレイファイルの読み込み";
    rq.initialDir = "user_data\\rpl4\\";
    rq.filters = {{"ReplayFile ( *.rpl4_* )", "*.rpl4_*"}};
    rq.defExt = save ? "rpl4_833" : "rpl4_*";
    rq.save = save;
    rq.mustExist = !save;
    rq.overwritePrompt = save;
  }
  ~ReplayFolder() {
    os::SetDialogResponder(nullptr);
    os::TakeDialogRecords();
    if (main) os::DestroyWindow(main);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    os::ReleaseAllKeys();
  }
};

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The texts of the rows of a folder's list.
std::vector<std::string> ListedNames(const std::string& folder, const std::string& patterns) {
  std::vector<std::string> names;
  for (const os::FoundFile& row : os::ListMatchingFiles(folder, patterns)) names.push_back(row.name);
  return names;
}

}  // namespace

// The open dialog comes up in its name field as the save dialog does: a name
// typed at once and Enter open that file, with no row of the list chosen
// first; Shift+Tab goes to the list.
TEST(platform_FileDialog, TheOpenDialogTakesANameTypedAtOnce) {
  ReplayFolder f(false);
  for (const char* name : {"first.rpl4_833", "second.rpl4_833"}) q4test::WriteFile(std::string("user_data/rpl4/") + name, "x");
  struct Case {
    const char* what;
    std::function<void()> keys;
    std::string chosen;
  } const cases[] = {
      {"a name typed, Enter",
       [] {
         os::InjectText("second.rpl4_833");
         q4test::TakeInput();
         q4test::Key(0x0D);
       },
       "second.rpl4_833"},
      {"Shift+Tab to the list, Down, Enter",
       [] {
         os::InjectKey(0x10, true);
         q4test::Key(0x09);
         os::InjectKey(0x10, false);
         q4test::Key(0x28);
         q4test::Key(0x0D);
       },
       "first.rpl4_833"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::SetDialogResponder([&](HWND) { c.keys(); });
    std::string path;
    EXPECT_TRUE(os::RunFileDialog(f.rq, &path));
    EXPECT_TRUE(EndsWith(path, "\\user_data\\rpl4\\" + c.chosen)) << path;
  }
}

// Enter held on the name of a file that is there: its press asks before
// replacing the file, and its repeats do not answer the question, nor does
// its release; a fresh Escape answers it (No). The question is the box the
// program draws in its window, as on a desktop.
TEST(platform_FileDialog, EnterHeldDoesNotAnswerTheQuestionItBrought) {
  ReplayFolder f(true);
  q4test::WriteFile("user_data/rpl4/kept.rpl4_833", "kept");
  f.rq.fileName = "proposed.rpl4_833";
  os::SetMessageBoxResponder([](const os::MessageBoxRecord& box) {
    return os::ShowMessageBoxInProgram(box.text.c_str(), box.caption.c_str(), box.type);
  });
  std::vector<std::string> captions;
  HWND save = nullptr;
  os::SetDialogResponder([&](HWND dlg) {
    if (os::GetDlgItem(dlg, IDYES)) {
      // The question: Enter's repeats and its release, then Escape; the
      // save dialog is cancelled after it.
      captions.push_back("question");
      for (int i = 0; i < 3; ++i) os::InjectKey(0x0D, true);
      os::InjectKey(0x0D, false);
      q4test::Key(0x1B);
      os::PostMessage(save, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    save = dlg;
    captions.push_back("save");
    os::InjectText("kept");
    q4test::TakeInput();
    os::InjectKey(0x0D, true);
  });
  std::string path;
  EXPECT_FALSE(os::RunFileDialog(f.rq, &path));
  EXPECT_EQ(captions, (std::vector<std::string>{"save", "question"}));
  const std::vector<os::DialogRecord> records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].result, IDNO);  // the question, ended first
  os::SetMessageBoxResponder(nullptr);
}

// Names on disk in CP932 bytes, as an archive made on Windows leaves them,
// are listed as their text, beside UTF-8 names, and the one chosen opens;
// a folder so named is shown as its text too.
TEST(platform_FileDialog, NamesInCp932BytesAreListedAsTheirText) {
  ReplayFolder f(false);
  // "テスト" and "表" in CP932 bytes (not UTF-8) on disk, "日本" in UTF-8.
  const std::string cp932Name = "\x83\x65\x83\x58\x83\x67.rpl4_833", cp932Folder = "\x95\x5C";
  ASSERT_EQ(cp932Name, std::string("テスト.rpl4_833"));
  q4test::WriteFile(std::filesystem::path("user_data/rpl4") / cp932Name, "cp932");
  q4test::WriteFile(std::filesystem::path("user_data/rpl4") / std::string(q4test::Utf8(u8"日本.rpl4_833")), "utf8");
  std::filesystem::create_directories(std::filesystem::path("user_data/rpl4") / cp932Folder);
  std::vector<std::string> expected = {"テスト.rpl4_833", "日本.rpl4_833"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListedNames("user_data\\rpl4", "*.rpl4_*"), expected);
  EXPECT_EQ(os::FindFiles("user_data\\rpl4\\*", true), std::vector<std::string>{"表"});
  std::vector<std::string> listed;
  std::string folder;
  os::SetDialogResponder([&](HWND dlg) {
    const LRESULT n = os::SendDlgItemMessage(dlg, os::kFileDlgList, os::LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char row[MAX_PATH] = "";
      os::SendDlgItemMessage(dlg, os::kFileDlgList, os::LB_GETTEXT, WPARAM(i), LPARAM(row));
      listed.push_back(row);
    }
    os::InjectText(q4test::Utf8(u8"テスト.rpl4_833"));
    q4test::TakeInput();
    q4test::Key(0x0D);
  });
  std::string path;
  ASSERT_TRUE(os::RunFileDialog(f.rq, &path));
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(EndsWith(path, "\\テスト.rpl4_833")) << path;
  std::string bytes;
  EXPECT_TRUE(os::ReadWholeFile(path, bytes, 100));
  EXPECT_EQ(bytes, "cp932");
  os::FileDialogRequest inFolder = f.rq;
  inFolder.initialDir = "user_data\\rpl4\\表";
  const std::string shown = ShownFolder(inFolder);
  EXPECT_TRUE(EndsWith(shown, "/user_data/rpl4/表")) << shown;
}

// A name the system cannot take is told in the save dialog, as a desktop's
// save dialog tells it, and the dialog stays: one longer than a name may be
// on disk (90 double-byte characters take 270 bytes there), one holding a
// folder's separator unless it is a full path, which is taken as the person
// typed it. A double-byte character whose trail byte is a backslash is no
// separator.
TEST(platform_FileDialog, TheSaveDialogTellsANameTheSystemCannotTake) {
  ReplayFolder f(true);
  f.rq.fileName = "proposed.rpl4_833";
  std::u8string kana90;
  for (int i = 0; i < 90; ++i) kana90 += u8"あ";
  struct Case {
    const char* what;
    std::u8string typed;
    const char* told;   // in the box; null: saved
    std::string saved;  // how the path saved under ends
  } const cases[] = {
      {"90 double-byte characters", kana90, "ファイル名が長すぎます。", ""},
      {"a backslash", u8"a\\b", "ファイル名に \\ と / は使えません。", ""},
      {"a slash", u8"a/b", "ファイル名に \\ と / は使えません。", ""},
      {"a trail byte 0x5C", u8"表", nullptr, "\\user_data\\rpl4\\表.rpl4_833"},
      // A full path names its folder: the person chose it, wherever it is.
      {"a full path", u8"/elsewhere/replays/mine", nullptr, "\\elsewhere\\replays\\mine.rpl4_833"},
      {"a full path, its name too long", u8"/elsewhere/" + kana90, "ファイル名が長すぎます。", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> boxes;
    os::SetMessageBoxResponder([&](const os::MessageBoxRecord& box) {
      boxes.push_back(box.text);
      return IDOK;
    });
    os::SetDialogResponder([&](HWND) {
      os::InjectText(reinterpret_cast<const char*>(c.typed.c_str()));
      q4test::TakeInput();
      q4test::Key(0x0D);
      q4test::Key(0x1B);  // the dialog still there after its box: Escape ends it
    });
    std::string path;
    const bool saved = os::RunFileDialog(f.rq, &path);
    os::SetMessageBoxResponder(nullptr);
    os::TakeDialogRecords();
    if (!c.told) {
      EXPECT_TRUE(saved);
      EXPECT_TRUE(EndsWith(path, c.saved)) << path;
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    EXPECT_FALSE(saved) << path;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.told), std::string::npos) << boxes[0];
  }
}

// The list is sorted as a desktop's file dialog sorts it: numbers by their
// value (ASCII and full-width digits), letters without regard to case in
// every script that has case (Latin, full-width Latin, Greek, Cyrillic),
// names equal so by their text, then by their bytes on disk. Every file is a
// row of its own, also where names on disk differ only in bytes CP932 cannot
// read (each shown as '?', beside a name that holds a real '?'; a lone CP932
// lead byte before the dot among them), and every row chosen in the list
// opens its own file, by its name on disk.
TEST(platform_FileDialog, TheListIsSortedAsADesktopSortsItAndEveryFileIsARow) {
  ReplayFolder f(false);
  struct File {
    std::string disk;  // the name's bytes on disk
    std::string row;   // as listed
  };
  const std::string cp932Test2 = "\x83\x65\x83\x58\x83\x67\x32.rpl4_833";  // "テスト2" in CP932 bytes
  ASSERT_EQ(cp932Test2, std::string("テスト2.rpl4_833"));
  // In the order listed: "_" before the letters, as the desktop has it.
  const std::vector<File> files = {
      {"_under.rpl4_833", "_under.rpl4_833"},
      {"ab?.rpl4_833", "ab?.rpl4_833"},
      {"ab\x82.rpl4_833", "ab?.rpl4_833"},
      {"ab\x83.rpl4_833", "ab?.rpl4_833"},
      {"apple.rpl4_833", "apple.rpl4_833"},
      {"Banana.rpl4_833", "Banana.rpl4_833"},
      {"banana.rpl4_833", "banana.rpl4_833"},
      {"r2.rpl4_833", "r2.rpl4_833"},
      {"r007.rpl4_833", "r007.rpl4_833"},
      {"r7.rpl4_833", "r7.rpl4_833"},
      {"R9.rpl4_833", "R9.rpl4_833"},
      {"r10.rpl4_833", "r10.rpl4_833"},
      {"x\x82.rpl4_833", "x?.rpl4_833"},
      {"x\x83.rpl4_833", "x?.rpl4_833"},
      {"Zebra.rpl4_833", "Zebra.rpl4_833"},
      {q4test::Utf8(u8"αlpha.rpl4_833"), "αlpha.rpl4_833"},
      {q4test::Utf8(u8"Ωmega.rpl4_833"), "Ωmega.rpl4_833"},
      {q4test::Utf8(u8"борщ.rpl4_833"), "борщ.rpl4_833"},
      {q4test::Utf8(u8"Яблоко.rpl4_833"), "Яблоко.rpl4_833"},
      {cp932Test2, "テスト2.rpl4_833"},
      {q4test::Utf8(u8"テスト10.rpl4_833"), "テスト10.rpl4_833"},
      {q4test::Utf8(u8"リプレイ74.rpl4_833"), "リプレイ74.rpl4_833"},
      {q4test::Utf8(u8"リプレイ738.rpl4_833"), "リプレイ738.rpl4_833"},
      {q4test::Utf8(u8"ａ１.rpl4_833"), "ａ１.rpl4_833"},
      {q4test::Utf8(u8"Ｂ２.rpl4_833"), "Ｂ２.rpl4_833"},
      {q4test::Utf8(u8"ｒ９.rpl4_833"), "ｒ９.rpl4_833"},
      {q4test::Utf8(u8"ｒ１０.rpl4_833"), "ｒ１０.rpl4_833"},
  };
  std::vector<std::string> rows;
  for (size_t i = 0; i < files.size(); ++i) {
    q4test::WriteFile(std::filesystem::path("user_data/rpl4") / files[i].disk, std::to_string(i));
    rows.push_back(files[i].row);
  }
  EXPECT_EQ(ListedNames("user_data\\rpl4", "*.rpl4_*"), rows);
  // Each row, chosen by the keys (Shift+Tab to the list, Home, Down), opens
  // its file, by its name on disk beside the name shown.
  for (size_t row = 0; row < files.size(); ++row) {
    SCOPED_TRACE(files[row].row);
    os::SetDialogResponder([&](HWND) {
      os::InjectKey(0x10, true);
      q4test::Key(0x09);
      os::InjectKey(0x10, false);
      q4test::Key(0x24);
      for (size_t i = 0; i < row; ++i) q4test::Key(0x28);
      q4test::Key(0x0D);
    });
    os::ChosenFile chosen;
    std::string bytes;
    ASSERT_TRUE(os::RunFileDialog(f.rq, &chosen));
    EXPECT_TRUE(EndsWith(chosen.path, "\\user_data\\rpl4\\" + files[row].row)) << chosen.path;
    EXPECT_EQ(chosen.onDisk, "user_data/rpl4/" + files[row].disk);
    EXPECT_TRUE(os::ReadFileOnDisk(chosen.onDisk, bytes, 100)) << chosen.onDisk;
    EXPECT_EQ(bytes, std::to_string(row)) << chosen.onDisk;
  }
}

// A row of the list is the file chosen only while the name field shows it:
// the name typed over it is looked up by its name. In the save dialog, a
// row chosen to be replaced is that file too.
TEST(platform_FileDialog, ARowIsChosenOnlyWhileTheNameFieldShowsIt) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    ReplayFolder f(save);
    for (const char* name : {"a.rpl4_833", "b\x82.rpl4_833"}) q4test::WriteFile(std::filesystem::path("user_data/rpl4") / name, name);
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDYES; });  // replace it
    struct Case {
      const char* what;
      bool typeOver;
      std::string onDisk;
    } const cases[] = {
        {"the second row", false, "user_data/rpl4/b\x82.rpl4_833"},
        {"the second row, then a name typed", true, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      os::SetDialogResponder([&](HWND) {
        os::InjectKey(0x10, true);
        q4test::Key(0x09);
        os::InjectKey(0x10, false);
        q4test::Key(0x24);
        q4test::Key(0x28);
        if (c.typeOver) {
          // Tab to the name field, Ctrl+A, and a name typed over the row's.
          q4test::Key(0x09);
          os::InjectKey(0x11, true);
          q4test::Key('A');
          os::InjectKey(0x11, false);
          os::InjectText("a.rpl4_833");
          q4test::TakeInput();
        }
        q4test::Key(0x0D);
      });
      os::ChosenFile chosen;
      ASSERT_TRUE(os::RunFileDialog(f.rq, &chosen));
      EXPECT_EQ(chosen.onDisk, c.onDisk);
      EXPECT_TRUE(EndsWith(chosen.path, c.typeOver ? "\\a.rpl4_833" : "\\b?.rpl4_833")) << chosen.path;
    }
    os::SetMessageBoxResponder(nullptr);
  }
}

// A name being composed in the input method when 保存 is clicked is the
// name saved under, as the desktop's input methods commit a composition as
// the focus leaves the field (here for the button the press goes to); the
// proposed name it replaces is not.
TEST(platform_FileDialog, AClickOnSaveTakesTheNameBeingComposed) {
  ReplayFolder f(true);
  f.rq.fileName = "proposed.rpl4_833";
  os::SetDialogResponder([&f](HWND dlg) {
    os::InjectComposition(q4test::Utf8(u8"かな"));
    RECT d{}, b{};
    POINT o{0, 0};
    os::GetDialogRect(dlg, &d);
    os::GetDlgItemRect(os::GetDlgItem(dlg, IDOK), &b);
    os::ClientToScreen(f.main, &o);
    // The button in the main window's client area: a frame of 2, a caption of 20.
    const int x = d.left - o.x + 2 + (b.left + b.right) / 2, y = d.top - o.y + 22 + (b.top + b.bottom) / 2;
    os::InjectMouseButton(f.main, 1, true, x, y);
    os::InjectMouseButton(f.main, 1, false, x, y);
  });
  std::string path;
  EXPECT_TRUE(os::RunFileDialog(f.rq, &path));
  EXPECT_TRUE(EndsWith(path, "\\user_data\\rpl4\\かな.rpl4_833")) << path;
  EXPECT_EQ(os::GetCompositionString(), "");
}

