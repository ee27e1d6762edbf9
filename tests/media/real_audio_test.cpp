// The sound readers and players against real game audio that nobody here
// wrote (the shared test data's audio folder; see its README): sound effects
// in the WAV formats games of that era used, multi-track game music in
// Standard MIDI Files, and Ogg Vorbis sounds. Each test plays the files in
// place, as a game folder holding them under "audio", and skips when the
// folder is absent.
//
// The expected figures were taken once with tools independent of ours:
// rates, widths, channels and lengths with sox's soxi; the MIDI lengths and
// note counts with Python's mido (Debian python3-mido), MidiFile.length and
// the note_on / note_off messages of the merged tracks; the Ogg lengths
// agree with the granule position of each file's last page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "common/record_test_env.h"
#include "media/midi_player.h"
#include "media/sound.h"
#include "platform/internal/midi_lib.h"
#include "platform/internal/music_device.h"
#include "platform/window.h"
#include "test_util.h"
#include "vox_module.h"

namespace {

// The shared audio folder, or empty when it is absent.
std::filesystem::path AudioFolder() {
  const std::string root = q4test::SharedTestData();
  if (root.empty() || !std::filesystem::is_directory(std::filesystem::path(root) / "audio")) return {};
  return std::filesystem::path(root) / "audio";
}

// A game folder (the working directory, with the log open) that holds a copy
// of the shared audio folder as "audio" (a link to it would lead out of the
// game folder, and the players read nothing there): the players read the
// files under the relative names a game gives them.
class media_RealAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path audio = AudioFolder();
    if (audio.empty()) GTEST_SKIP() << "the shared audio test data is absent";
    std::filesystem::copy(audio, env_.dir().path() / "audio", std::filesystem::copy_options::recursive);
  }
  q4test::RecordTestEnv env_;
};

// ---- sound effects ----

struct WavFile {
  const char* name;
  DWORD rate;
  WORD channels, bits;
  DWORD frames;
};
const WavFile kWavFiles[] = {
    {"sound000.wav", 22050, 1, 8, 1524}, {"sound001.wav", 11025, 1, 8, 11813}, {"sound002.wav", 44100, 1, 8, 15782},
    {"sound013.wav", 22050, 1, 16, 6748}, {"sound029.wav", 8750, 1, 8, 5225},  {"sound043.wav", 11025, 1, 16, 3584},
    {"sound083.wav", 22050, 2, 8, 73676},
};

// Every effect loads into a buffer of its own rate, width and channel count
// and, played once, sounds through the mixer for the file's length at the
// mixer's rate.
TEST_F(media_RealAudio, EveryWavLoadsInItsOwnFormatAndPlaysItsWholeLength) {
  os::SetAudioDeviceMode(os::AudioDeviceMode::Offline);
  HWND window = os::CreateMessageWindow();
  ASSERT_TRUE(DS_Init(window, 22050, 8, 1));
  std::vector<DSSOUNDDEF> defs(std::size(kWavFiles));
  for (size_t i = 0; i < defs.size(); ++i)
    std::snprintf(defs[i].szFileName, sizeof defs[i].szFileName, "audio\\wav\\%s", kWavFiles[i].name);
  std::vector<DSSOUNDDATA> objects(defs.size());
  ASSERT_EQ(DS_LoadSounds(objects, defs, 0), 1);
  EXPECT_EQ(env_.Log(), "");

  for (size_t i = 0; i < defs.size(); ++i) {
    const WavFile& w = kWavFiles[i];
    SCOPED_TRACE(w.name);
    ASSERT_NE(objects[i].lpBuffers, nullptr);
    os::DirectSoundBuffer* buffer = objects[i].lpBuffers[0];
    WAVEFORMATEX f{};
    ASSERT_EQ(buffer->GetFormat(&f, sizeof f, nullptr), DS_OK);
    EXPECT_EQ(f.nSamplesPerSec, w.rate);
    EXPECT_EQ(f.nChannels, w.channels);
    EXPECT_EQ(f.wBitsPerSample, w.bits);
    EXPECT_EQ(buffer->Data()->bytes.size(), size_t(w.frames) * w.channels * w.bits / 8);

    // Pulled in small steps until the buffer stops by itself.
    DS_Play(objects[i], 0);
    constexpr size_t kStep = 8;
    std::vector<int16_t> out(kStep * 2);
    size_t mixed = 0;
    int peak = 0;
    DWORD status = DSBSTATUS_PLAYING;
    while ((status & DSBSTATUS_PLAYING) && mixed < size_t(os::kMixRate) * 10) {
      os::MixAudio(out.data(), kStep);
      mixed += kStep;
      for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
      buffer->GetStatus(&status);
    }
    const double want = double(w.frames) * os::kMixRate / w.rate;
    EXPECT_NEAR(double(mixed), want, os::kMixRate / 1000.0) << "frames at the mixer's rate";
    EXPECT_GT(peak, 1000) << "the effect was heard";
  }
  DS_End();
  os::DestroyMessageWindow(window);
  os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
}

// ---- music ----

