// Loads a replay file from arbitrary bytes: the stage, the replay record and
// the snapshot, committed only when the whole file reads. A replay that
// loads then plays back to its end. Nothing may be read outside the bytes,
// no count may lead to a huge allocation, and playback may index nothing
// outside the record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/save_data.h"
#include "fuzz_project.h"
#include "play/replay.h"
#include "play/story_data.h"
#include "stage/flow_project.h"
#include "stage/stage_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzProject project(5, 1);
  SetFlowProject(&project);

  cReplayData replay;
  cStage stage, stageOrg;
  cStoryData snapshot;
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.rpl4_833");
  if (!ReadReplayFile(file, replay, stage, stageOrg, snapshot)) return 0;

  uint16_t dir = 0, button = 0;
  // Every value plays at least once and each run ends, so the frames end.
  uint64_t frames = 0;
  while (replay.PlayFrame(&dir, &button) == 0 && ++frames < (1u << 20)) {
  }
  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    stage.SaveForReplay(out, stageOrg);
    replay.Save(out);
    snapshot.Save(out);
    delete out;
  }
  return 0;
}
