// Sound effects: WAV files written byte by byte from the RIFF layout, loaded
// into buffers and duplicates, played in turn, with the mix pulled by the
// test (the device offline) and the log and trace read back.
#include "media/sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "common/record_test_env.h"
#include "wav_writer.h"

namespace {

using namespace q4test;

// Each test runs with the audio device offline, so the mixer produces output only when a test
// calls Pull. Each test also gets its own RecordTestEnv and message window. TearDown ends sound
// itself, so a test that stops early still leaves the mixer closed, and then it restores the
// device mode for later tests.
class media_Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    // DS_Init reads whatever mode is current, so the mode is set before anything opens.
    os::SetAudioDeviceMode(os::AudioDeviceMode::Offline);
    env_ = std::make_unique<RecordTestEnv>();
    window_ = os::CreateMessageWindow();
  }
  void TearDown() override {
    // This runs even after tests that already ended sound, which a second DS_End allows.
    DS_End();
    EXPECT_FALSE(os::GetMixer().IsOpen());
    os::DestroyMessageWindow(window_);
    env_.reset();
    os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
  }

  void Write(const std::string& name, const std::string& bytes) {
    WriteFile(env_->dir().path() / name, bytes);
  }
  // Builds one definition. buffers is the number of copies to make, and volume is the effect's own
  // level, used when the load passes 0.
  static DSSOUNDDEF Def(const char* file, int32_t buffers = 1, int32_t volume = 0) {
    DSSOUNDDEF d;
    std::strcpy(d.szFileName, file);
    d.nBuffers = buffers;
    d.nVolume = volume;
    return d;
  }
  // Loads one effect from one file; the object list lives in the fixture.
  DSSOUNDDATA& LoadOne(const char* file, int32_t buffers = 1, int32_t volume = 0) {
    // Both vectors are replaced, so any reference an earlier LoadOne returned no longer points
    // into them; each test keeps only to the newest one.
    defs_ = {Def(file, buffers, volume)};
    objects_.assign(1, DSSOUNDDATA{});
    EXPECT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
    return objects_[0];
  }
  static std::vector<int16_t> Pull(size_t frames) {
    // The mix is interleaved stereo 16-bit, two values per frame, so n frames give 2n values. A
    // mono effect appears in both channels.
    std::vector<int16_t> out(frames * 2);
    os::MixAudio(out.data(), frames);
    return out;
  }
  static DWORD Position(os::DirectSoundBuffer* b) {
    // play starts at 99 so that a call which left it unset would show.
    DWORD play = 99, write = 0;
    b->GetCurrentPosition(&play, &write);
    return play;
  }
  static bool Playing(os::DirectSoundBuffer* b) {
    DWORD s = 0;
    b->GetStatus(&s);
    return s & DSBSTATUS_PLAYING;
  }

  std::unique_ptr<RecordTestEnv> env_;
  HWND window_ = nullptr;
  std::vector<DSSOUNDDATA> objects_;
  std::vector<DSSOUNDDEF> defs_;
};

TEST_F(media_Sound, InitSetsThePrimaryFormatAndEndReleasesEverything) {
  // At 22050 Hz, 8-bit mono, a frame is one byte, so block align is 1 and the rate is 22050 bytes
  // a second.
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  ASSERT_NE(lpDS, nullptr);
  ASSERT_NE(lpDSPrimary, nullptr);
  WAVEFORMATEX f{};
  ASSERT_EQ(lpDSPrimary->GetFormat(&f, sizeof f, nullptr), DS_OK);
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(f.wBitsPerSample, 8);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nBlockAlign, 1);
  EXPECT_EQ(f.nAvgBytesPerSec, 22050u);

  Write("a.wav", PcmWav(1, 22050, 8, "\x90\x70\x90\x70"));
  DSSOUNDDATA& o = LoadOne("a.wav", 2);
  ASSERT_NE(o.lpBuffers, nullptr);
  // DS_End also empties the objects that DS_LoadSounds made, which here means the fixture's
  // vector: it clears their buffer pointers and counts and closes the mixer.
  DS_End();
  EXPECT_EQ(lpDS, nullptr);
  EXPECT_EQ(lpDSPrimary, nullptr);
  EXPECT_EQ(objects_[0].lpBuffers, nullptr);
  EXPECT_EQ(objects_[0].nBuffers, 0);
  EXPECT_FALSE(os::GetMixer().IsOpen());
  DS_End();  // a second end does nothing
}

