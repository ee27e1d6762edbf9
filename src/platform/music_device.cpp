#include "platform/internal/music_device.h"

#include "platform/internal/mixer.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace os {

namespace {
std::mutex g_deviceMutex;  // opening and closing the device
std::mutex g_mixMutex;     // the source list and every mix
// Kept for the whole run: sources may leave during static destruction.
std::vector<MusicSource*>& g_sources = *new std::vector<MusicSource*>;
bool g_device = false;  // the shared output is held open for the music
bool g_manual = false;

void MixLocked(int16_t* out, int frames) {
  std::vector<int32_t> mix(size_t(frames) * 2, 0);
  for (MusicSource* s : g_sources) s->Mix(mix.data(), frames);
  for (size_t i = 0; i < mix.size(); ++i) out[i] = int16_t(std::clamp(mix[i], -32768, 32767));
}

// The music plays through the one audio output the sound effects use: some
// drivers (the headless one among them) give a program only one output, and
// one output keeps music and effects in step.
bool OpenDevice() {
  g_device = GetMixer().Open();
  return g_device;
}

void CloseDevice() {
  if (!g_device) return;
  g_device = false;
  GetMixer().Close();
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
  if (empty) CloseDevice();
}

void LockMusicMix() { g_mixMutex.lock(); }
void UnlockMusicMix() { g_mixMutex.unlock(); }

void SetMusicDeviceManual(bool manual) {
  std::lock_guard<std::mutex> device(g_deviceMutex);
  g_manual = manual;
  if (manual) {
    CloseDevice();
  } else if (!g_device) {
    bool any;
    {
      std::lock_guard<std::mutex> lock(g_mixMutex);
      any = !g_sources.empty();
    }
    if (any) OpenDevice();
  }
}

void MixMusicInto(int32_t* mix, int frames) {
  std::lock_guard<std::mutex> lock(g_mixMutex);
  if (g_manual) return;  // a test renders the music itself
  for (MusicSource* source : g_sources) source->Mix(mix, frames);
}

void RenderMusic(int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(g_mixMutex);
  MixLocked(out, frames);
}

}  // namespace os
