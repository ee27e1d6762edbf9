// The progress rules on the game state: the stage name and key of the
// current stage, the per-stage bests, the stage-start state that a retry or
// a miss goes back to, the carry-over of the hero's status between stages,
// the world-map cycle and the ranking page.
#pragma once
#include <cstdint>
#include <string>

#include "play/story_data.h"

// Numbers a stage name or key: with `keyed` 0 nothing; else the name loses a
// final dot, gets "_c", `number` in three digits, "_", `part`, and the dot
// again when it had one ("c07." with 5 and 2 gives "c07_c005_2.").
void MakeNumberedStageName(std::string& name, int32_t keyed, int32_t number, int32_t part);

// Sets the stage name, the stage key, the numbering fields and the sequence
// flag from a stage file name (null: empty). The rightmost "-1" makes the
// stage a part of a numbered sequence and the name ends with a dot in its
// place ("challenge\c07-1.stg4" gives "challenge\c07."); otherwise the name is
// cut after its last dot ("stage\boss.stg4" gives "stage\boss."), and a name
// without a dot becomes empty. The key is the name, numbered when `keyed`.
void SetStoryStageFile(cStoryData& story, const char* name, int32_t keyed, int32_t number, int32_t part);

// The best value of the first per-stage entry with this key, 0 when none.
int32_t FindStageEntryValue(const cStoryData& story, const std::string& key);
// The sum of bests again: the bests of the entries whose stage stands on the
// world map.
void SumWorldMapStageValues(cStoryData& story);
// Raises the best of the entry with `key` to `value` (a lower value changes
// nothing), or adds an entry; the sum of bests follows.
void RecordStageBest(cStoryData& story, const std::string& name, const std::string& key, int32_t keyed,
                     int32_t number, int32_t part, int32_t value);

// The stage-start state: common variables, lives and total score.
void SaveStageStartState(cStoryData& story);
// full != 0 (a retry, a replay that starts over): variables, total score and
// lives go back. full == 0 (after a miss): the total score goes back, and the
// variables when the play mode's restore switch says so (a FreeStage start
// has its own; replay playback always restores). Before any stage start was
// saved there is nothing to go back to.
void RestoreStageStartState(cStoryData& story, int32_t full);

// The carry-over of the hero's status: 25 indices, each switched on or off
// for the whole game in the system data and flagged in the game state once a
// stage end kept it. What each index stands for:
//    0 the look: graphic number and animation set (int16 each) and graphic
//      sheet (byte); a graphic number of 0 is taken over as 1
//    1 max HP              2 max SP             3 character ID
//    4 the form, handed over by the stage end: flying (int16), giant level
//      and transparency (bytes)
//    5 Z order             6 mark               7 sight
//    8 score on defeat     9 faction           10 impact and impact defence
//   11 current HP         12 current SP        13 defence
//   14 ease of stopping   15 hit-box kind      16 invincibility
//   17 auto-scroll sync   18 body-attack power 19 flash colour
//   20 fixed facing
//   21 the definition's byte list (its inheritance mask)
//   22 time left of the stage   23 lives        24 music number
// Indices 9, 15 and 18 follow from the system data's upgrade: the faction,
// the hit-box kind and the body-attack power came with data versions 210,
// 201 and 168, and a game made before one of them gets a switch for it
// inserted into its list (a 0 at 9; a 0 at 14 and a 1 at 16, which the
// later insertions move on to 15 and 18), so that its own switches keep
// acting on the values they were made for. The body-attack switch that no
// record stores (chara_def_fields.h) is not carried. The definition's
// values are kept in the saved hero's definition; 11, 12, 22, 23 and 24 in
// its five int32. (kCarryOverCount, system_data.h, counts the indices.)

// The hero's form at a stage end (index 4).
struct CarryOverForm {
  int16_t nFlying = 0;
  int8_t nGiant = 1;
  int8_t nTransparent = 0;
};
struct CarryOverValues {
  int32_t nHp = 0;
  int32_t nSp = 0;
  int32_t nTimeLeft = 0;
  int32_t nLives = 0;
  int32_t nBgm = 0;
  CarryOverForm form;
};
// At a stage end: marks the record as carrying and, for every index switched
// on in the system data, keeps the hero's value (from its running definition
// `def` or from `values`) and sets the record's flag.
void SaveCarryOverStatus(cStoryData& story, int32_t hero, const cCharaDef& def, const CarryOverValues& values);
// What the next stage takes over, for the indices switched on in the system
// data and flagged in the record (nothing while the record carries nothing).
struct CarriedStageValues {
  bool bTimeLeft = false;  // the stage's time-limit time
  int32_t nTimeLeft = 0;
  bool bBgm = false;       // the stage's tune
  int32_t nBgm = 0;
  bool bLives = false;     // the game state's lives
  int32_t nLives = 0;
};
// At the next stage's set-up: the carried definition values go into the
// stage's hero definition `def`; the time, the tune and the lives are handed
// back, for the running stage record and the game state. (The lives are the
// game's, taken when a stage is entered: a restart after a miss keeps the
// lives the miss left.)
CarriedStageValues ApplyCarryOverStatus(const cStoryData& story, int32_t hero, cCharaDef& def);
// The carried lives of a hero's saved record set to `lives`, when the record
// carries lives (else nothing).
void SetCarriedLives(cStoryData& story, int32_t hero, int32_t lives);
// The carried current HP and SP of a hero; each is written only when carried.
void CarryOverHeroValues(const cStoryData& story, int32_t hero, int32_t* hp, int32_t* sp);
// After a miss: clears the record's flag of every index the system data
// resets after a miss.
void ResetFlaggedSlots(cStoryData& story);

// A new world-map cycle: the cycle count rises, every stage flag but flag 0
// is cleared, and the map position goes back to the world map's start.
void StartNewMapCycle(cStoryData& story);
// Moves the ranking page over the pages switched on for the play mode:
// `step` pages forward (negative: backward; 0: onto the next page that is
// on when the current one is off). Nothing when no page is on.
void CycleRankingPage(cStoryData& story, int32_t playMode, int32_t step);
