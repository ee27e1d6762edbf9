/*
 * Sends scene sound requests to the main window as a user message.
 */
#include "play/play_sound.h"

#include "play/scene_manager.h"

void PlaySE(int32_t n) { FrameSteps().SendToMainWindow(WM_USER + 5, WPARAM(n), 0); }
