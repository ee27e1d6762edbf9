#include "stage/stage_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/record_test_env.h"
#include "common/thread.h"
#include "common/util.h"
#include "global_guard.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/thread.h"
#include "stage/flow_test_project.h"
#include "stage/stage_load_fault.h"
#include "stage/stage_record.h"
#include "stage/stage_record_bytes.h"

namespace {

using q4test::CharaBody;
using q4test::FakeFlowProject;
using q4test::HeroChara;
using q4test::StageFileBytes;

// A stage file of the given width, with a hero unless asked otherwise.
std::string StageFile(int32_t width, bool hero = true, int32_t version = 833) {
  StageFileBytes f(version);
  f.stage.f[1] = width, f.stage.f[4] = 15;
  f.stage.str = "w" + std::to_string(width);
  q4test::CharaBytes h = HeroChara();
  h.placeValue = width;
  if (hero) f.placedCharas = {{CharaBody(version, {})}, {CharaBody(version, h)}};
  f.flags = {1, 0, 1, 0, width};
  f.intSets[2] = {width, 1, 2, 3, 4, 5, 6, 7};
  f.nameRecords = {q4test::NameRecordBody("n")};
  return f.Bytes();
}

std::string Cp932(const char* format, const std::string& name) {
  std::string s;
  Format(s, format, name.c_str());
  return s;
}

// A working folder with the log, the trace and a main window, message boxes
// answered and recorded, and a loaded stage of width 5 in g_Stage to show
// what a failed load leaves.
class stage_StageLoader : public q4test::Keeping<q4test::KeepGame> {
 protected:
  void SetUp() override {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    os::TakeMessageBoxRecords();
    q4test::WriteFile(env_.dir() / "data/stg4/first.stg4_833", StageFile(5));
    ASSERT_EQ(LoadStageFile("data\\stg4\\first.stg4_833", 0, nullptr, nullptr), 1);
    ASSERT_EQ(g_Stage.nWidth, 5);
  }
  void TearDown() override { os::SetMessageBoxResponder(nullptr); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& r : os::TakeMessageBoxRecords()) texts.push_back(r.text);
    return texts;
  }

  q4test::RecordTestEnv env_;
};

