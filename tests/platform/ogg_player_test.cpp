// The Ogg player module against Ogg Vorbis files of every rate a stream can
// hold and chains of links: tones written by sox at each rate (rates above
// what the encoder takes are declared in the header of a tone encoded lower,
// as a file of that rate plays its samples), played through the music's mix
// at 44100 Hz. Each plays at its own pitch for its own length, or is refused
// with why; a chain plays each link at its own rate.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "media/vox_module.h"
#include "ogg_pages.h"
#include "platform/internal/music_device.h"
#include "platform/ogg_player.h"
#include "test_util.h"

namespace {

constexpr int kStep = 16;  // frames rendered at a time: the end is seen within a step

// The frequency of the tone in channel `c` of frames [from, to): from the
// first to the last rising zero crossing.
double ToneHz(const std::vector<int16_t>& s, size_t from, size_t to, int c) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = std::max<size_t>(from, 1); i < to && i * 2 + 1 < s.size(); ++i) {
    if (s[(i - 1) * 2 + size_t(c)] < 0 && s[i * 2 + size_t(c)] >= 0) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  return crossings > 1 ? (crossings - 1) * double(os::kMusicRate) / double(last - first) : 0.0;
}

int Peak(const std::vector<int16_t>& s) {
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
  return peak;
}

// A working folder, the music output rendered by the test, and the module.
class platform_OggPlayer : public ::testing::Test {
 protected:
  platform_OggPlayer() : dir_(true) { os::SetMusicDeviceManual(true); }
  ~platform_OggPlayer() override {
    for (os::VoxObject* v : made_) v->ops->Delete(v);
    if (module_.module) os::FreeLibrary(module_.module);
    os::SetMusicDeviceManual(false);
    os::SetVoxReport(nullptr);
  }
  void SetUp() override {
    ASSERT_NE(module_.create, nullptr);
    if (Tone(8000, 1, 0.05, 440).empty()) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
  }

  // A tone of `seconds` at `hz`, encoded at `rate` (at most 200000 Hz).
  std::string Tone(int rate, int channels, double seconds, double hz) {
    return q4test::SoxOggTone(dir_.path() / "scratch.ogg", rate, channels, seconds, hz);
  }
  os::VoxObject* Loaded(const std::string& bytes, const char* name = "t.ogg") {
    q4test::WriteFile(dir_.path() / name, bytes);
    os::VoxObject* vox = module_.create();
    made_.push_back(vox);
    EXPECT_EQ(vox->ops->Load(vox, name), 1) << os::GetVoxRefusal(vox);
    return vox;
  }
  // Plays the loaded tune from its start until it stops by itself (or
  // `limit` frames): every frame rendered.
  std::vector<int16_t> PlayWhole(os::VoxObject* vox, size_t limit) {
    std::vector<int16_t> all, out(kStep * 2);
    vox->ops->Play(vox);
    while (os::GetVoxState(vox).playing && all.size() / 2 < limit) {
      os::RenderMusic(out.data(), kStep);
      all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_FALSE(os::GetVoxState(vox).playing) << "still playing after " << limit << " frames";
    return all;
  }

  q4test::TempDir dir_;
  q4test::VoxModule module_;
  std::vector<os::VoxObject*> made_;
};

// Every common rate, mono and stereo, and rates above what the encoder takes
// up to the highest the player plays: the tone sounds at its frequency
// times the declared rate over the encoded one, for the file's frames at
// the declared rate. At 192 kHz the mix stepped past the frames decoded and
// erased past its buffer's end, aborting the program.
TEST_F(platform_OggPlayer, EveryRatePlaysAtItsOwnPitchForItsOwnLength) {
  struct Case {
    long rate;     // declared
    int encodedAt; // the samples' own rate
  };
  const Case cases[] = {{8000, 8000},     {11025, 11025},   {16000, 16000},   {22050, 22050},
                        {32000, 32000},   {44100, 44100},   {48000, 48000},   {88200, 88200},
                        {96000, 96000},   {176400, 176400}, {192000, 192000}, {200000, 200000},
                        {352800, 176400}, {384000, 192000}, {768000, 192000}, {1000, 1000}};
  constexpr double kSeconds = 2, kHz = 220;
  for (const Case& c : cases) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(channels) + " channels");
      std::string bytes = Tone(c.encodedAt, channels, kSeconds, kHz);
      ASSERT_FALSE(bytes.empty());
      if (c.rate != c.encodedAt) bytes = q4test::OggWithRate(bytes, uint32_t(c.rate));
      os::VoxObject* vox = Loaded(bytes);
      const double frames = kSeconds * c.encodedAt;  // sox writes exactly these
      const double want = frames * os::kMusicRate / double(c.rate);
      const std::vector<int16_t> out = PlayWhole(vox, size_t(want) + os::kMusicRate);
      EXPECT_NEAR(double(out.size() / 2), want, kStep + 2) << "frames at the music's rate";
      EXPECT_EQ(os::GetVoxState(vox).framesPlayed, int64_t(frames));
      EXPECT_GT(Peak(out), 4000) << "the tone was heard";
      const double hz = kHz * double(c.rate) / c.encodedAt;
      const size_t n = out.size() / 2;
      for (int ch : {0, 1}) EXPECT_NEAR(ToneHz(out, n / 10, n - n / 10, ch), hz, hz * 0.01) << "channel " << ch;
    }
  }
}

