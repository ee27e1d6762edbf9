// The sound output against a real sound server (PulseAudio with a null sink,
// started by the test; its output recorded): a server that goes away is
// heard and the output opened again once a server is back, with the buffers
// that played before playing on; a server that stops answering holds
// neither the last close nor a later open for longer than their bounds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound.h"
#include "platform/messages.h"
#include "pulse_server.h"
#include "test_util.h"

namespace {

// The process's audio driver set to the server's for the test's time, with
// `more` over it (an empty value unsets a variable).
class ClientOf {
 public:
  explicit ClientOf(const q4test::PulseServer& server, const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> env = server.ClientEnv();
    for (const auto& [name, value] : more) env[name] = value;
    for (const auto& [name, value] : env) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old ? old : "", old != nullptr});
      if (value.empty()) ::unsetenv(name.c_str());
      else ::setenv(name.c_str(), value.c_str(), 1);
    }
    os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
  }
  ~ClientOf() {
    for (const Saved& s : saved_) {
      if (s.had) ::setenv(s.name.c_str(), s.value.c_str(), 1);
      else ::unsetenv(s.name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved_;
};

// What the output told, in order, with the driver it named.
struct Told_ {
  os::SoundOutputEvent event;
  std::string driver;
  bool operator==(const Told_&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Told_& t) {
  using enum os::SoundOutputEvent;
  return out << (t.event == Lost ? "lost : " : t.event == Back ? "back : " : "fallback : ") << t.driver;
}
std::mutex g_toldMutex;
std::vector<Told_> g_told;
void Tell(os::SoundOutputEvent event, const char* driver) {
  std::lock_guard<std::mutex> lock(g_toldMutex);
  g_told.push_back({event, driver});
}
std::vector<Told_> Told() {
  std::lock_guard<std::mutex> lock(g_toldMutex);
  return g_told;
}
std::vector<os::SoundOutputEvent> ToldEvents() {
  std::vector<os::SoundOutputEvent> events;
  for (const Told_& t : Told()) events.push_back(t.event);
  return events;
}
void ListenToTheOutput() {
  {
    std::lock_guard<std::mutex> lock(g_toldMutex);
    g_told.clear();
  }
  os::SetSoundOutputReport(&Tell);
}

// A DirectSound object on the server with one loud tone looping.
struct Tone {
  HWND window = os::CreateMessageWindow();
  os::DirectSound* ds = nullptr;
  os::DirectSoundBuffer* buffer = nullptr;
  HRESULT created = os::DirectSoundCreate(nullptr, &ds, nullptr);
  void Play() {
    ASSERT_EQ(created, DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0x100E2, 22050 * 2, 0, &f};
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
    void* p = nullptr;
    DWORD n = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    auto* s = static_cast<int16_t*>(p);
    for (DWORD i = 0; i < n / 2; ++i) s[i] = (i / 25) % 2 ? 12000 : -12000;  // 441 Hz
    ASSERT_EQ(buffer->Unlock(p, n, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  }
  void Release() {
    if (buffer) buffer->Release();
    if (ds) ds->Release();
    buffer = nullptr;
    ds = nullptr;
  }
  ~Tone() {
    Release();
    os::DestroyMessageWindow(window);
  }
};

// A tone made once an open finds the output: the device's thread may still
// be closing the device of an earlier test, or of a server that went on.
std::unique_ptr<Tone> ToneOnceOpen() {
  std::unique_ptr<Tone> tone;
  EXPECT_TRUE(q4test::WaitUntil(
      [&] {
        tone = std::make_unique<Tone>();
        if (tone->created == DS_OK) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
      },
      10000));
  tone->Play();
  return tone;
}

TEST(platform_SoundOutput, AServerThatWentAwayIsHeardAndTheSoundGoesOnWhenOneIsBack) {
  q4test::PulseServer server;
  if (!server.ok()) GTEST_SKIP() << server.why();
  const ClientOf client(server);
  ListenToTheOutput();
  {
    std::unique_ptr<Tone> tone = ToneOnceOpen();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(server.HearsSound(10000)) << "the tone reached the server";

    // Killed, as a crash ends it: the loss is told, and the object and its
    // buffer stay usable.
    server.Kill();
    EXPECT_TRUE(q4test::WaitUntil([] { return !Told().empty(); }, 3000));
    EXPECT_EQ(ToldEvents(), std::vector<os::SoundOutputEvent>{os::SoundOutputEvent::Lost});
    EXPECT_FALSE(os::GetMixer().DeviceOpen());
    DWORD status = 0;
    ASSERT_EQ(tone->buffer->GetStatus(&status), DS_OK);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);

    // Started again: the output is opened again and the tone plays on there.
    ASSERT_TRUE(server.Start()) << "the server did not start again";
    EXPECT_TRUE(q4test::WaitUntil([] { return Told().size() == 2; }, 5000));
    EXPECT_EQ(ToldEvents(), (std::vector<os::SoundOutputEvent>{os::SoundOutputEvent::Lost, os::SoundOutputEvent::Back}));
    EXPECT_TRUE(os::GetMixer().DeviceOpen());
    EXPECT_TRUE(server.HearsSound(10000)) << "the tone reached the new server";
  }
  EXPECT_FALSE(os::GetMixer().IsOpen());
  os::SetSoundOutputReport(nullptr);
}

// An ALSA whose default output is reached without the test's server, for
// the test's time: it stands for a card ALSA reaches directly. Its output is
// a second server of its own, reached through ALSA's PulseAudio plugin, so
// that it keeps time as a card does (ALSA's null output takes samples as
// fast as they come) and what reaches it can be heard.
struct DirectAlsa {
  q4test::PulseServer card;
  q4test::TempDir dir;
  std::string why;  // empty when it can be used
  DirectAlsa() {
    void* library = ::dlopen("libasound.so.2", RTLD_NOW);
    if (!library) {
      why = "the ALSA library (libasound.so.2) is not installed";
      return;
    }
    ::dlclose(library);
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so") &&
        !std::filesystem::exists("/usr/lib/alsa-lib/libasound_module_pcm_pulse.so")) {
      why = "ALSA's PulseAudio plugin (libasound2-plugins) is not installed";
      return;
    }
    if (!card.ok()) {
      why = card.why();
      return;
    }
    q4test::WriteFile(dir.path() / "asound.conf", "pcm.!default { type pulse server \"" + card.server() + "\" }\n");
  }
  std::string Config() const { return (dir.path() / "asound.conf").string(); }
};

// The output first opened on the server, which then goes away: it is opened
// again on ALSA, which answers without that server, and the tone is heard
// there. Once the server is back, the output goes back to it (it is the
// driver first opened, and SDL_AUDIODRIVER names none) and the tone is heard
// there. Under the old code the output stayed on ALSA for good and the
// server heard nothing.
TEST(platform_SoundOutput, AnOutputOnAnotherDriverGoesBackToTheFirstOneWhenItAnswers) {
  q4test::PulseServer server;
  if (!server.ok()) GTEST_SKIP() << server.why();
  DirectAlsa alsa;
  if (!alsa.why.empty()) GTEST_SKIP() << alsa.why;
  const ClientOf client(server, {{"SDL_AUDIODRIVER", ""}, {"ALSA_CONFIG_PATH", alsa.Config()}});
  ListenToTheOutput();
  using enum os::SoundOutputEvent;
  {
    std::unique_ptr<Tone> tone = ToneOnceOpen();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(server.HearsSound(10000)) << "the tone reached the server";

    server.Kill();
    EXPECT_TRUE(q4test::WaitUntil([] { return Told().size() >= 2; }, 5000));
    EXPECT_EQ(Told(), (std::vector<Told_>{{Lost, "pulseaudio"}, {Back, "alsa"}}));
    EXPECT_TRUE(alsa.card.HearsSound(10000)) << "the tone reached ALSA's output";

    ASSERT_TRUE(server.Start()) << "the server did not start again";
    EXPECT_TRUE(q4test::WaitUntil([] { return Told().size() >= 3; }, 5000)) << "the output stayed on ALSA";
    EXPECT_EQ(Told(), (std::vector<Told_>{{Lost, "pulseaudio"}, {Back, "alsa"}, {Back, "pulseaudio"}}));
    EXPECT_TRUE(os::GetMixer().DeviceOpen());
    EXPECT_TRUE(server.HearsSound(10000)) << "the tone on the server started again";
  }
  EXPECT_FALSE(os::GetMixer().IsOpen());
  os::SetSoundOutputReport(nullptr);
}

// The server down when the output first opens: the output opens on ALSA,
// which answers without it, which is told, and the tone is heard there. Once
// the server comes, the output goes to it, though ALSA was the driver first
// opened, and the tone is heard there. Under the old code the output stayed
// on ALSA for good and the server heard nothing; later the open on ALSA was
// not told.
TEST(platform_SoundOutput, AnOutputOpenedWhileTheServerIsDownGoesToItOnceItComes) {
  q4test::PulseServer server;
  if (!server.ok()) GTEST_SKIP() << server.why();
  DirectAlsa alsa;
  if (!alsa.why.empty()) GTEST_SKIP() << alsa.why;
  const ClientOf client(server, {{"SDL_AUDIODRIVER", ""}, {"ALSA_CONFIG_PATH", alsa.Config()}});
  // The output of earlier tests closed, the server is down before any open.
  ASSERT_TRUE(q4test::WaitUntil([] { return !os::GetMixer().DeviceOpen(); }, 5000));
  server.Kill();
  ListenToTheOutput();
  using enum os::SoundOutputEvent;
  {
    std::unique_ptr<Tone> tone = ToneOnceOpen();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(alsa.card.HearsSound(10000)) << "the tone reached ALSA's output";
    EXPECT_EQ(Told(), (std::vector<Told_>{{Fallback, "alsa"}}));

    ASSERT_TRUE(server.Start()) << "the server did not start";
    EXPECT_TRUE(q4test::WaitUntil([] { return Told().size() >= 2; }, 5000)) << "the output stayed on ALSA";
    EXPECT_EQ(Told(), (std::vector<Told_>{{Fallback, "alsa"}, {Back, "pulseaudio"}}));
    EXPECT_TRUE(os::GetMixer().DeviceOpen());
    EXPECT_TRUE(server.HearsSound(10000)) << "the tone reached the server";
  }
  EXPECT_FALSE(os::GetMixer().IsOpen());
  os::SetSoundOutputReport(nullptr);
}

// The server stopped (SIGSTOP) while the tone plays: the last release
// returns within the close's bound and leaves the device behind; an open
// meanwhile fails once the open's bound has passed, and not before the
// server is looked at. The server resumed, the output opens again.
TEST(platform_SoundOutput, AStoppedServerHoldsNeitherTheLastCloseNorALaterOpen) {
  q4test::PulseServer server;
  if (!server.ok()) GTEST_SKIP() << server.why();
  const ClientOf client(server);
  std::unique_ptr<Tone> tone = ToneOnceOpen();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(server.HearsSound(10000));

  server.Signal(SIGSTOP);
  // Each call runs on a thread of its own, so that a call that waits on the
  // server fails the test instead of holding it; the threads are joined once
  // the server is let go.
  std::vector<std::thread> calls;
  auto returns = [&](std::function<void()> call, int ms) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    calls.emplace_back([call, done] {
      call();
      done->store(true);
    });
    return q4test::WaitUntil([&] { return done->load(); }, ms);
  };
  EXPECT_TRUE(returns([&] { tone.reset(); }, os::kDeviceCloseWaitMs + 2000)) << "the last release waited on the server";
  HRESULT again = DS_OK;
  os::DirectSound* other = nullptr;
  EXPECT_TRUE(returns([&] { again = os::DirectSoundCreate(nullptr, &other, nullptr); }, os::kDeviceOpenWaitMs + 3000))
      << "an open waited on the server";
  server.Signal(SIGCONT);
  for (std::thread& t : calls) t.join();
  EXPECT_EQ(again, DSERR_NODRIVER);
  if (other) other->Release();
  EXPECT_FALSE(os::GetMixer().IsOpen());

  // Once the device's thread has finished with the server that went on, an
  // open finds the output again.
  std::unique_ptr<Tone> resumed = ToneOnceOpen();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_TRUE(server.HearsSound(10000)) << "the output opened again once the server answered";
}

// A server stopped before the output is first opened: the first open waits
// its bound and fails; the opens that follow while the same call still hangs
// (start-up opens the music's output, then the effects') fail at once rather
// than wait again, so that a start keeps to the one bound. Once the server
// goes on, the output opens. Under the old code each later open waited
// another kDeviceRetryMs.
TEST(platform_SoundOutput, AServerStoppedBeforeTheFirstOpenIsWaitedForOnce) {
  q4test::PulseServer server;
  if (!server.ok()) GTEST_SKIP() << server.why();
  const ClientOf client(server);
  // The output of earlier tests closed, the server is stopped before any open.
  ASSERT_TRUE(q4test::WaitUntil([] { return !os::GetMixer().DeviceOpen(); }, 5000));
  server.Signal(SIGSTOP);
  const auto open = [] {
    const auto start = std::chrono::steady_clock::now();
    os::DirectSound* ds = nullptr;
    const HRESULT result = os::DirectSoundCreate(nullptr, &ds, nullptr);
    if (ds) ds->Release();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return std::pair{result, int(ms.count())};
  };
  const auto [first, firstMs] = open();
  EXPECT_EQ(first, DSERR_NODRIVER);
  EXPECT_LT(firstMs, os::kDeviceOpenWaitMs + 3000);
  for (int later = 0; later < 2; ++later) {
    const auto [result, ms] = open();
    EXPECT_EQ(result, DSERR_NODRIVER) << later;
    EXPECT_LT(ms, os::kDeviceRetryMs / 2) << "a later open waited again for the same stopped server";
  }
  server.Signal(SIGCONT);
  std::unique_ptr<Tone> tone = ToneOnceOpen();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_TRUE(server.HearsSound(10000)) << "the output opened once the server went on";
}

}  // namespace
