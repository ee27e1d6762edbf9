#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

#include "media/bgm.h"
#include "common/record_test_env.h"
#include "midi_test_util.h"
#include "no_memory.h"
#include "ogg_pages.h"
#include "platform/ending.h"
#include "platform/internal/midi_lib.h"
#include "platform/msgbox.h"
#include "platform/internal/mixer.h"
#include "platform/internal/music_device.h"
#include "platform/ogg_player.h"
#include "platform/sound_fonts.h"
#include "vox_module.h"

namespace {

using q4test::Bytes;
using q4test::SmfHeader;
using q4test::Track;

// Makes an Ogg Vorbis tone with sox; false when sox cannot write Ogg here.
bool MakeOgg(const std::filesystem::path& path, int rate, int channels, double seconds) {
  std::filesystem::create_directories(path.parent_path());
  std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " '" + path.string() +
                    "' synth " + std::to_string(seconds) + " sine 440 >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(path);
}

std::string Song() {
  return SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
}

struct SilentSink : os::MidiSink {
  void ShortMsg(DWORD) override {}
  void LongMsg(const uint8_t*, size_t) override {}
  void AllNotesOff() override {}
  void Render(int32_t*, int) override {}
};

// A game folder with bgm\t.ogg and bgm\t.mid, the music output manual, the
// libraries present unless a test marks them absent, and the two tune tables
// filled as the system's own tables are.
struct media_Bgm : ::testing::Test {
  q4test::LogCapture log;
  BgmOggTune ogg[3] = {};
  BgmMidiTune midi[3] = {};
  cBgm bgm;
  bool haveOgg = false;

  media_Bgm() {
    os::SetMusicDeviceManual(true);
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    haveOgg = MakeOgg(log.Dir().path() / "bgm" / "t.ogg", 44100, 2, 0.5);
    q4test::WriteFile(log.Dir().path() / "bgm" / "t.mid", Song());
    for (int i = 0; i < 3; ++i) {
      std::strcpy(ogg[i].name, "bgm\\t.ogg");
      std::strcpy(midi[i].name, "bgm\\t.mid");
      ogg[i].volume = midi[i].volume = 100;
    }
  }
  ~media_Bgm() override {
    bgm.Release();
    os::SetLibraryAbsent(os::kVorbisFileSoname, false);
    os::SetLibraryAbsent(os::kFluidSynthSoname, false);
    os::SetMidiOutTestSink(nullptr);
    os::SetMessageBoxResponder(nullptr);
    os::SetMusicDeviceManual(false);
  }
  void Render(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    os::RenderMusic(out.data(), frames);
  }
  os::VoxState Vox(int channel = 0) { return os::GetVoxState(bgm.m_Vox.m_ppVox[channel]); }
  int LibraryState() {
    os::GgsPlayerStatus s{};
    os::GGS4GetPlayerStatus(&s, sizeof s);
    return s.state;
  }
};

TEST_F(media_Bgm, SetFileSortsTunesByExtension) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  bgm.Init(1, ogg, midi, 3);
  struct Case {
    const char* name;
    int32_t result;
    int32_t kind;
    const char* oggName;
    const char* midiName;
  } cases[] = {
      {"bgm\\a.MID", 1, cBgm::kKindMidi, "bgm\\t.ogg", "bgm\\a.mid"},
      {"bgm\\a.mid", 1, cBgm::kKindMidi, "bgm\\t.ogg", "bgm\\a.mid"},
      {"bgm\\a.ogg", 1, cBgm::kKindOgg, "bgm\\a.ogg", "bgm\\t.mid"},
      {"bgm\\a.OGG", 1, cBgm::kKindOgg, "bgm\\a.OGG", "bgm\\t.mid"},
      {"bgm\\a.wav", 0, cBgm::kKindEither, "bgm\\a.wav", "bgm\\a.wav"},
      {"bgm\\a.Mid", 0, cBgm::kKindEither, "bgm\\a.Mid", "bgm\\a.Mid"},
      {"bgm\\a", 0, cBgm::kKindEither, "", ""},
  };
  for (const Case& c : cases) {
    std::strcpy(ogg[1].name, "bgm\\t.ogg");
    std::strcpy(midi[1].name, "bgm\\t.mid");
    ogg[1].volume = midi[1].volume = 7;
    EXPECT_EQ(bgm.SetFile(1, c.name, 80), c.result) << c.name;
    EXPECT_EQ(bgm.m_vKind[1], c.kind) << c.name;
    EXPECT_STREQ(ogg[1].name, c.oggName) << c.name;
    EXPECT_STREQ(midi[1].name, c.midiName) << c.name;
    EXPECT_EQ(ogg[1].volume, *c.oggName ? (std::strcmp(c.oggName, "bgm\\t.ogg") ? 80 : 7) : 0) << c.name;
  }
  // A tune outside the table, or a name the table cannot hold, changes nothing.
  EXPECT_EQ(bgm.SetFile(3, "x.ogg", 100), 0);
  EXPECT_EQ(bgm.SetFile(-1, "x.ogg", 100), 0);
  std::string longName(300, 'a');
  longName += ".ogg";
  std::strcpy(ogg[0].name, "keep.ogg");
  EXPECT_EQ(bgm.SetFile(0, longName.c_str(), 100), 0);
  EXPECT_STREQ(ogg[0].name, "keep.ogg");
  EXPECT_EQ(bgm.Play(1, 0, true, 0, true), 0);  // no channel 1
}

