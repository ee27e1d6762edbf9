/*
 * Holds the play scene's display lists and the screen-colour state, together with the code that
 * sets, steps and clears them. ChangeScreenColor copies the current colour and the target into the
 * saved fields before setting a new target. StepScreenColour then moves the current colour from
 * the saved one toward the target. ClearPlayDisplays frees both surface groups and resets every
 * value here to its default.
 */
#include "runtime/play_displays.h"

#include <algorithm>

#include "media/surface.h"
#include "runtime/chara_graphic.h"

MessageList g_MessageList;
std::list<DDSURFACEDATA> Off_Msg;
std::list<BmpTableEntry> g_MsgDescs;
PictureList g_PictureList;
std::list<DDSURFACEDATA> g_PictSurfs;
std::list<BmpTableEntry> g_PictDescs;
cScrEffectRun g_ScrEffect;
cScreenColour g_ScreenColour;
int32_t g_nStageFrames = 0;
int32_t g_nNextStage = 0;
std::string g_strNextStage;

void ChangeScreenColor(const std::vector<int32_t>& params) {
  // The alternative-surface switch is the drawing layer's global switch
  // that turns the screen colour off.
  if (g_nIconPair) return;
  // Missing parameters read as 0, so a short list sets a black target at strength 0 over 0 frames.
  const auto p = [&](size_t i) { return i < params.size() ? params[i] : 0; };
  cScreenColour& c = g_ScreenColour;
  c.nSavedRed = c.nRed;
  c.nSavedGreen = c.nGreen;
  c.nSavedBlue = c.nBlue;
  c.nSavedAlpha = c.nAlpha;
  c.nSavedTargetRed = c.nTargetRed;
  c.nSavedTargetGreen = c.nTargetGreen;
  c.nSavedTargetBlue = c.nTargetBlue;
  c.nSavedTargetAlpha = c.nTargetAlpha;
  c.nTargetRed = uint8_t(p(0));
  c.nTargetGreen = uint8_t(p(1));
  c.nTargetBlue = uint8_t(p(2));
  // The strength is given in percent (0 leaves the screen as it is, 100
  // tints it fully); the state keeps the tint's transparency, 255 for none,
  // which is also where a colour never changed rests.
  c.nTargetAlpha = 255 - int32_t(std::clamp<int64_t>(int64_t(p(3)) * 255 / 100, 0, 255));
  // Each tenth is 6 frames, so 15 gives 90 frames; the 64-bit product is capped at INT32_MAX
  // instead of wrapping.
  c.nFrames = int32_t(int64_t(p(5)) * 6 > INT32_MAX ? INT32_MAX : int64_t(p(5)) * 6);
  c.nCounter = 0;
  c.bRestore = p(6) != 0 ? 1 : 0;
  c.bActive = 1;
  // The saved target is copied back after the save, so the target just asked for is dropped. The
  // run starts from the colour current at this moment.
  if (c.bRestore) {
    c.nTargetRed = c.nSavedTargetRed;
    c.nTargetGreen = c.nSavedTargetGreen;
    c.nTargetBlue = c.nSavedTargetBlue;
    c.nTargetAlpha = c.nSavedTargetAlpha;
  }
}

namespace {

int32_t Lerp(int32_t from, int32_t to, int32_t done, int32_t total) {
  // With no frames, or with the run finished, the result is the target exactly. The 64-bit product
  // cannot overflow: 0 to 255 with 30 of 90 frames done gives 85.
  if (total <= 0 || done >= total) return to;
  return from + int32_t((int64_t(to) - from) * done / total);
}

}  // namespace

void StepScreenColour(int32_t held) {
  cScreenColour& c = g_ScreenColour;
  if (!c.bActive) return;
  // A held frame does not advance the counter but still works the colour out again.
  if (!held && c.nCounter < c.nFrames) ++c.nCounter;
  c.nRed = uint8_t(Lerp(c.nSavedRed, c.nTargetRed, c.nCounter, c.nFrames));
  c.nGreen = uint8_t(Lerp(c.nSavedGreen, c.nTargetGreen, c.nCounter, c.nFrames));
  c.nBlue = uint8_t(Lerp(c.nSavedBlue, c.nTargetBlue, c.nCounter, c.nFrames));
  c.nAlpha = Lerp(c.nSavedAlpha, c.nTargetAlpha, c.nCounter, c.nFrames);
}

void ReleasePictureDisplays() {
  g_PictureList.clear();
  DDReleaseSurfaceArray(g_PictSurfs);
  g_PictSurfs.clear();
  g_PictDescs.clear();
}

void ReleaseMessageWindows() {
  // Each message frees its own surface before the list and the shared surface list are emptied.
  for (cMessage& m : g_MessageList) m.ReleaseSurface();
  g_MessageList.clear();
  DDReleaseSurfaceArray(Off_Msg);
  Off_Msg.clear();
  g_MsgDescs.clear();
}

void ClearPlayDisplays() {
  ReleaseMessageWindows();
  ReleasePictureDisplays();
  g_ScrEffect = cScrEffectRun{};
  g_ScreenColour = cScreenColour{};
  g_nStageFrames = 0;
  g_nNextStage = 0;
  g_strNextStage.clear();
}
