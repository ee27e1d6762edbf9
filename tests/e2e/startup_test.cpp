// Start-up and shut-down of the real player in a fresh game folder: the
// project made from its factory copy, the order of the start-up lines, the
// frames, the ordered close, and the failures that end start-up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datagram_endpoint.h"
#include "demo_player.h"
#include "mini_project.h"
#include "own_display.h"
#include "player_process.h"
#include "record_bytes.h"
#include "test_util.h"

namespace {

using q4test::CommandOutput;
using q4test::U8;

// One run of the player in a game folder the test has laid out, with a
// runtime folder of its own. The player's stderr carries the texts of its
// message boxes (UTF-8); the log and the trace are in the system's code page
// like the plain literals here.
class PlayerRun {
 public:
  PlayerRun(const std::filesystem::path& folder, std::map<std::string, std::string> env)
      : player_(folder, runtime_.path().string(), std::move(env), false) {}
  // True when the program ended by itself with status 0 (or `status`) within 10 s.
  bool EndedWithZero() { return EndedWith(0); }
  bool EndedWith(int status) { return q4test::ExitedWith(player_.Wait(), status); }
  std::string Trace() const { return player_.Trace(); }
  std::string Log() const { return player_.Log(); }
  std::string Stderr() const { return player_.Stderr(); }

 private:
  q4test::TempDir runtime_;
  q4test::Player player_;
};

// The lines appear in this order (others may come between).
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (const std::string& line : lines) {
    size_t at = text.find(line, pos);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << line << "\n" << text;
    pos = at + line.size();
  }
  return ::testing::AssertionSuccess();
}

const char* const kFolders[] = {
    "user_data", "user_data/story", "user_data/challenge", "user_data/free", "user_data/rpl4", "data",
    "data/database", "data/stg4", "data/stg4/old_ver", "data/work", "data/plt4", "bmp", "bmp/back", "bmp/chara_sp",
    "bmp/effect", "bmp/picture", "bmp/sword", "bmp/convert", "bmp/plt", "bmp/hbt", "wave", "bgm"};

}  // namespace

// A game folder with only default\: the player asks, copies it to data\,
// makes its folders, comes up in the order of its start-up lines, shows
// frames, and closes in order keeping the window placement.
TEST(e2e_Start, DataIsMadeFromDefaultAndTheGameRunsAndCloses) {
  q4test::TempDir game;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path(), "default", "ミニ"));
  q4test::WriteFile(game.path() / "System.ini", "WindowMode=1\nDirect3D=1\nExit\n");
  PlayerRun p(game.path(), {{"QUORVEL4_MSGBOX_ANSWER", "6"}, {"QUORVEL4_INJECT", "#30:close"}});  // after 30 game frames, however slow the build
  ASSERT_TRUE(p.EndedWithZero()) << p.Stderr() << p.Trace();

  EXPECT_NE(p.Stderr().find(U8(u8"デフォルトデータ作成の確認: データが存在しません！デフォルトデータを作成しますか？\n -> 6")),
            std::string::npos)
      << p.Stderr();
  EXPECT_EQ(q4test::ReadFile(game.path() / "data" / "System.dat"),
            q4test::ReadFile(game.path() / "default" / "System.dat"));
  EXPECT_EQ(q4test::ReadFile(game.path() / "data" / "database" / "Bgm.dat"),
            q4test::ReadFile(game.path() / "default" / "database" / "Bgm.dat"));
  for (const char* folder : kFolders) EXPECT_TRUE(std::filesystem::is_directory(game.path() / folder)) << folder;

  // Direct3D: the display report names the texture memory.
  EXPECT_TRUE(InOrder(p.Log(), {"App : ver 833\r\n", "OS : ", "Mode : Window\r\n", "Bpp : 32\r\n", "TextureMem : "}));
  // The question was the only box.
  const std::string err = p.Stderr();
  EXPECT_EQ(err.find("[message box]", err.find("[message box]") + 1), std::string::npos) << err;
  EXPECT_TRUE(InOrder(p.Trace(), {"DDInit成功", "\r\n1\r\n", "3\r\n", "DSCreate\r\n", "4\r\n",
                                  "GameLoop first frame", "WM_CLOSE", "GameLoop WM_QUIT!", "WM_DESTROY",
                                  "Frames shown : "}));
  // The default sound slots name no file: none is reported as unreadable.
  EXPECT_EQ(p.Log().find("の読み込みに失敗しました"), std::string::npos) << p.Log();
  // Frames reached the display: the count at the close is not zero.
  const std::string trace = p.Trace();
  const size_t at = trace.find("Frames shown : ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::atoll(trace.c_str() + at + 15), 0) << trace.substr(at);
  // Closed in a window: the placement is kept.
  EXPECT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat").size(), 32u);
  EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
}

