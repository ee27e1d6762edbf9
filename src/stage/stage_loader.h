// The stage loader: reads a stage file into g_Stage on the loader thread
// (thLoadStage) while the calling thread keeps dispatching its messages.
#pragma once
#include "stage/load_error.h"  // ShowLoadError
#include <cstdint>

#include "stage/palette_records.h"

class cStage;

// The hero's definition, filled by the loader for the scenes that start a stage.
extern cCharaDef g_HeroDef;

// Reads the stage at `path` (with `bNewest`, the highest-numbered
// "<path with extension stg4>_NNN" that exists) into g_Stage. On success 1;
// `pStageOut` (may be null) receives the parts of the stage that play may
// change, without its placed and palette lists, and `pHeroOut` (may be null)
// the hero's definition. On failure 0, with the failure's message; a file
// that cannot be read leaves g_Stage as it was.
int32_t LoadStageFile(const char* path, int32_t bNewest, cStage* pStageOut, cCharaDef* pHeroOut);

// True when the last LoadStageFile that failed ran out of memory: the game
// then ends with that message, and the caller tells of no file that cannot
// be read.
bool StageLoadRanOutOfMemory();

// Copies what play may change of a stage: its fields and strings, the back
// layers, the name records, the integer sets and list; the placed and palette
// lists of `to` are emptied.
void CopyStageSettings(cStage& to, cStage& from);

// 1 when the stage file may be read; 0 when a file of version 174 or later
// does not end with the end marker (reported, and the main window asked to
// close). A file that cannot be opened gives 1: the read reports it.
int32_t CheckStageTrailer(const char* path);

