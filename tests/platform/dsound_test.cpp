// DirectSound buffers over the mixer, with the device offline: the tests pull
// the mix themselves and compare it sample by sample.
#include "platform/dsound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/messages.h"

namespace {

using Frames = std::vector<std::pair<int, int>>;

class platform_DirectSoundBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mode is set before DirectSoundCreate because the mode decides what that call finds: with
    // Unavailable it fails with DSERR_NODRIVER, as the last offline test shows.
    os::SetAudioDeviceMode(os::AudioDeviceMode::Offline);
    window_ = os::CreateMessageWindow();
    ASSERT_EQ(os::DirectSoundCreate(nullptr, &ds_, nullptr), DS_OK);
    // The cooperative level has to come before any buffer is made: without it CreateSoundBuffer
    // answers DSERR_UNINITIALIZED (see CooperativeLevelComesFirst).
    ASSERT_EQ(ds_->SetCooperativeLevel(window_, DSSCL_PRIORITY), DS_OK);
  }
  // Buffers go before ds_ because each buffer holds the device open. A test that releases a buffer
  // itself takes it out of buffers_ first, and one that releases ds_ nulls it, so nothing is
  // released twice. The mode goes back to Device so that tests outside the fixture get a real
  // device.
  void TearDown() override {
    for (auto* b : buffers_) b->Release();
    if (ds_) ds_->Release();
    os::DestroyMessageWindow(window_);
    os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
  }

  // Block align is channels times bytes per sample, and the byte rate follows from it: 2 channels
  // of 16 bits give 4, and at 44100 that is 176400 bytes a second. CreateSoundBuffer refuses a
  // block align that does not match.
  static WAVEFORMATEX Format(int channels, int rate, int bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(rate);
    f.wBitsPerSample = WORD(bits);
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
  }

  // A static buffer as the sound effects make them, filled with `bytes`.
  os::DirectSoundBuffer* Make(WAVEFORMATEX f, const std::vector<uint8_t>& bytes,
                              DWORD flags = 0x100E2) {
    // lpwfxFormat points at the by-value parameter f, which lives only for this call.
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.dwBufferBytes = DWORD(bytes.size());
    d.lpwfxFormat = &f;
    os::DirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    // EXPECT is used rather than ASSERT because gtest allows ASSERT only in functions that return
    // void. A failed creation yields null, and the calling test then fails on it.
    if (!b) return nullptr;
    void *p1, *p2;
    DWORD n1, n2;
    // With DSBLOCK_ENTIREBUFFER the offset and size of 0 are ignored and the whole buffer comes
    // back as the first part, so n1 must equal the size.
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, bytes.size());
    std::memcpy(p1, bytes.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    buffers_.push_back(b);
    return b;
  }
  // The samples' bytes are copied as they lie in memory; the byte count is twice the sample count.
  os::DirectSoundBuffer* Make16(int channels, int rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return Make(Format(channels, rate, 16), bytes);
  }
  // The copy goes into buffers_ so that TearDown releases it along with the originals.
  os::DirectSoundBuffer* Duplicate(os::DirectSoundBuffer* b) {
    os::DirectSoundBuffer* d = nullptr;
    EXPECT_EQ(ds_->DuplicateSoundBuffer(b, &d), DS_OK);
    if (d) buffers_.push_back(d);
    return d;
  }

  // The mix is always interleaved stereo, left then right. Every slot starts as 12345, so a frame
  // the mixer failed to write shows up instead of passing as silence.
  static Frames Pull(size_t frames) {
    std::vector<int16_t> out(frames * 2, 12345);
    os::MixAudio(out.data(), frames);
    Frames f;
    for (size_t i = 0; i < frames; ++i) f.emplace_back(out[2 * i], out[2 * i + 1]);
    return f;
  }
  // The status starts as 0xFFFF so that a GetStatus that wrote nothing cannot look like 0, the
  // stopped state.
  static DWORD Status(os::DirectSoundBuffer* b) {
    DWORD s = 0xFFFF;
    EXPECT_EQ(b->GetStatus(&s), DS_OK);
    return s;
  }

  HWND window_ = nullptr;
  os::DirectSound* ds_ = nullptr;
  std::vector<os::DirectSoundBuffer*> buffers_;
};

