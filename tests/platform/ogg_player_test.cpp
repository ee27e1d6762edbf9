// The Ogg player module against Ogg Vorbis files of every rate a stream can
// hold and chains of links: tones written by sox at each rate (rates above
// what the encoder takes are declared in the header of a tone encoded lower,
// as a file of that rate plays its samples), played through the music's mix
// at 44100 Hz. Each plays at its own pitch for its own length, or is refused
// with why; a chain plays each link at its own rate.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/vox_module.h"
#include "ogg_pages.h"
#include "platform/ending.h"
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

// The tune with its first codebook made one no decoder can build: every one
// of its codewords one bit long (neither ordered nor sparse, each length
// written in 5 bits: the header keeps its size and its layout, and still
// reads). Empty when the setup header is not where a plain file has it.
std::string WithUnbuildableCodebook(std::string bytes) {
  const size_t setup = bytes.find("\x05vorbis");
  if (setup == std::string::npos) return "";
  const size_t book = setup + 7 + 1;  // after the count of codebooks
  if (bytes.compare(book, 3, "BCV") != 0) return "";
  const size_t entries = uint8_t(bytes[book + 5]) | size_t(uint8_t(bytes[book + 6])) << 8 |
                         size_t(uint8_t(bytes[book + 7])) << 16;
  const size_t bits = 2 + 5 * entries;  // the two flags, then each length less one
  if (book + 8 + bits / 8 >= bytes.size()) return "";
  for (size_t i = 0; i < bits / 8; ++i) bytes[book + 8 + i] = 0;
  bytes[book + 8 + bits / 8] = char(uint8_t(bytes[book + 8 + bits / 8]) & ~((1u << (bits % 8)) - 1));
  for (const q4test::OggPageSpan& p : q4test::OggPages(bytes))
    if (p.offset <= setup && setup < p.offset + p.size) q4test::SealOggPage(bytes, p);
  return bytes;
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
// a chain, a chain of more links than it opens, and a file the library
// refuses (with the reason its error gives). The highest rate and the most
// links still play. Links are counted as the library reads them: links
// hidden from a reader that hops from page to page by each header's word
// (behind page headers of a wrong checksum, behind junk that begins like a
// page) were opened, and so would be links that a reader going page by page
// takes for one (a group of pages beginning their streams, which the
// library's bisecting search passes over).
TEST_F(platform_OggPlayer, ARateOrAChainBeyondWhatItPlaysIsRefusedWithWhy) {
  const std::string tone = Tone(44100, 1, 0.05, 440);
  ASSERT_FALSE(tone.empty());
  const std::string longTone = Tone(44100, 2, 40, 440);
  ASSERT_FALSE(longTone.empty());
  // Links of serial numbers from `first` on: each link has its own.
  auto linksOf = [&](int n, uint32_t first = 100) {
    std::vector<std::string> links;
    for (int i = 0; i < n; ++i) links.push_back(q4test::OggWithSerial(tone, first + uint32_t(i)));
    return links;
  };
  auto chainOf = [&](int n, uint32_t first = 100) {
    std::string chain;
    for (const std::string& link : linksOf(n, first)) chain += link;
    return chain;
  };
  const std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26);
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
      {"the most links, behind junk and fake page headers",
       q4test::OggLinksBehindJunk(linksOf(os::kMaxOggLinks / 2)) +
           q4test::OggLinksBehindFakePages(linksOf(os::kMaxOggLinks / 2, 300)),
       ""},
      {"200 links behind fake page headers",
       q4test::OggWithSerial(tone, 1) + q4test::OggLinksBehindFakePages(linksOf(200)), "more than 64 links"},
      {"200 links behind junk", q4test::OggLinksBehindJunk(linksOf(200)), "more than 64 links"},
      {"65 links behind a group that begins their streams",
       q4test::OggLinksBehindADecoy(q4test::OggWithSerial(longTone, 1), linksOf(os::kMaxOggLinks + 1)),
       "more than 64 links"},
      {"rate 0", q4test::OggWithRate(tone, 0), "invalid Vorbis header"},
      {"a comment header claiming 2 GB", q4test::OggWithVendorLength(tone, 0x7FFFFFF0u), "invalid Vorbis header"},
      {"headers cut short", tone.substr(0, 1000), "Vorbis headers incomplete"},
      {"a MIDI file", midi, "not Ogg Vorbis"},
      {"bytes of no kind", std::string(100000, 'x'), "not Ogg Vorbis"},
      {"a later link whose headers do not read", chainOf(1) + q4test::OggWithSerial(q4test::OggWithRate(tone, 0), 7),
       "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    q4test::WriteFile(dir_.path() / "t.ogg", c.bytes);
    os::VoxObject* vox = module_.create();
    made_.push_back(vox);
    EXPECT_EQ(vox->ops->Load(vox, "t.ogg"), c.refusal.empty() ? 1 : 0);
    EXPECT_EQ(os::GetVoxRefusal(vox), c.refusal);
    if (!c.refusal.empty()) continue;
    const std::vector<int16_t> out = PlayWhole(vox, size_t(os::kMusicRate) * 10);
    EXPECT_GT(Peak(out), 4000);
  }
}