TEST_F(media_Bgm, ThePlayerIsChosenByExtensionAndByTheLibrariesPresent) {
  if (!haveOgg) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
  ASSERT_TRUE(os::FluidSynthAvailable());
  enum Path { kNone, kOgg, kLibrary, kOwn };
  struct Case {
    const char* what;
    const char* setFile;  // null: the tables as given (kind 0)
    bool oggLib, fluidLib, sink;
    bool removeOgg;
    Path expect;
  } cases[] = {
      {"either, all present", nullptr, true, true, false, false, kOgg},
      {"either, Ogg file missing", nullptr, true, true, false, true, kLibrary},
      {"either, no Ogg library", nullptr, false, true, false, false, kLibrary},
      {"either, no Ogg, no MIDI library, a MIDI device", nullptr, false, false, true, false, kOwn},
      {"either, no Ogg, no MIDI library, no device", nullptr, false, false, false, false, kNone},
      {"ogg, present", "bgm\\t.ogg", true, true, false, false, kOgg},
      {"ogg, file missing: no MIDI attempt", "bgm\\t.ogg", true, true, false, true, kNone},
      {"ogg, no Ogg library", "bgm\\t.ogg", false, true, false, false, kNone},
      {"MID, Ogg present", "bgm\\t.MID", true, true, false, false, kLibrary},
      {"mid, no MIDI library", "bgm\\t.mid", true, false, true, false, kOwn},
      {"mid, nothing", "bgm\\t.mid", false, false, false, false, kNone},
      {"wav: both fail", "bgm\\t.wav", true, true, true, false, kNone},
  };
  SilentSink sink;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    haveOgg = MakeOgg(log.Dir().path() / "bgm" / "t.ogg", 44100, 2, 0.5);
    if (c.removeOgg) std::filesystem::remove(log.Dir().path() / "bgm" / "t.ogg");
    os::SetLibraryAbsent(os::kVorbisFileSoname, !c.oggLib);
    os::SetLibraryAbsent(os::kFluidSynthSoname, !c.fluidLib);
    os::SetMidiOutTestSink(c.sink ? &sink : nullptr);
    std::strcpy(ogg[0].name, "bgm\\t.ogg");
    std::strcpy(midi[0].name, "bgm\\t.mid");
    EXPECT_EQ(bgm.Init(1, ogg, midi, 3), c.oggLib ? 1 : 0);
    EXPECT_EQ(bgm.m_bGGS, c.fluidLib ? 1 : 0);
    if (c.setFile) bgm.SetFile(0, c.setFile, 100);
    int32_t result = bgm.Play(0, 0, true, 0, true);
    EXPECT_EQ(result, c.expect == kNone ? 0 : 1);
    EXPECT_EQ(bgm.m_nTune, c.expect == kNone ? -1 : 0);
    EXPECT_EQ(bgm.m_vChannel[0], c.expect == kNone ? 0 : c.expect == kOgg ? 1 : 2);
    EXPECT_EQ(bgm.m_Vox.m_nPlaying, c.expect == kOgg ? 0 : -1);
    if (c.oggLib) {
      EXPECT_EQ(Vox().playing, c.expect == kOgg);
    }
    if (c.fluidLib) {
      EXPECT_EQ(LibraryState(), c.expect == kLibrary ? 1 : 0);
    }
    bool own = !bgm.m_vMidi.empty() && bgm.m_vMidi[0] && bgm.m_vMidi[0]->IsOpen() && bgm.m_vMidi[0]->State() == 1;
    EXPECT_EQ(own, c.expect == kOwn);
    bgm.Release();
    EXPECT_EQ(bgm.m_bInit, 0);
  }
  // Every Init without the Ogg library showed its box.
  int boxes = 0;
  for (const auto& r : os::TakeMessageBoxRecords()) {
    EXPECT_EQ(r.text, "oggの初期化に失敗！");
    EXPECT_EQ(r.caption, "エラー");
    ++boxes;
  }
  EXPECT_EQ(boxes, 5);
}

