/*
 * Clips and copies rectangles between surfaces, through DirectDraw when lpDTCon is null and
 * through Direct3D when it is set. DDBltFast, DDBltFastEx and D3DBlt are the entry points: D3DBlt
 * first turns a mirrored source into a negative-size rectangle, then either clips and calls
 * DirectDraw's Blt or hands over to D3DBltTexture. D3DBltTexture swaps view and back-buffer
 * surfaces for their real ones. It then copies pixel by pixel through the lock pair LockForPixels
 * and DDUnlockSurface, queues the draw, or draws a textured quad inside a lazily begun scene.
 * DDClipRect is the clipping that the DirectDraw paths and the quad path share.
 */
#include "media/blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/log.h"
#include "common/util.h"
#include "media/blit_d3d.h"
#include "media/draw_queue.h"
#include "media/surface.h"
#include "platform/ddraw.h"

namespace {

// Null when either the surface data or its DirectDraw data is missing; callers treat that as no
// surface.
os::DirectDrawSurface* SurfaceOf(const DDSURFACEDATA* sd) {
  return sd && sd->lpDDData ? sd->lpDDData->lpSurface : nullptr;
}

// Truncation toward zero of a product of dots; kept far inside int64 so that
// no conversion is undefined (such sizes are clipped away anyway).
int64_t Trunc(double v) {
  // NaN compares unequal to itself, so a NaN product yields 0 instead of an undefined conversion.
  if (!(v == v)) return 0;
  return int64_t(std::clamp(std::trunc(v), -1e15, 1e15));
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// The coordinates are clipped in place and written back only on success (1). A zero result means
// bad input or nothing left to draw, and the outputs are then untouched.
int32_t DDClipRect(DDSURFACEDATA* dst, int32_t* x, int32_t* y, int32_t* w, int32_t* h, DDSURFACEDATA* src,
                   int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh) {
  if (!dst || !src || !x || !y || !w || !h || !sx || !sy || !sw || !sh) return 0;
  // Source sizes may be negative (a mirrored read under Direct3D); only a zero source size is
  // refused.
  if (*w <= 0 || *h <= 0 || *sw == 0 || *sh == 0) return 0;
  // Under Direct3D the destination is not clipped here, since the device clips the quad.
  const bool d3d = lpDTCon != nullptr;
  const int64_t W = dst->nWidth, H = dst->nHeight, SW = src->nWidth, SH = src->nHeight;
  // Wide arithmetic: positions and sizes near the int32 limits must not wrap.
  int64_t X = *x, Y = *y, DW = *w, DH = *h, SX = *sx, SY = *sy;

  // Unscaled path. For example, W=640, X=-10, w=100, SX=0, SW=200 gives right=100, then SX=10,
  // X=0, and the result is 90 wide.
  if (*sw == *w && *sh == *h) {
    int64_t right = SX + DW, bottom = SY + DH;
    // The source is cut at its own edges without moving the destination.
    if (SX < 0) SX = 0;
    if (SY < 0) SY = 0;
    if (right > SW) right = SW;
    if (bottom > SH) bottom = SH;
    // The part of the destination off the surface's left edge moves the source start by the same
    // number of dots.
    if (X < 0) SX -= X, X = 0;
    // The destination's right edge X+(right-SX) is capped at the surface width.
    if (right - SX + X > W) right = W - X + SX;
    if (Y < 0) SY -= Y, Y = 0;
    if (bottom - SY + Y > H) bottom = H - Y + SY;
    const int64_t nw = right - SX, nh = bottom - SY;
    if (nw <= 0 || nh <= 0) return 0;
    *x = int32_t(X), *y = int32_t(Y), *sx = int32_t(SX), *sy = int32_t(SY);
    *w = *sw = int32_t(nw);
    *h = *sh = int32_t(nh);
    return 1;
  }

  // Scaled: the source is clipped to its surface and the destination size
  // shrinks in the same proportion.
  const int64_t SWin = *sw, SHin = *sh;
  int64_t right = SX + SWin, bottom = SY + SHin;
  // A mirrored rectangle (Direct3D) is clipped with its smaller edge first.
  const bool swapX = d3d && SWin < 0, swapY = d3d && SHin < 0;
  if (swapX) std::swap(SX, right);
  if (swapY) std::swap(SY, bottom);
  if (SX < 0) SX = 0;
  if (SY < 0) SY = 0;
  if (right > SW) right = SW;
  if (bottom > SH) bottom = SH;
  // The surviving fraction of the source. Example: SX=-10, size 100 is clamped to 0..90, giving
  // 0.9. For a swapped mirror the result is negative, hence the fabs below.
  const double scaleX = double(right - SX) / double(SWin);
  const double scaleY = double(bottom - SY) / double(SHin);
  // Swapping back restores the mirrored orientation, so NSW and NSH keep the sign of the requested
  // size.
  if (swapX) std::swap(SX, right);
  if (swapY) std::swap(SY, bottom);
  int64_t NSW = right - SX, NSH = bottom - SY;

  if (d3d) {
    // The device clips the quad; only the source needed clipping.
    DW = Trunc(double(DW) * std::fabs(scaleX));
    DH = Trunc(double(DH) * std::fabs(scaleY));
  } else {
    DW = Trunc(double(DW) * scaleX);
    DH = Trunc(double(DH) * scaleY);
    // Each destination edge moves the source by the same proportion.
    auto clipAxis = [](int64_t& pos, int64_t& size, int64_t& spos, int64_t& ssize, int64_t limit) {
      if (pos < 0) {
        // Wholly left of the surface, or empty: nothing to draw. The size test also keeps the
        // division finite.
        if (pos + size < 0 || size == 0) return false;
        const int64_t moved = Trunc(double(-pos) / double(size) * double(ssize) + double(spos));
        ssize -= moved - spos;
        spos = moved;
        size += pos;
        pos = 0;
      }
      if (pos + size > limit) {
        if (pos >= limit || size == 0) return false;
        // A right-edge cut scales the source by the kept fraction. Example: pos=600, size=100,
        // limit=640, ssize=50 gives ssize=20 and size=40.
        ssize = Trunc(double(limit - pos) / double(size) * double(ssize));
        size = limit - pos;
      }
      return true;
    };
    if (!clipAxis(X, DW, SX, NSW, W) || !clipAxis(Y, DH, SY, NSH, H)) return 0;
  }
  // A clip that zeroed the source size or flipped its sign counts as empty.
  const bool signsKept = (SWin < 0 ? NSW < 0 : NSW > 0) && (SHin < 0 ? NSH < 0 : NSH > 0);
  if (!signsKept || DW <= 0 || DH <= 0) return 0;
  // The wide results are narrowed only when they fit int32.
  if (!FitsInt32(X) || !FitsInt32(Y) || !FitsInt32(DW) || !FitsInt32(DH)) return 0;
  *x = int32_t(X), *y = int32_t(Y), *w = int32_t(DW), *h = int32_t(DH);
  *sx = int32_t(SX), *sy = int32_t(SY), *sw = int32_t(NSW), *sh = int32_t(NSH);
  return 1;
}

// Acts only under Direct3D and for a source with a parent. nMirrorWidth and nMirrorHeight give the
// cell size per axis.
void D3DMirrorSrcRect(DDSURFACEDATA* src, int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh) {
  if (!lpDTCon || !src || !src->lpParent || !sx || !sy || !sw || !sh) return;
  // One axis: a whole cell is read from its right (bottom) edge; a narrower
  // rectangle from its mirror place inside its cell; a wider one as it is.
  auto axis = [](int32_t cell, int32_t* s, int32_t* size) {
    // A cell of zero or less leaves that axis alone.
    if (cell <= 0) return;
    // Example with cell 32: a whole cell at s=32 becomes s=64, size -32. A rectangle at s=40 of
    // size 8 (offset 8..16) becomes s=56, size -8, read from offset 24 back to 16.
    if (*size == cell) {
      *s += cell;
      *size = -cell;
    } else if (*size < cell) {
      *s = *s - 2 * (*s % cell) + cell;
      *size = -*size;
    }
  };
  axis(src->nMirrorWidth, sx, sw);
  axis(src->nMirrorHeight, sy, sh);
}

// Under Direct3D the call becomes an unscaled D3DBlt and returns 0. Under DirectDraw a rectangle
// clipped away also returns 0.
int32_t DDBltFast(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
                  int32_t sy, uint32_t flags) {
  if (lpDTCon) {
    D3DBlt(dst, x, y, w, h, src, sx, sy, w, h, flags);
    return 0;
  }
  os::DirectDrawSurface* d = SurfaceOf(dst);
  os::DirectDrawSurface* s = SurfaceOf(src);
  if (!d || !s) return DDERR_INVALIDOBJECT;
  // Destination and source sizes are passed separately, but they are equal, so DDClipRect takes
  // its unscaled path and writes the clipped size to both.
  int32_t w2 = w, h2 = h;
  if (!DDClipRect(dst, &x, &y, &w2, &h2, src, &sx, &sy, &w, &h)) return 0;
  RECT rc{sx, sy, sx + w, sy + h};
  return d->BltFast(DWORD(x), DWORD(y), s, &rc, flags | DDBLTFAST_WAIT);
}

// Colour state is applied only under Direct3D; DDBltFastEx ignores it otherwise.
bool DDColorEffectOn() { return lpDTCon != nullptr; }

int32_t DDBltFastEx(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src,
                    int32_t sx, int32_t sy, uint32_t flags, const D3DBLTSTATE* state) {
  if (lpDTCon) {
    DDBltFastState(dst, x, y, w, h, src, sx, sy, w, h, flags, state);
    return 0;
  }
  return DDBltFast(dst, x, y, w, h, src, sx, sy, flags);
}

// The colour and op are set before D3DBlt because a queued draw copies them from the context when
// it is added. They are reset afterwards so that later blits are plain.
void DDBltFastState(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
                    int32_t sy, int32_t sw, int32_t sh, uint32_t flags, const D3DBLTSTATE* state) {
  if (!lpDTCon || !state) {
    D3DBlt(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
    return;
  }
  DDSetBltColor(state->dwBltColor);
  DDSetColorOp(int32_t(state->dwColorOp));
  D3DBlt(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
  DDResetBltColor();
  DDResetColorOp();
}

// Mirroring comes first, so that both the texture path and the DirectDraw path see the
// negative-size rectangle.
void D3DBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
            int32_t sy, int32_t sw, int32_t sh, uint32_t flags) {
  if (!dst || !src) return;
  D3DMirrorSrcRect(src, &sx, &sy, &sw, &sh);
  if (lpDTCon) {
    D3DBltTexture(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
    return;
  }
  os::DirectDrawSurface* d = SurfaceOf(dst);
  os::DirectDrawSurface* s = SurfaceOf(src);
  if (!d || !s) return;
  if (!DDClipRect(dst, &x, &y, &w, &h, src, &sx, &sy, &sw, &sh)) return;
  RECT dr{x, y, x + w, y + h};
  RECT sr{sx, sy, sx + sw, sy + sh};
  // A flag value of 1 requests a source colour key; any other value is copied plainly.
  d->Blt(&dr, s, &sr, DDBLT_WAIT | (flags == 1 ? DDBLT_KEYSRC : 0), nullptr);
}

// ---------------------------------------------------------------- Direct3D

// The pixel path's locks, as the surface calls lock: the back buffer and
// textures that are not render targets directly, render targets through
// their system-memory copy.
bool LockForPixels(DDSURFACEDATA* sd, os::D3DLOCKED_RECT* lock, os::IDirect3DSurface9** locked) {
  // Requires sd->lpDT to be set. On success *locked names the surface locked, which
  // DDUnlockSurface unlocks by the same rule.
  DDTEXTUREDATA* t = sd->lpDT;
  *locked = nullptr;
  if (sd == &BackBuffer || !t->bRenderTarget) {
    if (!t->lpSurface || os::FAILED(t->lpSurface->LockRect(lock, nullptr, 0))) {
      DebugBoxF("FAILED( lpSD->lpDT->lpSurface->LockRect(&(lock), NULL, 0) )");
      return false;
    }
    *locked = t->lpSurface;
    return true;
  }
  // A render target cannot be locked directly: its device contents are copied into the
  // system-memory copy first, and that copy is locked.
  if (!t->lpSurface || !t->lpSystemSurface ||
      os::FAILED(lpDevice->GetRenderTargetData(t->lpSurface, t->lpSystemSurface))) {
    TraceWrite("FAILED( lpDevice->GetRenderTargetData(lpSD->lpDT->lpSurface,lpSD->lpDT->lpSystemSurface) )");
    return false;
  }
  if (os::FAILED(t->lpSystemSurface->LockRect(lock, nullptr, 0))) {
    TraceWrite("FAILED( lpSD->lpDT->lpSystemSurface->LockRect(&lock, NULL, 0) )");
    return false;
  }
  *locked = t->lpSystemSurface;
  return true;
}

// Chooses the surface exactly as LockForPixels does.
void DDUnlockSurface(DDSURFACEDATA* sd) {
  if (!sd) return;
  if (!lpDTCon) {
    DDUnlock(sd);
    return;
  }
  DDTEXTUREDATA* t = sd->lpDT;
  if (sd == &BackBuffer) {
    if (t->lpSurface->UnlockRect() != os::D3D_OK)
      TraceWrite("Back :: D3D_OK != m_lpSD->lpDT->lpSurface->UnlockRect();");
  } else if (!t->bRenderTarget) {
    if (t->lpSurface->UnlockRect() != os::D3D_OK) TraceWrite("D3D_OK != m_lpSD->lpDT->lpSurface->UnlockRect();");
  } else {
    // If the unlock fails, the system copy is not written back.
    if (t->lpSystemSurface->UnlockRect() != os::D3D_OK) {
      TraceWrite("D3D_OK != m_lpSD->lpDT->lpSystemSurface->UnlockRect();");
      return;
    }
    // Pixels written into the system copy reach the render target only through this upload.
    if (os::FAILED(lpDevice->UpdateSurface(t->lpSystemSurface, nullptr, t->lpSurface, nullptr)))
      DebugBoxF("FAILED( lpDevice->UpdateSurface(m_lpSD->lpDT->lpSystemSurface, NULL, m_lpSD->lpDT->lpSurface, NULL)");
  }
}

// Texture layout to the 16-bit full-screen back buffer's: red and blue kept,
// green one bit wider, alpha dropped.
uint16_t RepackForBack(uint32_t v) {
  // Green is shifted one bit left into the wider field, so its lowest bit is zero. For example, a
  // green of 31 becomes 62.
  const PixelFormatWords& t = g_PixelFormat;
  const PixelFormatWords& b = g_BackPixelFormat;
  const uint32_t r = (v >> t.nRShift) & uint32_t(t.nRMax), g = (v >> t.nGShift) & uint32_t(t.nGMax),
                 bl = (v >> t.nBShift) & uint32_t(t.nBMax);
  return uint16_t(r << b.nRShift | (g << 1) << b.nGShift | bl << b.nBShift);
}

namespace {

// The source row or column read for destination step k: one to one for an
// unscaled copy; scaled, the step times the ratio, truncated, inside the
// source rectangle, where a negative size reads from the row or column
// before the start backwards (for rows too: reading the start row itself
// would take one from outside the mirrored rectangle). False when it lies
// outside the rectangle or the source surface (`limit`).
bool SourceIndex(bool same, int32_t k, float ratio, int32_t size, int32_t start, int64_t limit, int64_t* out) {
  // Example: ratio 0.5, k=3 gives c=1. Mirrored with sw=-8 and w=16 (ratio -0.5), k=3 gives c=-1,
  // then -2; k=0 reads start-1.
  int64_t c = k;
  if (!same) {
    c = int64_t(float(k) * ratio);
    if (size >= 0) {
      if (!(c >= 0 && c < size)) return false;
    } else {
      if (!(size < c && c <= 0)) return false;
      c -= 1;
    }
  }
  *out = int64_t(start) + c;
  return *out >= 0 && *out < limit;
}

// The copy pixel by pixel, for targets that cannot be drawn into and for
// sources in system memory. Every destination pixel is tested against the
// destination and the pixel it reads against the source.
void BltPixels(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
               int32_t sy, int32_t sw, int32_t sh, uint32_t flags) {
  os::D3DLOCKED_RECT dl{}, sl{};
  os::IDirect3DSurface9 *ds = nullptr, *ss = nullptr;
  // The destination is locked first, and it is unlocked again if the source lock fails.
  if (!LockForPixels(dst, &dl, &ds)) return;
  if (!LockForPixels(src, &sl, &ss)) {
    DDUnlockSurface(dst);
    return;
  }
  const int32_t bpp = g_DDBpp;
  // Depths other than 16 or 32 are locked and unlocked without any pixel being written.
  if ((bpp == 16 || bpp == 32) && w > 0 && h > 0) {
    // Bounds are the smaller of the recorded size and the locked surface's size.
    const int64_t dW = std::min<int64_t>(dst->nWidth, ds->Width()), dH = std::min<int64_t>(dst->nHeight, ds->Height());
    const int64_t sW = std::min<int64_t>(src->nWidth, ss->Width()), sH = std::min<int64_t>(src->nHeight, ss->Height());
    const bool same = w == sw && h == sh;
    const float ratioX = float(sw) / float(w), ratioY = float(sh) / float(h);
    const bool keyed = flags == 1;
    // Repacking is done only into the 16-bit back buffer in full screen.
    const bool repack = bpp == 16 && dst == &BackBuffer && g_DDWindowMode.load() == 0;
    const bool wideSource = bpp == 16 && ss->Format() == os::D3DFMT_A8R8G8B8;
    auto* dbits = static_cast<uint8_t*>(dl.pBits);
    const auto* sbits = static_cast<const uint8_t*>(sl.pBits);
    for (int32_t j = 0; j < h; ++j) {
      const int64_t dy = int64_t(y) + j;
      if (dy < 0 || dy >= dH) continue;
      int64_t srow;
      if (!SourceIndex(same, j, ratioY, sh, sy, sH, &srow)) continue;
      uint8_t* drow = dbits + size_t(dy) * size_t(dl.Pitch);
      const uint8_t* srowp = sbits + size_t(srow) * size_t(sl.Pitch);
      for (int32_t i = 0; i < w; ++i) {
        const int64_t dx = int64_t(x) + i;
        if (dx < 0 || dx >= dW) continue;
        int64_t scol;
        if (!SourceIndex(same, i, ratioX, sw, sx, sW, &scol)) continue;
        if (bpp == 32) {
          const uint32_t v = reinterpret_cast<const uint32_t*>(srowp)[scol];
          // Keyed copies skip pixels whose alpha is zero.
          if (keyed && (v >> 24) == 0) continue;
          reinterpret_cast<uint32_t*>(drow)[dx] = v;
        } else if (wideSource) {
          // A sheet kept in A8R8G8B8 at 16 bits: to the texture layout, opaque.
          const uint32_t v = reinterpret_cast<const uint32_t*>(srowp)[scol];
          if (keyed && (v >> 24) == 0) continue;
          // The top five bits of each channel go into a 1-5-5-5 word with its top bit set. For
          // example, 0xFFFF0000 gives 0xFC00.
          const uint32_t t = 0x8000u | ((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31);
          reinterpret_cast<uint16_t*>(drow)[dx] = repack ? RepackForBack(t) : uint16_t(t);
        } else {
          const uint16_t v = reinterpret_cast<const uint16_t*>(srowp)[scol];
          if (keyed && ((v >> 8) & 0xA0) == 0) continue;
          reinterpret_cast<uint16_t*>(drow)[dx] = repack ? RepackForBack(v) : v;
        }
      }
    }
  }
  // The unlocks run in the reverse order of the locks.
  DDUnlockSurface(src);
  DDUnlockSurface(dst);
}

}  // namespace

// Stage 0 combines texture and diffuse with the given op, for colour and for alpha alike.
void D3DSetBltStage(int32_t colorOp, int32_t alphaOp) {
  lpDevice->SetTextureStageState(0, os::D3DTSS_COLOROP, DWORD(colorOp));
  lpDevice->SetTextureStageState(0, os::D3DTSS_COLORARG1, os::D3DTA_TEXTURE);
  lpDevice->SetTextureStageState(0, os::D3DTSS_COLORARG2, os::D3DTA_DIFFUSE);
  lpDevice->SetTextureStageState(0, os::D3DTSS_ALPHAOP, DWORD(alphaOp));
  lpDevice->SetTextureStageState(0, os::D3DTSS_ALPHAARG1, os::D3DTA_TEXTURE);
  lpDevice->SetTextureStageState(0, os::D3DTSS_ALPHAARG2, os::D3DTA_DIFFUSE);
}

// Only 16 and 32 bits are cleared; the colour comes from D3DKeyedCopyClearColor.
void D3DClearForKeyedCopy(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (g_DDBpp != 16 && g_DDBpp != 32) return;
  const os::D3DRECT rc{x, y, x + w, y + h};
  lpDevice->Clear(1, &rc, os::D3DCLEAR_TARGET, D3DKeyedCopyClearColor(dst), 1.0f, 0);
}

void D3DBltTexture(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh, uint32_t flags) {
  // Reached only with lpDTCon set; c is dereferenced below without a check.
  DTCONTEXT* c = lpDTCon;
  if (!lpDevice) return;
  DDResolveViewSD(&dst);
  DDResolveViewSD(&src);
  // Copying the virtual back buffer overrides both surfaces, whatever was passed.
  if (c->bCopyVirtualBack) {
    dst = &BackBuffer;
    src = &VirBackBuffer;
  } else {
    DDResolveBackSD(&dst);
    DDResolveBackSD(&src);
  }
  DDTEXTUREDATA* dt = dst->lpDT;
  DDTEXTUREDATA* st = src->lpDT;
  if (!dt || !st) return;
  // The pixel path is not clipped here, because BltPixels bounds every pixel itself.
  if (!dt->bRenderTarget || st->bSystemMemory) {
    BltPixels(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
    return;
  }
  if (!DDClipRect(dst, &x, &y, &w, &h, src, &sx, &sy, &sw, &sh)) return;
  if (DDQueueIsOpen()) {
    // The record keeps the context's current colour and ops; the queue draws it later.
    DDQueueAdd(DDQUEUEREC{0, dst, src, x, y, w, h, sx, sy, sw, sh, flags, c->dwBltColor, c->nColorOp, c->nAlphaOp, 0});
    return;
  }
  if (!st->lpVB) return;
  os::TexturedVertex v[4];
  D3DQuadVertices(v, x, y, w, h, src, sx, sy, sw, sh, c->dwBltColor);
  void* data = nullptr;
  // The source's own vertex buffer holds the four vertices of the quad.
  if (os::FAILED(st->lpVB->Lock(0, sizeof v, &data, 0))) return;
  std::memcpy(data, v, sizeof v);
  st->lpVB->Unlock();
  // If the target cannot be set, the return skips the restore below.
  if (!D3DBeginScene() || !D3DSetRenderTarget(0, dst)) return;
  // An unkeyed copy of a colour-keyed source first clears the destination rectangle.
  if (flags == 0 && st->bColorKey) D3DClearForKeyedCopy(dst, x, y, w, h);
  D3DSetBltStage(c->nColorOp, c->nAlphaOp);
  lpDevice->SetTexture(0, st->lpTexture);
  lpDevice->SetStreamSource(0, st->lpVB, 0, sizeof(os::TexturedVertex));
  lpDevice->SetFVF(os::kTexturedVertexFVF);
  lpDevice->DrawPrimitive(os::D3DPT_TRIANGLESTRIP, 0, 2);
  // The render target goes back to lpRestSD after each direct draw.
  D3DSetRenderTarget(0, c->lpRestSD);
}

int32_t D3DBeginScene() {
  if (!lpDevice || !lpDTCon) return 0;
  // Calling again within a scene is a no-op that succeeds, so callers may begin freely.
  if (lpDTCon->bInScene) return 1;
  const os::HRESULT hr = lpDevice->BeginScene();
  if (os::FAILED(hr)) {
    LogPrintfTrace("BeginScene Err %x", unsigned(hr));
    return 0;
  }
  lpDTCon->bInScene = 1;
  return 1;
}

void D3DEndScene() {
  // Ends only a scene that bInScene marks as begun.
  if (!lpDevice || !lpDTCon || !lpDTCon->bInScene) return;
  lpDevice->EndScene();
  lpDTCon->bInScene = 0;
}

// The first argument is ignored and slot 0 is always set. Only render targets are accepted.
int32_t D3DSetRenderTarget(int32_t, DDSURFACEDATA* sd) {
  if (!lpDevice || !sd || !sd->lpDT || !sd->lpDT->bRenderTarget) return 0;
  const os::HRESULT hr = lpDevice->SetRenderTarget(0, sd->lpDT->lpSurface);
  if (os::FAILED(hr)) {
    LogPrintfTrace("SetRenderTarget Err %x (%s)", unsigned(hr), LogName(sd->szFileName).c_str());
    return 0;
  }
  return 1;
}
