// Feeds arbitrary bytes to the WAV reader: it must refuse the file or hand
// back exactly the data chunk, never read outside its input. What it accepts
// is made into a sound buffer and mixed for a moment, so that any format the
// reader lets through is one the mixer can play.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/sound.h"
#include "platform/dsound.h"
#include "platform/messages.h"
#include "platform/mmio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HWND window = os::CreateMessageWindow();
  static os::DirectSound* ds = [] {
    os::SetAudioDeviceMode(os::AudioDeviceMode::Offline);
    os::DirectSound* d = nullptr;
    if (os::DirectSoundCreate(nullptr, &d, nullptr) != DS_OK) __builtin_trap();
    d->SetCooperativeLevel(window, DSSCL_PRIORITY);
    return d;
  }();

  os::HMMIO h = os::mmioOpenMemory(data, size);
  DSWAVEDATA wave;
  bool ok = DS_ReadWave(h, "fuzz.wav", &wave);
  os::mmioClose(h);
  if (!ok) {
    if (wave.lpData) __builtin_trap();
    return 0;
  }
  if (wave.dwSize == 0 || wave.dwSize > size || wave.wfx.wFormatTag != WAVE_FORMAT_PCM)
    __builtin_trap();
  // The samples are a copy of bytes of the input.
  bool found = false;
  for (size_t at = 0; !found && at + wave.dwSize <= size; ++at)
    found = std::memcmp(data + at, wave.lpData, wave.dwSize) == 0;
  if (!found) __builtin_trap();

  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x100E2, wave.dwSize, 0, &wave.wfx};
  os::DirectSoundBuffer* b = nullptr;
  if (ds->CreateSoundBuffer(&desc, &b, nullptr) == DS_OK) {
    void *p1, *p2;
    DWORD n1, n2;
    if (b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) == DS_OK) {
      std::memcpy(p1, wave.lpData, n1);
      b->Unlock(p1, n1, p2, n2);
    }
    b->SetFrequency(wave.wfx.nSamplesPerSec % 200000 + 100);
    b->SetVolume(-(LONG(wave.dwSize) % 10001));
    b->SetPan(LONG(wave.dwSize % 20001) - 10000);
    b->Play(0, 0, wave.dwSize & 1 ? DSBPLAY_LOOPING : 0);
    int16_t out[2 * 256];
    os::MixAudio(out, 256);
    b->Release();
  }
  DS_FreeWave(&wave);
  return 0;
}