// Tune names come from the game's data: one that leaves the game folder is
// played by none of the three players, as a missing file, although the
// file is there.
TEST_F(media_Bgm, TunesNamedOutsideTheGameFolderAreMissingFiles) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  const std::filesystem::path game = log.Dir().path();
  const std::string climbing = "..\\" + game.filename().string() + "\\bgm\\t.";
  const std::string absolute = (game / "bgm" / "t.").string();
  SilentSink sink;
  struct Case {
    const char* what;
    std::string name;
    bool fluidLib;  // the MIDI library, else the own player on the sink
  };
  std::vector<Case> cases = {
      {"library, climbing", climbing + "mid", true},    {"library, absolute", absolute + "mid", true},
      {"own player, climbing", climbing + "mid", false}, {"own player, absolute", absolute + "mid", false},
  };
  if (haveOgg) {
    cases.push_back({"Ogg, climbing", climbing + "ogg", true});
    cases.push_back({"Ogg, absolute", absolute + "ogg", true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::SetLibraryAbsent(os::kFluidSynthSoname, !c.fluidLib);
    os::SetMidiOutTestSink(c.fluidLib ? nullptr : &sink);
    bgm.Init(1, ogg, midi, 3);
    ASSERT_EQ(bgm.SetFile(0, c.name.c_str(), 100), 1);
    EXPECT_EQ(bgm.Play(0, 0, true, 0, true), 0);
    EXPECT_EQ(bgm.m_vChannel[0], cBgm::kChannelNone);
    EXPECT_EQ(bgm.m_nTune, -1);
    if (!c.fluidLib) {
      EXPECT_TRUE(log.Has("Midi " + c.name + " Create ファイルが開けません")) << log.Text();
    }
    // The same tune named inside the folder plays.
    ASSERT_EQ(bgm.SetFile(0, ("bgm\\t." + c.name.substr(c.name.size() - 3)).c_str(), 100), 1);
    EXPECT_EQ(bgm.Play(0, 0, true, 0, true), 1);
    bgm.Release();
  }
}

// A tune whose name stays inside the game folder but that is a link to a
// file outside it (or lies below a folder's link that leads out) is played
// by none of the three players, and the log says where it lies; a link that
// stays inside the folder plays.
TEST_F(media_Bgm, TunesReachedThroughLinksOutOfTheGameFolderAreRefused) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  q4test::TempDir outside;
  const std::filesystem::path far = std::filesystem::canonical(outside.path());
  const std::filesystem::path game = log.Dir().path();
  q4test::WriteFile(far / "t.mid", Song());
  const bool farOgg = haveOgg && MakeOgg(far / "t.ogg", 44100, 2, 0.5);
  for (const char* ext : {"mid", "ogg"}) {
    std::filesystem::create_symlink(far / (std::string("t.") + ext), game / "bgm" / (std::string("out.") + ext));
    std::filesystem::create_symlink(std::string("t.") + ext, game / "bgm" / (std::string("in.") + ext));
  }
  std::filesystem::create_symlink(far, game / "bgm" / "far");
  SilentSink sink;
  const std::string farMid = far.string() + "/t.mid", farOggName = far.string() + "/t.ogg";
  struct Case {
    const char* what;
    std::string name;
    bool fluidLib;     // the MIDI library, else the own player on the sink
    std::string lies;  // where the refused tune lies; empty: it plays
  };
  std::vector<Case> cases = {
      {"library, a link out", "bgm\\out.mid", true, farMid},
      {"own player, a link out", "bgm\\out.mid", false, farMid},
      {"library, below a folder's link out", "bgm\\far\\t.mid", true, farMid},
      {"own player, below a folder's link out", "bgm\\far\\t.mid", false, farMid},
      {"library, a link inside", "bgm\\in.mid", true, ""},
      {"own player, a link inside", "bgm\\in.mid", false, ""},
  };
  if (farOgg) {
    cases.push_back({"Ogg, a link out", "bgm\\out.ogg", true, farOggName});
    cases.push_back({"Ogg, below a folder's link out", "bgm\\far\\t.ogg", true, farOggName});
    cases.push_back({"Ogg, a link inside", "bgm\\in.ogg", true, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::WriteFile(game / "Report_Game.txt", "");
    os::SetLibraryAbsent(os::kFluidSynthSoname, !c.fluidLib);
    os::SetMidiOutTestSink(c.fluidLib ? nullptr : &sink);
    bgm.Init(1, ogg, midi, 3);
    ASSERT_EQ(bgm.SetFile(0, c.name.c_str(), 100), 1);
    EXPECT_EQ(bgm.Play(0, 0, true, 0, true), c.lies.empty() ? 1 : 0);
    if (!c.lies.empty()) {
      EXPECT_EQ(bgm.m_vChannel[0], cBgm::kChannelNone);
      EXPECT_TRUE(log.Has("file refused : " + c.name + " ( outside the game folder : " + c.lies + " )")) << log.Text();
    } else {
      EXPECT_EQ(log.Text().find("file refused"), std::string::npos) << log.Text();
    }
    bgm.Release();
  }
}

TEST_F(media_Bgm, TheSameTuneGoesOnUnlessForcedAndVolumesReachThePlayer) {
  if (!haveOgg) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
  ASSERT_EQ(bgm.Init(2, ogg, midi, 3), 1);
  ogg[1].volume = 99;
  ASSERT_EQ(bgm.Play(0, 0, true, 0, true), 1);
  EXPECT_EQ(Vox().loops, os::kVoxLoopForever);
  EXPECT_FLOAT_EQ(Vox().volume, 1.0f);
  Render(4410);
  EXPECT_EQ(Vox().framesPlayed, 4410);
  EXPECT_EQ(bgm.Play(0, 0, true, 0, false), 1);  // goes on
  EXPECT_EQ(Vox().framesPlayed, 4410);
  EXPECT_EQ(bgm.Play(0, 0, true, 0, true), 1);  // forced: from the start
  EXPECT_EQ(Vox().framesPlayed, 0);

  ASSERT_EQ(bgm.Play(1, 1, false, 0, false), 1);  // another channel: the first stops
  EXPECT_FALSE(Vox(0).playing);
  EXPECT_TRUE(Vox(1).playing);
  EXPECT_FLOAT_EQ(Vox(1).volume, 0.99f);
  EXPECT_EQ(Vox(1).loops, 0);
  // The next tune at 100 sets no volume: the player is reset before each load.
  ASSERT_EQ(bgm.Play(1, 2, false, 0, false), 1);
  EXPECT_FLOAT_EQ(Vox(1).volume, 1.0f);

  bgm.Stop();
  EXPECT_FALSE(Vox(1).playing);
  EXPECT_EQ(bgm.m_Vox.m_nPlaying, -1);
}

TEST_F(media_Bgm, MasterVolumeOfTheMidiLibrary) {
  struct Case {
    int32_t volume, master;
  } cases[] = {{100, 0}, {99, -2}, {50, -64}, {1, -126}, {0, -127}};
  for (const Case& c : cases) EXPECT_EQ(GgsMasterVolume(c.volume), c.master) << c.volume;
}

TEST_F(media_Bgm, WithoutTheOggLibraryMidiStillPlaysAndReleaseThenInitLoadsAgain) {
  os::SetLibraryAbsent(os::kVorbisFileSoname, true);
  EXPECT_EQ(bgm.Init(1, ogg, midi, 3), 0);
  EXPECT_EQ(bgm.SetFile(0, "bgm\\t.mid", 100), 1);
  EXPECT_EQ(bgm.Play(0, 0, true, 0, false), 1);
  EXPECT_EQ(bgm.m_vChannel[0], cBgm::kChannelMidi);
  EXPECT_EQ(LibraryState(), 1);
  Render(44100);

  // Music off and on again (the options scene): the modules load again.
  bgm.Release();
  EXPECT_EQ(LibraryState(), 0);
  os::SetLibraryAbsent(os::kVorbisFileSoname, false);
  ASSERT_EQ(bgm.Init(1, ogg, midi, 3), 1);
  EXPECT_EQ(bgm.m_bGGS, 1);
  EXPECT_EQ(bgm.SetFile(0, "bgm\\t.mid", 50), 1);
  EXPECT_EQ(bgm.Play(0, 0, true, 0, false), 1);
  EXPECT_EQ(LibraryState(), 1);
  bgm.Stop();
  EXPECT_EQ(LibraryState(), 0);
  // Before Init every operation does nothing and reports success.
  bgm.Release();
  EXPECT_EQ(bgm.SetFile(0, "bgm\\t.mid", 50), 1);
  EXPECT_EQ(bgm.Play(0, 0, true, 0, false), 1);
}

// A tune of 40 short notes, some 200 bytes: cut at 100 bytes it ends inside
// its track.
std::string LongSong() {
  std::string events = Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00});
  for (int i = 0; i < 40; ++i) events += Bytes({0x00, 0x90, 0x30 + i, 0x64, 0x0C, 0x80, 0x30 + i, 0x00});
  return SmfHeader(0, 1, 96) + Track(events + Bytes({0x00, 0xFF, 0x2F, 0x00}));
}

