#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "media/midi_player.h"
#include "midi_test_util.h"
#include "platform/internal/midi_lib.h"
#include "platform/modules.h"
#include "platform/internal/music_device.h"
#include "platform/sound_fonts.h"

namespace {

using q4test::Bytes;
using q4test::LogCapture;
using q4test::SmfHeader;
using q4test::Track;

// Records what a stream plays, with the frame at which it was played.
struct RecordingSink : os::MidiSink {
  std::mutex mutex;
  uint64_t frames = 0;
  std::vector<std::pair<uint64_t, DWORD>> shorts;
  std::vector<std::string> longs;
  int notesOff = 0;
  void ShortMsg(DWORD message) override {
    std::lock_guard<std::mutex> lock(mutex);
    shorts.emplace_back(frames, message);
  }
  void LongMsg(const uint8_t* data, size_t size) override {
    std::lock_guard<std::mutex> lock(mutex);
    longs.emplace_back(reinterpret_cast<const char*>(data), size);
  }
  void AllNotesOff() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++notesOff;
  }
  void Render(int32_t*, int n) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames += uint64_t(n);
  }
  std::vector<std::pair<uint64_t, DWORD>> Shorts() {
    std::lock_guard<std::mutex> lock(mutex);
    return shorts;
  }
};

// Streams play into the sink, and the music advances only as the test renders.
struct media_MidiStream : ::testing::Test {
  LogCapture log;
  RecordingSink sink;
  std::vector<cMidi*> players = std::vector<cMidi*>(1, nullptr);
  media_MidiStream() {
    os::SetMusicDeviceManual(true);
    os::SetMidiOutTestSink(&sink);
  }
  ~media_MidiStream() override {
    for (cMidi* p : players) delete p;
    os::SetMidiOutTestSink(nullptr);
    os::SetMusicDeviceManual(false);
  }
  void Write(const std::string& name, const std::string& bytes) { q4test::WriteFile(log.Dir().path() / name, bytes); }
  // Renders in steps of 512 frames; after each step the player's thread has
  // handled every callback of the step.
  void Render(int frames) {
    std::vector<int16_t> out(512 * 2);
    for (int done = 0; done < frames; done += 512) {
      os::RenderMusic(out.data(), std::min(512, frames - done));
      if (players[0]) {
        ASSERT_TRUE(players[0]->WaitIdle(5000));
      }
    }
  }
};

// Division 96: one tick is 500000 / 96 microseconds at the starting tempo,
// 229.6875 frames at 44100 Hz. The tempo halves at tick 96 (in track 1), a
// text event sits at tick 48 of track 2, and the notes of track 2 fall at
// ticks 0, 96 and 192; the track ends at 200.
std::string TempoSong() {
  std::string t1 = Bytes({0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00});
  std::string t2 = Bytes({0x00, 0x90, 0x3C, 0x64,
                          0x30, 0xFF, 0x01, 0x02, 'h', 'i',
                          0x30, 0x90, 0x3E, 0x64,
                          0x60, 0x90, 0x40, 0x64,
                          0x08, 0xFF, 0x2F, 0x00});
  return SmfHeader(1, 2, 96) + Track(t1) + Track(t2);
}

TEST_F(media_MidiStream, EventsPlayInOrderAtTheirTicksAcrossATempoChange) {
  Write("bgm/song.mid", TempoSong());
  ASSERT_EQ(PlayMidiChannel(players, 0, "bgm\\song.mid", false), 1);
  Render(44100);
  auto got = sink.Shorts();
  // Tick 96 at 0.5 s; the 96 ticks after it at half the time: 0.25 s. The
  // text event's delta is carried, so tick 96 is not played at tick 48.
  std::vector<std::pair<uint64_t, DWORD>> expect = {{0, 0x643C90}, {22050, 0x643E90}, {33075, 0x644090}};
  EXPECT_EQ(got, expect);
  EXPECT_EQ(players[0]->State(), 0);  // stopped at the end of the track, no loop

  Render(44100);  // and it stays silent
  EXPECT_EQ(sink.Shorts().size(), 3u);
}

TEST_F(media_MidiStream, LoopStartsAgainFromTheFirstEventAtTheStartingTempo) {
  Write("song.mid", TempoSong());
  ASSERT_EQ(PlayMidiChannel(players, 0, "song.mid", true), 1);
  Render(44100 * 2);
  auto got = sink.Shorts();
  ASSERT_GE(got.size(), 6u);
  // The end (tick 200) is at 33075 + 8 ticks of 114.84375 frames = 33993; the
  // player starts again within the step in which it heard of the end.
  uint64_t again = got[3].first;
  EXPECT_GE(again, 33993u);
  EXPECT_LT(again, 33993u + 1024);
  EXPECT_EQ(got[3].second, 0x643C90u);
  EXPECT_EQ(got[4], std::make_pair(again + 22050, DWORD(0x643E90)));
  EXPECT_EQ(got[5], std::make_pair(again + 33075, DWORD(0x644090)));
  EXPECT_EQ(players[0]->State(), 1);
}

