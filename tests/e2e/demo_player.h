// The player run on the demo project as its own process, headless, with a
// stage on the command line and a frame-keyed script, and its pictures
// compared with expected ones in tests/fixtures/.
//
//   q4test::MakeDemoFolder(dir, 1);                 // Direct3D
//   int status = q4test::RunDemoStage(dir, "#100:snap:x,#200:close", "data\\stg4\\w01-1.stg4");
//   q4test::ExpectFixturePicture(dir / "x.png", "play_x_d3d.png");
//
// Q4_UPDATE_FIXTURES=1 writes the expected pictures anew from the run.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/png.h"
#include "play/story_data.h"
#include "test_util.h"

namespace q4test {

inline std::filesystem::path FixturePath(const std::string& name) {
  return std::filesystem::path(Q4_SOURCE_DIR) / "tests" / "fixtures" / name;
}

// At most 0.5% of the pixels off by more than 8 in a channel.
inline ::testing::AssertionResult PicturesMatch(const std::filesystem::path& got,
                                                const std::filesystem::path& want) {
  std::vector<uint32_t> a, b;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  std::string error;
  if (!os::ReadPngFile(got.string(), a, &aw, &ah, &error))
    return ::testing::AssertionFailure() << got << ": " << error;
  if (!os::ReadPngFile(want.string(), b, &bw, &bh, &error))
    return ::testing::AssertionFailure() << want << ": " << error;
  if (aw != bw || ah != bh) return ::testing::AssertionFailure() << "sizes differ";
  size_t off = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int d = int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255);
      if (d > 8 || d < -8) {
        ++off;
        break;
      }
    }
  if (off * 200 > a.size()) return ::testing::AssertionFailure() << off << " pixels differ from " << want;
  return ::testing::AssertionSuccess();
}

// The run's picture `got` against the fixture `name`.
inline void ExpectFixturePicture(const std::filesystem::path& got, const std::string& name) {
  ASSERT_TRUE(std::filesystem::exists(got)) << got;
  const char* update = std::getenv("Q4_UPDATE_FIXTURES");
  if (update && std::string(update) == "1")
    std::filesystem::copy_file(got, FixturePath(name), std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(PicturesMatch(got, FixturePath(name)));
}

// The pixels of a PNG as 0xRRGGBB (alpha dropped), for counting the dots of
// what a picture shows where it is smaller than PicturesMatch's tolerance.
struct Picture {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }
};
inline Picture ReadPicture(const std::filesystem::path& path) {
  Picture p;
  std::string error;
  EXPECT_TRUE(os::ReadPngFile(path.string(), p.px, &p.w, &p.h, &error)) << path << ": " << error;
  return p;
}
// Within 8 in every channel.
inline bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = int((a >> shift) & 255) - int((b >> shift) & 255);
    if (d > 8 || d < -8) return false;
  }
  return true;
}
// How many pixels of the box (x, y, w, h) differ between two pictures, and
// how many of one picture's are near `colour`.
inline int DifferIn(const Picture& a, const Picture& b, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += Near(a.At(x, y), b.At(x, y)) ? 0 : 1;
  return n;
}
inline int ColouredIn(const Picture& a, uint32_t colour, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += Near(a.At(x, y), colour) ? 1 : 0;
  return n;
}

// The first line from `at` (a column with `column`, else a row), going
// `step` (1 or -1), in which the dot at `across` (its row, or its column) is
// near `colour`; -1 when there is none.
inline int FirstLineNear(const Picture& p, bool column, int at, int across, int step, uint32_t colour) {
  for (; at >= 0 && at < (column ? p.w : p.h); at += step)
    if (Near(column ? p.At(at, across) : p.At(across, at), colour)) return at;
  return -1;
}
// The lines of a box's ground between its frame and what the box holds: from
// the frame's line `frame` (a column with `column`, else a row), going `step`
// (1 inward from a left or top frame, -1 from a right or bottom one), how
// many lines show only `ground` over the span [from, from + length) along them.
inline int GroundBeside(const Picture& p, bool column, int frame, int from, int length, int step, uint32_t ground) {
  int n = 0;
  for (int at = frame + step; at >= 0 && at < (column ? p.w : p.h); at += step, ++n)
    for (int i = from; i < from + length; ++i)
      if (!Near(column ? p.At(at, i) : p.At(i, at), ground)) return n;
  return n;
}