// Counts what a stream plays: notes started and ended per channel and key,
// and the frame of the last message.
struct NoteSink : os::MidiSink {
  std::mutex mutex;
  uint64_t frames = 0;
  uint64_t lastFrame = 0;
  int ons = 0, offs = 0, strayOffs = 0;
  std::map<int, int> sounding;  // channel * 128 + key -> notes started and not ended
  void ShortMsg(DWORD message) override {
    std::lock_guard<std::mutex> lock(mutex);
    const int kind = int(message & 0xF0), key = int(message & 0x0F) * 128 + int(message >> 8 & 0x7F);
    const int velocity = int(message >> 16 & 0x7F);
    lastFrame = frames;
    if (kind == 0x90 && velocity > 0) {
      ++ons;
      ++sounding[key];
    } else if (kind == 0x80 || kind == 0x90) {
      ++offs;
      if (sounding[key] > 0) --sounding[key];
      else ++strayOffs;
    }
  }
  void LongMsg(const uint8_t*, size_t) override {}
  void AllNotesOff() override {}
  void Render(int32_t*, int n) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames += uint64_t(n);
  }
  int StillSounding() {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& [key, count] : sounding) n += count;
    return n;
  }
};

struct MidiFile {
  const char* name;
  double seconds;  // from the start to the end of the longest track
  int notes;       // note-ons, each with its note-off
};
const MidiFile kMidiFiles[] = {
    {"music000.mid", 1672.0625, 20658},
    {"music003.mid", 1199.879167, 14830},
    {"music005.mid", 602.901676, 27003},
    {"music009.mid", 600.816201, 27685},
};

// Each tune is converted by the SMF reader and played by the stream player,
// not looping, until the player stops at the end of the track: the end
// falls at the file's length, and every note started is ended.
TEST_F(media_RealAudio, EveryMidiFilePlaysToItsEndWithEachNoteEnded) {
  os::SetMusicDeviceManual(true);
  for (const MidiFile& m : kMidiFiles) {
    SCOPED_TRACE(m.name);
    NoteSink sink;
    os::SetMidiOutTestSink(&sink);
    std::vector<cMidi*> players(1, nullptr);
    const std::string name = std::string("audio\\midi\\") + m.name;
    ASSERT_EQ(PlayMidiChannel(players, 0, name.c_str(), false), 1);
    // The music advances only as it is rendered; after each step the
    // player's thread has taken what the step played.
    constexpr int kStep = 256;
    std::vector<int16_t> out(kStep * 2);
    const uint64_t limit = uint64_t((m.seconds + 10) * os::kMusicRate);
    uint64_t rendered = 0;
    while (players[0]->State() != 0 && rendered < limit) {
      os::RenderMusic(out.data(), kStep);
      rendered += kStep;
      ASSERT_TRUE(players[0]->WaitIdle(5000));
    }
    EXPECT_EQ(players[0]->State(), 0) << "stopped at the end of the track";
    // The end lies within the last step rendered.
    EXPECT_NEAR(double(rendered) / os::kMusicRate, m.seconds, 0.010);
    EXPECT_NEAR(double(sink.lastFrame) / os::kMusicRate, m.seconds, 0.010);
    EXPECT_EQ(sink.ons, m.notes);
    EXPECT_EQ(sink.offs, m.notes);
    EXPECT_EQ(sink.strayOffs, 0);
    EXPECT_EQ(sink.StillSounding(), 0);
    EXPECT_EQ(env_.Log(), "");
    delete players[0];
    os::SetMidiOutTestSink(nullptr);
  }
  os::SetMusicDeviceManual(false);
}

// ---- Ogg ----

struct OggFile {
  const char* name;
  int64_t frames;
};
const OggFile kOggFiles[] = {{"bell.ogg", 6151}, {"complete.ogg", 48022}};

// Each file is decoded to its last frame by the Ogg player (44100 Hz
// stereo, the music's own rate) and then the player stops.
TEST_F(media_RealAudio, EveryOggFileDecodesWhole) {
  os::SetMusicDeviceManual(true);
  const q4test::VoxModule voxModule;
  ASSERT_NE(voxModule.create, nullptr);
  for (const OggFile& o : kOggFiles) {
    SCOPED_TRACE(o.name);
    os::VoxObject* vox = voxModule.create();
    const std::string name = std::string("audio\\ogg\\") + o.name;
    ASSERT_EQ(vox->ops->Load(vox, name.c_str()), 1);
    vox->ops->Play(vox);
    std::vector<int16_t> out(1024 * 2);
    int64_t rendered = 0;
    int peak = 0;
    while (os::GetVoxState(vox).playing && rendered < o.frames + os::kMusicRate) {
      os::RenderMusic(out.data(), 1024);
      rendered += 1024;
      for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
    }
    EXPECT_FALSE(os::GetVoxState(vox).playing);
    EXPECT_EQ(os::GetVoxState(vox).framesPlayed, o.frames);
    EXPECT_GT(peak, 1000) << "the sound was heard";
    vox->ops->Delete(vox);
  }
  os::FreeLibrary(voxModule.module);
  os::SetMusicDeviceManual(false);
}

}  // namespace