TEST_F(media_MidiStream, PauseAndRestartContinueWhereItStopped) {
  Write("song.mid", TempoSong());
  ASSERT_EQ(PlayMidiChannel(players, 0, "song.mid", false), 1);
  Render(512 * 20);  // 10240 frames
  players[0]->Stop(1);
  EXPECT_EQ(players[0]->State(), 2);
  Render(512 * 40);  // 20480 frames of pause: nothing plays
  EXPECT_EQ(sink.Shorts().size(), 1u);
  players[0]->Restart(0);
  EXPECT_EQ(players[0]->State(), 1);
  Render(44100);
  auto got = sink.Shorts();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].first, 22050u + 20480u);
  EXPECT_EQ(got[2].first, 33075u + 20480u);

  // Stop and rewind: the next start plays from the first event.
  players[0]->Stop(0);
  EXPECT_EQ(players[0]->State(), 0);
  uint64_t at = sink.frames;
  players[0]->Restart(0);
  Render(512);
  got = sink.Shorts();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3], std::make_pair(at, DWORD(0x643C90)));
}

TEST_F(media_MidiStream, ALongSongIsRefilledBufferByBufferWithoutAGap) {
  // 3000 notes of two events each, 12 bytes a record: several buffers.
  std::string events;
  for (int i = 0; i < 3000; ++i) events += Bytes({i ? 0x02 : 0x00, 0x90, 0x3C, 0x64, 0x02, 0x80, 0x3C, 0x00});
  events += Bytes({0x00, 0xFF, 0x2F, 0x00});
  Write("long.mid", SmfHeader(0, 1, 96) + Track(events));
  ASSERT_EQ(PlayMidiChannel(players, 0, "long.mid", false), 1);
  Render(int(12000 * 229.6875) + 2048);
  auto got = sink.Shorts();
  ASSERT_EQ(got.size(), 6000u);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].first, uint64_t(double(i * 2) * 229.6875)) << i;
    ASSERT_EQ(got[i].second, i % 2 ? 0x3C80u : 0x643C90u) << i;
  }
  EXPECT_EQ(players[0]->State(), 0);
}

TEST_F(media_MidiStream, FillBufferWritesTheRecordsOfTheEventTable) {
  // A player whose buffers the test fills itself.
  std::string events = Bytes({0x00, 0xF0, 0x03, 0x41, 0x10, 0xF7,     // system exclusive, 4 bytes with F0
                              0x05, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo
                              0x01, 0xFF, 0x03, 0x01, 'x',              // name: no record, delta carried
                              0x02, 0xC3, 0x07,                         // program change: one data byte
                              0x03, 0xB3, 0x07, 0x64,                   // control change
                              0x04, 0xFF, 0x2F, 0x00});
  Write("t.mid", SmfHeader(0, 1, 96) + Track(events));
  cMidi player("t.mid");
  ASSERT_TRUE(player.HasImage());
  std::vector<char> data(200);
  os::MIDIHDR h{};
  h.lpData = data.data();
  h.dwBufferLength = 200;
  uint32_t used = player.FillBuffer(kSmfFirstEvent, &h);
  EXPECT_EQ(used, events.size());
  auto word = [&](size_t at) {
    DWORD w;
    std::memcpy(&w, data.data() + at, 4);
    return w;
  };
  ASSERT_EQ(h.dwBytesRecorded, 16u + 12 * 4);
  EXPECT_EQ(word(0), 0u);
  EXPECT_EQ(word(8), 0x80000004u);
  EXPECT_EQ(std::string(data.data() + 12, 4), Bytes({0xF0, 0x41, 0x10, 0xF7}));
  EXPECT_EQ(word(16), 5u);
  EXPECT_EQ(word(24), 0x0107A120u);
  EXPECT_EQ(word(28), 3u);  // 1 carried from the name + 2
  EXPECT_EQ(word(36), 0x07C3u);
  EXPECT_EQ(word(40), 3u);
  EXPECT_EQ(word(48), 0x6407B3u);
  EXPECT_EQ(word(52), 4u);
  EXPECT_EQ(word(60), 0x40002FFFu);

  // A buffer that holds three records: the third asks for the refill, and
  // the next one starts at the event that did not fit.
  h.dwBufferLength = 16 + 12 * 2;
  used = player.FillBuffer(kSmfFirstEvent, &h);
  EXPECT_EQ(h.dwBytesRecorded, 40u);
  EXPECT_EQ(word(36), 0x40000000u | 0x07C3u);
  uint32_t rest = player.FillBuffer(kSmfFirstEvent + used, &h);
  EXPECT_EQ(used + rest, events.size());
  EXPECT_EQ(h.dwBytesRecorded, 24u);
  EXPECT_EQ(word(0), 3u);
  EXPECT_EQ(word(8), 0x6407B3u);  // the last record here is the end, with its own flag
  EXPECT_EQ(word(20), 0x40002FFFu);
}

