#include "play/highlight_anim.h"

#include <algorithm>

#include "media/draw_core.h"
#include "media/highlight_colors.h"
#include "media/screen_effects.h"
#include "media/surface.h"
#include "project/system_data.h"

namespace {

struct Bouncer {
  int32_t v = 0;
  bool down = false;
};
Bouncer g_Values[9];
int32_t g_nPhase = 0;       // which channel the ninth colour shows
int32_t g_nPaletteFrames = 0;

// One step; true when the value turned at the bottom.
bool Step(Bouncer& b, int32_t s) {
  if (!b.down) {
    b.v += s;
    if (b.v >= 255) {
      b.v -= s;
      b.down = true;
    }
    return false;
  }
  b.v -= s;
  if (b.v > 0) return false;
  b.v += s;
  b.down = false;
  return true;
}

uint32_t Argb(int32_t r, int32_t g, int32_t b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

void AnimateDirect3D() {
  // A speed outside 0 .. 255 (a damaged System.dat) would carry the values
  // out of the colour range; it is held to it.
  const int32_t s = std::clamp(g_SystemData.m_nHiliteSpeed, 0, 255);
  int32_t v[9];
  for (int32_t i = 0; i < 9; ++i) v[i] = g_Values[i].v;  // each entry shows its value before the step
  const uint32_t ninth[4] = {Argb(v[8], 0, 0), Argb(0, v[8], 0), Argb(0, 0, v[8]), Argb(v[8], v[8], 0)};
  const HiliteColor entries[9] = {
      {Argb(v[0], v[0], v[0]), 7}, {Argb(v[1], v[1], v[1]), 10}, {Argb(v[2], 0, 0), 7},
      {Argb(0, v[3], 0), 7},       {Argb(0, 0, v[4]), 7},        {Argb(v[5], v[5], 0), 7},
      {Argb(v[6], 0, v[6] / 4), 7}, {Argb(v[7] / 4, 0, v[7]), 7}, {ninth[g_nPhase], 7},
  };
  for (int32_t i = 0; i < 9; ++i) {
    g_HiliteColors[i + 1] = entries[i];
    if (Step(g_Values[i], s) && i == 8) g_nPhase = (g_nPhase + 1) % 4;
  }
}

void AnimatePalette() {
  if (++g_nPaletteFrames < 6) return;
  g_nPaletteFrames = 0;
  for (int32_t first = 208; first < 240; first += 4) PalRotate(g_WorkPalette, first, first + 3, 1, 1, g_WorkPalette);
  if (lpDDPal) lpDDPal->SetEntries(0, 208, 32, g_WorkPalette + 208);
}

}  // namespace

void AnimateHighlightColors() {
  if (lpDTCon)
    AnimateDirect3D();
  else if (lpDDCon && g_DDBpp == 8 && g_SystemData.m_bRule289 != 0)
    AnimatePalette();
}

void ResetHighlightColors() {
  for (Bouncer& b : g_Values) b = Bouncer{};
  g_nPhase = 0;
  g_nPaletteFrames = 0;
  for (HiliteColor& c : g_HiliteColors) c = HiliteColor{};
}