// A failure in start-up shows its message, logs its step and ends the
// program without a frame and with status 1; the game thread never starts.
TEST(e2e_Start, FailuresEndStartUpWithTheirMessage) {
  struct Case {
    const char* name;
    const char* answer;  // to the question about default\ (when asked)
    void (*damage)(const std::filesystem::path& game);
    std::string message;
    std::string step;  // the log line
    const char* audio = "dummy";
  };
  const Case cases[] = {
      {"no System.dat", "6", [](const std::filesystem::path& g) { std::filesystem::remove(g / "data" / "System.dat"); },
       U8(u8"エラー: data\\System.dat の読み込みに失敗…"), "InitApp 9 : data\\System.dat失敗"},
      {"no WorldMap.dat", "6",
       [](const std::filesystem::path& g) { std::filesystem::remove(g / "data" / "WorldMap.dat"); },
       U8(u8"エラー: data\\WorldMap.dat のロードに失敗！"), "InitApp 34 : data\\WorldMap.dat失敗"},
      {"damaged common palette", "6",
       [](const std::filesystem::path& g) { q4test::WriteFile(g / "data" / "CommonPalette.cplt4", "\x41\x03"); },
       U8(u8"エラー: data\\CommonPalette.cplt4 のロードに失敗！"), "InitApp 34 : data\\CommonPalette.cplt4失敗"},
      {"no Bgm.dat", "6",
       [](const std::filesystem::path& g) { std::filesystem::remove(g / "data" / "database" / "Bgm.dat"); },
       U8(u8"エラー: データベースの読み込みに失敗…"), "InitApp 6 : cDatabase::LoadAll失敗"},
      {"neither data nor default", "6", [](const std::filesystem::path& g) { std::filesystem::remove_all(g / "data"); },
       U8(u8"エラー: 「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。"),
       "InitApp 3 : CreateDefaultData失敗"},
      {"No to making data", "7",
       [](const std::filesystem::path& g) { std::filesystem::rename(g / "data", g / "default"); },
       U8(u8"エラー: 「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。"),
       "InitApp 3 : CreateDefaultData失敗"},
      {"no palette picture", "6", [](const std::filesystem::path& g) { std::filesystem::remove(g / "bmp" / "plt" / "Palette.bmp"); },
       U8(u8"エラー: 「bmp\\plt\\Palette.bmp」からパレットを読み込めませんでした！"), "InitApp 24 : SetUpPalette失敗"},
      {"8 bits without a blend table", "6",
       [](const std::filesystem::path& g) {
         q4test::WriteFile(g / "System.ini", "Direct3D=0\nWindowMode=0\nBpp=8\nExit\n");
       },
       U8(u8"エラー: bmp\\hbt\\hbt00.dat の読み込みに失敗！"), "InitApp 30 : LoadHbtPalette失敗"},
      {"no sound output", "6", [](const std::filesystem::path&) {},
       U8(u8"エラー: サウンドの初期化に失敗しました！\n音声の出力先が見つかりません。\n\nNo sound output could be opened."),
       "InitApp 33 : DS_Init失敗", "nosuchdriver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::TempDir game;
    ASSERT_TRUE(q4test::WriteMiniProject(game.path()));
    c.damage(game.path());
    PlayerRun p(game.path(), {{"QUORVEL4_MSGBOX_ANSWER", c.answer},
                              {"QUORVEL4_INJECT", "3000:close"},
                              {"SDL_AUDIODRIVER", c.audio}});
    ASSERT_TRUE(p.EndedWith(1)) << p.Stderr();
    EXPECT_NE(p.Stderr().find(c.message), std::string::npos) << p.Stderr();
    EXPECT_NE(p.Log().find(c.step + "\r\n"), std::string::npos) << p.Log();
    EXPECT_EQ(p.Trace().find("GameLoop first frame"), std::string::npos) << p.Trace();
    EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
  }
}

// The 8-bit mode comes up with the colour table the options chose and its
// blend table.
TEST(e2e_Start, EightBitModeLoadsItsColourTable) {
  q4test::TempDir game;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path()));
  q4test::WriteFile(game.path() / "System.ini", "Direct3D=0\nWindowMode=0\nBpp=8\nExit\n");
  q4test::WriteFile(game.path() / "bmp" / "hbt" / "hbt00.dat", std::string(65536, '\1'));
  PlayerRun p(game.path(), {{"QUORVEL4_INJECT", "#5:close"}});
  ASSERT_TRUE(p.EndedWithZero()) << p.Stderr() << p.Log();
  EXPECT_NE(p.Log().find("Bpp : 8\r\n"), std::string::npos) << p.Log();
  EXPECT_NE(p.Trace().find("GameLoop first frame"), std::string::npos);
}

