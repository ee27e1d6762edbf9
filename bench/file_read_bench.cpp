// Reading a whole game file from the page cache, as the picture, stage and
// database readers do: a 64 MiB file (the largest record a game may have) and
// a 1 MiB one (a large picture), each read whole into a fresh string.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace {

std::string WriteFile(size_t bytes) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("q4bench-read-" + std::to_string(bytes))).string();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::string chunk(1 << 16, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 131 + 7);
    for (size_t left = bytes; left > 0;) {
      const size_t n = left < chunk.size() ? left : chunk.size();
      std::fwrite(chunk.data(), 1, n, f);
      left -= n;
    }
    std::fclose(f);
  }
  return path;
}

void BM_ReadWholeFile(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) << 20;
  const std::string path = WriteFile(bytes);
  for (auto _ : state) {
    std::string out;
    if (!os::ReadWholeFile(path, out, uint64_t(64) << 20) || out.size() != bytes) {
      state.SkipWithError("the file did not read whole");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadWholeFile)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
