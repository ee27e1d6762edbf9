// Loads a common palette file from arbitrary bytes, with a stage palette
// installed, then validates, copies and saves it. Nothing may be read outside
// the bytes, no count may lead to a huge allocation, and no parent reference,
// however bad or circular, may index outside a list or loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "fuzz_project.h"
#include "stage/flow_project.h"
#include "stage/palette_common.h"
#include "stage/palette_inherit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzProject project(6, 1);
  static std::vector<cBlock> stageBlocks(3);
  static std::vector<cCharaDef> stageCharas(2);
  static std::vector<cItem> stageItems(4);
  SetFlowProject(&project);
  SetStagePalette(PaletteLists{&stageBlocks, &stageCharas, &stageItems});

  cCommonPalette palette;
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cplt4");
  if (!file) return 0;
  palette.Load(file);
  CloseDataFile(file);

  // Look-ups by reference, as the running items make them.
  for (const cBlock& block : palette.vBlock) GetPaletteItem(block.b16, block.b17);

  cCommonPalette copy = palette;
  copy.Validate();
  // Written to memory only: the file is dropped without being put in place.
  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    copy.Save(out);
    delete out;
  }
  return 0;
}
