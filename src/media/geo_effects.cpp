/*
 * Turns, warps and disc-cuts a picture from a source surface onto a destination. DDBltRotate draws
 * a turned textured quad when Direct3D can take the source as a texture and the destination as a
 * target. Otherwise it, like DDWarpBlt, locks both surfaces and maps each destination dot back to
 * a source dot. DDCircleBlt instead hands horizontal bands of a disc to the queued blitters. The
 * locked paths work only at 8, 16 and 32 bits per dot.
 */
#include "media/geo_effects.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "media/blit.h"
#include "media/blit_d3d.h"
#include "media/draw_d3d.h"
#include "media/draw_queue.h"
#include "media/pixel_effects.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// sin and cos of whole degrees in fixed point with 10 fraction bits.
int64_t Sin1024(int32_t angle) { return DoubleToInt32(std::sin(angle * kPi / 180.0) * 1024.0); }
int64_t Cos1024(int32_t angle) { return DoubleToInt32(std::cos(angle * kPi / 180.0) * 1024.0); }

// Vertices are the picture's corners less the pivot, turned by the angle and moved by (x - 0.5, y
// - 0.5) so dot centres meet texel centres; texture coordinates are the source rectangle over the
// texture size.
void RotateQuad(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                int32_t angle, DDSURFACEDATA* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  const double rad = angle * kPi / 180.0, s = std::sin(rad), c = std::cos(rad);
  const float tw = float(src->nTexWidth), th = float(src->nTexHeight);
  // Every caller turns about the centre; for any pivot it lands on (x, y),
  // as in the pixel path.
  const double ox = double(x) - 0.5, oy = double(y) - 0.5;
  const double us[4] = {0, 0, double(w), double(w)}, vs[4] = {0, double(h), 0, double(h)};
  const float tu[4] = {float(sx) / tw, float(sx) / tw, float(sx + sw) / tw, float(sx + sw) / tw};
  const float tv[4] = {float(sy) / th, float(sy + sh) / th, float(sy) / th, float(sy + sh) / th};
  os::TexturedVertex v[4];
  for (int k = 0; k < 4; ++k) {
    const double u = us[k] - cx, vv = vs[k] - cy;
    v[k] = {float(ox + u * c - vv * s), float(oy + u * s + vv * c), 0, 1, lpDTCon->dwBltColor, tu[k], tv[k]};
  }
  if (!D3DBeginScene() || !D3DSetRenderTarget(0, dst)) return;
  D3DSetBltStage(lpDTCon->nColorOp, lpDTCon->nAlphaOp);
  lpDevice->SetTexture(0, src->lpDT->lpTexture);
  lpDevice->SetFVF(os::kTexturedVertexFVF);
  lpDevice->DrawPrimitiveUP(os::D3DPT_TRIANGLESTRIP, 2, v, sizeof(os::TexturedVertex));
  lpDevice->SetTexture(0, nullptr);
  D3DSetRenderTarget(0, lpDTCon->lpRestSD);
}

// The transparent colour is converted to the dot's type, so at 8 and 16 bits only its low bits
// take part.
template <class T>
bool SourceIsKey(T v) {
  return v == T(g_dwTransColor);
}

}  // namespace