TEST_F(media_Sound, FailedInitLeavesSoundOffWithItsTraceLine) {
  os::SetAudioDeviceMode(os::AudioDeviceMode::Unavailable);
  // With the device unavailable, creation fails at its first step and writes only this trace line.
  EXPECT_FALSE(DS_Init(window_, 22050, 8, 1));
  EXPECT_EQ(lpDS, nullptr);
  EXPECT_EQ(env_->Trace(), "DIRECTSOUNDCREATE_ERR!\r\n");

  os::SetAudioDeviceMode(os::AudioDeviceMode::Offline);
  EXPECT_FALSE(DS_Init(nullptr, 22050, 8, 1));  // no window to cooperate with
  EXPECT_EQ(lpDS, nullptr);
  EXPECT_EQ(lpDSPrimary, nullptr);
  // The failed cooperative-level step leaves no mixer open and no device objects. Its trace line
  // follows the earlier one.
  EXPECT_FALSE(os::GetMixer().IsOpen());
  EXPECT_EQ(env_->Trace(), "DIRECTSOUNDCREATE_ERR!\r\nSETCOOPERATIVELEVEL_ERR!\r\n");
  EXPECT_EQ(env_->Log(), "");  // only the trace

  // Without sound every operation does nothing and reports success.
  Write("a.wav", PcmWav(1, 22050, 8, "\x90\x70"));
  defs_ = {Def("a.wav")};
  objects_.assign(1, DSSOUNDDATA{});
  // The load still reports success but makes no buffers, and each call below returns a neutral
  // value instead of failing.
  EXPECT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
  EXPECT_EQ(objects_[0].lpBuffers, nullptr);
  EXPECT_TRUE(DS_CreateSound(objects_[0], "a.wav", 1, 0));
  EXPECT_EQ(objects_[0].lpBuffers, nullptr);
  DS_Play(objects_[0], 0);
  EXPECT_EQ(DS_SetVolume(objects_[0], 0, -100, 0), 0);
  EXPECT_EQ(DS_GetVolume(objects_[0], 0), 0);
  PlayCursorSE(kCursorDirUp, kCursorSEBoth, 0);
  DS_End();
}

TEST_F(media_Sound, LoadsEachPcmFormatIntoABufferOfTheFilesOwnFormat) {
  // The primary format is 22050 Hz 8-bit mono, yet each buffer below takes its own file's format.
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  struct Case {
    const char* what;
    std::string file;
    WORD channels, bits;
    DWORD rate;
    std::string data;
  };
  std::string s16 = Samples16({1000, -1000, 32767, -32768});
  std::string s8 = Samples8({0, 128, 255, 1, 2, 3});
  const Case cases[] = {
      {"16-bit stereo 44100", PcmWav(2, 44100, 16, s16), 2, 16, 44100, s16},
      {"16-bit mono 11025", PcmWav(1, 11025, 16, s16), 1, 16, 11025, s16},
      {"8-bit mono 22050", PcmWav(1, 22050, 8, s8), 1, 8, 22050, s8},
      {"8-bit stereo 8000", PcmWav(2, 8000, 8, s8), 2, 8, 8000, s8},
      {"18-byte format chunk",
       Riff(Chunk("fmt ", FmtBody(1, 2, 48000, 16, 0)) + Chunk("data", s16)), 2, 16, 48000, s16},
      {"other chunks around and an odd data size",
       Riff(Chunk("LIST", "INFOISFT\x05\0\0\0abcde") + Chunk("fmt ", FmtBody(1, 1, 22050, 8)) +
            Chunk("fact", "\x07\0\0\0") + Chunk("data", "\x01\x02\x03\x04\x05") + Chunk("smpl", "z")),
       1, 8, 22050, "\x01\x02\x03\x04\x05"},
      {"RIFF size larger than the file",
       Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16)) + Chunk("data", s16), "WAVE", 0x7FFFFFFF), 1, 16,
       22050, s16},
  };
  // Each case rewrites fx.wav and loads it into a fresh one-copy object. The buffer holds the data
  // chunk's bytes unchanged, including the odd five-byte case. The LIST, fact and smpl chunks, and
  // a RIFF size of 0x7FFFFFFF past the end of the file, are passed over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("fx.wav", c.file);
    DSSOUNDDATA& o = LoadOne("fx.wav");
    ASSERT_NE(o.lpBuffers, nullptr);
    EXPECT_EQ(o.nBuffers, 1);
    EXPECT_STREQ(o.szName, "fx.wav");
    WAVEFORMATEX f{};
    ASSERT_EQ(o.lpBuffers[0]->GetFormat(&f, sizeof f, nullptr), DS_OK);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.nSamplesPerSec, c.rate);
    const auto& bytes = o.lpBuffers[0]->Data()->bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.data);
    // Released each time so that the next case starts with no device buffers held.
    DS_ReleaseSound(o);
  }
  EXPECT_EQ(env_->Log(), "");
}