// A missing System.ini is reported once and the defaults hold: full screen,
// and the game runs.
TEST(e2e_Start, MissingSystemIniIsShownAndTheDefaultsHold) {
  q4test::TempDir game;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path()));
  PlayerRun p(game.path(), {{"QUORVEL4_INJECT", "#30:close"}});
  ASSERT_TRUE(p.EndedWithZero()) << p.Stderr();
  const std::string err = p.Stderr();
  const std::string box = U8(u8"エラー: System.ini の読み込みに失敗しました！");
  ASSERT_NE(err.find(box), std::string::npos) << err;
  EXPECT_EQ(err.find(box, err.find(box) + 1), std::string::npos) << err;
  EXPECT_NE(p.Log().find("Mode : Fullscreen\r\n"), std::string::npos) << p.Log();
  EXPECT_NE(p.Trace().find("GameLoop first frame"), std::string::npos);
  // In full screen the placement is not kept.
  EXPECT_FALSE(std::filesystem::exists(game.path() / "user_data" / "Window.dat"));
}

// Under DirectDraw in a window: a FreeStage name with no stage file behind
// it is logged and shown, and the game starts at the title.
TEST(e2e_Start, MissingFreeStageIsLoggedAndTheTitleFollows) {
  q4test::TempDir game;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path()));
  q4test::WriteFile(game.path() / "System.ini", "Direct3D=0\nWindowMode=1\nFreeStage=data\\stg4\\none\nExit\n");
  PlayerRun p(game.path(), {{"QUORVEL4_INJECT", "#30:close"}});
  ASSERT_TRUE(p.EndedWithZero()) << p.Stderr();
  // DirectDraw: the display report names the video memory.
  EXPECT_TRUE(InOrder(p.Log(), {"App : ver 833\r\n", "OS : ", "Mode : Window\r\n", "Bpp : ", "VRAM Total : ",
                                "VRAM Free : "}));
  EXPECT_NE(p.Log().find("「data\\stg4\\none」の読み込みに失敗しました！\r\n"), std::string::npos) << p.Log();
  EXPECT_NE(p.Stderr().find(U8(u8"エラー: 「data\\stg4\\none」の読み込みに失敗しました！")), std::string::npos) << p.Stderr();
  EXPECT_NE(p.Trace().find("GameLoop first frame"), std::string::npos);
}

