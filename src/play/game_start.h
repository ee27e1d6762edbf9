// Starting a game: a given stage file (free play, a FreeStage start, free
// play reloading its stage) or a new story on the world map.
#pragma once
#include <cstdint>

// Resets the game state, loads the stage file at `path` (with `bNewest`, the
// newest numbered file of that name) and sets the game state up for it:
// stage number and part 1, the lives of free play (endless for a FreeStage
// start), the stage name from `path` made relative. 1 when the stage was
// loaded; 0 otherwise (the loader has reported it; the game state stays
// reset).
int32_t StartGame(const char* path, int32_t bNewest);
// Resets the game state for a new story: the world map's start position and
// the story's lives. No stage is loaded; the world map chooses it.
void StartGameDefault();
