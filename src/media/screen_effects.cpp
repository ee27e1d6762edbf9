#include "media/screen_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/numeric.h"
#include "media/blit.h"
#include "media/draw_d3d.h"
#include "media/draw_queue.h"
#include "media/pixel_effects.h"
#include "media/surface.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A position computed wider than 32 bits, kept inside the int32 range: far
// off the surface either way, so the blit clips it away instead of wrapping.
int32_t Pos(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Floor division and its non-negative remainder (d > 0).
int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// first..last kept inside the 256 entries of a palette; false when nothing is left.
bool PaletteRange(int32_t* first, int32_t* last) {
  *first = std::max(*first, 0);
  *last = std::min(*last, 255);
  return *first <= *last;
}

}  // namespace

void DDBltNumber(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t cw, int32_t ch, DDSURFACEDATA* src, int32_t srcX,
                 int32_t srcY, uint32_t flags, int32_t value, int32_t places, int32_t centre) {
  // Digits most significant first; no caller passes a negative value, whose
  // magnitude is shown.
  int64_t v = value < 0 ? -int64_t(value) : int64_t(value);
  int digits[10];
  int n = 0;
  do {
    digits[n++] = int(v % 10);
    v /= 10;
  } while (v != 0 && n < 10);
  std::reverse(digits, digits + n);

  int64_t indent = 0;
  if (n < places) {
    indent = int64_t(places - n) * cw;
    if (centre) indent /= 2;
  }
  for (int k = 0; k < n; ++k)
    DDBltFast(dst, Pos(x + indent + int64_t(k) * cw), y, cw, ch, src, Pos(srcX + int64_t(digits[k]) * cw), srcY,
              flags);
}

void DDWaveBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cycles, double amplitude,
               int32_t phase, int32_t strip, DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags,
               int32_t columns) {
  if (strip <= 0) return;
  const double k = cycles * kPi / 180.0;
  const int32_t length = columns ? w : h;
  const double inc = 360.0 / length * strip;
  double acc = 0.0;
  DDBeginQueue(0);
  for (int64_t o = 0; o < length; o += strip) {
    acc += inc;
    const int64_t offset = DoubleToInt32(std::sin((phase + acc) * k) * amplitude);
    const int32_t run = int32_t(std::min<int64_t>(strip, length - o));
    if (columns)
      DDBltFast(dst, Pos(x + o), Pos(y + offset), run, h, src, Pos(srcX + o), srcY, flags);
    else
      DDBltFast(dst, Pos(x + offset), Pos(y + o), w, run, src, srcX, Pos(srcY + o), flags);
  }
  DDFlushQueue();
}

void DDStripeBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t s, int32_t d,
                 DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags, int32_t columns) {
  DDBeginQueue(0);
  if (s == 0) {
    DDBltFast(dst, x, y, w, h, src, srcX, srcY, flags);
  } else {
    // Only whole strips: what is left past the last one is not drawn.
    const int64_t n = int64_t(columns ? w : h) / s;
    for (int parity : {1, 0}) {
      const int64_t shift = parity ? -int64_t(d) : int64_t(d);
      for (int64_t i = parity; i < n; i += 2) {
        const int64_t along = i * s;
        if (columns)
          DDBltFast(dst, Pos(x + along), Pos(y + shift), s, h, src, Pos(srcX + along), srcY, flags);
        else
          DDBltFast(dst, Pos(x + shift), Pos(y + along), w, s, src, srcX, Pos(srcY + along), flags);
      }
    }
  }
  DDFlushQueue();
}

void DDSpinBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* srcA, int32_t srcAX,
               int32_t srcAY, DDSURFACEDATA* srcB, int32_t srcBX, int32_t srcBY, int32_t srcW, int32_t srcH,
               uint32_t flags, int32_t counter, int32_t mode) {
  if (mode != 0 && mode != 1) return;
  const int32_t length = mode == 0 ? w : h;
  if (length <= 0) return;  // nothing to draw into
  const int64_t half = length >> 1;
  // The inset runs 0, 1, ..., half - 1, half - 1, ..., 0 over and over; the
  // picture turns over when the rectangle is thinnest. A rectangle one dot
  // across cannot narrow. Counters below zero go on with the same pattern.
  int64_t inset = 0;
  if (half > 0) {
    const int64_t q = FloorDiv(counter, half), r = counter - q * half;
    inset = (q & 1) ? half - r - 1 : r;
  }
  const bool sideB = FloorDiv(half + counter, length) & 1;
  DDSURFACEDATA* src = sideB ? srcB : srcA;
  const int32_t sx = sideB ? srcBX : srcAX, sy = sideB ? srcBY : srcAY;
  const int32_t in = int32_t(inset);
  if (mode == 0)
    D3DBlt(dst, Pos(int64_t(x) + in), y, w - 2 * in, h, src, sx, sy, srcW, srcH, flags);
  else
    D3DBlt(dst, x, Pos(int64_t(y) + in), w, h - 2 * in, src, sx, sy, srcW, srcH, flags);
}

void DDQuarterBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t srcX,
                  int32_t srcY, int32_t d, uint32_t flags) {
  const int32_t hw = w >> 1, hh = h >> 1;
  const int64_t left = int64_t(x) - d, top = int64_t(y) - d;
  const int64_t right = int64_t(x) + hw + d, bottom = int64_t(y) + hh + d;
  DDBeginQueue(0);
  DDBltFast(dst, Pos(left), Pos(top), hw, hh, src, srcX, srcY, flags);
  DDBltFast(dst, Pos(right), Pos(top), hw, hh, src, Pos(int64_t(srcX) + hw), srcY, flags);
  DDBltFast(dst, Pos(left), Pos(bottom), hw, hh, src, srcX, Pos(int64_t(srcY) + hh), flags);
  DDBltFast(dst, Pos(right), Pos(bottom), hw, hh, src, Pos(int64_t(srcX) + hw), Pos(int64_t(srcY) + hh), flags);
  DDFlushQueue();
}

void PalBlendColor(PALETTEENTRY* dstPal, int32_t first, int32_t last, int32_t a, BYTE r, BYTE g, BYTE b,
                   const PALETTEENTRY* srcPal) {
  if (!PaletteRange(&first, &last)) return;
  a = std::clamp(a, 0, 256);
  std::memmove(dstPal + first, srcPal + first, sizeof(PALETTEENTRY) * size_t(last - first + 1));
  for (int32_t i = first; i <= last; ++i) {
    PALETTEENTRY& e = dstPal[i];
    e.peRed = BYTE((e.peRed * a + r * (256 - a)) >> 8);
    e.peGreen = BYTE((e.peGreen * a + g * (256 - a)) >> 8);
    e.peBlue = BYTE((e.peBlue * a + b * (256 - a)) >> 8);
    e.peFlags = 1;
  }
}

void PalRotate(PALETTEENTRY* dstPal, int32_t first, int32_t last, int32_t n, int32_t direction,
               const PALETTEENTRY* srcPal) {
  if (g_DDBpp != 8 && g_DDBpp != 16 && g_DDBpp != 32) return;
  std::memmove(dstPal, srcPal, sizeof(PALETTEENTRY) * 256);
  if (!PaletteRange(&first, &last)) return;
  const int32_t count = last - first + 1;
  n %= count;
  if (n < 0) n += count;
  PALETTEENTRY* begin = dstPal + first;
  PALETTEENTRY* end = begin + count;
  if (direction == 0)
    std::rotate(begin, end - n, end);
  else if (direction == 1)
    std::rotate(begin, begin + n, end);
}

