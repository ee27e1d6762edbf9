// The cost of one device callback's worth of mixing (1024 frames) with a
// number of effects playing at once: 8-bit mono at 22050 Hz (converted and
// interpolated, as the player's own effects mostly are) and 16-bit stereo at
// the device rate.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/dsound.h"
#include "platform/messages.h"

namespace {

void MixVoices(benchmark::State& state, WORD channels, WORD bits, DWORD rate) {
  os::SetAudioDeviceMode(os::AudioDeviceMode::Offline);
  HWND window = os::CreateMessageWindow();
  os::DirectSound* ds = nullptr;
  if (os::DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) {
    state.SkipWithError("no mixer");
    return;
  }
  ds->SetCooperativeLevel(window, DSSCL_PRIORITY);
  WORD align = WORD(channels * bits / 8);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
  DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0x100E2, rate * align, 0, &f};  // one second
  std::vector<os::DirectSoundBuffer*> buffers;
  for (int i = 0; i < state.range(0); ++i) {
    os::DirectSoundBuffer* b = nullptr;
    ds->CreateSoundBuffer(&d, &b, nullptr);
    b->SetVolume(-300 * (i % 4));
    b->SetPan(-2000 + 1000 * (i % 5));
    b->Play(0, 0, DSBPLAY_LOOPING);
    buffers.push_back(b);
  }
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : state) {
    os::MixAudio(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024 * state.range(0));
  for (auto* b : buffers) b->Release();
  ds->Release();
  os::DestroyMessageWindow(window);
  os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
}

void BM_MixEightBitMono22050(benchmark::State& state) { MixVoices(state, 1, 8, 22050); }
void BM_MixSixteenBitStereo44100(benchmark::State& state) { MixVoices(state, 2, 16, 44100); }

BENCHMARK(BM_MixEightBitMono22050)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_MixSixteenBitStereo44100)->Arg(1)->Arg(8)->Arg(32);

}  // namespace
