// The sound output against a real sound server (PulseAudio with a null sink,
// started by the test; its output recorded): a server that goes away is
// heard and the output opened again once a server is back, with the buffers
// that played before playing on; a server that stops answering holds
// neither the last close nor a later open for longer than their bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound.h"
#include "platform/messages.h"
#include "pulse_server.h"
#include "test_util.h"

namespace {

// The process's audio driver set to the server's for the test's time.
class ClientOf {
 public:
  explicit ClientOf(const q4test::PulseServer& server) {
    for (const auto& [name, value] : server.ClientEnv()) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old ? old : "", old != nullptr});
      ::setenv(name.c_str(), value.c_str(), 1);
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

// What the output told, in order.
std::mutex g_toldMutex;
std::vector<os::SoundOutputEvent> g_told;
void Tell(os::SoundOutputEvent event, const char*) {
  std::lock_guard<std::mutex> lock(g_toldMutex);
  g_told.push_back(event);
}
std::vector<os::SoundOutputEvent> Told() {
  std::lock_guard<std::mutex> lock(g_toldMutex);
  return g_told;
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
  {
    std::lock_guard<std::mutex> lock(g_toldMutex);
    g_told.clear();
  }
  os::SetSoundOutputReport(&Tell);
  {
    std::unique_ptr<Tone> tone = ToneOnceOpen();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(server.HearsSound(10000)) << "the tone reached the server";

    // Killed, as a crash ends it: the loss is told, and the object and its
    // buffer stay usable.
    server.Kill();
    EXPECT_TRUE(q4test::WaitUntil([] { return !Told().empty(); }, 3000));
    EXPECT_EQ(Told(), std::vector<os::SoundOutputEvent>{os::SoundOutputEvent::Lost});
    EXPECT_FALSE(os::GetMixer().DeviceOpen());
    DWORD status = 0;
    ASSERT_EQ(tone->buffer->GetStatus(&status), DS_OK);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);

    // Started again: the output is opened again and the tone plays on there.
    ASSERT_TRUE(server.Start()) << "the server did not start again";
    EXPECT_TRUE(q4test::WaitUntil([] { return Told().size() == 2; }, 5000));
    EXPECT_EQ(Told(), (std::vector<os::SoundOutputEvent>{os::SoundOutputEvent::Lost, os::SoundOutputEvent::Back}));
    EXPECT_TRUE(os::GetMixer().DeviceOpen());
    EXPECT_TRUE(server.HearsSound(10000)) << "the tone reached the new server";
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

}  // namespace
