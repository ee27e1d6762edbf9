/*
 * Applies the play rules to the game scene and the shared object lists. The pause check saves the
 * phase for the pause menu to return to. The activation pass clears the group flags before any
 * character writes them. The time limit and the play time live in g_nSystemCounter slots 0 and 1.
 */
#include "play/play_rules.h"

#include "common/frame_timing.h"
#include "media/input.h"
#include "media/menu_cursor.h"
#include "platform/input.h"
#include "play/play_scene.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "runtime/cond_eval.h"
#include "runtime/play_objects.h"

void PlayStageBgm(int32_t tune, int32_t option) {
  g_StoryData.m_nBgmOption = option;
  FrameSteps().SendToMainWindow(WM_USER + 6, 4, LPARAM(tune));
}

int32_t CheckPauseKey(cGameScene& scene) {
  if (!(os::GetAsyncKeyState(os::VK_SPACE) & 0x8000)) return 0;
  scene.PlaySE(kSoundPause);
  scene.m_nSavedPhase = scene.m_nPhase;
  scene.m_nSavedSubStep = scene.m_nSubStep;
  return 1;
}

void ActivationPass(cGameScene& scene) {
  if (cHero* hero = GetHero()) {
    hero->m_bPresent = 1;
    hero->m_bOnScreen = 1;
    hero->m_bAlwaysPresent = 1;
  }
  std::fill(scene.m_vGroupFlags.begin(), scene.m_vGroupFlags.end(), uint8_t(0));
  for (cStageChara& c : g_CharaList) {
    if (CheckCharaConditions(c)) {
      c.m_bPresent = 1;
      c.m_bOnScreen = IsOnScreen(c) ? 1 : 0;
      c.UpdateActive(scene.m_vGroupFlags);
    } else {
      c.m_bPresent = 0;
      c.m_bOnScreen = 0;
    }
  }
  // A second loop, so every character's UpdateActive has run on the group flags before any
  // UpdateAwake reads them; a character not present is never awake.
  for (cStageChara& c : g_CharaList) c.m_bAwakeNow = c.m_bPresent ? c.UpdateAwake(scene.m_vGroupFlags) : 0;
  for (cItemObj& item : g_ItemList) {
    if (CheckItemConditions(item)) {
      item.m_bPresent = 1;
      item.m_bOnScreen = IsOnScreen(item) ? 1 : 0;
    } else {
      item.m_bPresent = 0;
      item.m_bOnScreen = 0;
    }
  }
  for (cShotObj& shot : scene.m_Attack.m_lAttack) {
    shot.m_bPresent = 1;
    shot.m_bOnScreen = IsOnScreen(shot) ? 1 : 0;
  }
}

int32_t TimeLimitTick(cGameScene& scene, int32_t delta) {
  if (scene.m_bTimeLock) return 0;
  if (!CountFrames(1, 60)) return 0;
  // Widened to 64 bits so the sum cannot overflow; for example, 1 left with delta -1 gives 0,
  // which stores 0 and returns 1.
  int64_t t = int64_t(scene.TimeLeft()) + delta;
  if (t > kTimeLeftMax) {
    scene.SetTimeLeft(kTimeLeftMax);
    return 0;
  }
  if (t < 1) {
    scene.SetTimeLeft(0);
    return 1;
  }
  scene.SetTimeLeft(int32_t(t));
  return 0;
}

void PlayTime(cGameScene& scene) {
  if (g_nSystemCounter[1] >= kPlayTimeCap) return;
  ++scene.m_nPlayFrames;
  // For example, 90 frames give 9000 / 60 = 150 hundredths.
  const int64_t centi = int64_t(scene.m_nPlayFrames) * 100 / 60;
  g_nSystemCounter[1] = int32_t(centi < kPlayTimeCap ? centi : kPlayTimeCap);
}

void ResetPlayInput() {
  for (cInputRec& rec : g_InputRecs) {
    ClearInputHistory(rec);
    ResetDirection(rec);
    ClearButtons(rec);
  }
}

void ResetMenuCursor(cMenuCursor& cursor) { cursor = cMenuCursor(); }
