// Tables that start-up derives once from the loaded database, so that
// starting an animation or an effect during play copies a ready entry
// instead of converting 1/10-second times into frames each time.
#pragma once
#include <cstdint>
#include <vector>

class cDatabase;
class cAnimeData;

// Pattern codes of the last step of a step list.
constexpr int32_t kAnimeStepRestart = -2;  // start again at the first step
constexpr int32_t kAnimeStepEnd = -4;      // the animation ends

// One step of the animation sequencer.
struct AnimeStep {
  int32_t nPattern;  // the cell to show, or a negative control code
  int32_t nFrames;   // how many frames the step lasts
  int32_t bLocked;   // 1: no other animation may replace this one now (unless forced)

  bool operator==(const AnimeStep&) const = default;
};

using AnimeStepTable = std::vector<std::vector<AnimeStep>>;

// One step list per Anime record and per Effect record.
extern AnimeStepTable g_AnimeRun;
extern AnimeStepTable g_EffectRun;

// Fills `table` with one step list per animation of the database: a step per
// frame (its pattern, its time x 6 frames, locked from the first frame with a
// lock mark on), then an end step {-4, 0, 0}. Animation 0, "none", lasts no
// frames, is locked throughout and ends with {-2, 0, 1}.
void ResizeAnimeTables(AnimeStepTable& table, const cDatabase& database);
void ResizeAnimeTables(AnimeStepTable& table);  // from g_Database
// The same for the effect animations, whose elements have no lock mark.
void ResizeEffectTables(AnimeStepTable& table, const cDatabase& database);
void ResizeEffectTables(AnimeStepTable& table);

// The step list of one animation (an Anime record or a slot of an animation
// set): as ResizeAnimeTables builds an entry other than "none".
std::vector<AnimeStep> BuildAnimeSteps(const cAnimeData& anime);

// A time in 1/10 s as frames at 60 per second, held inside int32.
int32_t TenthsToFrames(int32_t tenths);
