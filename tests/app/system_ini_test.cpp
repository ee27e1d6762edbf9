#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/system_ini.h"
#include "common/util.h"
#include "platform/msgbox.h"
#include "test_util.h"

namespace {

using q4test::TempDir;
using q4test::WriteFile;

// Every field, FreeStage in hex, so that a failed comparison shows the whole block.
std::string Describe(const SysIni& s) {
  std::string out = "Direct3D " + std::to_string(s.Direct3D) + ", WindowMode " + std::to_string(s.WindowMode) +
                    ", Bpp " + std::to_string(s.Bpp) + ", VSync " + std::to_string(s.VSync) + ", D3D_FontCache " +
                    std::to_string(s.D3D_FontCache) + ", DD_FontCache " + std::to_string(s.DD_FontCache) +
                    ", DD_VideoStretch " + std::to_string(s.DD_VideoStretch) + ", ShowFps " +
                    std::to_string(s.ShowFps) + ", English " + std::to_string(s.English) + ", FreeStage [";
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < sizeof s.FreeStage && s.FreeStage[i]; ++i) {
    unsigned char c = (unsigned char)s.FreeStage[i];
    if (c >= 0x21 && c < 0x7f) {
      out += char(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "]";
}

SysIni Defaults() {
  SysIni s;
  std::memset(&s, 0x55, sizeof s);  // every field must be set
  ApplySystemIni(s, DefaultIniKeys());
  return s;
}

void SetStage(SysIni& s, const std::string& name) {
  ASSERT_LT(name.size(), sizeof s.FreeStage);
  std::memcpy(s.FreeStage, name.c_str(), name.size() + 1);
}

TEST(app_SystemIni, DefaultsAreTheTableOfTheKeys) {
  SysIni s = Defaults();
  EXPECT_EQ(Describe(s),
            "Direct3D 2, WindowMode 0, Bpp 0, VSync 2, D3D_FontCache 0, DD_FontCache 1, DD_VideoStretch 0, "
            "ShowFps 1, English 0, FreeStage []");
  EXPECT_EQ(Describe(g_SysIni), Describe(s));  // the block before start-up reads anything
}

TEST(app_SystemIni, ApplyTakesTheProjectsDefaultsButNeverEnglish) {
  std::vector<IniKey> keys = DefaultIniKeys();
  for (size_t i = 0; i < 8; ++i) keys[i].nDefault = int32_t(100 + i);
  keys[8].strDefault = "data\\stg4\\start.stg4";
  keys[8].nDefault = 77;  // a text key's number is not used
  keys[9].nDefault = 1;   // English's default is not used
  SysIni s;
  std::memset(&s, 0x55, sizeof s);
  ApplySystemIni(s, keys);
  EXPECT_EQ(Describe(s),
            "Direct3D 100, WindowMode 101, Bpp 102, VSync 103, D3D_FontCache 104, DD_FontCache 105, "
            "DD_VideoStretch 106, ShowFps 107, English 0, FreeStage [data\\stg4\\start.stg4]");

  // An empty text default empties a stage left from before.
  keys[8].strDefault = "";
  ApplySystemIni(s, keys);
  EXPECT_EQ(s.FreeStage[0], 0);
}

TEST(app_SystemIni, ApplyWithAShortKeyListUsesTheBuiltInDefaultsForTheRest) {
  std::vector<IniKey> keys(DefaultIniKeys().begin(), DefaultIniKeys().begin() + 3);
  keys[0].nDefault = 0;
  keys[2].nDefault = 16;
  SysIni s;
  std::memset(&s, 0x55, sizeof s);
  ApplySystemIni(s, keys);
  SysIni want = Defaults();
  want.Direct3D = 0;
  want.Bpp = 16;
  EXPECT_EQ(Describe(s), Describe(want));
}

TEST(app_SystemIni, ApplyCutsAnOverlongStageDefaultBetweenCharacters) {
  std::vector<IniKey> keys = DefaultIniKeys();
  // 2100 double-byte characters, longer than any path: byte 4095 would be a
  // lead byte alone.
  keys[8].strDefault.clear();
  for (int i = 0; i < 2100; ++i) keys[8].strDefault += "\x95\x5c";
  SysIni s = Defaults();
  ApplySystemIni(s, keys);
  EXPECT_EQ(std::string(s.FreeStage), keys[8].strDefault.substr(0, 4094));
}

struct ReadCase {
  const char* what;
  std::string bytes;
  bool ok;
  std::function<void(SysIni&)> change;  // from the defaults
};

// Bytes with NULs inside, from a literal.
template <size_t N>
std::string Bin(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(app_SystemIni, ReadsTheFileByteByByte) {
  const std::string stage259 = "data\\stg4\\" + std::string(244, 'x') + ".stg4";  // 259 bytes
  ASSERT_EQ(stage259.size(), 259u);
  const std::vector<ReadCase> cases = {
      {"one key, then Exit", "Direct3D=1\nExit\n", true, [](SysIni& s) { s.Direct3D = 1; }},
      {"CR LF lines", "Direct3D=0\r\nWindowMode=1\r\nBpp=16\r\nVSync=0\r\nExit\r\n", true,
       [](SysIni& s) {
         s.Direct3D = 0;
         s.WindowMode = 1;
         s.Bpp = 16;
         s.VSync = 0;
       }},
      {"every key", "Direct3D=1\nWindowMode=2\nBpp=32\nVSync=1\nD3D_FontCache=3\nDD_FontCache=4\n"
                    "DD_VideoStretch=1\nShowFps=0\nFreeStage=data\\stg4\\a.stg4\nEnglish=1\nExit\n",
       true,
       [](SysIni& s) {
         s.Direct3D = 1;
         s.WindowMode = 2;
         s.Bpp = 32;
         s.VSync = 1;
         s.D3D_FontCache = 3;
         s.DD_FontCache = 4;
         s.DD_VideoStretch = 1;
         s.ShowFps = 0;
         SetStage(s, "data\\stg4\\a.stg4");
         s.English = 1;
       }},
      {"blanks and tabs in a key are dropped", "Window Mode\t=1\nE x\tit\n", true,
       [](SysIni& s) { s.WindowMode = 1; }},
      {"a blank after '=' ends the value, the rest is a note", "ShowFps= 2\nExit\n", true,
       [](SysIni& s) { s.ShowFps = 0; }},
      {"notes after a value", "ShowFps=2/ frame rate\nBpp=16 // colours\nVSync=1\t;x\nExit\n", true,
       [](SysIni& s) {
         s.ShowFps = 2;
         s.Bpp = 16;
         s.VSync = 1;
       }},
      {"a note holding '=' is read as a setting", "Bpp=16 VSync=0\nExit\n", true,
       [](SysIni& s) {
         s.Bpp = 16;
         s.VSync = 0;
       }},
      {"unknown and lower-case keys are ignored", "Foo=3\ndirect3d=1\nBPP=16\n\n[System]\nExit\n", true,
       [](SysIni&) {}},
      {"lines after Exit are not read", "Bpp=16\nExit\nDirect3D=1\n", true, [](SysIni& s) { s.Bpp = 16; }},
      {"a NUL byte ends the file properly", Bin("Bpp=16\n\0Direct3D=1\n"), true,
       [](SysIni& s) { s.Bpp = 16; }},
      {"a NUL byte ends a value, the line goes on", Bin("Bpp=16\0VSync=1\nExit\n"), true,
       [](SysIni& s) {
         s.Bpp = 16;
         s.VSync = 1;
       }},
      {"Exit without a line feed fails", "Direct3D=1\nExit", false, [](SysIni& s) { s.Direct3D = 1; }},
      {"no Exit line fails, what was read stays", "Direct3D=0\nBpp=16\n", false,
       [](SysIni& s) {
         s.Direct3D = 0;
         s.Bpp = 16;
       }},
      {"an empty file fails", "", false, [](SysIni&) {}},
      {"the end inside a value fails", "Bpp=16\nDirect3D=1", false, [](SysIni& s) { s.Bpp = 16; }},
      {"the end right after '=' fails", "Bpp=", false, [](SysIni&) {}},
      {"text values give 0 and trailing text is ignored", "Direct3D=abc\nBpp=16bit\nVSync=-1\nExit\n", true,
       [](SysIni& s) {
         s.Direct3D = 0;
         s.Bpp = 16;
         s.VSync = -1;
       }},
      {"numbers beyond int32 are held at its ends",
       "Bpp=99999999999\nVSync=-99999999999\nShowFps=2147483647\nWindowMode=2147483648\nExit\n", true,
       [](SysIni& s) {
         s.Bpp = INT32_MAX;
         s.VSync = INT32_MIN;
         s.ShowFps = INT32_MAX;
         s.WindowMode = INT32_MAX;
       }},
      // The stage is a path: '/' parts its folders as '\' does, and "//"
      // (or a blank) still ends it before a note; other keys end at '/'.
      {"a stage's '/' parts its folders", "FreeStage=stage/x.stg4_833\nBpp=16/note\nExit\n", true,
       [](SysIni& s) {
         SetStage(s, "stage/x.stg4_833");
         s.Bpp = 16;
       }},
      {"a stage ends at \"//\" before a note", "FreeStage=../out/x.stg4//note\nExit\n", true,
       [](SysIni& s) { SetStage(s, "../out/x.stg4"); }},
      {"a stage ends at a blank before a note", "FreeStage=stage/y.stg4 /note\nExit\n", true,
       [](SysIni& s) { SetStage(s, "stage/y.stg4"); }},
      {"a stage of a full path", "FreeStage=/games/g/data/stg4/x.stg4\r\nExit\r\n", true,
       [](SysIni& s) { SetStage(s, "/games/g/data/stg4/x.stg4"); }},
      {"the end of the file right after a stage's '/' fails", "FreeStage=stage/", false, [](SysIni&) {}},
      {"a one-character stage is ignored", "FreeStage=a\nExit\n", true, [](SysIni&) {}},
      {"a two-character stage is taken", "FreeStage=ab\nExit\n", true, [](SysIni& s) { SetStage(s, "ab"); }},
      {"a stage at the end of a CR LF line is the name alone", "FreeStage=data\\stg4\\x.stg4\r\nExit\r\n", true,
       [](SysIni& s) { SetStage(s, "data\\stg4\\x.stg4"); }},
      {"a Japanese stage with 0x5C trail bytes is kept byte for byte",
       "FreeStage=data\\stg4\\\x95\x5c\x8e\xa6\x83\x5c.stg4\r\nExit\r\n", true,
       [](SysIni& s) { SetStage(s, "data\\stg4\\\x95\x5c\x8e\xa6\x83\x5c.stg4"); }},
      {"the same name written in the source's own text", "FreeStage=data\\stg4\\表示ソ.stg4\nExit\n", true,
       [](SysIni& s) { SetStage(s, "data\\stg4\\\x95\x5c\x8e\xa6\x83\x5c.stg4"); }},
      {"a stage of 259 bytes is taken", "FreeStage=" + stage259 + "\nExit\n", true,
       [stage259](SysIni& s) { SetStage(s, stage259); }},
      {"a stage of 260 bytes is taken too", "FreeStage=" + stage259 + "x\nExit\n", true,
       [stage259](SysIni& s) { SetStage(s, stage259 + "x"); }},
      {"a stage of 2047 bytes is taken", "FreeStage=" + std::string(2047, 'x') + "\nExit\n", true,
       [](SysIni& s) { SetStage(s, std::string(2047, 'x')); }},
      // As long as on the command line: a path as long as the system takes.
      {"a stage of 2048 bytes is taken", "FreeStage=" + std::string(2048, 'x') + "\nBpp=16\nExit\n", true,
       [](SysIni& s) {
         SetStage(s, std::string(2048, 'x'));
         s.Bpp = 16;
       }},
      {"a stage of 4095 bytes, all a path holds, is taken", "FreeStage=" + std::string(4095, 'x') + "\nExit\n", true,
       [](SysIni& s) { SetStage(s, std::string(4095, 'x')); }},
      {"a stage of 4096 bytes, which no path can be, empties the stage",
       "FreeStage=ab\nFreeStage=" + std::string(4096, 'x') + "\nBpp=16\nExit\n", true, [](SysIni& s) { s.Bpp = 16; }},
      {"a 3000-byte key is one line", std::string(3000, 'K') + "=1\nDirect3D=1\nExit\n", true,
       [](SysIni& s) { s.Direct3D = 1; }},
      {"a 3000-byte line without '=' is one line", std::string(3000, 'K') + "\nDirect3D=0\nExit\n", true,
       [](SysIni& s) { s.Direct3D = 0; }},
      {"a 3000-byte number is held at the end", "ShowFps=" + std::string(3000, '7') + "\nExit\n", true,
       [](SysIni& s) { s.ShowFps = INT32_MAX; }},
      {"a 3000-byte stage is taken", "FreeStage=" + std::string(3000, 'x') + "\nBpp=16\nExit\n", true,
       [](SysIni& s) {
         SetStage(s, std::string(3000, 'x'));
         s.Bpp = 16;
       }},
      {"a 5000-byte key is one line", std::string(5000, 'K') + "=1\nDirect3D=1\nExit\n", true,
       [](SysIni& s) { s.Direct3D = 1; }},
      {"10000 lines are enough", Repeat("x\n", 10000), true, [](SysIni&) {}},
      {"9999 lines and the end are not", Repeat("x\n", 9999), false, [](SysIni&) {}},
      {"reading stops after 10000 lines", Repeat("x\n", 9999) + "Bpp=16\nDirect3D=1\nExit\n", true,
       [](SysIni& s) { s.Bpp = 16; }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir(true);
    WriteFile(dir.path() / "System.ini", c.bytes);
    SysIni got = Defaults();
    EXPECT_EQ(LoadSystemIni("System.ini", got, DefaultIniKeys()), c.ok);
    SysIni want = Defaults();
    c.change(want);
    EXPECT_EQ(Describe(got), Describe(want));
  }
}

// "Key = Value" is read as the file's reading goes: the value ends at the
// blank after '=', the key takes the empty value (0, or no stage) and the
// rest is a note. The keys so read are named for start-up to tell the
// author; a blank before '=' is dropped and changes nothing.
TEST(app_SystemIni, KeysWhoseValueABlankEndedAreNamed) {
  TempDir dir(true);
  WriteFile(dir.path() / "System.ini",
            "Direct3D = 1\r\nWindowMode =1\r\nBpp= 16\r\nVSync=\t1\r\nShowFps=0 / the frame rate\r\n"
            "FreeStage= data\\stg4\\x.stg4\r\nEnglish=\r\nUnknown = 5\r\nDirect3D = 1\r\nExit\r\n");
  SysIni got = Defaults();
  std::vector<std::string> blank;
  EXPECT_TRUE(LoadSystemIni("System.ini", got, DefaultIniKeys(), &blank));
  SysIni want = Defaults();
  want.Direct3D = 0;
  want.WindowMode = 1;
  want.Bpp = 0;
  want.VSync = 0;
  want.ShowFps = 0;
  EXPECT_EQ(Describe(got), Describe(want));
  EXPECT_EQ(blank, (std::vector<std::string>{"Direct3D", "Bpp", "VSync", "FreeStage", "Direct3D"}));
}

// A stage longer than any path the system takes (4096 bytes or more) is
// no stage: it empties FreeStage, and what was read of it is handed to
// start-up, which tells it as it tells such a name on the command line. A
// stage read after it takes its place, and nothing is told.
TEST(app_SystemIni, AStageLongerThanAnyPathIsNamedForStartUpToTell) {
  const std::string far(4096, 'x'), farther(6000, 'y');
  struct Case {
    const char* what;
    std::string lines;
    std::string stage;     // FreeStage after the read
    std::string tooLong;   // what start-up is handed
  } const cases[] = {
      {"4096 bytes", "FreeStage=" + far + "\n", "", far.substr(0, 4095)},
      {"6000 bytes, after a stage", "FreeStage=ab\nFreeStage=" + farther + "\n", "", farther.substr(0, 4095)},
      {"a stage after it", "FreeStage=" + far + "\nFreeStage=ab\n", "ab", ""},
      {"a one-character stage after it, which is ignored", "FreeStage=" + far + "\nFreeStage=a\n", "", far.substr(0, 4095)},
      {"4095 bytes", "FreeStage=" + far.substr(1) + "\n", far.substr(1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir(true);
    WriteFile(dir.path() / "System.ini", c.lines + "Exit\n");
    SysIni got = Defaults();
    std::string tooLong = "before";
    EXPECT_TRUE(LoadSystemIni("System.ini", got, DefaultIniKeys(), nullptr, &tooLong));
    EXPECT_EQ(std::string(got.FreeStage), c.stage);
    EXPECT_EQ(tooLong, c.tooLong);
  }
}

TEST(app_SystemIni, AMissingFileFailsAndChangesNothing) {
  TempDir dir(true);
  SysIni got = Defaults();
  EXPECT_FALSE(LoadSystemIni("System.ini", got, DefaultIniKeys()));
  EXPECT_EQ(Describe(got), Describe(Defaults()));
}

TEST(app_SystemIni, TheKeyListsOrderGivesTheFields) {
  TempDir dir(true);
  std::vector<IniKey> keys = DefaultIniKeys();
  keys[2].key = "Depth";  // the third record is the colour depth, whatever its name
  keys[5].key = "Depth";  // only the first record of a name counts
  keys.push_back({"Extra", 5, ""});  // a record beyond the ten has no field
  WriteFile(dir.path() / "System.ini", "Depth=16\nBpp=32\nExtra=9\nExit\n");
  SysIni got = Defaults();
  EXPECT_TRUE(LoadSystemIni("System.ini", got, keys));
  SysIni want = Defaults();
  want.Bpp = 16;
  EXPECT_EQ(Describe(got), Describe(want));
}

// A stage path as long as the system takes (4095 bytes) is taken whole,
// however deep the game folder lies; a longer one, which no file can have, is
// refused and no stage is started: cut, it would name another file.
TEST(app_SystemIni, TheCommandLineReplacesTheStage) {
  struct Case {
    const char* what;
    std::string line;
    std::string want;
    bool taken = true;
  };
  const std::string kanji = Repeat("\x95\x5c", 150);  // 300 bytes
  const std::vector<Case> cases = {
      {"an empty line leaves the stage", "", "data\\stg4\\ini.stg4"},
      {"a stage path replaces it", "data\\stg4\\表.stg4", "data\\stg4\\\x95\x5c.stg4"},
      {"a single character is taken", "a", "a"},
      {"259 bytes fit", std::string(259, 'x'), std::string(259, 'x')},
      {"300 bytes fit", std::string(300, 'x'), std::string(300, 'x')},
      {"so do 300 bytes of double-byte characters", kanji, kanji},
      {"4095 bytes fit", std::string(4095, 'x'), std::string(4095, 'x')},
      {"4096 bytes are refused", std::string(4096, 'x'), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SysIni s = Defaults();
    SetStage(s, "data\\stg4\\ini.stg4");
    EXPECT_EQ(SetFreeStage(s, c.line.c_str()), c.taken);
    EXPECT_EQ(std::string(s.FreeStage), c.want);
  }
  SysIni s = Defaults();
  SetStage(s, "keep");
  SetFreeStage(s, nullptr);
  EXPECT_STREQ(s.FreeStage, "keep");
}

}  // namespace