TEST_F(media_Sound, BadFilesAreRefusedWithTheirMessagesAndPlayNothing) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  const std::string fail = "bad.wav の読み込みに失敗しました！\r\n";
  const std::string head = "bad.wav の読み込みに失敗しました…\r\n";
  const std::string pcmOnly = "本ソフトではPCM形式のみ再生できます。\r\n";
  struct Case {
    const char* what;
    std::string file;  // empty: no file at all
    std::string log;   // what the log and the trace get
    // Most cases write the same lines to the log and the trace. traceOnly adds lines seen only in
    // the trace, used for files that parse but whose buffer cannot be made.
    std::string traceOnly = "";
  };
  std::string fmt = Chunk("fmt ", FmtBody(1, 1, 22050, 8));
  // In the cut format case, 30 bytes are kept: 12 RIFF header bytes plus the 8-byte chunk header
  // leave 10 of the 16 declared format bytes. The cut-short data chunk declares 4000 bytes and
  // holds 4.
  const Case cases[] = {
      {"a missing file", "", fail},
      {"not a RIFF file", "RIFX" + std::string(40, 'x'), head + "不正なファイルです。\r\n" + fail},
      {"a RIFF form of another type", Riff(fmt + Chunk("data", "ab"), "AVI "),
       head + "不正なファイルです。\r\n" + fail},
      {"IEEE float in an 18-byte format chunk",
       Riff(Chunk("fmt ", FmtBody(3, 1, 22050, 32, 0)) + Chunk("data", "abcd")),
       head + "PCM形式以外の形式です。\r\n" + pcmOnly + fail},
      {"a 20-byte format chunk",
       Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 8, 2) + "xy") + Chunk("data", "ab")),
       head + "対応していない形式か、不正なwavファイルです。\r\n" + pcmOnly + fail},
      {"a format chunk cut by the end of the file", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 8), 16)).substr(0, 30),
       fail},
      {"no format chunk", Riff(Chunk("data", "abcd")), fail},
      {"no data chunk", Riff(fmt), fail},
      {"an empty data chunk", Riff(fmt + Chunk("data", "")), fail},
      {"a data chunk cut short", Riff(fmt + Chunk("data", "abcd", 4000)), fail},
      {"24-bit samples", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 24)) + Chunk("data", "abcdef")), "",
       "bad.wav生成失敗！\r\n"},
      {"fewer bytes than a buffer holds", Riff(fmt + Chunk("data", "ab")), "", "bad.wav生成失敗！\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The wav and both report files are removed and Report_Game.txt is recreated empty, so each
    // case's log and trace hold only its own lines.
    std::filesystem::remove(env_->dir().path() / "bad.wav");
    std::filesystem::remove(env_->dir().path() / "Report_Game.txt");
    std::filesystem::remove(env_->dir().path() / "DU_Vadi.txt");
    WriteFile(env_->dir().path() / "Report_Game.txt", "");
    if (!c.file.empty()) Write("bad.wav", c.file);
    // Three copies are asked for. A refused file still leaves the object with no buffers and a
    // count of 0.
    DSSOUNDDATA& o = LoadOne("bad.wav", 3);
    EXPECT_EQ(o.lpBuffers, nullptr);
    EXPECT_EQ(o.nBuffers, 0);
    EXPECT_EQ(env_->Log(), c.log);
    EXPECT_EQ(env_->Trace(), c.log + c.traceOnly);
    DS_Play(o, 0);  // plays nothing, touches nothing
    EXPECT_EQ(o.nNext, 0);
  }
}