// The buffer's 44100 matches the rate the mixer runs at here, so each mono sample gives one frame,
// copied to both sides.
TEST_F(platform_DirectSoundBuffer, MixerPlaysSixteenBitMonoOnceAtDeviceRate) {
  auto* b = Make16(1, 44100, {1000, -2000, 32767, -32768});
  EXPECT_EQ(Status(b), 0u);
  EXPECT_EQ(Pull(2), (Frames{{0, 0}, {0, 0}}));  // nothing plays before Play
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
  EXPECT_EQ(Pull(3), (Frames{{1000, 1000}, {-2000, -2000}, {32767, 32767}}));
  DWORD play = 0, write = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  // Three frames of 2-byte mono samples put the play cursor at byte 6.
  EXPECT_EQ(play, 6u);
  EXPECT_EQ(Pull(3), (Frames{{-32768, -32768}, {0, 0}, {0, 0}}));
  EXPECT_EQ(Status(b), 0u);  // ended by itself
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  // A buffer that runs out by itself goes back to the start.
  EXPECT_EQ(play, 0u);
}

TEST_F(platform_DirectSoundBuffer, MixerAppliesVolumeAndPanInHundredthsOfADecibel) {
  // gain = round(65536 * 10^(level / 2000)); sample * gain >> 16 (floor)
  struct Case {
    LONG volume, pan;
    int left, right;  // the mix of +10000 ...
    int leftNeg, rightNeg;  // ... and of -10000
  };
  const Case cases[] = {
      {0, 0, 10000, 10000, -10000, -10000},
      {-600, 0, 5011, 5011, -5012, -5012},        // gain 32846
      {0, 1000, 3162, 10000, -3163, -10000},      // right: the left side loses 10 dB
      {0, -2000, 10000, 1000, -10000, -1001},     // left: the right side loses 20 dB
      {-600, -400, 5011, 3162, -5012, -3163},     // the pan adds to the volume
      {-10000, 0, 0, 0, 0, 0},                    // the minimum is silence
      {0, 10000, 0, 10000, 0, -10000},            // fully right
      {-1, 0, 9988, 9988, -9989, -9989},          // gain 65461
  };
  // Each case makes a fresh buffer, so it starts at position 0 with default settings. Earlier
  // buffers have played their two samples and ended, so they add nothing to this mix.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    auto* b = Make16(1, 44100, {10000, -10000});
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    LONG v = 1, p = 1;
    EXPECT_EQ(b->GetVolume(&v), DS_OK);
    EXPECT_EQ(b->GetPan(&p), DS_OK);
    EXPECT_EQ(v, c.volume);
    EXPECT_EQ(p, c.pan);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Worked example for the volume -600, pan -400 row: the right side's level is -600 - 400 =
    // -1000. The gain is round(65536 * 10^-0.5) = 20724, and 10000 * 20724 >> 16 gives 3162. For
    // -10000 the floor gives -3163.
    EXPECT_EQ(Pull(2), (Frames{{c.left, c.right}, {c.leftNeg, c.rightNeg}}));
  }
}

TEST_F(platform_DirectSoundBuffer, MixerConvertsEightBitStereoAndInterpolatesAtHalfRate) {
  // 8-bit samples are unsigned around 128: (s - 128) * 256.
  auto* b = Make(Format(2, 22050, 8), {128 + 10, 128 - 10, 255, 0});
  // At 22050 against 44100, each output frame moves half a source frame. The frames are
  // (138-128)*256 = 2560 and (118-128)*256 = -2560, then 127*256 = 32512 and -128*256 = -32768.
  // The midpoints are (2560+32512)/2 = 17536 and (-2560-32768)/2 = -17664.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(5), (Frames{{2560, -2560},
                             {17536, -17664},    // half way between the two frames
                             {32512, -32768},
                             {32512, -32768},    // the last frame is held, not wrapped
                             {0, 0}}));
  EXPECT_EQ(Status(b), 0u);
}