// The peak of the left and right samples of frames [from, to) of `s`.
int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from * 2; i < to * 2 && i < s.size(); ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak;
}

// The SoundFonts looked for hold damaged ones (a file of garbage, a RIFF
// file of another form, an empty file) before, between or instead of a good
// one: each damaged one is passed over for the next and named once in the
// log with why; the music plays on the first that loads, through the MIDI
// library, and only when none loads is it silent, its line saying that the
// SoundFonts found did not load (naming them), never that one should be
// installed. Under the old code only the first readable one was tried and
// the log said nothing of it; later, with every one damaged, the line advised
// installing the packages that were installed.
TEST_F(media_Bgm, ADamagedSoundFontIsPassedOverAndEachOneIsToldWithWhy) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  const std::string good = os::FindSoundFont();
  if (good.empty()) GTEST_SKIP() << "no General MIDI SoundFont is installed";
  struct KeepCandidates {
    ~KeepCandidates() { os::SetSoundFontCandidates({}); }
  } keep;
  const std::filesystem::path dir = log.Dir().path() / "fonts";
  std::filesystem::create_directories(dir);
  // A damaged file of each kind, named for the case it is in: a file that
  // failed is not tried again while it stays as it is.
  const auto damaged = [&](int c, const char* kind) {
    const std::string file = (dir / (std::to_string(c) + kind + ".sf2")).string();
    const std::string riff = std::string("RIFF") + Bytes({4, 0, 0, 0}) + "WAVE";
    q4test::WriteFile(file, std::string(kind) == "garbage" ? std::string(4096, 'Z') : std::string(kind) == "wave" ? riff : "");
    return file;
  };
  struct Case {
    const char* what;
    std::vector<std::string> candidates, damaged;
    bool plays;
  };
  const Case cases[] = {
      {"a damaged one before the good one", {damaged(0, "garbage"), good}, {damaged(0, "garbage")}, true},
      {"two damaged ones and a missing one before the good one",
       {damaged(1, "wave"), (dir / "missing.sf2").string(), damaged(1, "empty"), good},
       {damaged(1, "wave"), damaged(1, "empty")},
       true},
      {"only damaged ones", {damaged(2, "garbage"), damaged(2, "wave")}, {damaged(2, "garbage"), damaged(2, "wave")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::SetSoundFontCandidates(c.candidates);
    const size_t before = log.Text().size();
    bgm.Init(1, ogg, midi, 3);
    EXPECT_EQ(bgm.m_bGGS, c.plays ? 1 : 0);
    EXPECT_EQ(bgm.SetFile(0, "bgm\\t.mid", 100), 1);
    EXPECT_EQ(bgm.Play(0, 0, true, 0, true), c.plays ? 1 : 0);
    std::vector<int16_t> out(22050 * 2);
    os::RenderMusic(out.data(), 22050);
    if (c.plays) {
      EXPECT_EQ(LibraryState(), 1);
      EXPECT_GT(Peak(out, 0, 22050), 500) << "the note was heard";
    }
    bgm.Release();
    const std::string lines = log.Text().substr(before);
    for (const std::string& file : c.damaged) {
      const std::string told = "SoundFont " + file + " の読み込みに失敗しました ( ";
      const size_t at = lines.find(told);
      ASSERT_NE(at, std::string::npos) << file << "\n" << lines;
      EXPECT_EQ(lines.find(told, at + 1), std::string::npos) << "told once\n" << lines;
      const size_t end = lines.find(" )\r\n", at);
      ASSERT_NE(end, std::string::npos) << lines;
      EXPECT_GT(end, at + told.size()) << "why it failed\n" << lines;
    }
    EXPECT_EQ(lines.find("SoundFont " + good), std::string::npos) << lines;
    std::string found;
    for (const std::string& file : c.damaged) found += (found.empty() ? "" : ", ") + file;
    const std::string silent = "Midi bgm\\t.mid Open ";
    const std::string why = " ( the SoundFonts found did not load : " + found + " )\r\n";
    EXPECT_EQ(lines.find(why) != std::string::npos && lines.find(silent) < lines.find(why), !c.plays) << lines;
    EXPECT_EQ(lines.find("timgm6mb-soundfont"), std::string::npos) << lines;
  }
}

// A damaged tune asked for by the stage, looped, through the MIDI library
// and the real mixer (pulled as the audio device's callback pulls it): the
// manager's own reader refuses it with one log line naming the file, the
// library never gets it, the music stays silent and every mix, stop and
// release returns. Tunes that read but that the synthesiser's file player
// cannot read itself (SMPTE timing, a tempo of two bytes) or that have no
// length go to the library and still let every mix end.
TEST_F(media_Bgm, ADamagedTuneIsRefusedAndNoMixStopOrReleaseWaitsForGood) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  const std::string song = LongSong();
  const std::string note = Bytes({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
  std::string garbage;
  for (uint32_t i = 0, x = 12345; i < 300; ++i) garbage.push_back(char((x = x * 1103515245 + 12345) >> 16));
  std::string farLength = song;
  farLength.replace(18, 4, q4test::Be32(0x7FFFFFF0));
  const std::string refused = "Midi bgm\\bad.mid ";
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    std::string line;   // the refusal, or empty: the tune reads
  } cases[] = {
      {"cut at 14 bytes", song.substr(0, 14), refused + "Init 標準MIDIでない(4)"},
      {"cut at 100 bytes", song.substr(0, 100), refused + "Init トラック1が壊れています(18)"},
      {"garbage after a good header", song.substr(0, 14) + garbage, refused + "Init 標準MIDIでない(4)"},
      {"garbage after a good track header", song.substr(0, 18) + q4test::Be32(300) + garbage,
       refused + "Init トラック1が壊れています(22)"},
      {"a track length beyond the file", farLength, refused + "Init トラック1が壊れています(18)"},
      {"running status with no status yet", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0x3C, 0x64}) + note),
       refused + "Init トラック1が壊れています(22)"},
      {"a quantity that never ends", SmfHeader(0, 1, 96) + Track(Bytes({0x81, 0x82, 0x83, 0x84, 0x85, 0x86})),
       refused + "Init トラック1が壊れています(22)"},
      {"a quantity cut by the track", SmfHeader(0, 1, 96) + Track(note.substr(0, 8) + Bytes({0x81, 0x82})),
       refused + "Init トラック1が壊れています(30)"},
      {"a meta length beyond the track", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0xFF, 0x03, 0x8F, 0x7F, 'a'})),
       refused + "Init トラック1が壊れています(22)"},
      {"no file", "", refused + "Create ファイルが開けません"},
      {"SMPTE timing", SmfHeader(0, 1, 0xE728) + Track(note), ""},
      {"a tempo of two bytes", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}) + note), ""},
      {"no length", SmfHeader(0, 1, 96) + Track(Bytes({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00})), ""},
  };
  struct OfflineMixer {
    OfflineMixer() { os::SetAudioDeviceMode(os::AudioDeviceMode::Offline); }
    ~OfflineMixer() { os::SetAudioDeviceMode(os::AudioDeviceMode::Device); }
  } offline;
  os::SetMusicDeviceManual(false);
  const std::filesystem::path bad = log.Dir().path() / "bgm" / "bad.mid";
  std::vector<int16_t> out(44100 * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(bad);
    if (!c.bytes.empty()) q4test::WriteFile(bad, c.bytes);
    q4test::WriteFile(log.Dir().path() / "Report_Game.txt", "");
    ASSERT_EQ(bgm.Init(1, ogg, midi, 3), 1);
    ASSERT_EQ(bgm.m_bGGS, 1);
    ASSERT_EQ(bgm.SetFile(0, "bgm\\bad.mid", 100), 1);
    const bool reads = c.line.empty();
    EXPECT_EQ(bgm.Play(0, 0, true, 0, true), reads ? 1 : 0);
    EXPECT_EQ(bgm.m_nTune, reads ? 0 : -1);
    EXPECT_EQ(bgm.m_vChannel[0], reads ? cBgm::kChannelMidi : cBgm::kChannelNone);
    EXPECT_EQ(LibraryState(), reads ? 1 : 0);
    EXPECT_EQ(log.Text(), reads ? "" : c.line + "\r\n");
    os::MixAudio(out.data(), 44100);  // a second of music
    if (!reads) {
      EXPECT_LE(Peak(out, 0, 44100), 1);  // silence, but for the synthesiser's dither
    }
    bgm.Stop();
    EXPECT_EQ(LibraryState(), 0);
    bgm.Release();
  }
}