// The definitions come from the game's data: a slot that names no file is
// left unmade without a word, and a name that leaves the game folder is
// reported as a missing file, although the file is there.
TEST_F(media_Sound, EmptyNamesAreSkippedAndNamesOutsideTheGameFolderAreMissingFiles) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("fx.wav", PcmWav(1, 22050, 8, "\x90\x70\x90\x70"));
  const std::string absolute = (env_->dir().path() / "fx.wav").string();
  // climbing goes up to the parent folder and back down by the game folder's own name, so it
  // reaches the same fx.wav through a path that leaves the folder.
  const std::string climbing = "..\\" + env_->dir().path().filename().string() + "\\fx.wav";
  defs_ = {Def(""), Def("fx.wav"), Def(absolute.c_str()), Def(climbing.c_str()), Def("")};
  objects_.assign(defs_.size(), DSSOUNDDATA{});
  // The load returns 1 even though four of the five slots end unmade; the failures show only in
  // the objects and the log.
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
  EXPECT_EQ(objects_[0].lpBuffers, nullptr);
  EXPECT_NE(objects_[1].lpBuffers, nullptr);
  EXPECT_EQ(objects_[2].lpBuffers, nullptr);
  EXPECT_EQ(objects_[3].lpBuffers, nullptr);
  EXPECT_EQ(objects_[4].lpBuffers, nullptr);
  const std::string lines =
      absolute + " の読み込みに失敗しました！\r\n" + climbing + " の読み込みに失敗しました！\r\n";
  EXPECT_EQ(env_->Log(), lines);
  EXPECT_EQ(env_->Trace(), lines);
  DSWAVEDATA w;
  // DS_LoadWave applies the same folder rule on its own and leaves lpData null.
  EXPECT_FALSE(DS_LoadWave(absolute.c_str(), &w));
  EXPECT_EQ(w.lpData, nullptr);
}

TEST_F(media_Sound, LoadWaveReportsTheFormatAndTheSamples) {
  // DS_LoadWave works on its own: a missing file is false with no message.
  DSWAVEDATA w;
  EXPECT_FALSE(DS_LoadWave("none.wav", &w));
  EXPECT_EQ(w.lpData, nullptr);
  // A 16-byte format chunk leaves the extra-size word 0.
  std::string file = Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("data", Samples16({7, -7})));
  Write("w.wav", file);
  ASSERT_TRUE(DS_LoadWave("w.wav", &w));
  EXPECT_EQ(w.wfx.wFormatTag, 1);
  EXPECT_EQ(w.wfx.nChannels, 2);
  EXPECT_EQ(w.wfx.nSamplesPerSec, 44100u);
  // Two channels of 2 bytes make block align 4, and 44100 * 4 = 176400 bytes a second.
  EXPECT_EQ(w.wfx.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(w.wfx.nBlockAlign, 4);
  EXPECT_EQ(w.wfx.wBitsPerSample, 16);
  EXPECT_EQ(w.wfx.cbSize, 0);
  ASSERT_EQ(w.dwSize, 4u);
  // Samples are little-endian: 7 is 07 00 and -7 is F9 FF.
  EXPECT_EQ(std::memcmp(w.lpData, "\x07\x00\xF9\xFF", 4), 0);
  // Frees the samples and sets lpData back to null.
  DS_FreeWave(&w);
  EXPECT_EQ(w.lpData, nullptr);
  EXPECT_EQ(env_->Log(), "");
}