// Draws w by h dots from (srcX, srcY) turned by angle degrees about (cx, cy), which lands on (x,
// y); every path returns true, drawn or not.
bool DDBltRotate(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                 int32_t angle, DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags) {
  if (!dst || !src || w <= 0 || h <= 0) return true;
  if (lpDTCon) {
    int32_t sx = srcX, sy = srcY, sw = w, sh = h;
    // Only the quad uses the rectangle as D3DMirrorSrcRect leaves it; the dot path reads from srcX
    // and srcY unchanged.
    D3DMirrorSrcRect(src, &sx, &sy, &sw, &sh);
    ResolveEffectRecords(&dst, &src);
    if (lpDevice && D3DCanBeRenderTarget(dst) && src->lpDT && src->lpDT->lpTexture && !src->lpDT->bSystemMemory &&
        src->nTexWidth > 0 && src->nTexHeight > 0) {
      RotateQuad(dst, x, y, w, h, cx, cy, angle, src, sx, sy, sw, sh);
      return true;
    }
  }
  if (g_DDBpp != 8 && g_DDBpp != 16 && g_DDBpp != 32) return true;
  const int64_t s = Sin1024(angle), c = Cos1024(angle);
  const int64_t s2 = Sin1024(-angle), c2 = Cos1024(-angle);
  // The bounding box of the turned corners, about the pivot.
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  for (int64_t u : {int64_t(0), int64_t(w) - 1})
    for (int64_t v : {int64_t(0), int64_t(h) - 1}) {
      const int64_t du = u - cx, dv = v - cy;
      // Example: w 4, h 2, pivot (2, 1), 90 degrees (sine 1024, cosine 0): the corners turn to x
      // 2..3 and y -1..2.
      const int64_t tx = ((du * c - dv * s) >> 10) + cx, ty = ((du * s + dv * c) >> 10) + cy;
      minX = std::min(minX, tx), maxX = std::max(maxX, tx), minY = std::min(minY, ty), maxY = std::max(maxY, ty);
    }
  LockPair lk(dst, src);
  if (!lk.ok()) return true;
  const EffectLock* dl = &lk.dst();
  const EffectLock& sl = lk.src();
  const bool key = flags == 1;
  auto run = [&](auto tag) {
    using T = decltype(tag);
    // The box, cut to what lands on the destination.
    const int64_t pyEnd = std::min(maxY + 2, int64_t(dl->height()) - y + cy);
    const int64_t pxBegin = std::max(minX - 2, int64_t(cx) - x), pxEnd = std::min(maxX + 2, int64_t(dl->width()) - x + cx);
    for (int64_t py = std::max(minY - 2, int64_t(cy) - y); py < pyEnd; ++py) {
      const int64_t dy = int64_t(y) + py - cy;
      if (!dl->Inside(0, dy)) continue;
      for (int64_t px = pxBegin; px < pxEnd; ++px) {
        const int64_t dx = int64_t(x) + px - cx;
        if (!dl->Inside(dx, 0)) continue;
        // Turning each destination dot back by -angle finds its source dot, so every covered dot
        // gets one value and none are left as holes.
        const int64_t col = (((px - cx) * c2 - (py - cy) * s2) >> 10) + cx;
        const int64_t row = (((py - cy) * c2 + (px - cx) * s2) >> 10) + cy;
        if (col < 0 || col >= w || row < 0 || row >= h) continue;
        const int64_t sx = srcX + col, sy = srcY + row;
        if (!sl.Inside(sx, sy)) continue;
        const T v = sl.At<T>(int32_t(sx), int32_t(sy));
        if (key && SourceIsKey(v)) continue;
        dl->At<T>(int32_t(dx), int32_t(dy)) = v;
      }
    }
  };
  ForDepth(run);
  return true;
}

// Draws a disc of radius r about (x, y); the dot at (dx, dy) reads the source at (srcX, srcY) plus
// (dx, dy) times level / sqrt(R² - d²), where d is its distance and R is sqrt(r² + level²)
// rounded.
void DDWarpBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t r, int32_t level, DDSURFACEDATA* src, int32_t srcX,
               int32_t srcY, uint32_t flags, int32_t clear) {
  if (!dst || !src || r < 0 || level < 0) return;
  const double rr = double(r) * r, ll = double(level) * level;
  const int64_t R = DoubleToInt32(std::sqrt(rr + ll));
  if (R <= level) return;
  if (g_DDBpp != 8 && g_DDBpp != 16 && g_DDBpp != 32) return;
  const bool d3d = lpDTCon != nullptr;
  ResolveEffectRecords(&dst, &src);
  LockPair lk(dst, src);
  if (!lk.ok()) return;
  const EffectLock* dl = &lk.dst();
  const EffectLock& sl = lk.src();
  // Under Direct3D at 32 bits with clear set, dots of the square outside the disc or skipped as
  // transparent become 0.
  const bool zero = d3d && clear && g_DDBpp == 32;
  const bool back = d3d && g_DDBpp == 16 && DDIsVirtualBackFull(dst);
  const bool key = flags == 1;
  auto run = [&](auto tag) {
    using T = decltype(tag);
    // Only the rows and columns of the square that lie on the destination.
    const int64_t y0 = std::max<int64_t>(-int64_t(r), -int64_t(y)), y1 = std::min<int64_t>(r, int64_t(dl->height()) - 1 - y);
    const int64_t x0 = std::max<int64_t>(-int64_t(r), -int64_t(x)), x1 = std::min<int64_t>(r, int64_t(dl->width()) - 1 - x);
    for (int64_t dy = y0; dy <= y1; ++dy) {
      T* drow = dl->Row<T>(int32_t(y + dy));
      for (int64_t dx = x0; dx <= x1; ++dx) {
        T& d = drow[x + dx];
        const int64_t d2 = dx * dx + dy * dy;
        if (d2 > int64_t(r) * r) {
          if (zero) d = 0;
          continue;
        }
        // Example: r 3, level 4, R 5: at rim dot (3, 0) q is 4, so the offset stays 3·4/4 = 3 and
        // the rim meets the source; at (1, 0) q is sqrt 24 and the offset shrinks to about 0.82,
        // enlarging the middle.
        const double q = std::sqrt(double(R * R - d2));
        int64_t ox = dx, oy = dy;
        if (q != 0) {
          ox = DoubleToInt32(double(dx) * level / q + 0.5);
          oy = DoubleToInt32(double(dy) * level / q + 0.5);
        }
        const int64_t sx = int64_t(srcX) + ox, sy = int64_t(srcY) + oy;
        bool skip = !sl.Inside(sx, sy);
        T v = 0;
        if (!skip) {
          v = sl.At<T>(int32_t(sx), int32_t(sy));
          // Without Direct3D the transparent colour is left out whatever flags says; under
          // Direct3D, 32-bit dots with alpha 0 are left out, 16-bit ones only when flags is 1, and
          // 8-bit ones never.
          if (!d3d)
            skip = SourceIsKey(v);
          else if constexpr (sizeof(T) == 4)
            skip = (uint32_t(v) >> 24) == 0;
          else if constexpr (sizeof(T) == 2)
            skip = key && IsTransparent16(uint16_t(v));
        }
        if (skip) {
          if (zero) d = 0;
          continue;
        }
        if constexpr (sizeof(T) == 2) {
          if (back) v = RepackForBack(v);
        }
        d = v;
      }
    }
  };
  ForDepth(run);
}