// A project whose System.ini leaves the back-end to the player and that has
// no Boot.dat shows the start-up dialog. Headless, its default button
// answers: Start keeps the choice in Boot.dat and the game runs on it. The
// kept "ask again" shows it the next time, in English when asked; "do not
// ask" skips it.
TEST(e2e_Start, TheStartUpDialogAsksAndStartKeepsTheChoice) {
  q4test::TempDir game;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path()));
  const std::filesystem::path boot = game.path() / "user_data" / "Boot.dat";
  auto bootBytes = [](int32_t choice, int32_t noAsk) {
    return q4test::RecordBytes().I32(833).I32(2).I32(choice).I32(noAsk).I32(0).str();
  };
  struct Run {
    const char* ini;
    std::string bootBefore;  // empty: none
    std::string dialog;      // the dialog's line on stderr, empty: not shown
    std::string bootAfter;
    const char* backEndLine;  // Direct3D names its texture memory, DirectDraw its video memory
  } runs[] = {
      {"Direct3D=2\nWindowMode=1\nExit\n", "",
       U8(u8"[dialog] ミニ: 描画モード | (*) Direct3D | ( ) DirectDraw | "
          u8"詳細な設定は環境設定ファイル「System.ini」で行って下さい。 | [ ] 次回からこのダイアログを表示しない | "
          u8"ゲーム開始 | ゲーム中止 -> 1"),
       bootBytes(1, 0), "TextureMem : "},
      {"Direct3D=2\nWindowMode=1\nEnglish=1\nExit\n", bootBytes(0, 0),
       "[dialog] " + U8(u8"ミニ") +
           ": Drawing mode | ( ) Direct3D | (*) DirectDraw | Configure the detail settings at \"System.ini\". | "
           "[ ] Do not ask this dialog again | Start | Cancel -> 1",
       bootBytes(0, 0), "VRAM Total : "},
      {"Direct3D=2\nWindowMode=1\nExit\n", bootBytes(1, 1), "", bootBytes(1, 1), "TextureMem : "},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.ini);
    q4test::WriteFile(game.path() / "System.ini", r.ini);
    std::filesystem::remove(boot);
    if (!r.bootBefore.empty()) q4test::WriteFile(boot, r.bootBefore);
    PlayerRun p(game.path(), {{"QUORVEL4_INJECT", "#30:close"}});
    ASSERT_TRUE(p.EndedWithZero()) << p.Stderr();
    const std::string err = p.Stderr();
    if (r.dialog.empty()) {
      EXPECT_EQ(err.find("[dialog]"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find(r.dialog + "\n"), std::string::npos) << err;
    }
    EXPECT_EQ(q4test::ReadFile(boot), r.bootAfter);
    EXPECT_NE(p.Log().find(r.backEndLine), std::string::npos) << p.Log();
    EXPECT_NE(p.Trace().find("GameLoop first frame"), std::string::npos);
  }
}

// On a display, the window that the start-up dialog shows before the game
// has named it bears the game's title from the start, in the title bar and
// the desktop's task list, as the dialog's caption does. Read from the X
// server's list of windows while the dialog waits for a person.
TEST(e2e_Start, TheStartUpDialogsWindowBearsTheGamesTitle) {
  q4test::OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the dialog on";
  q4test::TempDir game, runtime;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path(), "data", "Mini Title"));
  q4test::WriteFile(game.path() / "System.ini", "Direct3D=2\nWindowMode=1\nExit\n");
  q4test::Player p(game.path(), runtime.path().string(),
                   {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "60000:key:27"}},
                   false);
  // The names of the display's windows.
  auto windows = [&] { return CommandOutput("xwininfo -root -tree -display " + display.name() + " 2>/dev/null"); };
  ASSERT_TRUE(q4test::WaitUntil([&] { return p.Log().find("HD Free") != std::string::npos; }, 30000)) << p.Log();
  const bool titled = q4test::WaitUntil([&] { return windows().find("\"Mini Title\"") != std::string::npos; }, 10000);
  const std::string seen = windows();
  ::kill(p.pid(), SIGTERM);
  ASSERT_TRUE(q4test::ExitedWith(p.Wait(5000), 0)) << p.Stderr();
  EXPECT_NE(seen.find("Root window"), std::string::npos) << "xwininfo (x11-utils) is needed: " << seen;
  EXPECT_TRUE(titled) << seen;
  EXPECT_EQ(p.Trace().find("GameLoop first frame"), std::string::npos);  // it waited in the dialog
}

