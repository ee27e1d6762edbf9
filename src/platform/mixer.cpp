#include "platform/internal/mixer.h"

#include "platform/internal/music_device.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace os {

namespace {

std::atomic<AudioDeviceMode> g_deviceMode{AudioDeviceMode::Device};

// A sample of a frame, widened to 16 bits: 8-bit data is unsigned around 128.
inline void ReadFrame(const SoundVoice& v, const uint8_t* p, int32_t& l, int32_t& r) {
  if (v.bits == 8) {
    l = (int32_t(p[0]) - 128) * 256;
    r = v.channels == 2 ? (int32_t(p[1]) - 128) * 256 : l;
  } else {
    l = int16_t(uint16_t(p[0] | p[1] << 8));
    r = v.channels == 2 ? int16_t(uint16_t(p[2] | p[3] << 8)) : l;
  }
}

inline int32_t Lerp(int32_t a, int32_t b, uint32_t frac) {
  return a + int32_t((int64_t(b - a) * frac) >> 16);
}

}  // namespace

void SetAudioDeviceMode(AudioDeviceMode mode) { g_deviceMode = mode; }

uint32_t MixStepFor(uint32_t rate) { return uint32_t((uint64_t(rate) << 16) / kMixRate); }

void MixGainsFor(int32_t volume, int32_t pan, int32_t* left, int32_t* right) {
  auto gain = [](int64_t level) -> int32_t {
    if (level <= -10000) return 0;
    if (level >= 0) return 65536;
    return int32_t(std::lround(65536.0 * std::pow(10.0, double(level) / 2000.0)));
  };
  *left = gain(int64_t(volume) - std::max(pan, 0));
  *right = gain(int64_t(volume) - std::max(-int64_t(pan), int64_t(0)));
}

bool Mixer::Open() {
  std::lock_guard<std::mutex> lock(openMutex_);
  if (opens_ > 0) {
    ++opens_;
    return true;
  }
  AudioDeviceMode mode = g_deviceMode;
  if (mode == AudioDeviceMode::Unavailable) return false;
  if (mode == AudioDeviceMode::Device) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      sdlAudio_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = &Mixer::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts our fixed format to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      sdlAudio_ = false;
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
  }
  opens_ = 1;
  return true;
}

void Mixer::Close() {
  std::lock_guard<std::mutex> lock(openMutex_);
  if (opens_ == 0 || --opens_ > 0) return;
  if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
  if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdlAudio_ = false;
}

bool Mixer::IsOpen() const {
  std::lock_guard<std::mutex> lock(openMutex_);
  return opens_ > 0;
}

void Mixer::AddVoice(SoundVoice* voice) { voices_.push_back(voice); }

void Mixer::RemoveVoice(SoundVoice* voice) {
  voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

void Mixer::Callback(void* user, uint8_t* stream, int len) {
  auto* mixer = static_cast<Mixer*>(user);
  mixer->Mix(reinterpret_cast<int16_t*>(stream), size_t(len) / (sizeof(int16_t) * kMixChannels));
}

void Mixer::MixVoice(SoundVoice& v, size_t frames) {
  const uint8_t* base = v.data ? v.data->bytes.data() : nullptr;
  if (!base || v.frames == 0) {
    v.playing = false;
    return;
  }
  const uint64_t endQ16 = v.frames << 16;
  int32_t* acc = acc_;
  for (size_t i = 0; i < frames; ++i, acc += kMixChannels) {
    if (v.posQ16 >= endQ16) {
      if (!v.looping) {
        v.playing = false;
        v.posQ16 = 0;  // the cursor of a finished buffer is back at its start
        return;
      }
      v.posQ16 %= endQ16;
    }
    uint64_t k = v.posQ16 >> 16;
    uint32_t frac = uint32_t(v.posQ16 & 0xFFFF);
    int32_t l, r;
    ReadFrame(v, base + k * v.blockAlign, l, r);
    if (frac) {
      // Between two frames: the next one, or the first again when looping;
      // the last frame of a buffer played once is held.
      uint64_t k2 = k + 1 < v.frames ? k + 1 : (v.looping ? 0 : k);
      int32_t l2, r2;
      ReadFrame(v, base + k2 * v.blockAlign, l2, r2);
      l = Lerp(l, l2, frac);
      r = Lerp(r, r2, frac);
    }
    acc[0] += int32_t((int64_t(l) * v.gainL) >> 16);
    acc[1] += int32_t((int64_t(r) * v.gainR) >> 16);
    v.posQ16 += v.stepQ16;
  }
}

void Mixer::Mix(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (frames > 0) {
    size_t n = std::min(frames, kChunk);
    std::memset(acc_, 0, n * kMixChannels * sizeof(int32_t));
    for (SoundVoice* v : voices_)
      if (v->playing) MixVoice(*v, n);
    MixMusicInto(acc_, int(n));
    for (size_t i = 0; i < n * kMixChannels; ++i)
      out[i] = int16_t(std::clamp(acc_[i], int32_t(-32768), int32_t(32767)));
    out += n * kMixChannels;
    frames -= n;
  }
}

Mixer& GetMixer() {
  // Never destroyed: a device callback may still run while statics go away.
  static Mixer* mixer = new Mixer;
  return *mixer;
}

void MixAudio(int16_t* out, size_t frames) { GetMixer().Mix(out, frames); }

}  // namespace os