// A load hands the stage to g_Stage, the parts play may change to the
// stored copy (without any definition list) and the hero to its record.
TEST_F(stage_StageLoader, LoadsStageCopyAndHero) {
  q4test::WriteFile(env_.dir() / "data/stg4/a.stg4_833", StageFile(40));
  EXPECT_EQ(LoadStageFile("data\\stg4\\a.stg4_833", 0, &g_StageOrg, &g_HeroDef), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(env_.TakeCloses(), 0);
  EXPECT_EQ(g_Stage.nWidth, 40);
  EXPECT_EQ(g_Stage.strFile, "data\\stg4\\a.stg4_833");
  EXPECT_EQ(g_Stage.bLoadOk, 1);
  EXPECT_EQ(g_Stage.bNewest, 0);
  ASSERT_EQ(g_Stage.vPlacedChara.size(), 2u);

  EXPECT_EQ(g_StageOrg.nWidth, 40);
  EXPECT_EQ(g_StageOrg.m_str, "w40");
  EXPECT_EQ(g_StageOrg.nSubSteps, 10);
  EXPECT_EQ(g_StageOrg.vStageFlags, (std::vector<int32_t>{1, 0, 1, 0, 40}));
  EXPECT_EQ(g_StageOrg.aIntSet[2].m_nValue[0], 40);
  EXPECT_EQ(g_StageOrg.aIntSet[4].m_nValue[4], 10);
  EXPECT_EQ(g_StageOrg.vBackLayer.size(), 1u);
  ASSERT_EQ(g_StageOrg.vNameRecord.size(), 1u);
  EXPECT_EQ(g_StageOrg.vNameRecord[0].m_str, "n");
  EXPECT_TRUE(g_StageOrg.vPlacedBlock.empty());
  EXPECT_TRUE(g_StageOrg.vPlacedChara.empty());
  EXPECT_TRUE(g_StageOrg.vPlacedItem.empty());
  EXPECT_TRUE(g_StageOrg.vPaletteBlock.empty());
  EXPECT_TRUE(g_StageOrg.vPaletteChara.empty());
  EXPECT_TRUE(g_StageOrg.vPaletteItem.empty());

  EXPECT_EQ(g_HeroDef.m_nPlaceValue, 40);
  EXPECT_EQ(g_HeroDef.c26, 0);
  // Kind 2 references of records read later name the loaded stage's palette.
  EXPECT_EQ(InstalledStagePalette().pBlock, &g_Stage.vPaletteBlock);
}

// With the newest flag the extension becomes stg4 and the highest number
// that exists is read; none at all is a quiet failure.
TEST_F(stage_StageLoader, NewestNumberedFile) {
  q4test::WriteFile(env_.dir() / "data/stg4/s.stg4_001", StageFile(11));
  q4test::WriteFile(env_.dir() / "data/stg4/s.stg4_010", StageFile(22));
  EXPECT_EQ(LoadStageFile("data\\stg4\\s.stg4_001", 1, nullptr, nullptr), 1);
  EXPECT_EQ(g_Stage.nWidth, 22);
  EXPECT_EQ(g_Stage.strFile, "data\\stg4\\s.stg4_010");
  EXPECT_EQ(g_Stage.bNewest, 1);

  EXPECT_EQ(LoadStageFile("data\\stg4\\none.stg4", 1, nullptr, nullptr), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(g_Stage.nWidth, 22);

  // A full path is kept relative to the game folder.
  const std::string full = env_.dir() / "data/stg4/s.stg4_001";
  EXPECT_EQ(LoadStageFile(full.c_str(), 0, nullptr, nullptr), 1);
  EXPECT_EQ(g_Stage.nWidth, 11);
  EXPECT_TRUE(os::PathIsRelative(g_Stage.strFile.c_str())) << g_Stage.strFile;
  EXPECT_EQ(g_StageFilePath, g_Stage.strFile);
}

// Each failure gives its message (and asks the window to close where the
// game cannot go on); a file that could not be read leaves the loaded stage.
TEST_F(stage_StageLoader, FailuresKeepTheLoadedStage) {
  std::string cut = StageFile(30);
  cut.resize(cut.size() / 2);
  std::string cut172 = StageFile(30, true, 172);
  cut172.resize(cut172.size() - 10);
  std::string badMarker = StageFile(30, true, 174);
  badMarker[badMarker.size() - 1] = 0;
  std::string newer = StageFile(30);
  newer[0] = 0x42;  // 834
  const char* kDamaged = "ステージファイル %s が破損しています！";
  const char* kFailed = "ステージファイル %s の読み込みに失敗しました！";
  const struct {
    const char* name;
    std::string bytes;  // empty: no file
    const char* message;
    int closes;
  } cases[] = {
      {"missing.stg4_833", "", kFailed, 0},
      {"cut.stg4_833", cut, kDamaged, 1},  // the end is no marker
      {"cut.stg4_172", cut172, kFailed, 0},
      {"marker.stg4_174", badMarker, kDamaged, 1},
      {"newer.stg4_834", newer, kFailed, 0},
      {"tiny.stg4_833", std::string("\x41\x03", 2), kFailed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("data\\stg4\\") + c.name;
    if (!c.bytes.empty()) q4test::WriteFile(env_.dir() / (std::string("data/stg4/") + c.name), c.bytes);
    EXPECT_EQ(LoadStageFile(path.c_str(), 0, &g_StageOrg, &g_HeroDef), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Cp932(c.message, path)});
    EXPECT_EQ(env_.TakeCloses(), c.closes);
    EXPECT_EQ(g_Stage.nWidth, 5);
    EXPECT_EQ(g_Stage.strFile, "data\\stg4\\first.stg4_833");
    EXPECT_EQ(g_Stage.vPlacedChara.size(), 2u);
  }
  // A name longer than a path is refused, not cut to the name of another file.
  const std::string cutName = std::string("data\\stg4\\") + std::string(MAX_PATH - 1 - 10, 'a');
  ASSERT_EQ(cutName.size(), size_t(MAX_PATH - 1));
  q4test::WriteFile(env_.dir() / ("data/stg4/" + cutName.substr(10)), StageFile(30));
  const std::string longName = cutName + "zzzz";
  EXPECT_EQ(LoadStageFile(longName.c_str(), 0, nullptr, nullptr), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Cp932(kFailed, longName)});
  EXPECT_EQ(g_Stage.nWidth, 5);

  // A name from data or a replay that leaves the game folder is refused, even
  // where a readable stage lies, and so is a stage file in the folder that is
  // a link to one outside: the box and the log name it and say where it lies.
  q4test::TempDir outside;
  const std::filesystem::path far = std::filesystem::canonical(outside.path());
  q4test::WriteFile(far / "far.stg4_833", StageFile(30));
  std::filesystem::create_symlink(far / "far.stg4_833", env_.dir().path() / "data" / "stg4" / "link.stg4_833");
  const std::string above = std::filesystem::canonical(env_.dir().path().parent_path()).string();
  const struct {
    std::string name;
    std::string lies;
  } outsideCases[] = {
      {(far / "far.stg4_833").string(), (far / "far.stg4_833").string()},
      {"data\\..\\..\\far.stg4_833", above + "/far.stg4_833"},
      {"data\\stg4\\link.stg4_833", (far / "far.stg4_833").string()},
  };
  for (const auto& c : outsideCases) {
    SCOPED_TRACE(c.name);
    const std::string text = Cp932(kFailed, c.name) + "\nゲームフォルダの外にあるファイルは読み込みません（" + c.lies +
                             "）。\n\nThe stage file lies outside the game folder: the player reads only the files "
                             "inside it.";
    EXPECT_EQ(LoadStageFile(c.name.c_str(), 0, &g_StageOrg, &g_HeroDef), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{text});
    EXPECT_NE(env_.Log().find(Cp932(kFailed, c.name) + "\r\nゲームフォルダの外にあるファイルは読み込みません（" + c.lies + "）。\r\n"),
              std::string::npos)
        << env_.Log();
    EXPECT_EQ(g_Stage.strFile, "data\\stg4\\first.stg4_833");
  }

  // A stage without a hero is read, but cannot be played: the game ends on
  // it as a failure.
  q4test::WriteFile(env_.dir() / "data/stg4/nohero.stg4_833", StageFile(30, false));
  env_.TakeFailure();  // the failures above
  EXPECT_EQ(LoadStageFile("data\\stg4\\nohero.stg4_833", 0, &g_StageOrg, &g_HeroDef), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"主人公が配置されていないのでプレイできません！"});
  EXPECT_EQ(env_.TakeCloses(), 1);
  EXPECT_TRUE(env_.TakeFailure());  // ends with status 1
  EXPECT_EQ(g_StageOrg.nWidth, 0);  // not handed on
}