// The title in the window's legacy name (WM_NAME), which some tools read
// alone (a taskbar, xprop, an old window manager): Japanese text in the
// encoding that property takes, read back as the title. Also where a box in
// a window of its own came first (the question before a second copy, with a
// copy of the program running already, unseen): the box's window, and the
// game's window after it, answered Yes.
TEST(e2e_Start, TheWindowsLegacyNameHoldsTheTitle) {
  q4test::OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the window on";
  const std::string on = "DISPLAY=" + display.name() + " ";
  // The first window on show of the process `pid` (empty when none is) and a
  // window's legacy name as xprop gives it.
  auto windowOf = [&](pid_t pid) {
    const std::string ids =
        CommandOutput(on + "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
  };
  auto legacyName = [&](const std::string& id) {
    return CommandOutput(on + "LC_ALL=C.UTF-8 xprop -id " + id + " WM_NAME 2>&1");
  };
  for (const bool secondCopy : {false, true}) {
    SCOPED_TRACE(secondCopy ? "after the box before a second copy" : "the game's window alone");
    q4test::TempDir game, runtime, first;
    ASSERT_TRUE(q4test::WriteMiniProject(game.path(), "data", "ミニ ゲーム Quorvel"));
    q4test::WriteFile(game.path() / "System.ini", "Direct3D=1\nWindowMode=1\nExit\n");
    std::unique_ptr<q4test::Player> running;
    if (secondCopy) {
      running = std::make_unique<q4test::Player>(first.path(), runtime.path().string(),
                                                 std::map<std::string, std::string>{});
      ASSERT_TRUE(running->WaitForTrace("GameLoop first frame")) << running->Stderr();
    }
    q4test::Player p(game.path(), runtime.path().string(), {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}},
                     false);
    if (secondCopy) {
      std::string box;
      ASSERT_TRUE(q4test::WaitUntil([&] { return !(box = windowOf(p.pid())).empty(); }, 30000)) << p.Stderr();
      // Its picture drawn, as a window's first picture may make SDL put a
      // new window in the place of the first.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      box = windowOf(p.pid());
      EXPECT_NE(legacyName(box).find(U8(u8"= \"二重起動\"")), std::string::npos) << legacyName(box);
      // No window manager gives the box the focus: it is given, and Yes
      // (the first button, which has the focus) is answered by Enter.
      EXPECT_EQ(std::system((on + "xdotool windowfocus --sync " + box + " key Return >/dev/null 2>&1").c_str()), 0);
    }
    ASSERT_TRUE(p.WaitForTrace("GameLoop first frame")) << p.Stderr();
    std::string id;
    ASSERT_TRUE(q4test::WaitUntil([&] { return !(id = windowOf(p.pid())).empty(); }, 10000)) << p.Stderr();
    const std::string name = legacyName(id);
    ::kill(p.pid(), SIGTERM);
    EXPECT_TRUE(q4test::ExitedWith(p.Wait(5000), 0)) << p.Stderr();
    EXPECT_NE(name.find(U8(u8"= \"ミニ ゲーム Quorvel\"")), std::string::npos) << name;
  }
}

