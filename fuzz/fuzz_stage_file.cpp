// Loads a stage file from arbitrary bytes into a fresh stage, then copies,
// validates and saves it, as the loader and the replay writer do. Nothing may
// be read outside the bytes, no count may lead to a huge allocation, and no
// palette reference may index outside a list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/save_data.h"
#include "fuzz_project.h"
#include "stage/flow_project.h"
#include "stage/palette_inherit.h"
#include "stage/stage_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzProject project(5, 1);
  SetFlowProject(&project);

  cStage stage;
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.stg4_833");
  if (!file) return 0;
  stage.Load(file);
  const bool ok = CloseDataFile(file);
  if (!ok) return 0;

  // The loader's hand-over: the hero, the stored copy, references by index.
  const int32_t hero = stage.FindHero();
  if (hero >= 0) {
    cCharaDef heroDef = stage.vPlacedChara[size_t(hero)];
    (void)heroDef;
  }
  cStage copy = stage;
  for (const cBlock& block : copy.vPlacedBlock) GetPaletteItem(block.b16, block.b17);
  // Written to memory only: the file is dropped without being put in place.
  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    copy.SaveForReplay(out, stage);
    delete out;
  }
  return 0;
}
