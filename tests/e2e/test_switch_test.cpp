// The test switches on the real program, headless on the demo project: a key
// pressed at a given game frame and a snapshot of a given frame, on both
// drawing back-ends; the same script gives the same pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"
#include "player_process.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// The demo project, built by the builder beside the player.
bool MakeDemo(const fs::path& out) {
  const fs::path exe = fs::path(Q4_PLAYER_EXE).parent_path() / "make_demo";
  return std::system(("'" + exe.string() + "' '" + out.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

struct Picture {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * w + x]; }
};

Picture ReadPicture(const fs::path& path) {
  Picture p;
  std::string error;
  EXPECT_TRUE(os::ReadPngFile(path.string(), p.pixels, &p.w, &p.h, &error)) << path << ": " << error;
  return p;
}

// One run: Escape goes down at frame 8 and the program closes; frame 3 is
// photographed. Returns the folder's snapshot, or an empty picture.
Picture RunWithEscapeAtFrame8(const std::string& direct3D, std::string* trace) {
  q4test::TempDir game, runtime;
  EXPECT_TRUE(MakeDemo(game.path()));
  q4test::WriteFile(game.path() / "System.ini", "Direct3D=" + direct3D + "\nWindowMode=1\nShowFps=1\nExit\n");
  fs::create_directories(game.path() / "shots");
  q4test::Player p(game.path(), runtime.path().string(),
                   {{"QUORVEL4_MSGBOX_ANSWER", "6"}, {"QUORVEL4_INJECT", "#3:snap:shots/frame3,#8:keydown:27,#9:keyup:27"}},
                   false);
  const int status = p.Wait();
  EXPECT_TRUE(q4test::ExitedWith(status, 0)) << status << p.Stderr();
  *trace = p.Trace();
  if (!fs::exists(game.path() / "shots" / "frame3.png")) return Picture{};
  return ReadPicture(game.path() / "shots" / "frame3.png");
}

}  // namespace

TEST(e2e_TestSwitches, AKeyAtAFrameAndASnapshotOfAFrame) {
  for (const char* direct3D : {"1", "0"}) {
    SCOPED_TRACE(std::string("Direct3D=") + direct3D);
    std::string trace;
    const Picture first = RunWithEscapeAtFrame8(direct3D, &trace);
    ASSERT_EQ(first.w, 640);
    ASSERT_EQ(first.h, 480);
    // Escape at frame 8 closed the program in order, after that frame's picture.
    EXPECT_NE(trace.find("WM_CLOSE 成功！"), std::string::npos) << trace;
    const size_t at = trace.find("Frames shown : ");
    ASSERT_NE(at, std::string::npos) << trace;
    const long frames = std::atol(trace.c_str() + at + 15);
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 60);  // it came from the key: the close follows within a second (slow builds included)
    // Frame 3 shows the frame-rate box in the bottom right corner and nothing else.
    int boxInk = 0, elsewhere = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool inBox = x >= 490 && y >= 458;
        (inBox ? boxInk : elsewhere) += first.at(x, y) != 0;
      }
    EXPECT_GT(boxInk, 100);
    EXPECT_EQ(elsewhere, 0);
    // The same script gives the same picture.
    const Picture second = RunWithEscapeAtFrame8(direct3D, &trace);
    EXPECT_EQ(first.pixels, second.pixels);
  }
}