// A stage to play at once, named by FreeStage or on the command line: a
// FreeStage written with '/' is the path it names; a stage named without its
// extension ("z" for z_001) and a plain "x.stg4" are the files found. The
// player plays the stage, or shows a box that names it and says why: it
// lies outside the game folder (the start ends), it is not there, or it is
// longer than any path (the title follows). Never the title without a word.
TEST(e2e_Start, AStageToPlayAtOncePlaysOrABoxSaysWhyNot) {
  q4test::TempDir outside;
  const std::filesystem::path far = std::filesystem::canonical(outside.path());
  struct Case {
    const char* what;
    std::string freeStage;    // System.ini's FreeStage, or none
    std::string commandLine;  // the stage on the command line, or none
    std::string box;          // the box's text (UTF-8), or none
    int status;
    bool plays;
  } const cases[] = {
      {"FreeStage with '/'", "stage/x.stg4_833", "", "", 0, true},
      {"FreeStage with '/' outside the folder", far.string() + "/x.stg4", "",
       U8(u8"ステージファイル ") + far.string() + U8(u8"/x.stg4_001 の読み込みに失敗しました！\nゲームフォルダの外にあるファイルは読み込みません（") +
           far.string() + U8(u8"/x.stg4_001）。"),
       1, false},
      {"a stage outside the folder named without its extension", "", far.string() + "/z",
       U8(u8"ステージファイル ") + far.string() + U8(u8"/z_001 の読み込みに失敗しました！\nゲームフォルダの外にあるファイルは読み込みません（") +
           far.string() + U8(u8"/z_001）。"),
       1, false},
      // Named from the game folder, as typed there: "../" is a folder, not
      // the start of an extension. ({up} is the way up to the outside folder.)
      {"a stage outside the folder named by a relative path without its extension", "", "{up}/z",
       U8(u8"ステージファイル {up}/z_001 の読み込みに失敗しました！\nゲームフォルダの外にあるファイルは読み込みません（") +
           far.string() + U8(u8"/z_001）。"),
       1, false},
      {"a stage named without its extension", "", "stage/z", "", 0, true},
      {"a plain x.stg4", "", "plain.stg4", "", 0, true},
      {"FreeStage with '/' and no stage there", "stage/none.stg4", "",
       U8(u8"「stage/none.stg4」の読み込みに失敗しました！\nステージファイルが見つかりません（番号の付いたファイルもありません）。"), 0,
       false},
      // Longer than any path the system takes: told alike from either, its
      // name shortened so that the box has room to say why.
      {"FreeStage longer than any path", std::string(4096, 'x'), "",
       U8(u8"「") + std::string(256, 'x') + U8(u8"…」の読み込みに失敗しました！\nパスが長すぎます。"), 0, false},
      {"a stage on the command line longer than any path", "", std::string(4096, 'x'),
       U8(u8"「") + std::string(256, 'x') + U8(u8"…」の読み込みに失敗しました！\nパスが長すぎます。"), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), 1);
    // data\ made as the first start makes it, whose question would come first.
    std::filesystem::copy(game.path() / "default", game.path() / "data", std::filesystem::copy_options::recursive);
    const std::filesystem::path stage = game.path() / "default" / "stg4" / "w01-1.stg4_001";
    std::filesystem::create_directories(game.path() / "stage");
    for (const std::filesystem::path& to : {game.path() / "stage" / "x.stg4_833", game.path() / "stage" / "z_001",
                                            game.path() / "plain.stg4", far / "x.stg4_001", far / "z_001"})
      std::filesystem::copy_file(stage, to, std::filesystem::copy_options::overwrite_existing);
    if (!c.freeStage.empty()) {
      std::string ini = q4test::ReadFile(game.path() / "System.ini");
      const size_t exit = ini.find("Exit");
      ASSERT_NE(exit, std::string::npos) << ini;
      ini.insert(exit, "FreeStage=" + c.freeStage + "\r\n");
      q4test::WriteFile(game.path() / "System.ini", ini);
    }
    const auto withUp = [&](std::string text) {
      const std::string up = std::filesystem::relative(far, std::filesystem::canonical(game.path())).string();
      for (size_t at; (at = text.find("{up}")) != std::string::npos;) text.replace(at, 4, up);
      return text;
    };
    const std::string commandLine = withUp(c.commandLine), box = withUp(c.box);
    const int status = q4test::RunDemoStage(game.path(), "#60:close", commandLine.empty() ? nullptr : commandLine.c_str(),
                                            60, runtime.path());
    const std::string err = q4test::ReadFile(game.path() / "stderr.txt");
    const std::string trace = q4test::ReadFile(game.path() / "DU_Vadi.txt");
    EXPECT_TRUE(q4test::ExitedWith(status, c.status)) << status << "\n" << err;
    if (box.empty()) {
      EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find("[message box] " + U8(u8"エラー: ") + box), std::string::npos) << err;
    }
    EXPECT_EQ(trace.find("Out SetStage") != std::string::npos, c.plays) << trace.substr(0, 3000);
    if (!c.plays && c.status == 0) {
      EXPECT_NE(trace.find("GameLoop first frame"), std::string::npos);
    }
  }
}