namespace {

// The fade phases in degrees, per back-end: [0] Direct3D, [1] DirectDraw.
double s_fadeOutPhase[2] = {90.0, 90.0};
double s_fadeInPhase[2] = {0.0, 0.0};

// The Direct3D step: a black quad over the whole back buffer whose alpha is
// 255 - a. False when the scene or a render target cannot be had.
bool D3DFadeQuad(int32_t a) {
  DDSURFACEDATA* back = &BackBuffer;
  DDResolveBackSD(&back);
  DDTEXTUREDATA* bt = back->lpDT;
  if (!lpDevice || !bt || !bt->lpVB) return true;
  const float right = float(back->nWidth) - 0.5f, bottom = float(back->nHeight) - 0.5f;
  const os::D3DCOLOR colour = uint32_t(255 - a) << 24;
  const os::TexturedVertex quad[4] = {
      {-0.5f, -0.5f, 0.0f, 1.0f, colour, 0.0f, 0.0f},
      {right, -0.5f, 0.0f, 1.0f, colour, 0.0f, 0.0f},
      {-0.5f, bottom, 0.0f, 1.0f, colour, 0.0f, 0.0f},
      {right, bottom, 0.0f, 1.0f, colour, 0.0f, 0.0f},
  };
  void* data = nullptr;
  if (os::FAILED(bt->lpVB->Lock(0, sizeof quad, &data, 0))) return true;  // nothing drawn this step
  std::memcpy(data, quad, sizeof quad);
  bt->lpVB->Unlock();
  if (!D3DBeginScene() || !D3DSetRenderTarget(0, back)) return false;
  lpDevice->SetTextureStageState(0, os::D3DTSS_COLOROP, os::D3DTOP_SELECTARG2);
  lpDevice->SetTextureStageState(0, os::D3DTSS_COLORARG2, os::D3DTA_DIFFUSE);
  lpDevice->SetTextureStageState(0, os::D3DTSS_ALPHAOP, os::D3DTOP_SELECTARG2);
  lpDevice->SetTextureStageState(0, os::D3DTSS_ALPHAARG2, os::D3DTA_DIFFUSE);
  lpDevice->SetTexture(0, nullptr);
  lpDevice->SetStreamSource(0, bt->lpVB, 0, sizeof(os::TexturedVertex));
  lpDevice->SetFVF(os::kTexturedVertexFVF);
  lpDevice->DrawPrimitive(os::D3DPT_TRIANGLESTRIP, 0, 2);
  return D3DSetRenderTarget(0, lpDTCon->lpRestSD) != 0;
}

// One fade step on the phase of the back-end in use. The fade out runs its
// phase from 90 down to 0, the fade in from 0 up to 90; the amount shown is
// the sine of the phase.
bool FadeStep(bool fadeIn, PALETTEENTRY* workPal, int32_t first, int32_t last, BYTE r, BYTE g, BYTE b, double step,
              const PALETTEENTRY* srcPal, bool reset) {
  const bool d3d = lpDTCon != nullptr;
  double& phase = (fadeIn ? s_fadeInPhase : s_fadeOutPhase)[d3d ? 0 : 1];
  const double start = fadeIn ? 0.0 : 90.0, end = fadeIn ? 90.0 : 0.0;
  if (d3d) {
    if (reset) phase = end;
    const int32_t a = DoubleToInt32(std::sin(phase * kPi / 180.0) * 255.0);
    if (!D3DFadeQuad(a)) return false;
  } else {
    // The fade works from the picture on screen when it began.
    if (phase == start && g_DDBpp != 8)
      DDBltFast(&FadeSD, 0, 0, FadeSD.nWidth, FadeSD.nHeight, &BackBuffer, 0, 0, 0);
    if (reset) phase = end;
    const int32_t a = DoubleToInt32(std::sin(phase * kPi / 180.0) * 256.0);
    if (g_DDBpp == 8) {
      PalBlendColor(workPal, first, last, a, r, g, b, srcPal);
      if (lpDDPal && PaletteRange(&first, &last))
        lpDDPal->SetEntries(0, DWORD(first), DWORD(last - first + 1), workPal + first);
    } else {
      DDFade_UnPal(&BackBuffer, a, r, g, b, &FadeSD);
    }
  }
  if (fadeIn ? phase >= 90.0 : phase <= 0.0) {
    phase = start;
    return true;
  }
  phase = fadeIn ? std::min(phase + step, 90.0) : std::max(phase - step, 0.0);
  return false;
}

}  // namespace

bool DDFadeOut(PALETTEENTRY* workPal, int32_t first, int32_t last, BYTE r, BYTE g, BYTE b, double step,
               const PALETTEENTRY* srcPal, bool reset) {
  return FadeStep(false, workPal, first, last, r, g, b, step, srcPal, reset);
}

bool DDFadeIn(PALETTEENTRY* workPal, int32_t first, int32_t last, BYTE r, BYTE g, BYTE b, double step,
              const PALETTEENTRY* srcPal, bool reset) {
  return FadeStep(true, workPal, first, last, r, g, b, step, srcPal, reset);
}