TEST_F(media_MidiStream, ASystemExclusiveLargerThanABufferIsSkippedWithALogLine) {
  std::string big(30000, char(0x11));
  std::string events = Bytes({0x00, 0xF0, 0x81, 0xEA, 0x30}) + big +  // 30000 bytes
                       Bytes({0x10, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00});
  Write("big.mid", SmfHeader(0, 1, 96) + Track(events));
  ASSERT_EQ(PlayMidiChannel(players, 0, "big.mid", false), 1);
  Render(16 * 230 + 1024);
  auto got = sink.Shorts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, uint64_t(16 * 229.6875));  // the skipped event's delta is kept
  EXPECT_TRUE(log.Has("Midi big.mid Out システムエクスクルーシブが大きすぎます(30001)"));
}

size_t ThreadCount() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// The count once it has settled at `want`: a joined thread may stay listed a
// moment after its join returned.
size_t SettledThreadCount(size_t want) {
  size_t n = ThreadCount();
  for (int i = 0; i < 200 && n != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    n = ThreadCount();
  }
  return n;
}

TEST_F(media_MidiStream, EachNewTuneEndsTheOldPlayersThread) {
  Write("song.mid", TempoSong());
  ASSERT_EQ(PlayMidiChannel(players, 0, "song.mid", true), 1);
  size_t base = ThreadCount();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(PlayMidiChannel(players, 0, "song.mid", true), 1);
    Render(512);
  }
  EXPECT_EQ(SettledThreadCount(base), base);
  // Names without the exact extension "mid", a missing file and a bad
  // channel play nothing.
  EXPECT_EQ(PlayMidiChannel(players, 0, "song.MID", true), 0);
  EXPECT_EQ(PlayMidiChannel(players, 0, "nothere.mid", true), 0);
  EXPECT_EQ(PlayMidiChannel(players, 1, "song.mid", true), 0);
  EXPECT_EQ(SettledThreadCount(base - 1), base - 1);
}

// Without FluidSynth, or without a SoundFont for it, the stream does not
// open and the tune fails; the log line names the one that is missing. A
// SoundFont that is there but does not load (a damaged file, named in a line
// of its own before) is named as found and not loaded: installing its
// package would change nothing.
TEST(media_MidiPlayer, WithoutFluidSynthOrASoundFontTheTuneFailsAndTheLogNamesWhatIsMissing) {
  struct Case {
    const char* name;
    bool library, fonts;  // marked absent
    std::string missing;
    bool damaged = false;  // the one SoundFont looked for is a damaged file, "bad.sf2"
  };
  const Case cases[] = {
      {"no FluidSynth", true, false, "FluidSynth is missing : libfluidsynth.so.3"},
      {"no SoundFont", false, true, "no General MIDI SoundFont : timgm6mb-soundfont or fluid-soundfont-gm"},
      {"a damaged SoundFont", false, false, "the SoundFont found did not load : {dir}/bad.sf2", true},
  };
  struct KeepCandidates {
    ~KeepCandidates() { os::SetSoundFontCandidates({}); }
  } keep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.library && !os::FluidSynthAvailable()) GTEST_SKIP() << "FluidSynth is not installed";
    LogCapture log;
    os::SetMusicDeviceManual(true);
    os::SetLibraryAbsent(os::kFluidSynthSoname, c.library);
    os::SetSoundFontsAbsent(c.fonts);
    std::string missing = c.missing;
    std::string before;  // the lines logged before the tune's
    if (c.damaged) {
      const std::string dir = std::filesystem::canonical(log.Dir().path()).string();
      q4test::WriteFile(dir + "/bad.sf2", std::string(4096, 'Z'));
      os::SetSoundFontCandidates({dir + "/bad.sf2"});
      missing.replace(missing.find("{dir}"), 5, dir);
      before = "SoundFont " + dir + "/bad.sf2 の読み込みに失敗しました ( ";
    }
    q4test::WriteFile(log.Dir().path() / "song.mid", TempoSong());
    std::vector<cMidi*> players(1, nullptr);
    EXPECT_EQ(PlayMidiChannel(players, 0, "song.mid", true), 0);
    ASSERT_NE(players[0], nullptr);
    EXPECT_FALSE(players[0]->IsOpen());
    players[0]->Stop(1);  // the operations of a player without a stream do nothing
    players[0]->Restart(1);
    delete players[0];
    const std::string line = "Midi song.mid Open " + GetMidiErrorText(os::MMSYSERR_NODRIVER) + " ( " + missing + " )\r\n";
    const std::string text = log.Text();
    if (before.empty()) {
      EXPECT_EQ(text, line);
    } else {
      // The SoundFont's own line (with FluidSynth's words), then the tune's.
      EXPECT_EQ(text.substr(0, before.size()), before) << text;
      const size_t at = text.find("Midi song.mid");
      EXPECT_NE(at, std::string::npos) << text;
      if (at != std::string::npos) {
        EXPECT_EQ(text.substr(at), line) << "one line of the tune, the last";
      }
    }
    os::SetSoundFontsAbsent(false);
    os::SetLibraryAbsent(os::kFluidSynthSoname, false);
    os::SetMusicDeviceManual(false);
  }
}

}  // namespace
