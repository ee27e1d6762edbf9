#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "app/main_window.h"
#include "common/util.h"
#include "common/draw_state.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "test_util.h"

namespace {

using q4test::TempDir;

TEST(common_Util, FormatCutsAtItsBufferWithoutSplittingACharacter) {
  std::string s;
  Format(s, "%s-%03d", "x", 7);
  EXPECT_EQ(s, "x-007");
  std::string big(5118, 'a');
  Format(s, "%s表", big.c_str());  // 5118 + 2 bytes do not fit in 5119
  EXPECT_EQ(s, big);
  Format(s, "%s", std::string(9000, 'b').c_str());
  EXPECT_EQ(s.size(), 5119u);
}

TEST(common_Util, ShiftJisWalkers) {
  EXPECT_EQ(SjisStrLen("ab\n表"), 3);  // the line feed does not count; 表 has trail byte 0x5C
  EXPECT_EQ(SjisStrLen(""), 0);
  EXPECT_EQ(SjisStrLen("ｱｲ"), 2);     // half-width katakana are single bytes
  EXPECT_EQ(SjisStrLen("a\x83"), 2);  // a lone lead byte at the end counts as one
  EXPECT_TRUE(IsSjisPair("表"));
  EXPECT_FALSE(IsSjisPair("a表"));
  EXPECT_FALSE(IsSjisPair("\x83"));
}

TEST(common_Util, SubStrAndRecalcStringLength) {
  struct Case {
    size_t position, count;
    const char* want;
  };
  const Case cases[] = {
      {0, 2, "ab"}, {2, std::string::npos, "cde"}, {3, 10, "de"}, {5, 1, ""}, {6, 1, ""}, {100, 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SubStr("abcde", c.position, c.count), c.want) << c.position;

  std::string buffer(8, '\0');
  std::memcpy(buffer.data(), "xyz", 3);
  RecalcStringLength(buffer);
  EXPECT_EQ(buffer, "xyz");
  std::string full = "full";
  RecalcStringLength(full);  // no NUL inside: the length stays
  EXPECT_EQ(full, "full");
}

TEST(common_Util, StripDirectoryKeepsLookingPastTrailBytes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"data\\stg4\\a.stg4_833", "a.stg4_833"},
      {"bmp\\表", "表"},          // the 0x5C of 表 is not a separator
      {"表\\x.bmp", "x.bmp"},
      {"表", "表"},
      {"\\root", "root"},
      {"メ\\file", "file"},  // 83 81 5C: the 5C follows a whole character
      {"a/b", "a/b"},          // only the backslash separates
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    char buf[MAX_PATH];
    std::strcpy(buf, c.in);
    StripDirectory(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

// Names that a game's data gives stay inside the game folder.
TEST(common_Util, NamesFromDataStayInsideTheGameFolder) {
  struct Case {
    const char* name;
    bool inside;
  } const cases[] = {
      {"wave\\decide.wav", true},
      {"bgm/Title.ogg", true},
      {"背景その1.bmp", true},
      {"a\\..\\b.bmp", true},         // down and up again
      {".\\bmp\\.\\x.bmp", true},
      {"bmp\\\\x.bmp", true},         // an empty folder name goes nowhere
      {"...\\x", true},                // a name of three dots is a name
      {"ソ..\\..\\x.bmp", true},      // 83 5C 2E 2E: one name, then up to the folder
      {"", true},                         // no name: a missing file for the reader
      {"..\\x.bmp", false},
      {"../x.bmp", false},
      {"a\\..\\..\\x.bmp", false},
      {"a/b/../../../x", false},
      {"ソa\\..\\..\\x", false},     // 83 5C 61: one name, so this climbs out
      {"..", false},
      {"\\Windows\\win.ini", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\x.wav", false},
      {"C:\\x.bmp", false},
      {"c:x.bmp", false},                // drive-relative
      {"z:/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideGameFolder(c.name), c.inside) << c.name;
  EXPECT_FALSE(IsInsideGameFolder(nullptr));
}


// A name that stays inside may still reach outside through a link in the
// folder (an archive can hold them): the file is judged where it really
// lies. Links that stay inside are followed.
TEST(common_Util, FilesReachedThroughLinksAreJudgedWhereTheyLie) {
  TempDir outside;
  q4test::WriteFile(outside.path() / "key.txt", "k");
  q4test::WriteFile(outside.path() / "pictures" / "x.bmp", "x");
  TempDir dir(true);
  namespace fs = std::filesystem;
  q4test::WriteFile(dir.path() / "bmp" / "a.bmp", "a");
  fs::create_directories(dir.path() / "wave");
  fs::create_symlink(outside.path() / "key.txt", dir.path() / "bmp" / "key.bmp");
  const fs::path up = fs::canonical(outside.path()).lexically_relative(fs::canonical(dir.path()));
  fs::create_symlink("../" + up.string() + "/key.txt", dir.path() / "wave" / "key.wav");
  fs::create_symlink(outside.path() / "pictures", dir.path() / "bmp" / "far");
  fs::create_symlink("a.bmp", dir.path() / "bmp" / "same.bmp");
  fs::create_symlink("bmp", dir.path() / "pictures");
  struct Case {
    const char* name;
    bool inside;
  } const cases[] = {
      {"bmp\\key.bmp", false},        // a link to a file outside
      {"wave\\key.wav", false},       // the same, written relative
      {"bmp\\far\\x.bmp", false},    // a folder's link that leads out
      {"bmp\\same.bmp", true},        // links that stay inside
      {"pictures\\a.bmp", true},
      {"pictures\\..\\bmp\\a.bmp", true},
      {"bmp\\a.bmp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideGameFolder(c.name), c.inside) << c.name;
}

// A name for a message is formed from its text alone, without a walk on the
// disk: a path named inside the game folder is named relative to it even
// where a link on its way leads out (the reader of the file judges that, and
// its refusal names the file so).
TEST(common_Util, MessageNamesAreFormedFromTheNameAlone) {
  namespace fs = std::filesystem;
  TempDir outside;
  TempDir dir(true);
  fs::create_symlink(outside.path(), dir.path() / "far");
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  EXPECT_EQ(GameFolderName(cwd + "\\far\\a.rpl4_833"), "far\\a.rpl4_833");
  EXPECT_EQ(GameFolderName(cwd + "\\far\\..\\..\\a.rpl4_833"), cwd + "\\far\\..\\..\\a.rpl4_833");
  EXPECT_TRUE(NameStaysInGameFolder("far\\a.rpl4_833"));
  EXPECT_FALSE(IsInsideGameFolder("far\\a.rpl4_833"));
}

// A name as a log line writes it: control characters escaped, everything
// else (backslashes, double-byte characters whose trail byte is 0x5C,
// half-width katakana) as it was.
TEST(common_Util, LogNamesEscapeControlCharactersOnly) {
  struct Case {
    std::string name;
    std::string logged;
  } const cases[] = {
      {"user_data\\rpl4\\a.rpl4_833", "user_data\\rpl4\\a.rpl4_833"},
      {"a\nb", "a\\nb"},
      {"x\r\nApp : ver 833", "x\\r\\nApp : ver 833"},
      {"\tx", "\\tx"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"ソ\\表.rpl4_833", "ソ\\表.rpl4_833"},  // 83 5C 5C 95 5C: no byte changes
      {"ｱ\x80\xFF", "ｱ\x80\xFF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogName(c.name), c.logged) << c.logged;
    if (c.name.find('\0') == std::string::npos) { EXPECT_EQ(LogName(c.name.c_str()), c.logged); }
  }
  EXPECT_EQ(LogName(nullptr), "");
}
TEST(common_Util, ExtensionsLookAtTheFileNameOnly) {
  char out[MAX_PATH];
  struct Change {
    const char* src;
    const char* ext;
    bool ok;
    const char* out;
  } changes[] = {
      {"a.b.c", nullptr, true, "a.b"},
      {"a.b.c", "txt", true, "a.b.txt"},
      {"noext", "txt", false, "noext"},
      {"dir.old\\file", "txt", false, "dir.old\\file"},  // a dot in a folder is no extension
      {"dir.old\\file.x", "txt", true, "dir.old\\file.txt"},
      {"表.x", "y", true, "表.y"},
  };
  for (const auto& c : changes) {
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(ChangeExtension(out, c.src, c.ext), c.ok) << c.src;
    EXPECT_STREQ(out, c.out) << c.src;
  }
  // a result that would not fit in a path is refused and the output kept
  std::strcpy(out, "kept");
  std::string longName(250, 'n');
  longName += ".x";
  EXPECT_FALSE(ChangeExtension(out, longName.c_str(), std::string(20, 'e').c_str()));
  EXPECT_STREQ(out, "kept");

  char p[MAX_PATH] = "a.b.c";
  EXPECT_TRUE(RemoveExtension(p));
  EXPECT_STREQ(p, "a.b");
  std::strcpy(p, "dir.d\\f");
  EXPECT_FALSE(RemoveExtension(p));
  EXPECT_STREQ(p, "dir.d\\f");
  std::string s = "x.rpl4_833";
  EXPECT_TRUE(RemoveExtensionStr(s));
  EXPECT_EQ(s, "x");

  EXPECT_TRUE(GetExtension(out, "a.b."));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(GetExtension(out, "a.stg4_833"));
  EXPECT_STREQ(out, "stg4_833");
  EXPECT_FALSE(GetExtension(out, "dir.d\\f"));
}

TEST(common_Util, NumberedNames) {
  char out[MAX_PATH];
  EXPECT_TRUE(MakeNumberedName(out, "x.rpl4_833", 2));
  EXPECT_STREQ(out, "x (2).rpl4_833");
  EXPECT_FALSE(MakeNumberedName(out, "x", 2));
  std::string longExt = "x." + std::string(32, 'e');
  EXPECT_FALSE(MakeNumberedName(out, longExt.c_str(), 1));

  TempDir dir(true);
  std::strcpy(out, "unchanged");
  EXPECT_FALSE(FindLastNumberedFile(out, "s.stg", "stg4"));
  EXPECT_STREQ(out, "unchanged");
  q4test::WriteFile(dir.path() / "s.stg4_001", "");
  q4test::WriteFile(dir.path() / "s.stg4_010", "");
  EXPECT_TRUE(FindLastNumberedFile(out, "s.stg", "stg4"));
  EXPECT_STREQ(out, "s.stg4_010");
  char same[MAX_PATH] = "s.stg";
  EXPECT_TRUE(FindLastNumberedFile(same, same, "stg4"));  // destination may be the path
  EXPECT_STREQ(same, "s.stg4_010");
  std::string str;
  EXPECT_TRUE(FindLastNumberedFileStr(str, "S.STG", "stg4"));
  EXPECT_EQ(str, "S.stg4_010");
  // A name with '/' is a path: a dot in a folder before it ("../", "in.d/")
  // starts no extension, so a name without one is numbered as it stands.
  // (A way up out of the game folder and back is no way in it.)
  std::filesystem::create_directories(dir.path() / "in.d");
  q4test::WriteFile(dir.path() / "in.d" / "z_002", "");
  q4test::WriteFile(dir.path() / "in.d" / "x.stg4_003", "");
  const std::string up = "in.d/../in.d/";
  for (const auto& [name, found] : std::vector<std::pair<std::string, std::string>>{
           {"./in.d/z", "./in.d/z_002"}, {up + "z", up + "z_002"}, {"in.d/x.stg", "in.d/x.stg4_003"}}) {
    str.clear();
    EXPECT_TRUE(FindLastNumberedFileStr(str, name, "stg4")) << name;
    EXPECT_EQ(str, found);
  }
}

TEST(common_Util, FullAndRelativePaths) {
  TempDir dir(true);
  char p[MAX_PATH] = "data\\a.stg";
  EXPECT_TRUE(ToRelativePath(p));  // already relative
  EXPECT_STREQ(p, "data\\a.stg");
  EXPECT_TRUE(ToFullPath(p));
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  EXPECT_EQ(std::string(p), cwd + "\\data\\a.stg");
  EXPECT_TRUE(ToRelativePath(p));
  EXPECT_STREQ(p, ".\\data\\a.stg");
  char other[MAX_PATH] = "Z:\\elsewhere\\a.stg";  // another drive: fails, unchanged
  EXPECT_FALSE(ToRelativePath(other));
  EXPECT_STREQ(other, "Z:\\elsewhere\\a.stg");
}

// The forms on strings take a path as long as the system takes: a game
// folder far deeper than the 260 bytes of the system the kit comes from.
// Those on buffers of MAX_PATH bytes refuse what they cannot hold.
TEST(common_Util, PathsOnStringsTakeAnyLength) {
  TempDir dir(true);
  const std::string deep = std::string(150, 'd') + "\\" + std::string(150, 'e');
  std::filesystem::create_directories(std::string(150, 'd') + "/" + std::string(150, 'e'));
  q4test::WriteFile(std::string(150, 'd') + "/" + std::string(150, 'e') + "/s.stg4_007", "");
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));

  std::string path = deep + "\\s.stg";
  ASSERT_TRUE(ToFullPathStr(path));
  EXPECT_EQ(path, cwd + "\\" + deep + "\\s.stg");
  char buffer[MAX_PATH] = "d";
  EXPECT_FALSE(ToFullPath(std::strcpy(buffer, (deep.substr(0, 250)).c_str())));  // no room for the full path
  EXPECT_EQ(std::string(buffer), deep.substr(0, 250));
  ASSERT_TRUE(ToRelativePathStr(path));
  EXPECT_EQ(path, ".\\" + deep + "\\s.stg");

  std::string found;
  ASSERT_TRUE(FindLastNumberedFileStr(found, cwd + "\\" + deep + "\\s.stg", "stg4"));
  EXPECT_EQ(found, cwd + "\\" + deep + "\\s.stg4_007");
  std::string numbered;
  ASSERT_TRUE(MakeNumberedNameStr(numbered, deep + "\\r.rpl4_833", 12));
  EXPECT_EQ(numbered, deep + "\\r (12).rpl4_833");

  // A path named inside the game folder, as the player's messages name it.
  const struct {
    std::string path;
    std::string name;
  } names[] = {
      {cwd + "\\user_data\\rpl4\\a.rpl4_833", "user_data\\rpl4\\a.rpl4_833"},
      {cwd + "\\" + deep + "\\s.stg4_007", deep + "\\s.stg4_007"},
      {"user_data\\rpl4\\a.rpl4_833", "user_data\\rpl4\\a.rpl4_833"},
      {cwd + "\\..\\other\\a.rpl4_833", cwd + "\\..\\other\\a.rpl4_833"},  // outside: as it is
      {"\\elsewhere\\a.rpl4_833", "\\elsewhere\\a.rpl4_833"},
      {"Z:\\a.rpl4_833", "Z:\\a.rpl4_833"},
  };
  for (const auto& n : names) EXPECT_EQ(GameFolderName(n.path), n.name) << n.path;
}

TEST(common_Util, MessageBoxesAndTheMemoryStop) {
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  g_bTraceOn = 0;
  DebugBoxF("hidden %d", 1);
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
  g_bTraceOn = 1;
  DebugBoxF("shown %d", 2);
  g_bTraceOn = 0;
  ErrBoxF("err %s", "x");
  auto boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "shown 2");
  EXPECT_EQ(boxes[1].caption, "エラー");

  // over a full-screen display the drawing layer's box is used
  static std::string drawn;
  struct DrawnBox : cFullScreenMesBox {
    int Show(const char* text, const char*, UINT) override {
      drawn = text;
      return IDOK;
    }
  } box;
  g_pFullScreenMesBox = &box;
  g_bDDInit = 1;
  g_DDWindowMode = 0;
  ErrBox("drawn");
  g_DDWindowMode = 1;
  ErrBox("system");
  g_bDDInit = 0;
  g_pFullScreenMesBox = nullptr;
  EXPECT_EQ(drawn, "drawn");
  boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "system");

  // before the main window exists the close request is remembered
  ASSERT_EQ(g_hWnd.load(), nullptr);
  MemoryErr();
  boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "メモリが不足しています！");
  HWND w = os::CreateMessageWindow();
  SetMainWindow(w);
  os::MSG msg;
  ASSERT_TRUE(os::PeekMessage(&msg, w, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CLOSE);
  SetMainWindow(nullptr);
  os::DestroyMessageWindow(w);
  os::SetMessageBoxResponder(nullptr);
}

TEST(common_Util, WaitRequestAndConstants) {
  WaitRequest r{9, 9, 9, 9, 9};
  InitWaitRequest(&r, 1, 5, 6, 0);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.step, 10);
  EXPECT_EQ(r.a, 5);
  EXPECT_EQ(r.b, 6);
  EXPECT_EQ(r.last, 0);
  InitWaitRequest(&r, 1, 5, 6, 1);
  EXPECT_EQ(r.step, 0);
  InitWaitRequest(&r, 4, 5, 30, 0);
  EXPECT_EQ(r.step, 0);
  InitWaitRequest(&r, 1, 0, 6, 0);
  EXPECT_EQ(r.step, 0);
  EXPECT_DOUBLE_EQ(g_Sqrt2 * g_InvSqrt2, 1.0);
}

}  // namespace
