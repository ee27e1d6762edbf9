// What the flows show over the stage being played, kept beside the running
// objects (play_objects.h) and, like them, owned by the play scene: it draws
// and advances them every frame (the frame drawing), and empties them when
// a stage is set up or ends (ClearPlayDisplays).
//
//   - the message windows, each with its surface in Off_Msg and the paired
//     descriptor in g_MsgDescs;
//   - the picture displays, each with its surface in g_PictSurfs and the
//     paired descriptor in g_PictDescs;
//   - the running screen effect (its runner's number: 0 none);
//   - the screen-colour state of "画面の色を変更";
//   - the next stage the stage-clear command chose (number and name).
//
// The effect displays are g_EffectList of play_objects.h.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "media/draw_core.h"
#include "runtime/effect_run.h"
#include "runtime/message.h"
#include "runtime/picture_obj.h"

extern MessageList g_MessageList;
extern std::list<DDSURFACEDATA> Off_Msg;
extern std::list<BmpTableEntry> g_MsgDescs;

extern PictureList g_PictureList;
extern std::list<DDSURFACEDATA> g_PictSurfs;
extern std::list<BmpTableEntry> g_PictDescs;

// The running screen effect (m_nNumber 0: none); the screen-effect drawing
// steps it.
extern cScrEffectRun g_ScrEffect;

// The screen colour the frame is tinted toward: "画面の色を変更" sets it, the
// frame drawing applies and advances it. The colour runs from the one
// current when it was set (the saved colour) to the target over nFrames.
struct cScreenColour {
  uint8_t nRed = 0, nGreen = 0, nBlue = 0;  // current
  int32_t nAlpha = 255;  // the tint's transparency: 0 full, 255 none
  uint8_t nTargetRed = 0, nTargetGreen = 0, nTargetBlue = 0;
  int32_t nTargetAlpha = 255;
  int32_t nFrames = 0;   // frames to reach the target
  int32_t nCounter = 0;  // frames run
  int32_t bActive = 0;
  int32_t bRestore = 0;  // the target is the one asked for before
  // What was current and what was asked for when the colour was last set.
  uint8_t nSavedRed = 0, nSavedGreen = 0, nSavedBlue = 0;
  int32_t nSavedAlpha = 255;
  uint8_t nSavedTargetRed = 0, nSavedTargetGreen = 0, nSavedTargetBlue = 0;
  int32_t nSavedTargetAlpha = 255;
};
extern cScreenColour g_ScreenColour;
// "画面の色を変更" with the command's parameters: 0..2 the target's red, green
// and blue, 3 its strength in percent, 5 the time in tenths (x 6 frames), 6
// the restore switch. The current colour and the target are saved first;
// with the restore switch the saved target (the colour asked for before,
// even when its change was still under way) becomes the target again, over
// this command's time. Ignored while the drawing layer's alternative-surface
// switch is on.
void ChangeScreenColor(const std::vector<int32_t>& params);
// One frame of the screen colour (nothing while it is not active): unless
// held the counter advances, and the current colour is worked out between
// the saved colour and the target.
void StepScreenColour(int32_t held);

// The frame count of the stage (the play scene counts it): refreshed
// messages expand their codes again on its multiples.
extern int32_t g_nStageFrames;

// The next stage of a numbered sequence that "ステージクリア" chose: its
// number (0 none) and a stage file name ending in "." (empty: the number
// names the part).
extern int32_t g_nNextStage;
extern std::string g_strNextStage;

// Gives back every message and picture surface and empties the lists; the
// screen effect and the screen colour stop; no next stage.
void ClearPlayDisplays();
// The two halves of it that give back surfaces: the pictures on show (their
// surfaces and descriptors), and the message windows.
void ReleasePictureDisplays();
void ReleaseMessageWindows();
