#include "platform/internal/sound_driver.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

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
std::vector<std::string> g_messages;  // kept until taken
bool g_alsaHeard = false;             // the ALSA library spoke (its first message is the one kept)
// At most so many wait to be taken; the later ones are let go.
constexpr size_t kMessagesKept = 16;

void Keep(std::string message) {
  if (g_messages.size() < kMessagesKept) g_messages.push_back(std::move(message));
}

void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  std::lock_guard<std::mutex> lock(g_messageMutex);
  if (g_alsaHeard) return;
  g_alsaHeard = true;
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
  va_end(args);
  char whole[768];
  std::snprintf(whole, sizeof whole, "ALSA lib %s:%d:(%s) %s%s%s", file ? file : "", line, function ? function : "",
                text, err ? ": " : "", err && g_alsa.strerror ? g_alsa.strerror(err) : "");
  try {
    Keep(whole);
  } catch (...) {
    // No memory for it: the message is let go.
  }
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

bool IsSoundServer(const std::string& driver) { return driver == "pulseaudio"; }

bool SoundDriverAnswers(const std::string& driver, int ms) {
  if (driver == "pulseaudio") return PulseAnswers(ms);
  if (driver == "alsa") return AlsaAnswers();
  return false;
}

void KeepAlsaMessages() {
  if (const AlsaApi* alsa = Alsa()) alsa->setErrorHandler(&AlsaMessage);
}

void KeepSoundLibraryMessage(std::string message) {
  std::lock_guard<std::mutex> lock(g_messageMutex);
  Keep(std::move(message));
}

std::vector<std::string> TakeSoundLibraryMessages() {
  std::lock_guard<std::mutex> lock(g_messageMutex);
  std::vector<std::string> messages;
  messages.swap(g_messages);
  return messages;
}

namespace {

// ---- the error output ----

// SDL's ALSA driver writes to the error output itself when the output goes
// ("ALSA write failed (unrecoverable): ..."). The program's error output is
// a stream of its own, made before any thread runs, which passes everything
// on to file 2 as it comes, unbuffered as the standard one, but the lines of
// that driver, which are kept for the log.
constexpr std::string_view kSdlAlsaLines[] = {"ALSA write failed"};

ssize_t WriteErrorOutput(void*, const char* data, size_t size) {
  const std::string_view text(data, size);
  for (std::string_view line : kSdlAlsaLines) {
    if (text.substr(0, line.size()) != line) continue;
    std::string_view message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    try {
      KeepSoundLibraryMessage(std::string(message));
    } catch (...) {
    }
    return ssize_t(size);
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDERR_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? ssize_t(done) : -1;
    done += size_t(n);
  }
  return ssize_t(size);
}

FILE* MakeErrorOutput() {
  cookie_io_functions_t io{};
  io.write = &WriteErrorOutput;
  FILE* output = ::fopencookie(nullptr, "w", io);
  if (!output) return stderr;
  std::setvbuf(output, nullptr, _IONBF, 0);
  return output;
}

// Before main, while no thread runs: every later write to the standard
// error stream (the program's, the libraries') takes it.
[[maybe_unused]] const bool g_errorOutputMade = (stderr = MakeErrorOutput()) != nullptr;

}  // namespace

}  // namespace os