// Copies the disc of radius r around (srcX, srcY) to the same offsets around (x, y) in bands n
// rows tall, with source columns kept within srcX ± limX and the source width, and row offsets
// from -limY to below limY.
void DDCircleBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t limX, int32_t limY, int32_t r, int32_t n,
                 DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags) {
  if (r <= 0 || n <= 0 || !dst || !src) return;
  const int64_t lo = std::max<int64_t>(int64_t(srcX) - limX, 0);
  const int64_t hi = std::min<int64_t>(int64_t(srcX) + limX, src->nWidth);
  const bool d3d = lpDTCon != nullptr;
  // Half the width of the disc at row m, whole dots, below r.
  auto halfAt = [&](int64_t m) {
    // Example, r 5: row 0 gives 5, capped to 4, a band 8 dots wide; row 4 gives 3, 6 dots; row -5
    // gives 0 and no band.
    const double k = double(r) * r - double(m) * m;
    int64_t half = k > 0 ? -int64_t(DoubleToInt32(-std::sqrt(k))) : 0;
    if (half >= r) half = r - 1;
    return half;
  };
  auto band = [&](int64_t dy, int64_t half, int32_t rows) {
    int64_t sx = srcX - half, width = 2 * half;
    if (sx < lo) width -= lo - sx, sx = lo;
    if (sx + width >= hi) width = hi - sx;
    if (width <= 0) return;
    const int64_t tx = x + (sx - srcX), ty = y + dy, tsy = srcY + dy;
    if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX || tsy < INT32_MIN || tsy > INT32_MAX)
      return;
    if (d3d)
      D3DBlt(dst, int32_t(tx), int32_t(ty), int32_t(width), rows, src, int32_t(sx), int32_t(tsy), int32_t(width), rows,
             flags);
    else
      DDBltFast(dst, int32_t(tx), int32_t(ty), int32_t(width), rows, src, int32_t(sx), int32_t(tsy), flags);
  };
  DDBeginQueue(0);
  if (n == 1) {
    for (int64_t dy = int64_t(r) - 1; dy >= -int64_t(r); --dy) {
      if (dy >= limY) continue;
      if (dy < -int64_t(limY)) break;
      band(dy, halfAt(dy), 1);
    }
  } else {
    // Example, r 5, n 2: bands start at rows 3, 1, -1, -3 and -5, each taking its width from row
    // start + 1.
    for (int64_t start = int64_t(r) - n; start >= -int64_t(r); start -= n) {
      int64_t dy = start;
      if (dy >= limY) continue;
      // A band crossing a limit is moved inside it rather than shortened, so it can overlap its
      // neighbour.
      if (dy + n > limY) dy = int64_t(limY) - n;
      if (dy + n <= -int64_t(limY)) break;
      if (dy < -int64_t(limY)) dy = -int64_t(limY);
      band(dy, halfAt(dy + (n >> 1)), n);
    }
  }
  DDFlushQueue();
}