TEST_F(media_Sound, PlayUsesTheCopiesInTurnAndCutsOffTheOldest) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  // 100 frames of mono 16-bit at 44100 Hz, every sample 1000.
  Write("step.wav", PcmWav(1, 44100, 16, Samples16(std::vector<int16_t>(100, 1000))));
  DSSOUNDDATA& o = LoadOne("step.wav", 3);
  ASSERT_EQ(o.nBuffers, 3);
  for (int k = 0; k < 3; ++k) {
    ASSERT_NE(o.lpBuffers[k], nullptr);
    EXPECT_EQ(o.lpBuffers[k]->Data(), o.lpBuffers[0]->Data());  // one copy of the samples
  }
  // Each play is followed by 10 pulled frames. Copy 0 has run 30 frames, copy 1 has run 20 and
  // copy 2 has run 10, and nNext has wrapped from 2 back to 0.
  for (int k = 0; k < 3; ++k) {
    DS_Play(o, 0);
    Pull(10);
  }
  EXPECT_EQ(Position(o.lpBuffers[0]), 60u);  // 30 frames of 2 bytes
  EXPECT_EQ(Position(o.lpBuffers[1]), 40u);
  EXPECT_EQ(Position(o.lpBuffers[2]), 20u);
  EXPECT_EQ(o.nNext, 0);
  // With one more frame, all three copies add 1000 at full volume.
  std::vector<int16_t> three = Pull(1);
  EXPECT_EQ(three[0], 3000);  // three copies overlap
  DS_Play(o, 0);  // the fourth play restarts the first copy
  EXPECT_EQ(o.nNext, 1);
  EXPECT_EQ(Position(o.lpBuffers[0]), 0u);
  EXPECT_TRUE(Playing(o.lpBuffers[0]));
  // Copy 1 was at 40 bytes, and the single frame moved it to 42.
  EXPECT_EQ(Position(o.lpBuffers[1]), 42u);
  // 80 more frames take copy 1 from frame 21 past its 100th, so it stops. The restarted copy 0 has
  // only reached frame 80.
  Pull(80);
  EXPECT_FALSE(Playing(o.lpBuffers[1]));  // 100 frames played to their end
  EXPECT_TRUE(Playing(o.lpBuffers[0]));
}

TEST_F(media_Sound, EffectVolumesReachTheMix) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("a.wav", PcmWav(1, 44100, 16, Samples16({1000, 2000})));
  Write("b.wav", PcmWav(1, 44100, 16, Samples16({1000, 2000})));
  // Volumes are in hundredths of a decibel, so a's -600 is -6 dB.
  defs_ = {Def("a.wav", 1, -600), Def("b.wav", 2, 0)};
  objects_.assign(2, DSSOUNDDATA{});
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);  // 0: each keeps its own volume
  EXPECT_EQ(DS_GetVolume(objects_[0], 0), -600);
  EXPECT_EQ(DS_GetVolume(objects_[1], 0), 0);
  // Only a plays. -6 dB is a factor of about 0.501, or 32846 in units of 1/65536, so 1000 becomes
  // 501.2 and 2000 becomes 1002.4. These come out as 501 and 1002 in both channels, then silence
  // after the two frames.
  DS_Play(objects_[0], 0);
  EXPECT_EQ(Pull(3), (std::vector<int16_t>{501, 501, 1002, 1002, 0, 0}));  // gain 32846 / 65536

  // A volume given to the load replaces every effect's own.
  DS_End();
  // DS_End released both objects, so this load makes them again rather than leaving them alone.
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  // Option 3 maps to -1300, which is set on every copy, including b's second one.
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, SoundVolumeForOption(3)), 1);
  EXPECT_EQ(DS_GetVolume(objects_[0], 0), -1300);
  EXPECT_EQ(DS_GetVolume(objects_[1], 0), -1300);
  EXPECT_EQ(DS_GetVolume(objects_[1], 1), -1300);
}

TEST_F(media_Sound, OptionVolumeTable) {
  const int32_t want[11] = {-10000, -3000, -2000, -1300, -800, -500, -300, -150, -80, -30, 0};
  // Options 0 to 10 index the table directly.
  for (int32_t i = 0; i <= 10; ++i) EXPECT_EQ(SoundVolumeForOption(i), want[i]) << i;
  // Outside the table the nearest end is used: below 0 gives silence at -10000, and above 10 gives
  // full volume.
  EXPECT_EQ(SoundVolumeForOption(-1), -10000);
  EXPECT_EQ(SoundVolumeForOption(11), 0);
}