TEST_F(platform_DirectSoundBuffer, MixerLoopsStopsAndResumes) {
  auto* b = Make16(1, 44100, {1, 2, 3});
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Seven frames from a three-sample loop run through it twice and stop after the first sample, so
  // the stopped cursor sits on the sample 2.
  EXPECT_EQ(Pull(7), (Frames{{1, 1}, {2, 2}, {3, 3}, {1, 1}, {2, 2}, {3, 3}, {1, 1}}));
  ASSERT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(Status(b), 0u);
  EXPECT_EQ(Pull(1), (Frames{{0, 0}}));
  // Play goes on from where it stopped; playing again while playing only
  // changes the looping flag.
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Pull(1), (Frames{{2, 2}}));
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
  EXPECT_EQ(Pull(3), (Frames{{3, 3}, {0, 0}, {0, 0}}));
  // The position can be set; past the end it is refused.
  ASSERT_EQ(b->SetCurrentPosition(4), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(2), (Frames{{3, 3}, {0, 0}}));
  // 6 is the buffer's full length, one past the last sample's bytes.
  EXPECT_EQ(b->SetCurrentPosition(6), DSERR_INVALIDPARAM);
}

TEST_F(platform_DirectSoundBuffer, DuplicatesShareDataButPlayOnTheirOwn) {
  auto* a = Make16(1, 44100, {100, 200, 300, 400, 500, 600});
  // The volume is set before duplicating to show that the copy inherits it. Both are then put back
  // to 0 so that the mixed sums below are exact.
  ASSERT_EQ(a->SetVolume(-600), DS_OK);
  auto* d = Duplicate(a);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Data(), a->Data());
  LONG v = 0;
  EXPECT_EQ(d->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, -600);  // the copy starts with the original's settings
  EXPECT_EQ(Status(d), 0u);
  ASSERT_EQ(a->SetVolume(0), DS_OK);
  ASSERT_EQ(d->SetVolume(0), DS_OK);

  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(2), (Frames{{100, 100}, {200, 200}}));
  ASSERT_EQ(d->Play(0, 0, 0), DS_OK);  // overlaps the original from its start
  // The copy starts at 100 while the original is at 300: 300+100, 400+200, 500+300 and 600+400.
  // Then the original runs out and only the copy's 500 is left.
  EXPECT_EQ(Pull(5), (Frames{{400, 400}, {600, 600}, {800, 800}, {1000, 1000}, {500, 500}}));
  EXPECT_EQ(Status(a), 0u);
  EXPECT_EQ(Status(d), DSBSTATUS_PLAYING);

  // Data written through one is what the other plays.
  void *p1, *p2;
  DWORD n1, n2;
  // Writing through a at offset 0 changes the shared data, which d is then rewound to play.
  ASSERT_EQ(a->Lock(0, 2, &p1, &n1, &p2, &n2, 0), DS_OK);
  int16_t s = -7;
  std::memcpy(p1, &s, 2);
  ASSERT_EQ(a->Unlock(p1, n1, p2, n2), DS_OK);
  ASSERT_EQ(d->Stop(), DS_OK);
  ASSERT_EQ(d->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(d->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(1), (Frames{{-7, -7}}));

  // Releasing the original leaves the copy playing the shared data.
  buffers_.erase(buffers_.begin());
  // a was the first buffer pushed, so erasing the front keeps TearDown from releasing it again. A
  // count of 0 means a is gone, yet d goes on to its second sample.
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(Pull(1), (Frames{{200, 200}}));
}

TEST_F(platform_DirectSoundBuffer, MixerClipsTheSum) {
  // The duplicate plays the same samples at once: 30000+30000 = 60000 is clipped to 32767, and
  // -60000 to -32768.
  auto* a = Make16(1, 44100, {30000, -30000});
  auto* b = Duplicate(a);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(2), (Frames{{32767, 32767}, {-32768, -32768}}));
}

