// Stage set-up helpers beside cGameScene::SetStage: the map's characters
// and items, the judging schedule, the empty block cell, the game
// state's totals. (SetStage itself and the summons are members of the play
// scene, play_scene.h.)
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "runtime/block_map.h"
#include "runtime/running_item.h"
#include "runtime/stage_chara.h"

class cStoryData;

// The block settings the play scene reads: drawn in front of the objects
// (b8), never changed by a summon (b9).
inline int32_t BlockFront(const cBlock& b) { return b.b8; }
inline int32_t BlockFixed(const cBlock& b) { return b.b9; }

// The running characters of one placed definition at a stage cell: one per
// instance i = 0..copies, each moved from the cell by the definition's
// offsets for i in dots (GetMirroredOffsetX/Y(i, facing), mirrored for a
// definition that starts facing right); an instance outside the stage is
// dropped. The serial counter rises for each. Returns the number kept.
int32_t CreateMapCharacters(std::list<cStageChara>& list, int32_t column, int32_t row, int32_t& serial,
                            const cCharaDef& def, const cItemObj* carried, int32_t copies);
// The running item of one item definition at a stage cell; dropped outside
// the stage. Returns 1 when kept.
int32_t CreateMapItems(std::list<cItemObj>& list, int32_t column, int32_t row, int32_t& serial, const cItem& def);

// The judging schedule: per update of a frame (U entries) 1 when the
// playing frame judges attacks against characters and may run the defeat
// sweep in it: with a count N > 0 the entries trunc(i x U / N) for
// i = 0, 1, ... below U, and the last one too when fewer than N were set;
// with N = 0 every entry.
std::vector<int32_t> BuildJudgeSchedule(int32_t updates, int32_t count);

// An empty cell: the stage palette's block 0 (without a picture it never hits).
cBlockCell EmptyBlockCell();

// The game state's totals: total score and the four further totals 0.
void ClearRecordTail(cStoryData& story);
