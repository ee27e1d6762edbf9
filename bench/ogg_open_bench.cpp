// Opening an Ogg Vorbis tune, as the music manager does before it plays one
// (the file in the page cache): the library reads every link's headers, and
// the player counts the links in what the library reads. A tune of one link
// of about 100 MB, a chain of 64 short links (the most the player takes),
// and a chain of 20,000 (about 90 MB), refused at its 65th.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

// The tests' Ogg helpers; their folder of shared test data is not used here.
#ifndef Q4_SOURCE_DIR
#define Q4_SOURCE_DIR ""
#endif
#include "../tests/ogg_pages.h"
#include "platform/internal/music_device.h"
#include "platform/modules.h"
#include "platform/ogg_player.h"

namespace {

namespace fs = std::filesystem;

// One stream of about `bytes`: the headers of a tone of a second, then its
// audio pages again and again, each copy numbered and timed after the last.
std::string LongTune(const std::string& tone, size_t bytes) {
  const std::vector<q4test::OggPageSpan> pages = q4test::OggPages(tone);
  if (pages.size() < 3) return "";
  std::string out = tone.substr(0, pages[2].offset);
  uint32_t sequence = 2;
  int64_t granule = 0;
  while (out.size() < bytes) {
    int64_t last = 0;
    for (size_t i = 2; i < pages.size(); ++i) {
      std::string page = tone.substr(pages[i].offset, pages[i].size);
      page[5] = 0;  // no end of stream but at the very end
      int64_t g = 0;
      for (int k = 0; k < 8; ++k) g |= int64_t(uint8_t(page[6 + k])) << (8 * k);
      last = g;
      for (int k = 0; k < 8; ++k) page[6 + size_t(k)] = char(uint64_t(granule + g) >> (8 * k));
      q4test::PutLe32(page, 18, sequence++);
      q4test::SealOggPage(page, {0, page.size()});
      out += page;
    }
    granule += last;
  }
  return out;
}

struct Tunes {
  fs::path dir;
  bool ready = false;
  Tunes() {
    dir = fs::temp_directory_path() / "q4bench-ogg";
    fs::create_directories(dir);
    const std::string second = q4test::SoxOggTone(dir / "scratch.ogg", 44100, 2, 1, 440);
    const std::string link = q4test::SoxOggTone(dir / "scratch.ogg", 44100, 2, 0.05, 440);
    if (second.empty() || link.empty()) return;
    q4test::WriteFile(dir / "long.ogg", LongTune(second, size_t(100) << 20));
    std::string chain;
    for (uint32_t i = 0; i < 20000; ++i) {
      if (i == 64) q4test::WriteFile(dir / "links64.ogg", chain);
      chain += q4test::OggWithSerial(link, 1000 + i);
    }
    q4test::WriteFile(dir / "links20000.ogg", chain);
    ready = true;
  }
  ~Tunes() { fs::remove_all(dir); }
};

void OpenTune(benchmark::State& state, const char* name, bool opens) {
  static Tunes tunes;
  if (!tunes.ready) {
    state.SkipWithError("sox cannot write Ogg Vorbis here");
    return;
  }
  os::SetMusicDeviceManual(true);
  os::HMODULE module = os::LoadLibrary("Vox.dll");
  auto create = module ? reinterpret_cast<os::CreateVoxProc>(os::GetProcAddress(module, "CreateVox")) : nullptr;
  if (!create) {
    state.SkipWithError("no Ogg library");
    return;
  }
  os::VoxObject* vox = create();
  std::string file = (tunes.dir / name).string();  // in the system's form
  for (char& c : file)
    if (c == '/') c = '\\';
  for (auto _ : state) {
    if ((vox->ops->Load(vox, file.c_str()) != 0) != opens) {
      state.SkipWithError(("not as expected: " + os::GetVoxRefusal(vox)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(tunes.dir / name)));
  vox->ops->Delete(vox);
  os::FreeLibrary(module);
  os::SetMusicDeviceManual(false);
}

void BM_OggOpenOneLinkOf100MB(benchmark::State& state) { OpenTune(state, "long.ogg", true); }
void BM_OggOpen64Links(benchmark::State& state) { OpenTune(state, "links64.ogg", true); }
void BM_OggRefuse20000Links(benchmark::State& state) { OpenTune(state, "links20000.ogg", false); }
BENCHMARK(BM_OggOpenOneLinkOf100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggOpen64Links)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggRefuse20000Links)->Unit(benchmark::kMillisecond);

}  // namespace