// An error thrown while the loader thread reads fails the load and ends the
// game as a failure (status 1 and the line that says why), not as a plain
// close. No memory, for the read or for the loader thread itself, is told as
// such, with its own box and no word of a file that cannot be read. What was
// loaded before stays.
TEST_F(stage_StageLoader, AnErrorThrownWhileReadingEndsTheGameAsAFailure) {
  struct Restore {
    ~Restore() {
      SetStageLoadFault(nullptr);
      os::FailThreadStartsForTest(0);
    }
  } restore;
  const struct {
    const char* name;
    StageLoadFault fault;
    int failedStarts;
    const char* line;
    std::vector<std::string> boxes;
  } cases[] = {
      {"an error", [] { throw std::runtime_error("read broke"); }, 0, "異常終了 : StageLoadThread : read broke",
       {Cp932("ステージファイル %s の読み込みに失敗しました！", "data\\stg4\\first.stg4_833")}},
      {"no memory for the read", [] { throw std::bad_alloc(); }, 0, "異常終了 : メモリが不足しています！",
       {"メモリが不足しています！"}},
      {"no room for the loader thread", nullptr, 1, "異常終了 : メモリが不足しています！", {"メモリが不足しています！"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.TakeFailure();
    env_.TakeCloses();
    const size_t logBefore = env_.Log().size();
    SetStageLoadFault(c.fault);
    os::FailThreadStartsForTest(c.failedStarts);
    EXPECT_EQ(LoadStageFile("data\\stg4\\first.stg4_833", 0, &g_StageOrg, &g_HeroDef), 0);
    SetStageLoadFault(nullptr);
    EXPECT_EQ(Boxes(), c.boxes);
    // (The close it posts is dispatched by the caller's loop while it waits.)
    EXPECT_TRUE(env_.TakeFailure());  // ends with status 1
    EXPECT_NE(env_.Log().find(c.line, logBefore), std::string::npos);
    EXPECT_EQ(g_Stage.nWidth, 5);
  }
}

// The files of 173 and earlier are not checked for the marker; 174 and later are.
TEST_F(stage_StageLoader, TrailerCheck) {
  const struct {
    int32_t version;
    bool spoil;
    int32_t expected;
  } cases[] = {{172, false, 1}, {173, false, 1}, {173, true, 1}, {174, false, 1}, {174, true, 0}, {833, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::string bytes = StageFile(30, true, c.version);
    if (c.spoil) bytes[bytes.size() - 4] ^= 1;
    q4test::WriteFile(env_.dir() / "data/stg4/t.stg", bytes);
    EXPECT_EQ(CheckStageTrailer("data\\stg4\\t.stg"), c.expected);
    EXPECT_EQ(Boxes().size(), c.expected ? 0u : 1u);
    EXPECT_EQ(env_.TakeCloses(), c.expected ? 0 : 1);
  }
  EXPECT_EQ(CheckStageTrailer("data\\stg4\\absent.stg"), 1);
}

// A project whose first database question on the loader thread waits for
// `release` (at most five seconds): the read cannot end before it is set.
class HeldProject : public FakeFlowProject {
 public:
  using Release = bool (*)();
  explicit HeldProject(Release release) : release_(release) {}
  int32_t GetDbCount(eDbList list) const override {
    for (int i = 0; i < 5000 && !released_; ++i) {
      if (release_()) released_ = true;
      else os::Sleep(1);
    }
    released_ = true;
    return FakeFlowProject::GetDbCount(list);
  }

 private:
  Release release_;
  mutable std::atomic<bool> released_{false};
};

std::atomic<int> g_nDispatched{0};

LRESULT CountingProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_USER + 50) g_nDispatched.fetch_add(1);
  return 0;
}

// The caller keeps dispatching its messages while the thread reads: the read
// here waits for a message posted to a window of the caller.
TEST_F(stage_StageLoader, CallerDispatchesWhileLoading) {
  q4test::WriteFile(env_.dir() / "data/stg4/a.stg4_833", StageFile(40));
  HWND window = os::CreateMessageWindow(&CountingProc);
  g_nDispatched = 0;
  {
    HeldProject project([] { return g_nDispatched.load() > 0; });
    ASSERT_TRUE(os::PostMessage(window, WM_USER + 50, 0, 0));
    EXPECT_EQ(LoadStageFile("data\\stg4\\a.stg4_833", 0, nullptr, nullptr), 1);
  }
  EXPECT_EQ(g_nDispatched.load(), 1);
  EXPECT_EQ(g_Stage.nWidth, 40);
  EXPECT_FALSE(thLoadStage.HasThread());
  os::DestroyMessageWindow(window);
}

// WM_QUIT taken by the caller ends the read: the loader thread is told to
// stop, ends, and the loaded stage stays.
TEST_F(stage_StageLoader, QuitWhileLoading) {
  q4test::WriteFile(env_.dir() / "data/stg4/a.stg4_833", StageFile(40));
  {
    // The read goes on only once its thread has been asked to end.
    HeldProject project([] {
      os::MSG msg;
      return os::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, os::PM_NOREMOVE);
    });
    os::PostQuitMessage(0);
    EXPECT_EQ(LoadStageFile("data\\stg4\\a.stg4_833", 0, &g_StageOrg, nullptr), 0);
  }
  EXPECT_NE(env_.Trace().find("msg.message == WM_QUIT"), std::string::npos);
  EXPECT_EQ(env_.Trace().find("Exit abandoned"), std::string::npos);
  // The thread stopped reading at its next record instead of reading on; a
  // read stopped is no damage of the file.
  EXPECT_NE(env_.Trace().find("file read stopped : data\\stg4\\a.stg4_833\r\n"), std::string::npos) << env_.Trace();
  EXPECT_EQ(env_.Log().find("file damaged"), std::string::npos) << env_.Log();
  EXPECT_FALSE(thLoadStage.HasThread());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(g_Stage.nWidth, 5);
  EXPECT_EQ(g_StageOrg.nWidth, 0);
}

