// Sound effects. Each effect is loaded from a PCM WAV file into one buffer
// and N-1 duplicates of it, so that it can overlap itself N times; playing it
// uses the copies in turn, so an effect played more often than it has copies
// cuts off its oldest. The menu cursor sound is played from the game thread,
// everything else from the window thread: one lock keeps both apart.
// Failures go to the log and the trace and never stop the game; only a
// failed DS_Init does (start-up ends on it).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dsound.h"
#include "platform/mmio.h"
#include "platform/types.h"

// A loaded WAV file.
struct DSWAVEDATA {
  WAVEFORMATEX wfx{};       // the format chunk (the bytes the file holds; the rest 0)
  uint8_t* lpData = nullptr;  // the samples, owned; freed by DS_FreeWave
  DWORD dwSize = 0;           // bytes of samples
};

// One sound effect. An object whose buffer array is null is not made yet.
struct DSSOUNDDATA {
  char szName[MAX_PATH] = {};                   // the WAV file it was loaded from
  os::DirectSoundBuffer** lpBuffers = nullptr;  // [0] loaded, [1..N-1] duplicates
  int32_t nBuffers = 0;                         // N
  int32_t nNext = 0;                            // the buffer the next play uses
};

// One sound definition: object i of the object list is made from definition i.
struct DSSOUNDDEF {
  char szFileName[MAX_PATH] = {};
  int32_t nBuffers = 1;  // how many times the effect may overlap
  int32_t nVolume = 0;   // the effect's own volume, -10000 .. 0 (hundredths of a dB)
  int32_t bSystem = 0;   // start-up marks the system sounds with 1
};

extern os::DirectSound* lpDS;               // null while sound is off
extern os::DirectSoundBuffer* lpDSPrimary;

bool DS_Init(HWND window, int32_t rate, int32_t bits, int32_t channels);
void DS_End();
int DS_LoadSounds(std::vector<DSSOUNDDATA>& objects, std::vector<DSSOUNDDEF>& defs, int32_t volume);
bool DS_CreateSound(DSSOUNDDATA& object, const char* file, int32_t buffers, int32_t volume);
void DS_ReleaseSound(DSSOUNDDATA& object);
bool DS_LoadBuffer(os::DirectSoundBuffer** out, const char* file);
bool DS_LoadWave(const char* file, DSWAVEDATA* out);
// DS_LoadWave on a file already opened (the fuzz target reads from memory).
bool DS_ReadWave(os::HMMIO file, const char* name, DSWAVEDATA* out);
void DS_FreeWave(DSWAVEDATA* wave);
bool DS_DuplicateBuffer(os::DirectSoundBuffer** out, os::DirectSoundBuffer* source);
void DS_Play(DSSOUNDDATA& object, DWORD flags);
int32_t DS_SetVolume(DSSOUNDDATA& object, int32_t index, int32_t volume, int32_t relative);
int32_t DS_GetVolume(DSSOUNDDATA& object, int32_t index);

// The effect volume of the options (0 .. 10) as the volume DS_LoadSounds
// takes: at 10 every effect keeps its own volume.
int32_t SoundVolumeForOption(int32_t option);

// Direction bits of the input record's direction word.
constexpr WORD kCursorDirLeft = 1;
constexpr WORD kCursorDirRight = 2;
constexpr WORD kCursorDirUp = 4;
constexpr WORD kCursorDirDown = 8;
// PlayCursorSE modes: which moves make the cursor sound.
constexpr int32_t kCursorSEHorizontal = 1;  // left or right
constexpr int32_t kCursorSEVertical = 2;    // up or down
constexpr int32_t kCursorSEBoth = 3;

// Plays sound object `index` of the list last given to DS_LoadSounds when the
// direction word holds a move the mode asks for; with both modes and a
// diagonal it plays twice (two copies).
void PlayCursorSE(WORD dir, int32_t mode, int32_t index);