TEST_F(media_Sound, SetVolumeClampsAndChecksTheBuffer) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("a.wav", PcmWav(1, 22050, 8, "\x80\x80\x80\x80"));
  DSSOUNDDATA& o = LoadOne("a.wav", 2);
  struct Case {
    // want is the volume returned and read back. Absolute values are clamped to -10000..0, and
    // relative ones are added to start first. So -9900 - 300 = -10200 gives -10000, -50 + 100 = 50
    // gives 0, and INT32_MIN added to 0 still gives -10000.
    int32_t start, volume, relative, want;
  };
  const Case cases[] = {
      {0, -12000, 0, -10000}, {0, 500, 0, 0},       {-9900, -300, 1, -10000},
      {-50, 100, 1, 0},       {-500, -300, 1, -800}, {-500, -300, 0, -300},
      {0, INT32_MIN, 1, -10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.volume << " " << c.relative);
    // Sets copy 1 absolutely to start; the return value is the volume now set.
    ASSERT_EQ(DS_SetVolume(o, 1, c.start, 0), c.start);
    EXPECT_EQ(DS_SetVolume(o, 1, c.volume, c.relative), c.want);
    EXPECT_EQ(DS_GetVolume(o, 1), c.want);
  }
  EXPECT_EQ(DS_GetVolume(o, 0), 0);  // the other copy keeps its own
  // A buffer index outside the object does nothing.
  EXPECT_EQ(DS_SetVolume(o, 2, -100, 0), 0);
  EXPECT_EQ(DS_SetVolume(o, -1, -100, 0), 0);
  EXPECT_EQ(DS_GetVolume(o, 2), 0);
}

TEST_F(media_Sound, ObjectsAreMadeOnceAndOnlyFromTheirDefinitions) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("a.wav", PcmWav(1, 22050, 8, "\x80\x80\x80\x80"));
  // The third definition asks for 0 copies.
  defs_ = {Def("a.wav"), Def("missing.wav"), Def("a.wav", 0)};
  objects_.assign(4, DSSOUNDDATA{});  // one object more than definitions
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
  EXPECT_NE(objects_[0].lpBuffers, nullptr);
  EXPECT_EQ(objects_[1].lpBuffers, nullptr);  // its failure did not stop the next
  ASSERT_NE(objects_[2].lpBuffers, nullptr);
  EXPECT_EQ(objects_[2].nBuffers, 1);  // a count of 0 still makes the loaded buffer
  EXPECT_EQ(objects_[3].lpBuffers, nullptr);
  os::DirectSoundBuffer* first = objects_[0].lpBuffers[0];
  // A second load over the same objects.
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
  EXPECT_EQ(objects_[0].lpBuffers[0], first);  // made ones are left alone
  EXPECT_EQ(env_->TakeCloses(), 0);
}

TEST_F(media_Sound, CreatingIntoAMadeObjectReleasesItsBuffersFirst) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("a.wav", PcmWav(1, 22050, 8, "\x80\x80\x80\x80"));
  Write("b.wav", PcmWav(2, 44100, 16, Samples16({1, 2})));
  DSSOUNDDATA& o = LoadOne("a.wav", 2);
  os::DirectSoundBuffer* old0 = o.lpBuffers[0];
  os::DirectSoundBuffer* old1 = o.lpBuffers[1];
  // The extra references keep the old buffers alive, so Release returning 0 below shows that the
  // object dropped its own references when it was made again.
  old0->AddRef();
  old1->AddRef();
  o.nNext = 1;
  // Making into an object that is already made resets nNext, takes b's name and the given volume,
  // and leaves one buffer.
  ASSERT_TRUE(DS_CreateSound(o, "b.wav", 1, -100));
  EXPECT_EQ(old0->Release(), 0u);  // the object no longer held them
  EXPECT_EQ(old1->Release(), 0u);
  EXPECT_EQ(o.nBuffers, 1);
  EXPECT_EQ(o.nNext, 0);
  EXPECT_STREQ(o.szName, "b.wav");
  EXPECT_EQ(DS_GetVolume(o, 0), -100);
}

TEST_F(media_Sound, AFailedDuplicateLeavesTheObjectUnmade) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("a.wav", PcmWav(1, 22050, 8, "\x80\x80\x80\x80"));
  defs_ = {Def("a.wav", 2), Def("a.wav", os::kMaxSoundBuffers), Def("a.wav", os::kMaxSoundBuffers + 1),
           Def("a.wav", 1)};
  objects_.assign(4, DSSOUNDDATA{});
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
  EXPECT_EQ(objects_[0].nBuffers, 2);
  // The second needs more buffers than the device has left after the first.
  EXPECT_EQ(objects_[1].lpBuffers, nullptr);
  EXPECT_EQ(objects_[1].nBuffers, 0);
  // The third asks for more than the device can ever hold.
  EXPECT_EQ(objects_[2].lpBuffers, nullptr);
  // What the failed ones made was given back: the last one still loads.
  EXPECT_EQ(objects_[3].nBuffers, 1);
  // The trace has one line per failure, in order: a failed duplicate for the second object, then a
  // failed allocation for the third.
  EXPECT_EQ(env_->Trace(), "a.wavのメモリ共用バッファの生成失敗！\r\na.wavのメモリ確保失敗！\r\n");
  // An unmade object ignores play.
  DS_Play(objects_[1], 0);
  EXPECT_EQ(objects_[1].nNext, 0);
}