// The program's end (a close) met by the read between two records: the read
// stops there, and a file stopped is no damaged file: the log says nothing
// of it, no box is shown, and the stage that was loaded stays.
TEST_F(stage_StageLoader, TheProgramsEndStopsTheReadAndTheFileIsNotDamaged) {
  q4test::WriteFile(env_.dir() / "data/stg4/a.stg4_833", StageFile(40));
  {
    // The close comes while the thread is in the middle of the file.
    HeldProject project([] {
      os::SetEndingForTest(true);
      return true;
    });
    EXPECT_EQ(LoadStageFile("data\\stg4\\a.stg4_833", 0, &g_StageOrg, nullptr), 0);
  }
  os::SetEndingForTest(false);
  EXPECT_NE(env_.Trace().find("file read stopped : data\\stg4\\a.stg4_833\r\n"), std::string::npos) << env_.Trace();
  EXPECT_EQ(env_.Log().find("file damaged"), std::string::npos) << env_.Log();
  EXPECT_EQ(env_.Log().find("a.stg4_833"), std::string::npos) << env_.Log();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(g_Stage.nWidth, 5);
  EXPECT_EQ(g_StageOrg.nWidth, 0);
}

// The window's close ends the loader thread while its caller (the game
// thread) waits for it: both see it end, each ends it once, and the read
// that the close let go on is kept.
TEST_F(stage_StageLoader, TheWindowsCloseEndsTheLoaderWhileItsCallerWaits) {
  q4test::WriteFile(env_.dir() / "data/stg4/a.stg4_833", StageFile(40));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The read goes on only once its thread has been asked to end.
    HeldProject project([] {
      os::MSG msg;
      return os::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, os::PM_NOREMOVE);
    });
    std::atomic<int32_t> loaded{-1};
    std::thread caller([&] { loaded = LoadStageFile("data\\stg4\\a.stg4_833", 0, nullptr, nullptr); });
    ASSERT_TRUE(q4test::WaitUntil([] { return thLoadStage.HasThread(); }, 5000));
    thLoadStage.Exit();
    caller.join();
    EXPECT_EQ(loaded.load(), 1);
    EXPECT_FALSE(thLoadStage.HasThread());
    EXPECT_EQ(g_Stage.nWidth, 40);
  }
  EXPECT_EQ(env_.Trace().find("Exit abandoned"), std::string::npos);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(stage_StageLoader, ShowLoadError) {
  g_bNewerFile = 1;
  ShowLoadError("data\\System.dat");
  g_bNewerFile = 0;
  ShowLoadError("data\\System.dat");
  ShowLoadError(nullptr);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "data\\System.dat の読み込みに失敗しました！\nソフトより上位のバージョンのファイルは使用できません。",
                         "data\\System.dat の読み込みに失敗しました！", " の読み込みに失敗しました！"}));
  EXPECT_NE(env_.Log().find("data\\System.dat の読み込みに失敗しました！"), std::string::npos);
}

}  // namespace
