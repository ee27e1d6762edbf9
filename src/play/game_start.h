// Starting a game: a given stage file (free play, a FreeStage start, free
// play reloading its stage) or a new story on the world map.
#pragma once
#include <cstdint>

class cStoryData;

// Resets the game state, loads the stage file at `path` (with `bNewest`, the
// newest numbered file of that name) and sets the game state up for it:
// stage number and part 1, the lives of free play (endless for a FreeStage
// start), the stage name from `path` made relative. 1 when the stage was
// loaded; 0 otherwise (the loader has reported it; the game state stays
// reset).
int32_t StartGame(const char* path, int32_t bNewest);
// Asks the window thread to let the player choose a stage file and start it
// (StartGame); waits for its answer: 1 when a stage was started.
int32_t RequestStageFile();
// The initial lives and the lives of a game start in play mode `playMode`:
// endless when the mode's lives are, else the mode's lives with the life in
// play already taken.
void SetStartLives(cStoryData& story, int32_t playMode);
// Resets the game state for a new story: the world map's start position and
// the story's lives. No stage is loaded; the world map chooses it.
void StartGameDefault();
