// Plays a synthesised beep through the sound-effect layer on the real audio
// device, as the player does: DS_Init at 22050 Hz 8-bit mono, DS_LoadSounds
// of one effect, DS_Play, then DS_End once the effect has ended. With
// SDL_AUDIODRIVER=disk SDL writes everything played to a raw file (16-bit
// stereo at 44100 Hz) that can be measured afterwards.
//
//   sound_check [frequency = 440] [seconds = 0.5] [volume = 0] [plays = 1]
//
// The beep is a 16-bit mono sine at 22050 Hz with a peak of 16000. With
// plays > 1 the effect gets that many buffers and is started again every
// tenth of a second, so that its copies overlap.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/sound.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

void Put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

std::string BeepWav(double frequency, double seconds) {
  const uint32_t rate = 22050;
  const uint32_t frames = uint32_t(seconds * rate);
  std::string data;
  for (uint32_t i = 0; i < frames; ++i)
    Put16(data, uint16_t(int16_t(std::lround(16000.0 * std::sin(2 * M_PI * frequency * i / rate)))));
  std::string s = "RIFF";
  Put32(s, uint32_t(4 + 8 + 16 + 8 + data.size()));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);         // PCM
  Put16(s, 1);         // mono
  Put32(s, rate);
  Put32(s, rate * 2);  // bytes per second
  Put16(s, 2);         // block align
  Put16(s, 16);        // bits
  s += "data";
  Put32(s, uint32_t(data.size()));
  return s + data;
}

}  // namespace

int main(int argc, char** argv) {
  double frequency = argc > 1 ? std::atof(argv[1]) : 440.0;
  double seconds = argc > 2 ? std::atof(argv[2]) : 0.5;
  int32_t volume = argc > 3 ? std::atoi(argv[3]) : 0;
  int32_t plays = argc > 4 ? std::atoi(argv[4]) : 1;
  if (frequency <= 0 || seconds <= 0 || seconds > 30 || plays < 1 || plays > 16) {
    std::fprintf(stderr, "usage: sound_check [frequency] [seconds <= 30] [volume] [plays 1..16]\n");
    return 2;
  }
  const char* file = "sound_check_beep.wav";
  std::string wav = BeepWav(frequency, seconds);
  if (!os::WriteFileAtomic(file, wav.data(), wav.size())) {
    std::fprintf(stderr, "cannot write %s\n", file);
    return 1;
  }

  HWND window = os::CreateMessageWindow();
  if (!DS_Init(window, 22050, 8, 1)) {
    std::fprintf(stderr, "DS_Init failed\n");
    os::DeleteFile(file);
    return 1;
  }
  std::vector<DSSOUNDDEF> defs(1);
  std::strcpy(defs[0].szFileName, file);
  defs[0].nBuffers = plays;
  defs[0].nVolume = volume;
  std::vector<DSSOUNDDATA> objects(1);
  DS_LoadSounds(objects, defs, 0);
  os::DeleteFile(file);
  if (!objects[0].lpBuffers) {
    std::fprintf(stderr, "the beep did not load\n");
    DS_End();
    return 1;
  }
  std::printf("beep: %.1f Hz, %.3f s, 16-bit mono 22050 Hz, peak 16000, volume %d, %d play(s)\n",
              frequency, seconds, volume, plays);
  for (int32_t i = 0; i < plays; ++i) {
    DS_Play(objects[0], 0);
    if (i + 1 < plays) os::Sleep(100);
  }
  // Wait for every copy to end, then a little more so the device takes the tail.
  for (int n = 0; n < 6000; ++n) {
    bool any = false;
    for (int32_t k = 0; k < objects[0].nBuffers; ++k) {
      DWORD status = 0;
      objects[0].lpBuffers[k]->GetStatus(&status);
      any = any || (status & DSBSTATUS_PLAYING);
    }
    if (!any) break;
    os::Sleep(10);
  }
  os::Sleep(100);
  DS_End();
  os::DestroyMessageWindow(window);
  std::printf("played\n");
  return 0;
}