// The demo project made in `dir` by make_demo, drawn by the back-end `d3d`
// (1 Direct3D, 0 DirectDraw), with the folders the player uses.
inline void MakeDemoFolder(const std::filesystem::path& dir, int d3d) {
  const std::filesystem::path demo = std::filesystem::path(Q4_PLAYER_EXE).parent_path() / "make_demo";
  const std::string command = "'" + demo.string() + "' '" + dir.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::filesystem::create_directories(dir / "user_data");
  std::filesystem::create_directories(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  std::string ini = ReadFile(dir / "System.ini");
  const size_t at = ini.find("Direct3D=1");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 10, "Direct3D=" + std::to_string(d3d));
  WriteFile(dir / "System.ini", ini);
}

// The frame-rate text off in `dir`'s System.ini: it shows the machine's
// timing, not the game's, and would differ between pictures.
inline void HideFrameRate(const std::filesystem::path& dir) {
  std::string ini = ReadFile(dir / "System.ini");
  const size_t fps = ini.find("ShowFps=1");
  ASSERT_NE(fps, std::string::npos);
  WriteFile(dir / "System.ini", ini.replace(fps, 9, "ShowFps=0"));
}

// The "Digest <frame> <hash>" lines of `trace` that start in [from, to).
inline std::vector<std::string> DigestLines(const std::string& trace, size_t from = 0,
                                            size_t to = std::string::npos) {
  std::vector<std::string> out;
  size_t at = from;
  while ((at = trace.find("Digest ", at)) != std::string::npos && at < to) {
    const size_t eol = trace.find('\n', at);
    out.push_back(trace.substr(at, eol == std::string::npos ? std::string::npos : eol - at));
    at += 7;
  }
  return out;
}

