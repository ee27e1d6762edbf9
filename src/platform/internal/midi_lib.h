// The MIDI library: FluidSynth, loaded at run time ("libfluidsynth.so.3"),
// with a General MIDI SoundFont found on the machine. It serves two users:
// the MIDI stream output of the system's own MIDI player (through MidiSynth)
// and the optional MIDI library module of the music manager, whose entry
// points (the GGS4 functions below) play whole files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/internal/music_device.h"
#include "platform/types.h"

namespace os {

constexpr const char* kFluidSynthSoname = "libfluidsynth.so.3";

// True when FluidSynth can be loaded (and is not marked absent).
bool FluidSynthAvailable();
// The SoundFont to use, or empty when the machine has none (or a test made
// the SoundFonts absent).
std::string FindSoundFont();
void SetSoundFontsAbsent(bool absent);
// The SoundFonts looked for that are there and did not load (as they are
// now, so passed over): when FindSoundFont finds none, these are why.
// Empty when a test made the SoundFonts absent.
std::vector<std::string> SoundFontsThatDidNotLoad();

// Where MIDI messages go: a synthesiser, or a test's recorder.
class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // A short message: status in the low byte, then the data bytes.
  virtual void ShortMsg(DWORD message) = 0;
  // A system exclusive message with its F0 (and F7 when present).
  virtual void LongMsg(const uint8_t* data, size_t size) = 0;
  virtual void AllNotesOff() = 0;
  // Adds `frames` stereo frames of sound to `mix`.
  virtual void Render(int32_t* mix, int frames) = 0;
};

class MidiSynthImpl;
// A FluidSynth synthesiser with the SoundFont loaded, at the music rate.
class MidiSynth : public MidiSink {
 public:
  // Null when FluidSynth or a SoundFont is missing.
  static MidiSynth* Create();
  ~MidiSynth() override;
  void ShortMsg(DWORD message) override;
  void LongMsg(const uint8_t* data, size_t size) override;
  void AllNotesOff() override;
  void Render(int32_t* mix, int frames) override;
  void SetGain(float gain);
  void* Handle() const;  // the fluid_synth_t

 private:
  MidiSynth() = default;
  MidiSynthImpl* impl_ = nullptr;
};

// The library module's entry points. Results: 0 success, else an error.
constexpr int kGgsNoError = 0;
constexpr int kGgsFailed = 1;
constexpr int kGgsFileNotFound = 2;
constexpr int kGgsFileFormat = 4;
constexpr int kGgsNoDevice = 6;
constexpr int kGgsNoSoundFont = 7;

// The player status record (20 bytes).
struct GgsPlayerStatus {
  int32_t state;  // 0 stopped, 1 playing, 2 paused
  int32_t tempo;  // microseconds per quarter note
  int32_t tick;
  int32_t time;  // milliseconds played
  int32_t loopCount;
};
static_assert(sizeof(GgsPlayerStatus) == 20);

int GGS4OpenDevice(int device, HWND window);
int GGS4CloseDevice();
int GGS4AddListFromFileA(const char* file, DWORD option, int id);
// A file's bytes given whole (copied).
int GGS4AddListFromMemory(const void* data, int size, DWORD option, int id);
int GGS4Play(DWORD option, int id, int seek, int fadeIn, int keyShift);
void GGS4Stop(int fadeOut);
int GGS4Pause();
int GGS4Restart();
void GGS4SetMasterVolume(int volume);
void GGS4GetPlayerStatus(void* status, int size);  // a GgsPlayerStatus
constexpr DWORD kGgsLoop = 1;

}  // namespace os
