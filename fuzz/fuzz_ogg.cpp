// Feeds arbitrary bytes, as a tune's file, to the Ogg player module driven as
// the music manager drives it: the file is refused, or it opens and plays,
// is mixed for a moment, is played again from its start and mixed again, and
// is closed. Neither the player's own reading (its read callbacks, which
// count the links in what the library reads as it opens the file) nor the
// mix of links of any rate may read outside what it holds, and the mix of a
// bounded number of frames must end. A file refused opens nothing, a file
// loaded has no refusal.
//
// The player opens files by name: each input is written over one file in a
// folder of the run's own. The music output is rendered here, so that the
// mix runs on this thread only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal/music_device.h"
#include "platform/modules.h"
#include "platform/ogg_player.h"

namespace {

constexpr int kChunk = 512;    // frames rendered at a time
constexpr int kChunks = 8;     // per play: about 0.1 s of music
constexpr int kMaxLinks = 64;  // os::kMaxOggLinks

std::string g_folder;  // host path of the run's folder
std::string g_host;    // the tune's file, as the host names it
std::string g_file;    // the same, in the system's form the player is given

void RemoveFolder() {
  std::remove(g_host.c_str());
  std::remove(g_folder.c_str());
}

struct Setup {
  os::CreateVoxProc create = nullptr;
  Setup() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_ogg.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
      std::perror("fuzz_ogg: mkdtemp");
      std::abort();
    }
    g_folder = name.data();
    g_host = g_folder + "/tune.ogg";
    g_file = g_host;
    for (char& c : g_file)
      if (c == '/') c = '\\';
    std::atexit(RemoveFolder);

    os::SetMusicDeviceManual(true);
    // The module loads libvorbisfile: without it there is nothing to fuzz.
    os::HMODULE module = os::LoadLibrary("Vox.dll");
    create = module ? reinterpret_cast<os::CreateVoxProc>(os::GetProcAddress(module, "CreateVox")) : nullptr;
    if (!create) {
      std::fprintf(stderr, "fuzz_ogg: the Ogg player module did not load (%s)\n", os::kVorbisFileSoname);
      std::abort();
    }
    os::SetVoxReport([](const char* file, const char* why) {
      // Told only of the tune playing, with a reason.
      if (!file || file != g_file || !why || !*why) __builtin_trap();
    });
  }
};

// Every page held whole in `bytes` given its right checksum (CRC-32 of
// polynomial 0x04C11DB7, not reflected, over the page with its checksum field
// zero): a mutation inside a page otherwise only makes the decoder drop it,
// and the headers and packets behind it would hardly be reached.
void SealPages(std::vector<uint8_t>& bytes) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
    return t;
  }();
  const size_t n = bytes.size();
  for (size_t at = 0; at + 27 <= n; ++at) {
    if (std::memcmp(&bytes[at], "OggS", 4) != 0) continue;
    const size_t segments = bytes[at + 26];
    if (at + 27 + segments > n) continue;
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += bytes[at + 27 + i];
    if (size > n - at) continue;
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = i >= 22 && i < 26 ? 0 : bytes[at + i];
      crc = (crc << 8) ^ table[(crc >> 24) ^ b];
    }
    for (int i = 0; i < 4; ++i) bytes[at + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
  }
}

// Renders kChunks chunks while the tune plays. The frames it reports played
// never run ahead of what the highest rate takes in the frames rendered.
void MixFor(os::VoxObject* vox) {
  static int16_t out[kChunk * 2];
  int64_t before = 0;
  for (int k = 1; k <= kChunks && os::GetVoxState(vox).playing; ++k) {
    os::RenderMusic(out, kChunk);
    const int64_t played = os::GetVoxState(vox).framesPlayed;
    const int64_t most = int64_t(k) * kChunk * os::kMaxOggRate / os::kMusicRate + 2 + kMaxLinks;
    if (played < before || played > most) __builtin_trap();
    before = played;
  }
}

}  // namespace

// libvorbisfile (1.3.7) loses a few bytes of its own, allocated inside
// ov_open_callbacks, when some opens fail (the seed
// failed_open_library_leak.ogg is such a file: the library alone, opening it
// with ov_fopen, loses the same 8 bytes). The player cannot free them, so a leak
// made inside the library's open is not counted; leaks of everything the
// player allocates itself, and of what the library allocates as it seeks and
// decodes, still are. The library keeps no frame pointers: only the full
// unwinder finds its open in the stack of an allocation.
extern "C" const char* __lsan_default_suppressions() { return "leak:ov_open_callbacks\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  // The input's length chooses what the file is given: its pages sealed or
  // as they stand (bit 1), and the tune repeated or played once (bit 0).
  std::vector<uint8_t> bytes(data, data + size);
  if (!(size & 2)) SealPages(bytes);
  FILE* f = std::fopen(g_host.c_str(), "wb");
  if (!f) __builtin_trap();
  if (size && std::fwrite(bytes.data(), 1, size, f) != size) __builtin_trap();
  if (std::fclose(f) != 0) __builtin_trap();

  os::VoxObject* vox = setup.create();
  if (!vox) __builtin_trap();
  vox->ops->Reset(vox);
  const bool loaded = vox->ops->Load(vox, g_file.c_str()) != 0;
  if (os::GetVoxState(vox).loaded != loaded) __builtin_trap();
  if (loaded && !os::GetVoxRefusal(vox).empty()) __builtin_trap();
  if (loaded) {
    // Repeated for ever or played once, as the manager asks; a volume of its
    // range.
    vox->ops->SetVolume(vox, float(size % 101) * 0.01f);
    vox->ops->SetLoop(vox, size & 1 ? os::kVoxLoopForever : 0);
    for (int pass = 0; pass < 2; ++pass) {
      vox->ops->Play(vox);
      const os::VoxState s = os::GetVoxState(vox);
      if (!s.playing || s.framesPlayed != 0) __builtin_trap();
      MixFor(vox);
    }
    vox->ops->Stop(vox);
    vox->ops->Reset(vox);
    if (os::GetVoxState(vox).loaded) __builtin_trap();
  }
  vox->ops->Delete(vox);
  return 0;
}
