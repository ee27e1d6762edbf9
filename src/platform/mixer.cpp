#include "platform/internal/mixer.h"

#include "platform/dsound.h"
#include "platform/ending.h"
#include "platform/internal/music_device.h"
#include "platform/internal/sound_driver.h"
#include "platform/sound_library.h"
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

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

namespace {
std::atomic<void (*)(SoundOutputEvent, const char*)> g_outputReport{nullptr};

std::atomic<void (*)(const char*)> g_libraryReport{nullptr};

// The sound libraries' messages kept so far, once there is one to tell them to.
void ReportLibraryMessage() {
  auto report = g_libraryReport.load();
  if (!report) return;
  try {
    for (const std::string& message : TakeSoundLibraryMessages()) report(message.c_str());
  } catch (...) {
    // No memory to tell them: they are let go, and the device goes on.
  }
}

// While the device is open on another driver than its home, how long the
// home is asked whether it answers (every kDeviceRetryMs).
constexpr int kDriverAskMs = 300;

// Which SDL call of the device's thread is in progress, and the call that an
// open already waited for in vain (under the device's lock of the one mixer):
// a server that does not answer is waited for once, not again by each open
// that comes while the same call still hangs.
uint64_t g_busyCall = 0;
uint64_t g_waitedOut = 0;

// The driver the user named (SDL_AUDIODRIVER): the output stays on it.
bool DriverNamed() {
  const char* named = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  return named && *named;
}

// The driver the output belongs on, once it has opened on `opened`: the
// desktop's sound server when SDL would take it before `opened` (the server
// was down or gone when the output opened, and ALSA reached a card), else
// `opened`.
std::string HomeDriver(const std::string& opened) {
  for (int i = 0, n = SDL_GetNumAudioDrivers(); i < n; ++i) {
    const char* name = SDL_GetAudioDriver(i);
    if (!name || opened == name) break;
    if (IsSoundServer(name)) return name;
  }
  return opened;
}
}  // namespace

void SetSoundOutputReport(void (*report)(SoundOutputEvent event, const char* driver)) {
  g_outputReport.store(report);
}

void SetSoundLibraryReport(void (*report)(const char* message)) { g_libraryReport.store(report); }

namespace {
// The last open failed for want of room: SDL could not make its thread or
// take its memory. Read from SDL's error on the thread that failed; the
// room it lacked may be back once it has given up.
std::atomic<bool> g_openFailedForRoom{false};

void NoteOpenFailure() {
  const std::string why = SDL_GetError();
  g_openFailedForRoom.store(why.find("thread") != std::string::npos || why.find("memory") != std::string::npos);
}
}  // namespace

bool SoundOpenFailedForRoom() { return g_openFailedForRoom.load(); }

// Runs on the device's thread, without the device's lock: a sound server
// that does not answer holds this thread alone.
uint32_t Mixer::OpenDevice() {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      NoteOpenFailure();
      return 0;
    }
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
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    NoteOpenFailure();
    if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudio_ = false;
    return 0;
  }
  SDL_PauseAudioDevice(device, 0);
  return device;
}

void Mixer::CloseDevice(uint32_t device) {
  SDL_CloseAudioDevice(device);  // waits for a running callback
  // The driver's connection goes with the subsystem: a server that went away
  // is reached again only by a new one.
  if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdlAudio_ = false;
}

