// Reading a busy stage file: 3000 placed blocks, 150 characters with two
// flows of three commands each, 300 items, a palette of 40 entries per list
// and 1000 name records, from bytes in memory into a fresh stage, as the
// loader thread does it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/save_data.h"
#include "platform/files.h"
#include "stage/stage_record.h"

namespace {

std::string BusyStageBytes() {
  cStage stage;
  stage.nWidth = 300;
  stage.nHeight = 60;
  stage.vPaletteBlock.resize(40);
  stage.vPaletteChara.resize(40);
  stage.vPaletteItem.resize(40);
  stage.vPlacedBlock.resize(3000);
  for (size_t i = 0; i < stage.vPlacedBlock.size(); ++i) {
    cBlock& b = stage.vPlacedBlock[i];
    b.m_x = int16_t(i % 300);
    b.m_y = int16_t(i / 300);
    b.b5 = int16_t(1 + i % 30);
    b.m_nParentKind = PALETTE_STAGE;
    b.m_nParentIndex = int16_t(1 + i % 39);
  }
  stage.vPlacedChara.resize(150);
  for (cCharaDef& c : stage.vPlacedChara) {
    c.c13 = 1;
    c.m_vFlow.resize(2);
    for (cFlow& f : c.m_vFlow) {
      f.m_nTrigger = 1;
      f.m_vCmd.resize(3);
    }
  }
  stage.vPlacedChara[0].c26 = 0;
  stage.vPlacedItem.resize(300);
  stage.vNameRecord.resize(1000);
  const std::string path = (std::filesystem::temp_directory_path() / "q4bench-stage.stg4_833").string();
  stage.SaveFile(path.c_str());
  std::string bytes;
  os::ReadWholeFile(path, bytes, os::kMaxRecordFileBytes);
  std::remove(path.c_str());
  return bytes;
}

void BM_StageLoad(benchmark::State& state) {
  const std::string bytes = BusyStageBytes();
  if (bytes.empty()) {
    state.SkipWithError("the stage could not be written");
    return;
  }
  for (auto _ : state) {
    cStage stage;
    cDataFile* file = OpenDataBytesRead(bytes, "busy.stg4_833");
    stage.Load(file);
    if (!CloseDataFile(file)) state.SkipWithError("the stage did not read back");
    benchmark::DoNotOptimize(stage.vPlacedBlock.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_StageLoad)->Unit(benchmark::kMillisecond);

}  // namespace
