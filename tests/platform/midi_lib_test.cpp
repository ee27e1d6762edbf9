#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/internal/midi_lib.h"
#include "platform/internal/music_device.h"
#include "test_util.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}
std::string Be32(uint32_t v) { return Bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }
// A format-0 file of one track at `division`.
std::string Smf(int division, const std::string& events) {
  return "MThd" + Be32(6) + Bytes({0, 0, 0, 1, division >> 8, division & 0xFF}) + "MTrk" +
         Be32(uint32_t(events.size())) + events;
}

int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from * 2; i < to * 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak;
}

struct platform_MidiLibrary : ::testing::Test {
  q4test::TempDir dir{true};
  platform_MidiLibrary() { os::SetMusicDeviceManual(true); }
  ~platform_MidiLibrary() override {
    os::GGS4CloseDevice();
    os::SetMusicDeviceManual(false);
  }
  int State() {
    os::GgsPlayerStatus s{};
    os::GGS4GetPlayerStatus(&s, sizeof s);
    return s.state;
  }
};

// The library is handed files straight, looped: whatever the synthesiser
// cannot read (a file cut short, garbage after the header, SMPTE timing, a
// tempo of two bytes) or finds no length in leaves every render ending in
// silence, and stop and close return. A tune that reads still starts again
// right at its end, and so does a looped tune played after it.
TEST_F(platform_MidiLibrary, AFileTheSynthesiserCannotLoopLetsEveryRenderEnd) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  std::string notes;
  for (int i = 0; i < 20; ++i) notes += Bytes({0x00, 0x90, 0x30 + i, 0x64, 0x0C, 0x80, 0x30 + i, 0x00});
  const std::string end = Bytes({0x00, 0xFF, 0x2F, 0x00});
  const std::string song = Smf(96, notes + end);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut at 14 bytes", song.substr(0, 14)},
      {"cut at 100 bytes", song.substr(0, 100)},
      {"garbage after the header", song.substr(0, 14) + std::string(200, char(0xA5))},
      {"SMPTE timing", Smf(0xE728, Bytes({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00}) + end)},
      {"a tempo of two bytes", Smf(96, Bytes({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x00, 0x90, 0x3C, 0x64}) + end)},
      {"no length", Smf(96, end)},
  };
  ASSERT_EQ(os::GGS4OpenDevice(-1, nullptr), os::kGgsNoError);
  std::vector<int16_t> out(2 * 44100 * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::WriteFile(dir.path() / "t.mid", c.bytes);
    ASSERT_EQ(os::GGS4AddListFromFileA("t.mid", 0, 0), os::kGgsNoError);
    ASSERT_EQ(os::GGS4Play(os::kGgsLoop, 0, 0, 0, 0), os::kGgsNoError);
    os::RenderMusic(out.data(), 44100);
    EXPECT_LE(Peak(out, 0, 44100), 1);  // silence, but for the synthesiser's dither
    os::GGS4Stop(0);
    EXPECT_EQ(State(), 0);
  }

  // Two tunes, each a note of an eighth of a second (C, then G) and silence
  // up to its end at one second; rendered in pieces, as the audio device
  // asks for it. A looped tune after a looped one (the next stage's music)
  // repeats as the first did, and a tune played once after them ends.
  for (const auto& [id, key] : {std::pair{3, 0x48}, std::pair{4, 0x4F}}) {
    const std::string file = "t" + std::to_string(id) + ".mid";
    q4test::WriteFile(dir.path() / file,
                      Smf(96, Bytes({0x00, 0x90, key, 0x64, 0x18, 0x80, key, 0x00, 0x81, 0x28, 0xFF, 0x2F, 0x00})));
    ASSERT_EQ(os::GGS4AddListFromFileA(file.c_str(), 0, id), os::kGgsNoError);
  }
  const struct {
    int id;
    DWORD loop;
  } plays[] = {{3, os::kGgsLoop}, {4, os::kGgsLoop}, {3, 0}};
  for (const auto& play : plays) {
    SCOPED_TRACE("tune " + std::to_string(play.id) + (play.loop ? ", looped" : ", once"));
    ASSERT_EQ(os::GGS4Play(play.loop, play.id, 0, 0, 0), os::kGgsNoError);
    for (int i = 0; i < 2 * 100; ++i) os::RenderMusic(out.data() + i * 441 * 2, 441);
    const int note = Peak(out, 0, 4410);
    EXPECT_GT(note, 1000);
    EXPECT_LT(Peak(out, 33000, 44000), note / 10);  // the rest before the end
    if (play.loop) {
      EXPECT_GT(Peak(out, 44100 + 200, 44100 + 4410), note / 2);  // the note again
    } else {
      EXPECT_LT(Peak(out, 44100, 88200), note / 10);  // once only
    }
  }
  EXPECT_EQ(os::GGS4CloseDevice(), os::kGgsNoError);
}

}  // namespace
