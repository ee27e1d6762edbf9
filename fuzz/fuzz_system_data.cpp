// Loads a System.dat from arbitrary bytes, with a database of a few tunes,
// then uses what start-up and the scenes use of it and saves it. Nothing may
// be read outside the bytes, no count may lead to a huge allocation, and a
// file that loads must leave every list long enough for its readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/save_data.h"
#include "project/system_data.h"
#include "stage/flow_project.h"

namespace {

class SmallProject : public cFlowProject {
 public:
  int32_t GetDbCount(eDbList) const override { return 5; }
  int32_t GetSwordFrameCount(int32_t) const override { return 0; }
  int16_t GetSwordFrameTime(int32_t, int32_t) const override { return 0; }
  bool KeepMarkedFlows() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SmallProject project;
  SetFlowProject(&project);

  cSystemData loaded;
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.dat");
  if (!file) return 0;
  loaded.Load(file);
  if (!CloseDataFile(file)) return 0;

  // What a loaded file promises its readers.
  if (loaded.m_nFontIndex < 0 || loaded.m_nFontIndex >= kFontNameCount) __builtin_trap();
  for (int32_t tune : loaded.m_vSceneBgm)
    if (tune < 0 || tune >= 5) __builtin_trap();
  for (int32_t mode = 0; mode < kPlayModeCount; ++mode) loaded.CountFlagsOn(mode);
  for (int32_t item = 0; item < kStatusItemCount; ++item) loaded.IsWithinLimit(item, 50, 100);
  cCmd::GetCmdNum(0, loaded.m_vTitleMenu);
  g_SystemData = loaded;
  GetCenteredTextX(320, 0, kSystemTextCount, 1);
  ComposeTextList(10, 4, 1);

  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    g_SystemData.Save(out);
    delete out;
  }
  g_SystemData.SetDefault();
  return 0;
}
