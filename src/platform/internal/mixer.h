// The one audio device of the process and the mixer that feeds it. Sounds are
// voices: PCM data (8-bit unsigned or 16-bit signed, mono or stereo, any
// rate) with a play position, a left and a right gain and a step. The device
// plays 16-bit stereo at kMixRate; the mixer converts every voice to that,
// with linear interpolation between neighbouring frames, adds them and clips.
// Mixing runs in the device's callback under the mixer's lock and allocates
// nothing; everything that changes a voice takes the same lock.
#pragma once
#include <condition_variable>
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

// How long the first open waits for the device, and the last close for its
// closing: a sound server that does not answer is given this and left behind.
constexpr int kDeviceOpenWaitMs = 5000;
constexpr int kDeviceCloseWaitMs = 500;
// While the output is wanted and gone, how often it is looked for again.
constexpr int kDeviceRetryMs = 1000;

class Mixer {
 public:
  // The output is wanted from the first open to the last close. The first
  // open waits until the device is open (at most kDeviceOpenWaitMs, and not
  // past the program's end; a window thread keeps answering meanwhile) and
  // answers false, without counting, when it is not. Later opens only count.
  // The device is opened and closed by a thread of its own, which hears its
  // loss while it is wanted, and opens the default output again once there
  // is one: the voices and the music go on where they were. Open on another
  // driver than the desktop's sound server (unless SDL_AUDIODRIVER names
  // one), it goes to the server once that answers, whether the server went
  // away or was down when the output first opened. An open that comes
  // while the call an earlier open waited for in vain still hangs fails at
  // once. Close waits for the device's closing at most kDeviceCloseWaitMs.
  bool Open();
  void Close();
  bool IsOpen() const;
  // The device is open now (tests).
  bool DeviceOpen() const;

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
  // The device's thread, and what it runs outside the device's lock.
  void Keep();
  uint32_t OpenDevice();
  void CloseDevice(uint32_t device);
  // Waits for the device's thread to open the device, or to finish an open
  // after its first `attempts`; false when it did not open within the bound,
  // or the program ends.
  bool WaitForDevice(uint64_t attempts);

  mutable std::mutex mutex_;
  std::vector<SoundVoice*> voices_;
  // The device's state has its own lock: closing the device waits for the
  // callback, which may be waiting for the mixer's lock.
  mutable std::mutex deviceMutex_;
  std::condition_variable deviceChanged_;
  int opens_ = 0;
  bool want_ = false;       // the device's thread keeps the device open
  bool asked_ = false;      // a first open asks for the device now
  uint32_t device_ = 0;     // the SDL device id; 0 while closed (and offline)
  bool lost_ = false;       // the device was lost and is not open again yet
  bool busy_ = false;       // the device's thread is in an SDL call
  uint32_t busySince_ = 0;  // since when (SDL ticks)
  uint64_t attempts_ = 0;   // opens the device's thread has finished
  bool keeper_ = false;     // the device's thread runs
  bool sdlAudio_ = false;   // the SDL audio subsystem was started by the device's thread
  static constexpr size_t kChunk = 1024;
  int32_t acc_[kChunk * kMixChannels];  // the sum of one chunk, before clipping
};

Mixer& GetMixer();

// Pulls `frames` frames of the mix (tests with the device offline).
void MixAudio(int16_t* out, size_t frames);

}  // namespace os
