// The one audio device of the process and the mixer that feeds it. Sounds are
// voices: PCM data (8-bit unsigned or 16-bit signed, mono or stereo, any
// rate) with a play position, a left and a right gain and a step. The device
// plays 16-bit stereo at kMixRate; the mixer converts every voice to that,
// with linear interpolation between neighbouring frames, adds them and clips.
// Mixing runs in the device's callback under the mixer's lock and allocates
// nothing; everything that changes a voice takes the same lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace os {

constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;

// How the device is opened. Device: an SDL audio device that pulls the mix.
// Offline: no device; only MixAudio pulls the mix (tests). Unavailable: opening
// fails, as on a machine without sound (tests).
enum class AudioDeviceMode { Device, Offline, Unavailable };
void SetAudioDeviceMode(AudioDeviceMode mode);  // takes effect at the next open

// Sample data shared by a buffer and its duplicates.
struct SoundData {
  std::vector<uint8_t> bytes;
};

// One voice. Every field is read by the mixer and must be written only with
// the mixer's lock held.
struct SoundVoice {
  std::shared_ptr<SoundData> data;
  int channels = 1;       // 1 or 2
  int bits = 8;           // 8 or 16
  int blockAlign = 1;
  uint64_t frames = 0;    // whole frames in the data
  uint64_t posQ16 = 0;    // play position in frames, 16 fraction bits
  uint32_t stepQ16 = 0;   // frames advanced per device frame, 16 fraction bits
  int32_t gainL = 65536;  // 16 fraction bits; 65536 leaves a sample as it is
  int32_t gainR = 65536;
  bool playing = false;
  bool looping = false;
};

// The step of a voice played at `rate` frames per second.
uint32_t MixStepFor(uint32_t rate);
// The gains of a volume and a pan in hundredths of a decibel: the volume
// attenuates both sides, a pan towards one side attenuates the other by its
// amount. An attenuation of 10000 or more is silence.
void MixGainsFor(int32_t volume, int32_t pan, int32_t* left, int32_t* right);

class Mixer {
 public:
  // Opens the device on the first open (false when it cannot be opened);
  // later opens only count. Close closes it with the last.
  bool Open();
  void Close();
  bool IsOpen() const;

  std::mutex& Lock() { return mutex_; }
  // With the lock held: voices the mixer plays while they are playing.
  void AddVoice(SoundVoice* voice);
  void RemoveVoice(SoundVoice* voice);

  // Mixes the next `frames` frames of interleaved 16-bit stereo into `out`,
  // advancing every playing voice. The device's callback calls it; so does
  // MixAudio.
  void Mix(int16_t* out, size_t frames);

 private:
  static void Callback(void* user, uint8_t* stream, int len);
  void MixVoice(SoundVoice& v, size_t frames);

  mutable std::mutex mutex_;
  std::vector<SoundVoice*> voices_;
  // Opening and closing the device have their own lock: closing waits for the
  // callback, which may be waiting for the mixer's lock.
  mutable std::mutex openMutex_;
  int opens_ = 0;
  uint32_t device_ = 0;   // the SDL device id; 0 when offline
  bool sdlAudio_ = false;  // the SDL audio subsystem was started by the open
  static constexpr size_t kChunk = 1024;
  int32_t acc_[kChunk * kMixChannels];  // the sum of one chunk, before clipping
};

Mixer& GetMixer();

// Pulls `frames` frames of the mix (tests with the device offline).
void MixAudio(int16_t* out, size_t frames);

}  // namespace os