// A tune of the size real games' tunes have (a few hundred kilobytes: eight
// tracks of notes) sounds, and so does one of 16 MiB, the most a tune can
// hold; one byte more is refused unread, with the line that says why, and the
// music stays silent.
TEST_F(media_Bgm, TunesUpToTheirBoundPlayAndOneByteMoreIsRefused) {
  ASSERT_TRUE(os::FluidSynthAvailable());
  std::string tracks;
  for (int t = 0; t < 8; ++t) {
    std::string events = Bytes({0x00, uint8_t(0xC0 + t), 0x00});
    for (int i = 0; i < 3000; ++i)
      events += Bytes({0x00, uint8_t(0x90 + t), uint8_t(0x30 + i % 24), 0x64, 0x18, uint8_t(0x80 + t),
                       uint8_t(0x30 + i % 24), 0x00});
    tracks += Track(events + Bytes({0x00, 0xFF, 0x2F, 0x00}));
  }
  const std::string realSize = SmfHeader(1, 8, 96) + tracks;
  ASSERT_GT(realSize.size(), 190000u);
  constexpr uint64_t kBound = uint64_t(16) << 20;
  struct Case {
    const char* what;
    std::string head;  // the file's bytes, then zeros up to `size`
    uint64_t size;
    std::string log;  // empty: it plays
  } cases[] = {
      {"a tune of a real game's size", realSize, realSize.size(), ""},
      {"a tune of 16 MiB", realSize, kBound, ""},
      {"a tune one byte over 16 MiB", realSize, kBound + 1,
       "file refused : bgm\\big.mid ( 16777217 bytes, at most 16777216 )\r\n"
       "Midi bgm\\big.mid Create ファイルが開けません\r\n"},
  };
  struct OfflineMixer {
    OfflineMixer() { os::SetAudioDeviceMode(os::AudioDeviceMode::Offline); }
    ~OfflineMixer() { os::SetAudioDeviceMode(os::AudioDeviceMode::Device); }
  } offline;
  os::SetMusicDeviceManual(false);
  const std::filesystem::path big = log.Dir().path() / "bgm" / "big.mid";
  std::vector<int16_t> out(44100 * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::WriteFile(big, c.head);
    std::filesystem::resize_file(big, c.size);
    q4test::WriteFile(log.Dir().path() / "Report_Game.txt", "");
    ASSERT_EQ(bgm.Init(1, ogg, midi, 3), 1);
    ASSERT_EQ(bgm.SetFile(0, "bgm\\big.mid", 100), 1);
    const bool plays = c.log.empty();
    EXPECT_EQ(bgm.Play(0, 0, true, 0, true), plays ? 1 : 0);
    EXPECT_EQ(bgm.m_vChannel[0], plays ? cBgm::kChannelMidi : cBgm::kChannelNone);
    EXPECT_EQ(log.Text(), c.log);
    os::MixAudio(out.data(), 44100);  // a second of music
    if (plays) EXPECT_GT(Peak(out, 0, 44100), 1000) << "the tune sounds";
    else EXPECT_LE(Peak(out, 0, 44100), 1);
    bgm.Stop();
    bgm.Release();
  }
}

