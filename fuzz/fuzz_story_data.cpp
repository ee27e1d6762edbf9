// Loads a game-state file (a story slot, Challenge.dat, a replay's snapshot)
// from arbitrary bytes into a fresh record, then uses it as the game does:
// copies it, runs the progress rules that index its lists and saves it.
// Nothing may be read outside the bytes, no count may lead to a huge
// allocation, and every list a reader indexes must be long enough.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/save_data.h"
#include "play/story_data.h"
#include "play/story_progress.h"
#include "stage/palette_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.dat");
  if (!file) return 0;
  // Read as the game reads the player's files: surplus is damage.
  file->SetPlayerFile(true);
  cStoryData story;
  story.Load(file);
  if (!CloseDataFile(file)) return 0;

  cStoryData copy;
  copy = story;
  copy.m_vCommonVar.at(kCommonVarCount - 1) = 1;
  copy.m_vStageFlag.at(kStoryStageFlagCount - 1) = 1;
  CycleRankingPage(copy, 0, 1);
  SaveStageStartState(copy);
  RestoreStageStartState(copy, 1);
  cCharaDef hero;
  hero.Reset();
  SaveCarryOverStatus(copy, 0, hero, CarryOverValues{1, 2, 3, 4, 5, {}});
  ApplyCarryOverStatus(copy, 0, hero);
  ResetFlaggedSlots(copy);
  RecordStageBest(copy, copy.m_strStage, copy.m_strStageKey, copy.m_bKeyed, copy.m_nKeyA, copy.m_nKeyB, 1);
  SumWorldMapStageValues(copy);
  // Written to memory only: the file is dropped without being put in place.
  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    copy.Save(out);
    delete out;
  }
  return 0;
}
