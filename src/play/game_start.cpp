/*
 * Sets up the global story data for a fresh game, either from a stage file loaded into the
 * original stage and hero definition, or from the world map's cursor with no stage loaded. Both
 * paths reset g_StoryData first. Lives come from the system data's per-mode tables: the free-play
 * mode for stage files and the story mode for the world map.
 */
#include "play/game_start.h"

#include <string>

#include "common/checked_at.h"
#include "common/util.h"
#include "play/play_settings.h"
#include "play/story_data.h"
#include "play/story_progress.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kModeStory = 0;
constexpr int32_t kModeFree = 2;

// Initial lives and lives of a play mode: endless, or the mode's lives with
// the life in play already taken.
void SetStartLives(cStoryData& story, int32_t playMode) {
  // A nonzero endless flag for the mode overrides its count; otherwise lives 3 gives initial lives
  // 3 and lives 2.
  if (CheckedAt(g_SystemData.m_vEndlessLives, playMode) != 0) {
    story.m_nInitLives = kEndless;
    story.m_nLives = kEndless;
  } else {
    story.m_nInitLives = CheckedAt(g_SystemData.m_vLives, playMode);
    story.m_nLives = story.m_nInitLives - 1;
  }
}

}  // namespace

int32_t StartGame(const char* path, int32_t bNewest) {
  // A null path becomes an empty string, so the loader and the relative-path conversion always get
  // a valid string.
  std::string stagePath = path ? path : "";
  g_StoryData.Reset();
  if (!LoadStageFile(stagePath.c_str(), bNewest, &g_StageOrg, &g_HeroDef)) return 0;
  g_StoryData.m_nStage = 1;
  g_StoryData.m_nStagePart = 1;
  // A FreeStage start gives endless lives whatever the system data says.
  if (g_bFreeStage.load() != 0) {
    g_StoryData.m_nInitLives = kEndless;
    g_StoryData.m_nLives = kEndless;
  } else {
    SetStartLives(g_StoryData, kModeFree);
  }
  // The path is made relative only after loading, so the loader gets it as given.
  ToRelativePathStr(stagePath);
  SetStoryStageFile(g_StoryData, stagePath.c_str(), 0, 0, 0);
  return 1;
}

void StartGameDefault() {
  g_StoryData.Reset();
  g_StoryData.m_nMapX = g_WorldMapData.m_nCursorX;
  g_StoryData.m_nMapY = g_WorldMapData.m_nCursorY;
  g_StoryData.m_nMapEntry = 0;
  SetStartLives(g_StoryData, kModeStory);
}
