// The Ogg player module ("Vox.dll"): Ogg Vorbis files decoded by libvorbisfile
// (loaded at run time, "libvorbisfile.so.3") and played on the music output.
// The module's one entry point, "CreateVox", makes a player object; the object
// is a table of operations, each called with the object as its first argument.
#pragma once
#include <cstdint>

namespace os {

constexpr const char* kVorbisFileSoname = "libvorbisfile.so.3";

struct VoxObject;
struct VoxOps {
  uint8_t (*Load)(VoxObject* vox, const char* file);  // 0: 1 when the file opened
  void (*Play)(VoxObject* vox);                        // 1: from the start
  void (*Stop)(VoxObject* vox);                        // 2
  void (*Reset)(VoxObject* vox);                       // 3: closes the file; loop 0, volume 1
  void (*SetLoop)(VoxObject* vox, int32_t count);      // 4: repeats after the first play; 2147483647 forever
  void* reserved5;
  void (*SetVolume)(VoxObject* vox, float volume);  // 6: 0..1
  void* reserved7;
  void* reserved8;
  void (*Delete)(VoxObject* vox);  // 9
};
struct VoxObject {
  const VoxOps* ops;
};
using CreateVoxProc = VoxObject* (*)();

constexpr int32_t kVoxLoopForever = 2147483647;

// What a test may read of a player object.
struct VoxState {
  bool loaded;
  bool playing;
  int32_t loops;
  float volume;
  int64_t framesPlayed;  // source frames since the last Play
};
VoxState GetVoxState(VoxObject* vox);

}  // namespace os
