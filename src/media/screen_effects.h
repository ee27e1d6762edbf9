// Screen-effect drawing primitives built from the blits and fills of the
// drawing layer: numbers from a strip of digit cells, blits cut into strips
// displaced by a sine wave or alternately to both sides, a picture squeezed
// about its centre line like a turning card, four quarters flying apart,
// palette blends and rotation, and the per-frame fade out and fade in of the
// whole screen. (Frames and framed boxes are in framed_box.h.)
//
// Geometry is in dots of the destination; the blits and fills clip, so the
// primitives never do. `flags` of every blit is passed on unchanged: 1 leaves
// the source's transparent colour out, 0 copies all.
#pragma once
#include <cstdint>

#include "media/draw_core.h"
#include "platform/display.h"

// A non-negative decimal number from a strip of ten digit cells (cw x ch,
// side by side from (srcX, srcY), 0 first). With fewer digits than `places`
// the number is indented by the missing cells, halved when `centre` is set.
// A negative value shows the digits of its magnitude.
void DDBltNumber(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t cw, int32_t ch, DDSURFACEDATA* src, int32_t srcX,
                 int32_t srcY, uint32_t flags, int32_t value, int32_t places, int32_t centre);

// The rectangle cut into strips `strip` dots thick, each moved by
// sin((phase + angle so far) x cycles) x amplitude: columns up and down
// (columns set) or rows sideways. Nothing for strip <= 0. One draw-queue batch.
void DDWaveBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cycles, double amplitude,
               int32_t phase, int32_t strip, DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags,
               int32_t columns);

// Whole strips s dots thick, the odd ones moved by -d and the even ones by +d
// (columns vertically, rows horizontally); s = 0 is one plain blit. One
// draw-queue batch.
void DDStripeBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t s, int32_t d,
                 DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags, int32_t columns);

// Picture A or B (srcW x srcH each) scaled into the rectangle narrowed about
// its centre line by an inset that runs up and down with `counter` (mode 0
// the width, mode 1 the height; other modes draw nothing); the picture
// changes sides when the rectangle is thinnest.
void DDSpinBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* srcA, int32_t srcAX,
               int32_t srcAY, DDSURFACEDATA* srcB, int32_t srcBX, int32_t srcBY, int32_t srcW, int32_t srcH,
               uint32_t flags, int32_t counter, int32_t mode);

// The four quarters of the rectangle (w / 2 x h / 2 each) pushed outward by d
// in both directions. One draw-queue batch.
void DDQuarterBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t srcX,
                  int32_t srcY, int32_t d, uint32_t flags);

// Entries first..last of dstPal become those of srcPal blended toward
// (r, g, b): a = 256 keeps the colour, 0 gives the target; their flags become
// 1. The range is kept inside the palette and a inside 0..256.
void PalBlendColor(PALETTEENTRY* dstPal, int32_t first, int32_t last, int32_t a, BYTE r, BYTE g, BYTE b,
                   const PALETTEENTRY* srcPal);

// dstPal = srcPal with entries first..last rotated by n: direction 0 moves
// them n places up (the last n wrap to the front), direction 1 n places down.
// Nothing at all at depths other than 8, 16 and 32. The range is kept inside
// the palette and n is taken modulo its length.
void PalRotate(PALETTEENTRY* dstPal, int32_t first, int32_t last, int32_t n, int32_t direction,
               const PALETTEENTRY* srcPal);

// One step of the screen's fade out (toward (r, g, b); under Direct3D always
// black) by `step` degrees of its phase; true on the step that completes it,
// after which the next fade out starts afresh. reset jumps to the end. Under
// DirectDraw at 8 bits the palette entries first..last are blended (into
// workPal, from srcPal) and set; at 16 and 32 bits the screen as it was when
// the fade began is blended. False with the phase kept when the Direct3D
// scene or render target cannot be had.
bool DDFadeOut(PALETTEENTRY* workPal, int32_t first, int32_t last, BYTE r, BYTE g, BYTE b, double step,
               const PALETTEENTRY* srcPal, bool reset);
// The same toward the unchanged picture; starts fully faded.
bool DDFadeIn(PALETTEENTRY* workPal, int32_t first, int32_t last, BYTE r, BYTE g, BYTE b, double step,
              const PALETTEENTRY* srcPal, bool reset);
