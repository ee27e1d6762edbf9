// The music manager: plays the background music of the tune tables its owner
// gives it. The player is chosen by the tune's extension: ".ogg" through the
// Ogg player module only, ".mid" through MIDI only, any other name Ogg first
// and then MIDI. MIDI goes through the MIDI library module when it was found
// and its device opened, else through the system's own MIDI player. All calls
// come from the window thread.
#pragma once
#include <cstdint>
#include <vector>

#include "media/midi_player.h"
#include "platform/modules.h"
#include "platform/ogg_player.h"

struct BgmOggTune {
  char name[260];
  int32_t volume;  // percent
};
struct BgmMidiTune {
  char name[264];
  int32_t volume;  // percent
};

// The Ogg players: one object of the Ogg module per channel; one channel
// plays at a time.
class cVox {
 public:
  ~cVox() { Release(); }
  int32_t Load();
  int32_t Create(int32_t count);
  int32_t Play(int32_t channel, const char* file, bool loop, int32_t volume);
  void Stop();
  void Release();

  os::VoxObject** m_ppVox = nullptr;
  int32_t m_nCount = 0;
  int32_t m_nPlaying = -1;
  os::HMODULE m_hDll = nullptr;
  os::CreateVoxProc m_pCreateVox = nullptr;

 private:
  void DeleteObjects();
};

// The MIDI library player. The library's entry points are module globals.
class cGGS {
 public:
  int32_t Open();
  void Stop(int32_t mode);
  int32_t Play(int32_t id, const char* file, bool loop, int32_t volume);

  int32_t m_nId = 0;
  int32_t m_nMaster = 0;
};
int32_t LoadGuruGuruSMF();
void CloseGuruGuruSMF();
// The master volume (-127..0) of a volume in percent.
int32_t GgsMasterVolume(int32_t volume);

class cBgm {
 public:
  enum : int32_t { kKindEither = 0, kKindOgg = 1, kKindMidi = 2 };
  enum : int32_t { kChannelNone = 0, kChannelOgg = 1, kChannelMidi = 2 };

  cBgm() = default;
  ~cBgm();
  cBgm(const cBgm&) = delete;
  cBgm& operator=(const cBgm&) = delete;

  int32_t Init(int32_t channels, BgmOggTune* oggTunes, BgmMidiTune* midiTunes, int32_t tunes);
  int32_t SetChannels(int32_t channels);
  int32_t SetFile(int32_t tune, const char* file, int32_t volume);
  int32_t Play(int32_t channel, int32_t tune, bool loop, int32_t stopMode, bool force);
  void Stop();
  void Release();

  int32_t m_bInit = 0;
  cVox m_Vox;
  BgmOggTune* m_pOggTunes = nullptr;
  int32_t m_bGGS = 0;
  cGGS m_GGS;
  std::vector<cMidi*> m_vMidi;
  BgmMidiTune* m_pMidiTunes = nullptr;
  int32_t m_nTune = -1;
  std::vector<int32_t> m_vKind;
  std::vector<int32_t> m_vChannel;

 private:
  void StopMidi(int32_t mode);
  int32_t PlayMidi(int32_t channel, int32_t tune, bool loop);
};

extern cBgm g_Bgm;  // defined with the other global objects (project/globals.cpp)
