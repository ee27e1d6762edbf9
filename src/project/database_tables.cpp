/*
 * Builds, from the loaded database, one list of sequencer steps per Anime record and per Effect
 * record. Each list has one step per stored frame, with its time converted from tenths of a second
 * to frames, and a control step at the end. BuildSteps does the conversion for both lists, and the
 * two Resize functions rebuild a whole table with entry 0 treated as "none". The one-argument
 * forms read g_Database; BuildAnimeSteps gives a single list built as a non-"none" entry.
 */
#include "project/database_tables.h"

#include <algorithm>
#include <limits>

#include "project/database.h"

AnimeStepTable g_AnimeRun;
AnimeStepTable g_EffectRun;

int32_t TenthsToFrames(int32_t tenths) {
  // Six frames per tenth at 60 frames a second. The product is formed in 64 bits and then clamped,
  // so 400000000 tenths (2400000000 frames) becomes INT32_MAX instead of wrapping negative.
  const int64_t frames = int64_t(tenths) * 6;
  return int32_t(std::clamp<int64_t>(frames, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

namespace {

// Entry 0 of a list is "none": it shows its cells for no time, cannot be
// replaced, and starts over.
template <class Frame, class LockOf>
std::vector<AnimeStep> BuildSteps(const std::vector<Frame>& frames, bool none, LockOf lockOf) {
  std::vector<AnimeStep> steps;
  steps.reserve(frames.size() + 1);
  // The lock latches: once a frame carries a lock mark, every later step stays locked. Frames with
  // lock 0, 1, 0 give bLocked 0, 1, 1.
  bool locked = false;
  for (const Frame& frame : frames) {
    if (lockOf(frame)) locked = true;
    if (none)
      steps.push_back({frame.m_nPattern, 0, 1});
    else
      steps.push_back({frame.m_nPattern, TenthsToFrames(frame.m_nTime), locked ? 1 : 0});
  }
  // Uses the slot reserved above the frame count, so this push never reallocates.
  steps.push_back(none ? AnimeStep{kAnimeStepRestart, 0, 1} : AnimeStep{kAnimeStepEnd, 0, 0});
  return steps;
}

}  // namespace

std::vector<AnimeStep> BuildAnimeSteps(const cAnimeData& anime) {
  return BuildSteps(anime.m_vFrame, false, [](const cAnimeFrame& frame) { return frame.m_nLock != 0; });
}

void ResizeAnimeTables(AnimeStepTable& table, const cDatabase& database) {
  // Clearing first means no step list from an earlier build survives into entries that are then
  // assigned afresh.
  table.clear();
  table.resize(database.m_vAnime.size());
  for (size_t i = 0; i < database.m_vAnime.size(); ++i)
    table[i] = BuildSteps(database.m_vAnime[i].m_vFrame, i == 0,
                          [](const cAnimeFrame& frame) { return frame.m_nLock != 0; });
}

void ResizeAnimeTables(AnimeStepTable& table) { ResizeAnimeTables(table, g_Database); }

void ResizeEffectTables(AnimeStepTable& table, const cDatabase& database) {
  table.clear();
  table.resize(database.m_vEffect.size());
  for (size_t i = 0; i < database.m_vEffect.size(); ++i)
    table[i] = BuildSteps(database.m_vEffect[i].m_vElem, i == 0, [](const cEffectElem&) { return false; });
}

void ResizeEffectTables(AnimeStepTable& table) { ResizeEffectTables(table, g_Database); }