// A chain of links of other rates and channel counts, each a tone of its
// own: each link sounds at its own pitch, in its place, for its own length,
// and a repeat starts again at the first link's rate. The rate was read once
// for the whole file, so every link after the first played at the first's.
TEST_F(platform_OggPlayer, EachLinkOfAChainPlaysAtItsOwnRate) {
  struct Link {
    int rate, channels;
    double hz;
  };
  const Link links[] = {{22050, 1, 330}, {48000, 2, 440}, {192000, 1, 550}, {8000, 2, 660}, {44100, 2, 770}};
  constexpr double kSeconds = 0.3;
  std::string chain;
  uint32_t serial = 1;
  for (const Link& l : links) chain += q4test::OggWithSerial(Tone(l.rate, l.channels, kSeconds, l.hz), serial++);
  os::VoxObject* vox = Loaded(chain);
  vox->ops->SetLoop(vox, 1);  // played twice
  const size_t linkFrames = size_t(kSeconds * os::kMusicRate);
  const size_t whole = linkFrames * std::size(links);
  const std::vector<int16_t> out = PlayWhole(vox, 3 * whole);
  EXPECT_NEAR(double(out.size() / 2), 2.0 * whole, 2 * std::size(links) + kStep);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < std::size(links); ++i) {
      SCOPED_TRACE("pass " + std::to_string(pass) + ", link " + std::to_string(i + 1));
      const size_t from = pass * whole + i * linkFrames;
      EXPECT_NEAR(ToneHz(out, from + linkFrames / 5, from + linkFrames - linkFrames / 5, 0), links[i].hz,
                  links[i].hz * 0.01);
    }
  }
}

// What the player does not take is refused when the file opens, with why:
// a rate above the highest it plays, in a file of one link or in a link of
// a chain, and a chain of more links than it opens. The highest rate and the
// most links still play.
TEST_F(platform_OggPlayer, ARateOrAChainBeyondWhatItPlaysIsRefusedWithWhy) {
  const std::string tone = Tone(44100, 1, 0.05, 440);
  ASSERT_FALSE(tone.empty());
  // Links of serial numbers from `first` on: each link has its own.
  auto chainOf = [&](int n, uint32_t first = 100) {
    std::string chain;
    for (int i = 0; i < n; ++i) chain += q4test::OggWithSerial(tone, first + uint32_t(i));
    return chain;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;  // empty: it plays
  };
  const Case cases[] = {
      {"the highest rate", q4test::OggWithRate(tone, 768000), ""},
      {"one above", q4test::OggWithRate(tone, 768001), "768001 Hz, at most 768000 Hz"},
      {"the highest rate a stream holds", q4test::OggWithRate(tone, 4294967295u),
       "4294967295 Hz, at most 768000 Hz"},
      {"a link of a chain", chainOf(2) + q4test::OggWithSerial(q4test::OggWithRate(tone, 2000000), 7) + chainOf(1, 200),
       "link 3 of 4 : 2000000 Hz, at most 768000 Hz"},
      {"the most links", chainOf(os::kMaxOggLinks), ""},
      {"a link more", chainOf(os::kMaxOggLinks + 1), "more than 64 links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::WriteFile(dir_.path() / "t.ogg", c.bytes);
    os::VoxObject* vox = module_.create();
    made_.push_back(vox);
    EXPECT_EQ(vox->ops->Load(vox, "t.ogg"), c.refusal.empty() ? 1 : 0);
    EXPECT_EQ(os::GetVoxRefusal(vox), c.refusal);
    if (!c.refusal.empty()) continue;
    const std::vector<int16_t> out = PlayWhole(vox, size_t(os::kMusicRate) * 10);
    EXPECT_GT(Peak(out), 4000);
  }
  // A file that is no Ogg Vorbis at all is no refusal of this kind.
  q4test::WriteFile(dir_.path() / "t.ogg", std::string(100000, 'x'));
  os::VoxObject* vox = module_.create();
  made_.push_back(vox);
  EXPECT_EQ(vox->ops->Load(vox, "t.ogg"), 0);
  EXPECT_EQ(os::GetVoxRefusal(vox), "");
}

// The file is damaged as it plays (a link's pages rewritten under the player
// with a stream the file did not hold when it opened): the tune ends there,
// and the end is told with the file's name.
TEST_F(platform_OggPlayer, DamageMetAsItPlaysEndsTheTuneAndIsTold) {
  static std::vector<std::string> told;
  told.clear();
  os::SetVoxReport([](const char* file, const char* why) { told.push_back(std::string(file) + " : " + why); });
  const std::string first = q4test::OggWithSerial(Tone(44100, 2, 0.5, 440), 1);
  const std::string second = Tone(48000, 2, 0.5, 440);
  os::VoxObject* vox = Loaded(first + q4test::OggWithSerial(second, 2));
  q4test::WriteFile(dir_.path() / "t.ogg", first + q4test::OggWithSerial(second, 3));
  vox->ops->SetLoop(vox, os::kVoxLoopForever);
  const std::vector<int16_t> out = PlayWhole(vox, size_t(os::kMusicRate) * 5);
  EXPECT_NEAR(double(out.size() / 2), 0.5 * os::kMusicRate, 0.1 * os::kMusicRate) << "ended where the damage is";
  EXPECT_EQ(told, std::vector<std::string>{"t.ogg : damaged"});
}

}  // namespace