TEST_F(platform_DirectSoundBuffer, FrequencyChangesTheStep) {
  auto* b = Make16(1, 44100, {0, 1000, 2000, 3000});
  DWORD f = 0;
  EXPECT_EQ(b->GetFrequency(&f), DS_OK);
  EXPECT_EQ(f, 44100u);
  // At twice the mixer's rate the step is two source frames: samples 0 and 2, then past the end,
  // which gives silence.
  ASSERT_EQ(b->SetFrequency(88200), DS_OK);  // every other frame
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(3), (Frames{{0, 0}, {2000, 2000}, {0, 0}}));
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  EXPECT_EQ(b->GetFrequency(&f), DS_OK);
  EXPECT_EQ(f, 44100u);
  // The accepted frequencies run from 100 to 200000, the same bounds CreateSoundBuffer puts on a
  // format's rate.
  EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(200001), DSERR_INVALIDPARAM);
}

TEST_F(platform_DirectSoundBuffer, ControlsAndRangesAreChecked) {
  auto* b = Make16(1, 44100, {1, 2});
  // The volume range is -10000 to 0, and the pan range goes up to 10000.
  EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
  LONG v = 0;
  EXPECT_EQ(b->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, 0);  // unchanged by the refused calls

  // A buffer made without the volume, pan and frequency controls.
  auto* plain = Make(Format(1, 44100, 16), {0, 0, 0, 0}, DSBCAPS_STATIC);
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
}

