// The music's own audio output: one SDL audio device, 44100 Hz stereo 16-bit,
// that mixes the music sources (the Ogg player, the MIDI synthesisers). It is
// separate from the sound effects' device. It opens when the first source
// joins and closes when the last one leaves.
//
// For tests the device can be made manual: nothing is opened, and the music
// advances only when the test renders it with RenderMusic.
#pragma once
#include <cstdint>

namespace os {

constexpr int kMusicRate = 44100;

class MusicSource {
 public:
  virtual ~MusicSource() = default;
  // Adds `frames` stereo frames to `mix` (interleaved left, right). Called on
  // the audio thread with the mixing lock held.
  virtual void Mix(int32_t* mix, int frames) = 0;
};

// False when the audio device could not be opened (the source is kept and
// plays silently).
bool AddMusicSource(MusicSource* source);
// Once this returns, Mix of `source` is not running and will not run again.
void RemoveMusicSource(MusicSource* source);

// The mixing lock: while it is held no source is being mixed.
void LockMusicMix();
void UnlockMusicMix();

void SetMusicDeviceManual(bool manual);
// Mixes `frames` frames of every source into `out` (stereo, clipped).
void RenderMusic(int16_t* out, int frames);

}  // namespace os
