#include "platform/music_device.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace os {

namespace {
std::mutex g_deviceMutex;  // opening and closing the device
std::mutex g_mixMutex;     // the source list and every mix
// Kept for the whole run: sources may leave during static destruction.
std::vector<MusicSource*>& g_sources = *new std::vector<MusicSource*>;
SDL_AudioDeviceID g_device = 0;
bool g_manual = false;
bool g_audioInit = false;

void MixLocked(int16_t* out, int frames) {
  std::vector<int32_t> mix(size_t(frames) * 2, 0);
  for (MusicSource* s : g_sources) s->Mix(mix.data(), frames);
  for (size_t i = 0; i < mix.size(); ++i) out[i] = int16_t(std::clamp(mix[i], -32768, 32767));
}

void AudioCallback(void*, Uint8* stream, int bytes) {
  std::lock_guard<std::mutex> lock(g_mixMutex);
  MixLocked(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

bool OpenDevice() {
  if (!g_audioInit) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    g_audioInit = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kMusicRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = AudioCallback;
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device) return false;
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}
}  // namespace

bool AddMusicSource(MusicSource* source) {
  std::lock_guard<std::mutex> device(g_deviceMutex);
  {
    std::lock_guard<std::mutex> lock(g_mixMutex);
    if (std::find(g_sources.begin(), g_sources.end(), source) == g_sources.end()) g_sources.push_back(source);
  }
  if (g_manual || g_device) return true;
  return OpenDevice();
}

void RemoveMusicSource(MusicSource* source) {
  std::lock_guard<std::mutex> device(g_deviceMutex);
  bool empty;
  {
    std::lock_guard<std::mutex> lock(g_mixMutex);
    g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), source), g_sources.end());
    empty = g_sources.empty();
  }
  // Closing waits for the audio thread, which takes the mixing lock: so the
  // lock is not held here.
  if (empty && g_device) {
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
  }
}

void LockMusicMix() { g_mixMutex.lock(); }
void UnlockMusicMix() { g_mixMutex.unlock(); }

void SetMusicDeviceManual(bool manual) {
  std::lock_guard<std::mutex> device(g_deviceMutex);
  g_manual = manual;
  if (manual && g_device) {
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
  } else if (!manual && !g_device) {
    bool any;
    {
      std::lock_guard<std::mutex> lock(g_mixMutex);
      any = !g_sources.empty();
    }
    if (any) OpenDevice();
  }
}

void RenderMusic(int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(g_mixMutex);
  MixLocked(out, frames);
}

}  // namespace os
