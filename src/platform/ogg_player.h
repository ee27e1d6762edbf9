// The Ogg player module ("Vox.dll"): Ogg Vorbis files decoded by libvorbisfile
// (loaded at run time, "libvorbisfile.so.3") and played on the music output.
// The module's one entry point, "CreateVox", makes a player object; the object
// is a table of operations, each called with the object as its first argument.
#pragma once
#include <cstdint>
#include <string>

namespace os {

constexpr const char* kVorbisFileSoname = "libvorbisfile.so.3";
constexpr const char* kOggSoname = "libogg.so.0";  // its dependency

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

// What the player takes. Every rate from 1 Hz up to kMaxOggRate plays at its
// own pitch (a stream holds any rate below 2^32; above this one the decoding
// alone would outrun the music's output). A chained file (links, each a
// stream of its own, one after another) of at most kMaxOggLinks links plays
// link after link, each at its own rate and channel count: every link's
// headers are read when the file opens, and its links are counted as the
// library reads them.
constexpr long kMaxOggRate = 768000;
constexpr int kMaxOggLinks = 64;

// Why the object's last Load refused its file: an Ogg Vorbis file that the
// player does not take ("192000000 Hz, at most 768000 Hz", "more than 64
// links"), or a file the library does not open, for the reason its error
// gives ("invalid Vorbis header", "Vorbis headers incomplete", "damaged",
// "cannot be read", kVoxNotOggVorbis). Empty after any other failure (no
// file, no regular file, a read the program's end stopped) and after a Load
// that succeeded.
std::string GetVoxRefusal(VoxObject* vox);
// The refusal of a file that holds no Ogg Vorbis stream at all.
constexpr const char* kVoxNotOggVorbis = "not Ogg Vorbis";

// Told when a tune stops before its end as it plays (a damaged piece, a link
// of a rate the player does not take): the file as Load was given it, and
// why. Called on the audio thread; null tells nobody.
void SetVoxReport(void (*report)(const char* file, const char* why));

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