// A tune of no audio (its headers, then an empty last page), repeated for
// ever: the start is found, and each repeat gives nothing, so the first mix
// ends it in silence. Were each repeat taken, the mix would decode nothing
// again and again and never return, holding the tune's lock on the sound
// thread: here the program's end, which stops every read, is what ends it.
TEST_F(platform_OggPlayer, ALoopingTuneOfNoAudioEndsAtItsFirstMix) {
  const std::string empty = q4test::OggWithNoAudio(Tone(44100, 2, 0.05, 440));
  ASSERT_FALSE(empty.empty());
  os::VoxObject* vox = Loaded(empty);
  vox->ops->SetLoop(vox, os::kVoxLoopForever);
  vox->ops->Play(vox);
  std::vector<int16_t> out(kStep * 2);
  std::atomic<bool> returned{false};
  std::thread mix([&] {
    os::RenderMusic(out.data(), kStep);
    returned.store(true);
  });
  const bool ended = q4test::WaitUntil([&] { return returned.load(); }, 30000);
  if (!ended) os::SetEndingForTest(true);
  mix.join();
  os::SetEndingForTest(false);
  EXPECT_TRUE(ended) << "the mix did not return";
  EXPECT_FALSE(os::GetVoxState(vox).playing);
  EXPECT_EQ(os::GetVoxState(vox).framesPlayed, 0);
  EXPECT_EQ(Peak(out), 0);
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

// A tune whose headers read but whose decoder cannot be set up (a codebook
// no decoder can build): the library opens it and fails the seek to its
// start; the tune ends at once, as damaged, each time it is played. Play
// went on to decode from it, and the library divided by zero: the program
// died on its signal. The library's second seek succeeds on the decoder it
// left half set up, so the second play must not trust it either.
TEST_F(platform_OggPlayer, ATuneWhoseDecoderCannotBeSetUpEndsAtOnceAsDamaged) {
  static std::vector<std::string> told;
  told.clear();
  os::SetVoxReport([](const char* file, const char* why) { told.push_back(std::string(file) + " : " + why); });
  const std::string bytes = WithUnbuildableCodebook(Tone(44100, 2, 0.5, 440));
  ASSERT_FALSE(bytes.empty());
  os::VoxObject* vox = Loaded(bytes);
  vox->ops->SetLoop(vox, os::kVoxLoopForever);
  for (int play = 1; play <= 2; ++play) {
    SCOPED_TRACE("play " + std::to_string(play));
    const std::vector<int16_t> out = PlayWhole(vox, size_t(os::kMusicRate));
    EXPECT_EQ(out.size() / 2, size_t(kStep)) << "ended in the first frames rendered";
    EXPECT_EQ(Peak(out), 0);
    EXPECT_EQ(os::GetVoxState(vox).framesPlayed, 0);
    EXPECT_EQ(told, std::vector<std::string>(size_t(play), "t.ogg : damaged"));
  }
}

}  // namespace
