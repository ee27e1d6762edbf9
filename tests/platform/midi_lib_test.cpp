#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>  // std::chrono's durations (<chrono> itself holds a text the code page cannot take)
#include <utility>
#include <vector>

#include "platform/internal/midi_lib.h"
#include "platform/internal/music_device.h"
#include "platform/sound_fonts.h"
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

// The SoundFonts looked in put back to the usual places.
struct KeepCandidates {
  ~KeepCandidates() { os::SetSoundFontCandidates({}); }
};

// A tune of one note of a quarter second, for a SoundFont that loaded.
std::string OneNote() {
  return Smf(96, Bytes({0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
}

// The note played on the device now open: its loudest sample.
int PlayedNote() {
  const std::string tune = OneNote();
  EXPECT_EQ(os::GGS4AddListFromMemory(tune.data(), int(tune.size()), 0, 1), os::kGgsNoError);
  EXPECT_EQ(os::GGS4Play(0, 1, 0, 0, 0), os::kGgsNoError);
  std::vector<int16_t> out(22050 * 2);
  os::RenderMusic(out.data(), 22050);
  os::GGS4Stop(0);
  return Peak(out, 0, 22050);
}

// A SoundFont that did not load is passed over while it stays as it was;
// once the user replaces it with a good one (copied over it, or a copy moved
// onto its name, also one of the same size), it is loaded the next time a
// SoundFont is looked for, and the music plays on it.
TEST_F(platform_MidiLibrary, ADamagedSoundFontReplacedByAGoodOneLoadsTheNextTime) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  const std::string good = os::FindSoundFont();
  if (good.empty()) GTEST_SKIP() << "no General MIDI SoundFont is installed";
  const std::string goodBytes = q4test::ReadFile(good);
  ASSERT_GT(goodBytes.size(), 4u);
  KeepCandidates keep;
  enum How { kCopiedOver, kMovedOnto };
  struct Case {
    const char* what;
    std::string damaged;
    How how;
  };
  const Case cases[] = {
      {"garbage, a good one copied over it", std::string(4096, 'Z'), kCopiedOver},
      {"garbage, a good copy moved onto its name", std::string(4096, 'Z'), kMovedOnto},
      // A file of the good one's size whose head was lost; the good copy,
      // made before, is older.
      {"the good one's size, a good copy moved onto its name", "ZZZZ" + goodBytes.substr(4), kMovedOnto},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path font = dir.path() / (std::to_string(n) + ".sf2");
    const std::filesystem::path copy = dir.path() / (std::to_string(n++) + "-copy.sf2");
    std::filesystem::copy_file(good, copy);
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(copy) - std::chrono::hours(1));
    q4test::WriteFile(font, c.damaged);
    os::SetSoundFontCandidates({font.string()});

    EXPECT_NE(os::GGS4OpenDevice(-1, nullptr), os::kGgsNoError);
    std::vector<os::SoundFontFailure> failures = os::TakeSoundFontFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].file, font.string());
    // Looked for again as it is: passed over, not tried or told again.
    EXPECT_EQ(os::FindSoundFont(), "");
    EXPECT_NE(os::GGS4OpenDevice(-1, nullptr), os::kGgsNoError);
    EXPECT_TRUE(os::TakeSoundFontFailures().empty());

    if (c.how == kCopiedOver) std::filesystem::copy_file(copy, font, std::filesystem::copy_options::overwrite_existing);
    else std::filesystem::rename(copy, font);
    EXPECT_EQ(os::FindSoundFont(), font.string());
    ASSERT_EQ(os::GGS4OpenDevice(-1, nullptr), os::kGgsNoError);
    EXPECT_GT(PlayedNote(), 1000) << "the note was heard";
    EXPECT_TRUE(os::TakeSoundFontFailures().empty());
    EXPECT_EQ(os::GGS4CloseDevice(), os::kGgsNoError);
  }
}

// Damaged SoundFonts (garbage, a RIFF file of another form, an empty file)
// before the good one: what the libraries said of each (FluidSynth, and the
// DLS reader it tries after its own, whose GLib log says CRITICAL) is told
// with that SoundFont, and nothing reaches the error output. Under the old
// code each damaged one printed its CRITICAL line there.
TEST_F(platform_MidiLibrary, WhatTheLibrariesSayOfADamagedSoundFontIsToldWithItAndNotOnTheErrorOutput) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  const std::string good = os::FindSoundFont();
  if (good.empty()) GTEST_SKIP() << "no General MIDI SoundFont is installed";
  KeepCandidates keep;
  const std::string riff = std::string("RIFF") + Bytes({4, 0, 0, 0}) + "WAVE";
  std::vector<std::string> damaged;
  for (const auto& [name, bytes] : {std::pair{"garbage", std::string(4096, 'Z')}, std::pair{"wave", riff},
                                    std::pair{"empty", std::string()}}) {
    damaged.push_back((dir.path() / (std::string(name) + ".sf2")).string());
    q4test::WriteFile(damaged.back(), bytes);
  }
  std::vector<std::string> candidates = damaged;
  candidates.push_back(good);
  os::SetSoundFontCandidates(candidates);

  testing::internal::CaptureStderr();
  const int opened = os::GGS4OpenDevice(-1, nullptr);
  const std::string errorOutput = testing::internal::GetCapturedStderr();
  EXPECT_EQ(opened, os::kGgsNoError);
  EXPECT_EQ(errorOutput, "");
  const std::vector<os::SoundFontFailure> failures = os::TakeSoundFontFailures();
  ASSERT_EQ(failures.size(), damaged.size());
  // The DLS reader is there where FluidSynth was built with it.
  const bool dlsReader = ::dlopen("libinstpatch-1.0.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr;
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(damaged[i]);
    EXPECT_EQ(failures[i].file, damaged[i]);
    EXPECT_NE(failures[i].why.find("Failed to load SoundFont"), std::string::npos) << failures[i].why;
    if (dlsReader) {
      const size_t critical = failures[i].why.find("CRITICAL **: ");
      EXPECT_NE(critical, std::string::npos) << failures[i].why;
      EXPECT_EQ(failures[i].why.find("CRITICAL", critical + 1), std::string::npos) << "one\n" << failures[i].why;
    }
  }
  EXPECT_GT(PlayedNote(), 1000) << "the good one plays";
  EXPECT_EQ(os::GGS4CloseDevice(), os::kGgsNoError);
}

}  // namespace