// Runs the player in `dir` on `stage` (null: none, the title first) with
// `script`, tracing with the digest; its exit status (-1 when it did not end
// within `seconds`). Its runtime folder (the one-copy guard, the window's
// socket) is `dir`/run unless `runtime` names another: a socket's name beside
// a deep game folder would be longer than such a name may be.
inline int RunDemoStage(const std::filesystem::path& dir, const std::string& script, const char* stage,
                        int seconds = 60, const std::filesystem::path& runtime = {}) {
  std::vector<std::string> args{Q4_PLAYER_EXE};
  if (stage) args.push_back(stage);
  const ChildCommand command(Q4_PLAYER_EXE, std::move(args), dir.string(),
                             {{"SDL_VIDEODRIVER", "dummy"},
                              {"SDL_AUDIODRIVER", "dummy"},
                              {"XDG_RUNTIME_DIR", (runtime.empty() ? dir / "run" : runtime).string()},
                              {"QUORVEL4_TRACE", "1"},
                              {"QUORVEL4_DIGEST", "1"},
                              {"QUORVEL4_INJECT", script}},
                             {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER"});
  const pid_t pid = command.Start();
  // A program still playing when the time is up is given the time again.
  int status = -1;
  if (WaitWhileTraceGrows(dir / "DU_Vadi.txt", [&] { return (status = WaitForChild(pid, seconds * 1000)) != -1; }))
    return status;
  // Where its threads stand, when the machine has a debugger that may look.
  if (std::system("command -v gdb >/dev/null 2>&1") == 0) {
    const std::string command =
        "gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt 15' 2>/dev/null | grep -E '^(Thread|#)'";
    if (FILE* gdb = ::popen(command.c_str(), "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, gdb)) std::fprintf(stderr, "  %s", line);
      ::pclose(gdb);
    }
  }
  KillChild(pid);
  // What the program last did, for the failure's reader: the last frame it
  // played, the trace's last lines besides the digests, and its error output.
  const std::string trace = ReadFile(dir / "DU_Vadi.txt");
  const std::vector<std::string> digests = DigestLines(trace);
  const std::string lastDigest = digests.empty() ? "none" : digests.back();
  std::vector<std::string> lines;
  for (size_t from = 0; from < trace.size();) {
    const size_t to = std::min(trace.find('\n', from), trace.size());
    if (trace.compare(from, 7, "Digest ") != 0) lines.push_back(trace.substr(from, to - from));
    from = to + 1;
  }
  std::fprintf(stderr, "the program did not end in time (%d s, more while its trace grew); last frame: %s\n", seconds,
               lastDigest.c_str());
  for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
    std::fprintf(stderr, "  trace: %s\n", lines[i].c_str());
  std::fprintf(stderr, "  error output: %s\n", ReadFile(dir / "stderr.txt").c_str());
  return -1;
}

// A script item: `key` pressed at game frame `frame` (and let go a frame later).
inline std::string Key(int frame, int key) { return "#" + std::to_string(frame) + ":key:" + std::to_string(key); }

// The open dialog that comes up at game frame `frame`, in its name field:
// Shift+Tab to its list, Down to the list's first file and Enter, by time
// after the frame (the game waits on the dialog), from `ms` on.
inline std::string OpenFirstListedFile(int frame, int ms) {
  const std::string at = "#" + std::to_string(frame) + "+";
  auto item = [&](int t, const std::string& action) { return at + std::to_string(t) + ":" + action; };
  return item(ms, "keydown:16") + "," + item(ms + 50, "key:9") + "," + item(ms + 100, "keyup:16") + "," +
         item(ms + 150, "key:40") + "," + item(ms + 500, "key:13");
}

// A story as the first stage's clear leaves it: on that stage's cell of the
// demo's world map, the stage cleared, save slot 0.
inline cStoryData FirstStageCleared() {
  cStoryData story;
  story.Reset();
  story.m_nMapX = 9;
  story.m_nMapY = 7;
  story.m_vStageFlag[1] = 1;
  story.m_nSaveSlot = 0;
  return story;
}

// `story` written to save slot 1 (Story01.dat) of the demo folder `dir`;
// the slot file's path.
inline std::filesystem::path WriteStorySlot1(const std::filesystem::path& dir, cStoryData story) {
  std::filesystem::create_directories(dir / "user_data" / "story");
  const std::filesystem::path slot = dir / "user_data" / "story" / "Story01.dat";
  EXPECT_TRUE(story.SaveFile(slot.c_str())) << slot;
  return slot;
}

// The keys that save the story from the world map to slot 1, from `frame`
// on: X opens the map menu, Z on "セーブ" opens the slot list on slot 1, Z
// asks, up to "セーブする" and Z.
inline std::string SaveFromTheMapToSlot1(int frame) {
  return Key(frame, 88) + "," + Key(frame + 40, 90) + "," + Key(frame + 50, 90) + "," + Key(frame + 56, 38) + "," +
         Key(frame + 62, 90);
}

// The first playing frame of a demo stage given on the command line: the
// ways below are keyed to the frames of such a run.
constexpr int kFirstPlayFrame = 172;

// The way through the first stage (data\stg4\w01-1) to its goal: right held
// from frame 180, Z over the pit, Z onto the lift; the pushing blocks and
// the jump pad do the rest.
inline const char* const kWayThroughFirstStage =
    "#180:keydown:39,#340:keydown:90,#370:keyup:90,#497:keydown:90,#526:keyup:90,#760:keyup:39";

// The way through the layout of the second stage and the challenge stage
// (w01-2, c01) to its goal: right held from frame 180; X swings the sword at
// the flower and the slime and later at the slime and the knight beyond the
// pit (a swing stops the walk, so right is pressed again after each); Z at
// 376 onto the platform over the spikes and three times up the staircase.
inline std::string WayThroughSecondLayout() {
  std::string s = "#180:keydown:39";
  auto swings = [&](int from, int to) {
    for (int f = from; f <= to; f += 12)
      s += ",#" + std::to_string(f) + ":key:88,#" + std::to_string(f + 3) + ":keyup:39,#" + std::to_string(f + 4) +
           ":keydown:39";
  };
  swings(270, 330);
  swings(450, 570);
  for (int jump : {376, 860, 905, 950})
    s += ",#" + std::to_string(jump) + ":keydown:90,#" + std::to_string(jump + 30) + ":keyup:90";
  return s + ",#1000:keyup:39";
}

// `script` (frame-keyed items only) with every frame moved by `by`.
inline std::string Shifted(const std::string& script, int by) {
  std::string out;
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find(',', at);
    if (end == std::string::npos) end = script.size();
    const std::string item = script.substr(at, end - at);
    const size_t colon = item.find(':');
    out += (out.empty() ? "#" : ",#") + std::to_string(std::atoi(item.c_str() + 1) + by) + item.substr(colon);
    at = end + 1;
  }
  return out;
}

// The digests of the frames played between the `nth` (from 1) "Out SetStage"
// of `trace` and the next "In SetStage", without their frame numbers.
inline std::vector<std::string> PlayedDigests(const std::string& trace, int nth) {
  std::vector<std::string> out;
  size_t at = 0;
  for (int i = 0; i < nth; ++i) {
    at = trace.find("Out SetStage", at);
    if (at == std::string::npos) return out;
    at += 12;
  }
  for (const std::string& line : DigestLines(trace, at, trace.find("In SetStage", at)))
    out.push_back(line.substr(line.rfind(' ') + 1));
  return out;
}

// Where `needle` ends in `trace`, searching from `from` (npos when absent).
inline size_t FindAfter(const std::string& trace, const std::string& needle, size_t from) {
  if (from == std::string::npos) return from;
  const size_t at = trace.find(needle, from);
  return at == std::string::npos ? std::string::npos : at + needle.size();
}

}  // namespace q4test