TEST_F(platform_DirectSoundBuffer, BadBufferDescriptionsAreRefused) {
  struct Case {
    const char* what;
    WORD tag, channels, bits, align;
    DWORD rate, bytes;
    HRESULT result;
  };
  // Only 1 or 2 channels and 8 or 16 bits pass. Buffer sizes from 4 bytes up to DSBSIZE_MAX are
  // accepted.
  const Case cases[] = {
      {"IEEE float", 3, 1, 32, 4, 44100, 64, DSERR_BADFORMAT},
      {"three channels", 1, 3, 16, 6, 44100, 60, DSERR_BADFORMAT},
      {"24 bits", 1, 2, 24, 6, 44100, 60, DSERR_BADFORMAT},
      {"wrong block align", 1, 2, 16, 2, 44100, 64, DSERR_BADFORMAT},
      {"rate below 100", 1, 1, 8, 1, 99, 64, DSERR_BADFORMAT},
      {"rate above 200000", 1, 1, 8, 1, 200001, 64, DSERR_BADFORMAT},
      {"smaller than 4 bytes", 1, 1, 8, 1, 22050, 3, DSERR_INVALIDPARAM},
      {"larger than the maximum", 1, 1, 8, 1, 22050, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fields in order are tag, channels, rate, bytes per second, block align, bits and extra
    // size. The byte rate is worked from each case's own align, so only the named fault differs.
    WAVEFORMATEX f{c.tag, c.channels, c.rate, c.rate * c.align, c.align, c.bits, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0x100E2, c.bytes, 0, &f};
    // The out pointer starts as a non-null value so the test can check that a refusal sets it to
    // null.
    os::DirectSoundBuffer* b = reinterpret_cast<os::DirectSoundBuffer*>(1);
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), c.result);
    EXPECT_EQ(b, nullptr);
  }
  DSBUFFERDESC noFormat{sizeof(DSBUFFERDESC), 0x100E2, 64, 0, nullptr};
  os::DirectSoundBuffer* b = nullptr;
  EXPECT_EQ(ds_->CreateSoundBuffer(&noFormat, &b, nullptr), DSERR_INVALIDPARAM);
  // A dwSize other than sizeof(DSBUFFERDESC) is refused before the rest is read.
  DSBUFFERDESC badSize{12, 0x100E2, 64, 0, nullptr};
  EXPECT_EQ(ds_->CreateSoundBuffer(&badSize, &b, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(platform_DirectSoundBuffer, LockRunsOnFromTheStartPastTheEnd) {
  auto* b = Make(Format(1, 44100, 8), {10, 11, 12, 13, 14, 15});
  void *p1, *p2;
  DWORD n1, n2;
  // Four bytes from offset 4 of a 6-byte buffer run past the end, so the lock comes back in two
  // parts: bytes 4 and 5, then bytes 0 and 1.
  ASSERT_EQ(b->Lock(4, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
  ASSERT_EQ(n1, 2u);
  ASSERT_EQ(n2, 2u);
  EXPECT_EQ(std::memcmp(p1, "\x0E\x0F", 2), 0);
  EXPECT_EQ(std::memcmp(p2, "\x0A\x0B", 2), 0);
  std::memcpy(p1, "\x01\x02", 2);
  std::memcpy(p2, "\x03\x04", 2);
  // A second lock while locked is refused.
  void* q;
  DWORD m;
  EXPECT_EQ(b->Lock(0, 1, &q, &m, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  // The second part's writes land at the start and the first part's at the end; bytes 2 and 3 are
  // untouched.
  const std::vector<uint8_t> want = {3, 4, 12, 13, 1, 2};
  EXPECT_EQ(b->Data()->bytes, want);
  // The offset must lie inside the buffer and the size must not exceed it: offset 6 and size 7
  // both go past a 6-byte buffer.
  EXPECT_EQ(b->Lock(6, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 7, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(platform_DirectSoundBuffer, LostBufferRefusesToPlayUntilRestored) {
  auto* b = Make16(1, 44100, {5, 6});
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  b->MakeLost();
  // Losing a buffer clears its playing and looping flags, leaving only BUFFERLOST.
  EXPECT_EQ(Status(b), DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(Pull(1), (Frames{{0, 0}}));
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  void *p1, *p2;
  DWORD n1, n2;
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DSERR_BUFFERLOST);
  ASSERT_EQ(b->Restore(), DS_OK);
  EXPECT_EQ(Status(b), 0u);
  // The position is set back to 0 before replaying, so the first sample is known.
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(1), (Frames{{5, 5}}));
}

TEST_F(platform_DirectSoundBuffer, PrimaryBufferKeepsItsFormatAndIsShared) {
  // A primary buffer is made with a size of 0 and no format.
  DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0xC1, 0, 0, nullptr};
  os::DirectSoundBuffer* p = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&d, &p, nullptr), DS_OK);
  buffers_.push_back(p);
  os::DirectSoundBuffer* again = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&d, &again, nullptr), DS_OK);
  // A second request returns the same primary buffer with one more reference, which is released at
  // once.
  EXPECT_EQ(again, p);
  again->Release();

  WAVEFORMATEX f = Format(1, 22050, 8);
  ASSERT_EQ(p->SetFormat(&f), DS_OK);
  WAVEFORMATEX got{};
  DWORD written = 0;
  ASSERT_EQ(p->GetFormat(&got, sizeof got, &written), DS_OK);
  // 18 bytes is the size of WAVEFORMATEX.
  EXPECT_EQ(written, 18u);
  EXPECT_EQ(got.nSamplesPerSec, 22050u);
  EXPECT_EQ(got.wBitsPerSample, 8);
  EXPECT_EQ(got.nChannels, 1);
  EXPECT_EQ(got.nBlockAlign, 1);
  EXPECT_EQ(got.nAvgBytesPerSec, 22050u);
  WAVEFORMATEX bad = Format(1, 22050, 12);
  EXPECT_EQ(p->SetFormat(&bad), DSERR_BADFORMAT);
  // Secondary buffers are mixed at the device's rate whatever the primary says.
  auto* b = Make16(1, 44100, {7, 8});
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(2), (Frames{{7, 7}, {8, 8}}));
  // A primary buffer and a duplicate of it do not go together.
  os::DirectSoundBuffer* dup = nullptr;
  // Only secondary buffers can be duplicated.
  EXPECT_EQ(ds_->DuplicateSoundBuffer(p, &dup), DSERR_INVALIDCALL);
}

// A second object on the same device starts with no cooperative level, just as the fixture's did.
TEST_F(platform_DirectSoundBuffer, CooperativeLevelComesFirst) {
  os::DirectSound* other = nullptr;
  ASSERT_EQ(os::DirectSoundCreate(nullptr, &other, nullptr), DS_OK);
  DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0xC1, 0, 0, nullptr};
  os::DirectSoundBuffer* p = nullptr;
  EXPECT_EQ(other->CreateSoundBuffer(&d, &p, nullptr), DSERR_UNINITIALIZED);
  EXPECT_EQ(other->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  ASSERT_EQ(other->SetCooperativeLevel(window_, DSSCL_NORMAL), DS_OK);
  ASSERT_EQ(other->CreateSoundBuffer(&d, &p, nullptr), DS_OK);
  WAVEFORMATEX f = Format(1, 22050, 8);
  // DSSCL_NORMAL is enough to make the primary buffer but not to change its format.
  EXPECT_EQ(p->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  p->Release();
  other->Release();
  EXPECT_TRUE(os::GetMixer().IsOpen());  // the fixture's object still holds the device
}

TEST_F(platform_DirectSoundBuffer, BuffersHoldTheDeviceUntilTheirLastRelease) {
  auto* b = Make16(1, 44100, {9, 9});
  // Clearing buffers_ leaves b for the test to release by hand, after ds_.
  buffers_.clear();
  EXPECT_EQ(ds_->Release(), 1u);  // the buffer still holds it
  // ds_ is nulled so that TearDown does not release it a second time.
  ds_ = nullptr;
  EXPECT_TRUE(os::GetMixer().IsOpen());
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(1), (Frames{{9, 9}}));
  EXPECT_EQ(b->Release(), 0u);
  // The last buffer's release is what closes the mixer.
  EXPECT_FALSE(os::GetMixer().IsOpen());
}

TEST(platform_DirectSound, NoDeviceGivesNoDriver) {
  os::SetAudioDeviceMode(os::AudioDeviceMode::Unavailable);
  os::DirectSound* ds = reinterpret_cast<os::DirectSound*>(1);
  // The out pointer starts as a non-null value so the test can see DirectSoundCreate set it to
  // null on failure.
  EXPECT_EQ(os::DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  // Device mode is put back so that later tests get a real device.
  os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
}

// With a real device (the dummy driver in headless runs) the device's thread
// mixes while other threads play, stop and release.
TEST(platform_DirectSound, DeviceThreadPlaysBuffersToTheirEnd) {
  os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
  HWND w = os::CreateMessageWindow();
  os::DirectSound* ds = nullptr;
  HRESULT r = os::DirectSoundCreate(nullptr, &ds, nullptr);
  if (r == DSERR_NODRIVER) {
    os::DestroyMessageWindow(w);
    GTEST_SKIP() << "no audio driver";
  }
  ASSERT_EQ(r, DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(w, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  // 2205 bytes of 8-bit mono at 22050 a second.
  DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0x100E2, 2205, 0, &f};  // 0.1 s
  os::DirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  // Each duplicate is released right after Play, while the device thread may already be mixing it.
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) {
      os::DirectSoundBuffer* dup = nullptr;
      ASSERT_EQ(ds->DuplicateSoundBuffer(b, &dup), DS_OK);
      dup->Play(0, 0, 0);
      dup->Release();
    }
  });
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  other.join();
  DWORD status = DSBSTATUS_PLAYING;
  // The test waits up to 300 times 10 ms, 3 seconds, for b to end on its own.
  for (int i = 0; i < 300 && (status & DSBSTATUS_PLAYING); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b->GetStatus(&status);
  }
  EXPECT_EQ(status, 0u);
  b->Release();
  ds->Release();
  // Every duplicate has been released and now b and ds too, so nothing holds the mixer open.
  EXPECT_FALSE(os::GetMixer().IsOpen());
  os::DestroyMessageWindow(w);
}

}  // namespace
