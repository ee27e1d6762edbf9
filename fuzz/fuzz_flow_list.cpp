// Loads a list of flows and a list of item commands from arbitrary bytes, as
// a character definition and an item definition hold them, runs the palette
// checks on them, then copies and saves them. Nothing may be read outside the
// bytes, no count may lead to a huge allocation, and no nesting may exhaust
// the stack.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "fuzz_project.h"
#include "stage/flow_project.h"
#include "stage/flow_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzProject project(8, 10);
  SetFlowProject(&project);
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.stg4");
  if (!file) return 0;
  std::vector<cFlow> flows;
  LoadFlowVector(flows, file);
  std::vector<cFlowCmd> itemCmds;
  if (!file->Damaged()) LoadFlowCmdList(itemCmds, file);
  CloseDataFile(file);

  // The palette checks, as the palette validation runs them.
  const PaletteSizes sizes = {{3, 4}, {5, 6}, {7, 8}};
  for (cFlow& flow : flows) flow.ClampCommandRefs(sizes);
  for (cFlowCmd& cmd : itemCmds) ClampCmdParams2(cmd, sizes);

  std::vector<cFlow> copy = flows;
  // Written to memory only: the file is dropped without being put in place.
  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    SaveRecordList(copy, out);
    SaveRecordList(itemCmds, out);
    delete out;
  }
  return 0;
}
