#include "platform/internal/sound_driver.h"

#include <stdarg.h>
#include <stdlib.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/modules.h"

namespace os {

namespace {

// ---- ALSA ----

// The few ALSA calls used, with their C types (the library is loaded at run
// time, as SDL loads it).
struct snd_pcm_t;
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
struct AlsaApi {
  int (*setErrorHandler)(AlsaErrorHandler handler);
  int (*pcmOpen)(snd_pcm_t** pcm, const char* name, int stream, int mode);
  int (*pcmClose)(snd_pcm_t* pcm);
  const char* (*strerror)(int err);
};
constexpr int kAlsaPlayback = 0;  // SND_PCM_STREAM_PLAYBACK
constexpr int kAlsaNonBlock = 1;  // SND_PCM_NONBLOCK

std::mutex g_alsaMutex;
void* g_alsaLibrary = nullptr;
AlsaApi g_alsa;

bool BindAlsa(void* h) {
  return BindSymbol(h, g_alsa.setErrorHandler, "snd_lib_error_set_handler") &&
         BindSymbol(h, g_alsa.pcmOpen, "snd_pcm_open") && BindSymbol(h, g_alsa.pcmClose, "snd_pcm_close") &&
         BindSymbol(h, g_alsa.strerror, "snd_strerror");
}

// Kept for the run: the library holds our handler, so it must never unload.
const AlsaApi* Alsa() {
  std::lock_guard<std::mutex> lock(g_alsaMutex);
  return KeepSharedLibrary("libasound.so.2", &g_alsaLibrary, BindAlsa) ? &g_alsa : nullptr;
}

std::mutex g_messageMutex;
std::string g_firstMessage;  // the first message, until taken
bool g_heard = false;        // a message came (the first is the one kept)

void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  std::lock_guard<std::mutex> lock(g_messageMutex);
  if (g_heard) return;
  g_heard = true;
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
  va_end(args);
  char whole[768];
  std::snprintf(whole, sizeof whole, "ALSA lib %s:%d:(%s) %s%s%s", file ? file : "", line, function ? function : "",
                text, err ? ": " : "", err && g_alsa.strerror ? g_alsa.strerror(err) : "");
  g_firstMessage = whole;
}

bool AlsaAnswers() {
  const AlsaApi* alsa = Alsa();
  if (!alsa) return false;
  // The output SDL's ALSA driver opens.
  const char* name = getenv("AUDIODEV");
  snd_pcm_t* pcm = nullptr;
  if (alsa->pcmOpen(&pcm, name && *name ? name : "default", kAlsaPlayback, kAlsaNonBlock) != 0) return false;
  alsa->pcmClose(pcm);
  return true;
}

// ---- PulseAudio ----

struct pa_mainloop;
struct pa_mainloop_api;
struct pa_context;
struct PulseApi {
  pa_mainloop* (*mainloopNew)();
  pa_mainloop_api* (*mainloopApi)(pa_mainloop* m);
  int (*iterate)(pa_mainloop* m, int block, int* retval);
  void (*mainloopFree)(pa_mainloop* m);
  pa_context* (*contextNew)(pa_mainloop_api* api, const char* name);
  int (*connect)(pa_context* c, const char* server, int flags, const void* spawn);
  int (*state)(const pa_context* c);
  void (*disconnect)(pa_context* c);
  void (*unref)(pa_context* c);
};
constexpr int kPulseNoAutospawn = 1;  // PA_CONTEXT_NOAUTOSPAWN
constexpr int kPulseReady = 4;        // PA_CONTEXT_READY
constexpr int kPulseFailed = 5;       // PA_CONTEXT_FAILED and after

std::mutex g_pulseMutex;
void* g_pulseLibrary = nullptr;
PulseApi g_pulse;

bool BindPulse(void* h) {
  PulseApi& p = g_pulse;
  return BindSymbol(h, p.mainloopNew, "pa_mainloop_new") && BindSymbol(h, p.mainloopApi, "pa_mainloop_get_api") &&
         BindSymbol(h, p.iterate, "pa_mainloop_iterate") && BindSymbol(h, p.mainloopFree, "pa_mainloop_free") &&
         BindSymbol(h, p.contextNew, "pa_context_new") && BindSymbol(h, p.connect, "pa_context_connect") &&
         BindSymbol(h, p.state, "pa_context_get_state") && BindSymbol(h, p.disconnect, "pa_context_disconnect") &&
         BindSymbol(h, p.unref, "pa_context_unref");
}

const PulseApi* Pulse() {
  std::lock_guard<std::mutex> lock(g_pulseMutex);
  return KeepSharedLibrary("libpulse.so.0", &g_pulseLibrary, BindPulse) ? &g_pulse : nullptr;
}

// A client connects to the server SDL's driver would reach (the same
// environment and configuration) and is let go at once. It is never started
// by asking: a server is looked for, not made.
bool PulseAnswers(int ms) {
  const PulseApi* p = Pulse();
  if (!p) return false;
  pa_mainloop* loop = p->mainloopNew();
  if (!loop) return false;
  bool ready = false;
  if (pa_context* context = p->contextNew(p->mainloopApi(loop), "quorvel4")) {
    if (p->connect(context, nullptr, kPulseNoAutospawn, nullptr) >= 0) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        const int state = p->state(context);
        if (state == kPulseReady) {
          ready = true;
          break;
        }
        if (state >= kPulseFailed || std::chrono::steady_clock::now() >= end) break;
        if (p->iterate(loop, 0, nullptr) < 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      p->disconnect(context);
    }
    p->unref(context);
  }
  p->mainloopFree(loop);
  return ready;
}

}  // namespace

bool CanAskSoundDriver(const std::string& driver) { return driver == "pulseaudio" || driver == "alsa"; }

bool SoundDriverAnswers(const std::string& driver, int ms) {
  if (driver == "pulseaudio") return PulseAnswers(ms);
  if (driver == "alsa") return AlsaAnswers();
  return false;
}

void KeepAlsaMessages() {
  if (const AlsaApi* alsa = Alsa()) alsa->setErrorHandler(&AlsaMessage);
}

std::string TakeAlsaMessage() {
  std::lock_guard<std::mutex> lock(g_messageMutex);
  std::string message;
  message.swap(g_firstMessage);
  return message;
}

}  // namespace os
