// The music's audio: the music sources (the Ogg player, the MIDI
// synthesisers) are mixed, 44100 Hz stereo, into the one audio output that
// the sound effects' mixer holds. The music holds that output open from the
// first source that joins to the last one that leaves.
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
// Adds `frames` frames of every source to `mix` (the output's callback calls
// it with its own sum); nothing while the device is manual.
void MixMusicInto(int32_t* mix, int frames);
// Mixes `frames` frames of every source into `out` (stereo, clipped).
void RenderMusic(int16_t* out, int frames);

}  // namespace os