// An Ogg Vorbis tune the player does not take (a rate above the highest it
// plays, more links than it opens, seen or hidden from a reader that hops
// from page to page) or that the library refuses as it opens (with the
// reason its error gives) is refused with one line that names it and says
// why, and a ".ogg" tune then makes no MIDI attempt; a file of no Ogg Vorbis
// whose name is of no kind is tried as MIDI with no line of the Ogg player. A
// tune damaged as it plays ends with a line that names it: a link rewritten
// under the player, a page in its middle damaged. Before, each was loaded or
// refused without a word: the rate overran the mix, the links held the open,
// and damage ended the tune in silence.
TEST_F(media_Bgm, AnOggTuneThePlayerDoesNotTakeOrThatBreaksIsToldInTheLog) {
  if (!haveOgg) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
  const std::filesystem::path game = log.Dir().path();
  const std::string tone = q4test::SoxOggTone(game / "scratch.ogg", 44100, 2, 0.5, 440);
  ASSERT_FALSE(tone.empty());
  std::string chain;
  for (int i = 0; i <= os::kMaxOggLinks; ++i) chain += q4test::OggWithSerial(tone, uint32_t(100 + i));
  std::vector<std::string> hidden;
  for (int i = 0; i < 200; ++i) hidden.push_back(q4test::OggWithSerial(tone, uint32_t(100 + i)));
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    std::string line;  // empty: none
  } cases[] = {
      {"a rate above the highest", "bgm\\x.ogg", q4test::OggWithRate(tone, 1000000),
       "file refused : bgm\\x.ogg ( 1000000 Hz, at most 768000 Hz )"},
      {"a link more than it opens", "bgm\\x.ogg", chain, "file refused : bgm\\x.ogg ( more than 64 links )"},
      {"200 links behind fake page headers", "bgm\\x.ogg",
       q4test::OggWithSerial(tone, 1) + q4test::OggLinksBehindFakePages(hidden),
       "file refused : bgm\\x.ogg ( more than 64 links )"},
      {"rate 0", "bgm\\x.ogg", q4test::OggWithRate(tone, 0), "file refused : bgm\\x.ogg ( invalid Vorbis header )"},
      {"headers cut short", "bgm\\x.ogg", tone.substr(0, 2000),
       "file refused : bgm\\x.ogg ( Vorbis headers incomplete )"},
      {"a MIDI file named .ogg", "bgm\\x.ogg", Song(), "file refused : bgm\\x.ogg ( not Ogg Vorbis )"},
      {"a MIDI file of a name of no kind", "bgm\\x.xyz", Song(), ""},
  };
  SilentSink sink;
  os::SetMidiOutTestSink(&sink);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::WriteFile(game / "bgm" / (std::string(c.name).substr(4)), c.bytes);
    q4test::WriteFile(game / "Report_Game.txt", "");
    ASSERT_EQ(bgm.Init(1, ogg, midi, 3), 1);
    bgm.SetFile(0, c.name, 100);
    EXPECT_EQ(bgm.Play(0, 0, true, 0, true), 0);
    EXPECT_EQ(bgm.m_vChannel[0], cBgm::kChannelNone);
    EXPECT_EQ(LibraryState(), 0) << "no MIDI played";
    EXPECT_EQ(log.Text(), c.line.empty() ? "" : c.line + "\r\n");
    bgm.Release();
  }

  // Damage met as it plays: the second link's pages rewritten under the
  // player with a stream the file did not hold when it opened.
  const std::string first = q4test::OggWithSerial(tone, 1);
  q4test::WriteFile(game / "bgm" / "x.ogg", first + q4test::OggWithSerial(tone, 2));
  q4test::WriteFile(game / "Report_Game.txt", "");
  ASSERT_EQ(bgm.Init(1, ogg, midi, 3), 1);
  ASSERT_EQ(bgm.SetFile(0, "bgm\\x.ogg", 100), 1);
  ASSERT_EQ(bgm.Play(0, 0, true, 0, true), 1);
  q4test::WriteFile(game / "bgm" / "x.ogg", first + q4test::OggWithSerial(tone, 3));
  Render(os::kMusicRate);
  EXPECT_FALSE(Vox().playing);
  EXPECT_EQ(log.Text(), "tune ended : bgm\\x.ogg ( damaged )\r\n");
  bgm.Release();

  // A page in the middle of a looping tune damaged (a byte of its audio
  // changed, its checksum no longer matching): the library drops the page
  // and goes on after it; the tune ends at its end, told, and is not
  // repeated.
  const std::string longer = q4test::SoxOggTone(game / "scratch.ogg", 44100, 2, 6, 440);
  const std::vector<q4test::OggPageSpan> pages = q4test::OggPages(longer);
  ASSERT_GE(pages.size(), 6u);
  const q4test::OggPageSpan middle = pages[pages.size() / 2];
  std::string damaged = longer;
  damaged[middle.offset + middle.size / 2] = char(damaged[middle.offset + middle.size / 2] ^ 0x55);
  q4test::WriteFile(game / "bgm" / "x.ogg", damaged);
  q4test::WriteFile(game / "Report_Game.txt", "");
  ASSERT_EQ(bgm.Init(1, ogg, midi, 3), 1);
  ASSERT_EQ(bgm.SetFile(0, "bgm\\x.ogg", 100), 1);
  ASSERT_EQ(bgm.Play(0, 0, true, 0, true), 1);
  Render(os::kMusicRate);
  EXPECT_TRUE(Vox().playing);
  Render(os::kMusicRate * 6);
  EXPECT_FALSE(Vox().playing);
  EXPECT_EQ(log.Text(), "tune ended : bgm\\x.ogg ( damaged )\r\n");
  bgm.Release();
}