TEST_F(media_Sound, CursorSoundPlaysForTheMovesItsModeAsksFor) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("a.wav", PcmWav(1, 22050, 8, "\x80\x80\x80\x80"));
  Write("b.wav", PcmWav(1, 22050, 8, "\x80\x80\x80\x80"));
  // Eight copies each, so nNext equals the number of plays in every case below.
  defs_ = {Def("a.wav", 8), Def("b.wav", 8)};
  objects_.assign(2, DSSOUNDDATA{});
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
  struct Case {
    WORD dir;
    int32_t mode;
    int32_t plays;
  };
  // Each case gives a direction mask, a mode and how often sound 1 plays. A single-axis mode plays
  // only for a move on its axis, a diagonal plays once in either single-axis mode, down|right
  // under the both mode plays twice, left|right counts as one horizontal move, and modes 0 and 4
  // play nothing.
  const WORD left = kCursorDirLeft, right = kCursorDirRight, up = kCursorDirUp, down = kCursorDirDown;
  const Case cases[] = {
      {0, kCursorSEBoth, 0},          {left, kCursorSEHorizontal, 1},
      {right, kCursorSEHorizontal, 1}, {up, kCursorSEHorizontal, 0},
      {down, kCursorSEVertical, 1},   {left, kCursorSEVertical, 0},
      {up | left, kCursorSEHorizontal, 1}, {up | left, kCursorSEVertical, 1},
      {down | right, kCursorSEBoth, 2},    {left | right, kCursorSEBoth, 1},
      {up, 0, 0},                     {up, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dir " << c.dir << " mode " << c.mode);
    // Reset for each case so that nNext counts only that case's plays.
    objects_[1].nNext = 0;
    PlayCursorSE(c.dir, c.mode, 1);
    EXPECT_EQ(objects_[1].nNext, c.plays);
    EXPECT_EQ(objects_[0].nNext, 0);
  }
  EXPECT_EQ(env_->TakeCloses(), 0);
  // An index outside the table is reported and plays the first sound.
  PlayCursorSE(up, kCursorSEVertical, 2);
  EXPECT_EQ(objects_[0].nNext, 1);
  EXPECT_EQ(env_->Trace(), "err V[2] ( 2 , " + std::to_string(sizeof(DSSOUNDDATA)) + " )\r\n");
  EXPECT_EQ(env_->TakeCloses(), 1);
}

// The window thread plays effects while the game thread plays the cursor
// sound and the device's thread mixes: nothing is lost or torn.
TEST_F(media_Sound, WindowAndGameThreadsPlayTogether) {
  ASSERT_TRUE(DS_Init(window_, 22050, 8, 1));
  Write("a.wav", PcmWav(1, 44100, 16, Samples16(std::vector<int16_t>(64, 100))));
  defs_ = {Def("a.wav", 5)};
  objects_.assign(1, DSSOUNDDATA{});
  ASSERT_EQ(DS_LoadSounds(objects_, defs_, 0), 1);
  std::atomic<bool> stop{false};
  // Pulls 64 frames at a time until stop, in place of the device's own mixing thread.
  std::thread mixer([&] {
    while (!stop) Pull(64);
  });
  std::thread game([&] {
    // Down in vertical mode plays sound 0 once per call, so this thread adds 2000 plays.
    for (int i = 0; i < 2000; ++i) PlayCursorSE(kCursorDirDown, kCursorSEVertical, 0);
  });
  for (int i = 0; i < 2000; ++i) {
    DS_Play(objects_[0], 0);
    // Lowers each of the five copies in turn by 10 while the other threads play it.
    DS_SetVolume(objects_[0], i % 5, -10, 1);
  }
  game.join();
  stop = true;
  mixer.join();
  // 2000 plays from each thread make 4000 over five copies, so nNext must end at 4000 % 5 = 0.
  EXPECT_EQ(objects_[0].nNext, 4000 % 5);
}

}  // namespace