// The device's thread: it opens the device while it is wanted and closes it
// when it is not, and looks at it every tenth of a second. A device that
// stopped of itself (its server went away) is closed and told; the output is
// then looked for again every kDeviceRetryMs, and told once back. An open
// that failed is tried again after the same time, or at once for a new open.
// Open on another driver than the desktop's sound server (SDL takes the
// first that opens: ALSA, where it reaches a card without the server, gone
// since or down from the start), the server is asked every kDeviceRetryMs,
// and the device goes to it once it answers: the desktop's server gets its
// sound (back), and the card is let go for it. A driver the user named is
// kept.
void Mixer::Keep() {
  KeepAlsaMessages();
  std::unique_lock<std::mutex> lock(deviceMutex_);
  uint32_t lastTry = 0;
  bool failed = false;  // the last open failed, or the device was lost
  std::string driver;   // the driver the device is open on
  std::string home;     // the driver the output belongs on while it is wanted
  // The driver of a first open on another driver than the server, not told
  // yet: the first open comes before the sound sets its report.
  std::string fallback;
  // Who is told, once the fallback not told yet has been told to it; null
  // while nobody listens. Outside the device's lock.
  auto listener = [&] {
    auto tell = g_outputReport.load();
    if (tell && !fallback.empty()) tell(SoundOutputEvent::Fallback, fallback.c_str());
    if (tell) fallback.clear();
    return tell;
  };
  // Tells an event. With nobody to tell, a fallback waits, and the rest
  // (which makes a waiting fallback stale) is let go.
  auto report = [&](SoundOutputEvent event, const std::string& on) {
    if (auto tell = listener()) tell(event, on.c_str());
    else fallback = event == SoundOutputEvent::Fallback ? on : "";
  };
  auto busy = [&] {
    busy_ = true;
    busySince_ = SDL_GetTicks();
    ++g_busyCall;
  };
  // Opens the device, on `on` when it is given; with the lock released.
  auto open = [&](const std::string& on) {
    lock.unlock();
    if (!on.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, on.c_str(), SDL_HINT_OVERRIDE);
    const uint32_t device = OpenDevice();
    if (!on.empty()) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    const std::string opened = device ? SDL_GetCurrentAudioDriver() : "";
    ReportLibraryMessage();
    lock.lock();
    driver = opened;
    return device;
  };
  for (;;) {
    if (want_ && device_ == 0 && (!failed || asked_ || SDL_GetTicks() - lastTry >= uint32_t(kDeviceRetryMs))) {
      asked_ = false;
      busy();
      const bool named = DriverNamed();
      const uint32_t device = open("");
      busy_ = false;
      lastTry = SDL_GetTicks();
      failed = device == 0;
      ++attempts_;
      device_ = device;
      // The first open of the output: SDL took the first driver that opened.
      // When that is not the desktop's sound server, which it would take
      // first, the server did not open: said, as the move to the server
      // once it answers is.
      const bool first = device && home.empty() && !named;
      if (first) home = HomeDriver(driver);
      deviceChanged_.notify_all();
      if (first && home != driver) {
        const std::string on = driver;
        lock.unlock();
        report(SoundOutputEvent::Fallback, on);
        lock.lock();
      }
      if (device && lost_) {
        lost_ = false;
        const std::string back = driver;
        lock.unlock();
        report(SoundOutputEvent::Back, back);
        lock.lock();
      }
      continue;
    }
    if (device_ != 0 && (!want_ || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED)) {
      // Never paused by us, a device stops only when its output went away.
      const bool lost = want_;
      const uint32_t device = device_;
      const std::string gone = driver;
      device_ = 0;  // closing: an open waits for the next
      busy();
      lock.unlock();
      if (lost) report(SoundOutputEvent::Lost, gone);
      CloseDevice(device);
      lock.lock();
      busy_ = false;
      lost_ = lost_ || lost;
      failed = lost;
      lastTry = SDL_GetTicks();
      deviceChanged_.notify_all();
      continue;
    }
    if (device_ != 0 && want_ && !home.empty() && driver != home && CanAskSoundDriver(home) &&
        SDL_GetTicks() - lastTry >= uint32_t(kDeviceRetryMs)) {
      lastTry = SDL_GetTicks();
      const std::string ask = home;
      lock.unlock();
      const bool answers = SoundDriverAnswers(ask, kDriverAskMs);
      lock.lock();
      if (!answers || !want_ || device_ == 0) continue;
      // Moved: the device on this driver is closed and opened on its home;
      // when that fails after all, on whichever driver opens.
      const uint32_t old = device_;
      const std::string from = driver;
      device_ = 0;
      busy();
      lock.unlock();
      CloseDevice(old);
      lock.lock();
      uint32_t device = open(home);
      if (!device) device = open("");
      busy_ = false;
      lastTry = SDL_GetTicks();
      failed = device == 0;
      device_ = device;
      deviceChanged_.notify_all();
      const std::string now = driver;
      lock.unlock();
      if (!device) {
        lost_ = true;
        report(SoundOutputEvent::Lost, from);
      } else if (now != from) {
        report(SoundOutputEvent::Back, now);
      }
      lock.lock();
      continue;
    }
    if (!want_) {
      lost_ = false;
      failed = false;
      home.clear();  // the next output wanted starts anew
      fallback.clear();
    }
    lock.unlock();
    ReportLibraryMessage();
    listener();
    lock.lock();
    deviceChanged_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

bool Mixer::WaitForDevice(uint64_t attempts) {
  std::unique_lock<std::mutex> lock(deviceMutex_);
  // The bound counts from the device thread's call in progress, if any: a
  // server that does not answer is waited for once, not by every open; a
  // later open still gives it kDeviceRetryMs to finish.
  // A call that an open already waited for in vain is not waited for again.
  const uint32_t now = SDL_GetTicks();
  uint32_t wait = uint32_t(kDeviceOpenWaitMs);
  if (busy_ && g_busyCall == g_waitedOut) return false;
  if (busy_) wait = std::max(now - busySince_ < wait ? wait - (now - busySince_) : 0u, uint32_t(kDeviceRetryMs));
  while (device_ == 0 && attempts_ == attempts) {
    if (Ending()) return false;
    if (SDL_GetTicks() - now >= wait) {
      if (busy_) g_waitedOut = g_busyCall;
      return false;
    }
    deviceChanged_.wait_for(lock, std::chrono::milliseconds(10));
  }
  return device_ != 0;
}

bool Mixer::Open() {
  uint64_t attempts = 0;  // the device thread's opens so far
  {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (opens_ > 0) {
      ++opens_;
      return true;
    }
    const AudioDeviceMode mode = g_deviceMode;
    if (mode == AudioDeviceMode::Unavailable) return false;
    opens_ = 1;
    if (mode == AudioDeviceMode::Offline) return true;
    want_ = true;
    asked_ = true;
    attempts = attempts_;
    if (!keeper_) {
      // Kept for the run, as the mixer is: it may be held by a server that
      // never answers, and nothing it uses is ever freed.
      std::thread(&Mixer::Keep, this).detach();
      keeper_ = true;
    }
    deviceChanged_.notify_all();
  }
  bool open = false;
  // On a window thread the windows keep answering, and a close ends the wait.
  RunWhileAnswering([&] { open = WaitForDevice(attempts); });
  if (open) return true;
  std::lock_guard<std::mutex> lock(deviceMutex_);
  if (--opens_ == 0) {
    want_ = false;
    deviceChanged_.notify_all();
  }
  return false;
}

void Mixer::Close() {
  std::unique_lock<std::mutex> lock(deviceMutex_);
  if (opens_ == 0 || --opens_ > 0) return;
  if (!want_) return;  // offline
  want_ = false;
  deviceChanged_.notify_all();
  // The end never waits on a device that does not answer.
  const uint32_t start = SDL_GetTicks();
  while ((device_ != 0 || busy_) && SDL_GetTicks() - start < uint32_t(kDeviceCloseWaitMs))
    deviceChanged_.wait_for(lock, std::chrono::milliseconds(10));
}

bool Mixer::IsOpen() const {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  return opens_ > 0;
}

bool Mixer::DeviceOpen() const {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  return device_ != 0;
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