// Run only by the test below, in a process of its own: the address space is
// capped at what the process holds, so that the Ogg library cannot be
// mapped, as when a machine runs out of memory at start. Its box may be
// closed by a close signal.
TEST(media_BgmNoRoom, DISABLED_TheOggLibraryWithoutRoom) {
  const bool closedBySignal = std::getenv("Q4_BOX_CLOSED_BY_SIGNAL") != nullptr;
  static std::string boxes;
  boxes.reserve(4096);
  static bool bySignal;
  bySignal = closedBySignal;
  os::SetMessageBoxResponder([](const os::MessageBoxRecord& r) {
    boxes += r.text;
    boxes += '\n';
    if (bySignal) os::BeginEnding();  // the box's wait ended by a close signal
    return IDOK;
  });
  q4test::RecordTestEnv env;
  cVox vox;
  {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
    rlimit capped = saved;
    capped.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
    EXPECT_EQ(vox.Load(), 0);
    ::setrlimit(RLIMIT_AS, &saved);
  }
  os::SetMessageBoxResponder(nullptr);
  os::TakeMessageBoxRecords();
  os::SetEndingForTest(false);
  EXPECT_EQ(boxes.find("oggの初期化に失敗！"), std::string::npos) << boxes;
  EXPECT_TRUE(ClosedOnFailure());
  EXPECT_EQ(env.Log(), "異常終了 : メモリが不足しています！\r\n");
}

// The Ogg library cannot be loaded for want of room: that is no memory, its
// box and its line, the game ending on it with status 1, and never the box
// of a missing library (which start-up goes on after); the line is written
// before the box, so a box closed by a close signal keeps it.
TEST(media_BgmNoRoom, TheOggLibraryWithoutRoomIsToldAsMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "the box closed by a signal" : "the box answered");
    if (bySignal) ::setenv("Q4_BOX_CLOSED_BY_SIGNAL", "1", 1);
    std::string output;
    EXPECT_TRUE(q4test::RunTestInChild("media_BgmNoRoom.DISABLED_TheOggLibraryWithoutRoom", &output)) << output;
    ::unsetenv("Q4_BOX_CLOSED_BY_SIGNAL");
  }
}

// Zero crossings of the left channel per second: twice the frequency.
double Crossings(const std::vector<int16_t>& s, size_t from, size_t frames) {
  int n = 0;
  for (size_t i = from + 1; i < from + frames; ++i)
    if ((s[i * 2] >= 0) != (s[(i - 1) * 2] >= 0)) ++n;
  return n * double(os::kMusicRate) / double(frames);
}

TEST(media_OggPlayer, PlaysATonePitchTrueAndStopsOrLoopsAtTheEnd) {
  q4test::TempDir dir(true);
  os::SetMusicDeviceManual(true);
  struct Case {
    int rate, channels;
  } cases[] = {{44100, 2}, {22050, 1}};
  const q4test::VoxModule voxModule;
  ASSERT_NE(voxModule.create, nullptr);
  os::HMODULE module = voxModule.module;
  os::CreateVoxProc create = voxModule.create;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    if (!MakeOgg(dir.path() / "tone.ogg", c.rate, c.channels, 0.5)) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
    os::VoxObject* vox = create();
    EXPECT_EQ(vox->ops->Load(vox, "TONE.OGG"), 1);
    EXPECT_EQ(vox->ops->Load(vox, "none.ogg"), 0);
    ASSERT_EQ(vox->ops->Load(vox, "tone.ogg"), 1);
    vox->ops->Play(vox);
    std::vector<int16_t> out(44100 * 2);
    os::RenderMusic(out.data(), 44100);
    EXPECT_NEAR(Crossings(out, 2000, 18000), 880.0, 12.0);
    // Silent after the half second, and the player has stopped.
    for (size_t i = 22300 * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_FALSE(os::GetVoxState(vox).playing);

    // Looping: still the tone a second later; half volume halves it.
    vox->ops->SetLoop(vox, os::kVoxLoopForever);
    vox->ops->Play(vox);
    os::RenderMusic(out.data(), 44100);
    int peakFull = 0;
    for (size_t i = 30000 * 2; i < 40000 * 2; ++i) peakFull = std::max(peakFull, std::abs(int(out[i])));
    EXPECT_GT(peakFull, 8000);
    vox->ops->SetVolume(vox, 0.5f);
    os::RenderMusic(out.data(), 44100);
    int peakHalf = 0;
    for (size_t i = 30000 * 2; i < 40000 * 2; ++i) peakHalf = std::max(peakHalf, std::abs(int(out[i])));
    EXPECT_NEAR(peakHalf, peakFull / 2, peakFull / 20);
    EXPECT_TRUE(os::GetVoxState(vox).playing);
    vox->ops->Stop(vox);
    vox->ops->Delete(vox);
  }
  os::FreeLibrary(module);
  EXPECT_EQ(os::GetProcAddress(module, "CreateVox"), nullptr);  // gone with the library
  os::SetLibraryAbsent(os::kVorbisFileSoname, true);
  EXPECT_EQ(os::LoadLibrary("Vox.dll"), nullptr);
  os::SetLibraryAbsent(os::kVorbisFileSoname, false);
  os::SetMusicDeviceManual(false);
}

}  // namespace
