/*
 * Pixel effects on surface records: alpha blends, blending toward a palette colour, a colour tint,
 * blur, mosaic, a fade toward a colour, and loading the 8-bit blend table. Most effects first
 * Resolve the view and back-buffer records. Where UseQuad holds, DDBltAlpha, DDBltBlend and
 * DDChangeColorFrom draw one textured quad. Otherwise the effects lock both surfaces with LockPair
 * and walk the pixels with ForEachPair or their own loops, branching on g_DDBpp and on whether
 * lpDTCon is set. 16-bit pixels are split and packed through a PixelFormatWords layout, and the
 * full-screen Direct3D back buffer uses its own layout.
 */
#include "media/pixel_effects.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "common/numeric.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/blit_d3d.h"
#include "media/draw_d3d.h"
#include "media/surface.h"
#include "platform/files.h"

// 256 x 256 entries, indexed source + 256 * destination by the 8-bit alpha blend.
uint8_t g_BlendTable[65536];

void MakeBlendTablePath(char (&out)[MAX_PATH], int32_t paletteSet) {
  char number[16];
  // The set number is two digits, so 3 becomes "03".
  std::snprintf(number, sizeof number, "%02d", paletteSet);
  std::snprintf(out, sizeof out, kBlendTablePath, number);
}

// bits_ is non-null only while a lock is held. The width and height are the smaller of the
// record's size and the locked surface's size, and never negative.
EffectLock::EffectLock(DDSURFACEDATA* sd) : sd_(sd), d3d_(lpDTCon != nullptr) {
  if (!sd) return;
  if (d3d_) {
    if (!sd->lpDT || !lpDevice) return;
    os::D3DLOCKED_RECT lock{};
    os::IDirect3DSurface9* locked = nullptr;
    if (!LockForPixels(sd, &lock, &locked)) return;
    bits_ = static_cast<uint8_t*>(lock.pBits);
    pitch_ = lock.Pitch;
    width_ = std::min(sd->nWidth, int32_t(locked->Width()));
    height_ = std::min(sd->nHeight, int32_t(locked->Height()));
  } else {
    DDSURFACEDESC2 desc{};
    void* pixels = nullptr;
    if (!DDLock(sd, &desc, &pixels, g_DDBpp)) return;
    // A lock that gave no pixels is released at once, since the destructor only unlocks when bits_
    // is set.
    if (!pixels) {
      DDUnlock(sd);
      return;
    }
    bits_ = static_cast<uint8_t*>(pixels);
    pitch_ = int32_t(desc.lPitch);
    width_ = std::min(sd->nWidth, int32_t(desc.dwWidth));
    height_ = std::min(sd->nHeight, int32_t(desc.dwHeight));
  }
  width_ = std::max(width_, 0);
  height_ = std::max(height_, 0);
}

EffectLock::~EffectLock() {
  if (!bits_) return;
  // d3d_, taken when the lock was made, picks the matching unlock.
  if (d3d_)
    DDUnlockSurface(sd_);
  else
    DDUnlock(sd_);
}

namespace {

// Resolves the back buffer and view records of a Direct3D effect; the
// source's rectangle is mapped onto its parent's texture, and a mirrored
// axis (negative size) reads backwards from the dot before its start.
struct SourceMap {
  int32_t sx, sy, sw, sh;
  // For a negative width, columns run backwards: sx 10 with sw -3 reads 9, 8 and 7.
  int64_t Col(int32_t i) const { return sw >= 0 ? int64_t(sx) + i : int64_t(sx) - 1 - i; }
  int64_t Row(int32_t j) const { return sh >= 0 ? int64_t(sy) + j : int64_t(sy) - 1 - j; }
};

SourceMap Resolve(DDSURFACEDATA** dst, DDSURFACEDATA** src, int32_t srcX, int32_t srcY, int32_t w, int32_t h) {
  SourceMap m{srcX, srcY, w, h};
  // Under DirectDraw the rectangle is returned unchanged. Under Direct3D the rectangle is
  // mirror-adjusted and both pointers are replaced by their resolved records, which the callers go
  // on to use.
  if (!lpDTCon) return m;
  D3DMirrorSrcRect(*src, &m.sx, &m.sy, &m.sw, &m.sh);
  ResolveEffectRecords(dst, src);
  return m;
}

// The quad path's condition: a destination that can be drawn into and a
// source texture that is not in system memory.
bool UseQuad(DDSURFACEDATA* dst, DDSURFACEDATA* src) {
  // If any condition fails, the effect takes the locked-pixel path.
  return lpDTCon && lpDevice && D3DCanBeRenderTarget(dst) && src && src->lpDT && src->lpDT->lpTexture &&
         !src->lpDT->bSystemMemory && src->nTexWidth > 0 && src->nTexHeight > 0;
}

// Draws one textured quad onto dst with the vertex colour and the stage
// operations given, dst the render target for this draw only.
void DrawEffectQuad(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src,
                    const SourceMap& m, os::D3DCOLOR color, int32_t colorOp, DWORD colorArg2, int32_t alphaOp) {
  os::TexturedVertex v[4];
  D3DQuadVertices(v, x, y, w, h, src, m.sx, m.sy, m.sw, m.sh, color);
  // If the scene or the render target cannot be set, nothing is drawn and no state is changed.
  if (!D3DBeginScene() || !D3DSetRenderTarget(0, dst)) return;
  D3DSetBltStage(colorOp, alphaOp);
  lpDevice->SetTextureStageState(0, os::D3DTSS_COLORARG2, colorArg2);
  lpDevice->SetTexture(0, src->lpDT->lpTexture);
  lpDevice->SetFVF(os::kTexturedVertexFVF);
  lpDevice->DrawPrimitiveUP(os::D3DPT_TRIANGLESTRIP, 2, v, sizeof(os::TexturedVertex));
  // Puts back the texture, COLORARG2 as diffuse, the alpha op as SELECTARG1 and the resting render
  // target, so the next draw starts from these values.
  lpDevice->SetTexture(0, nullptr);
  lpDevice->SetTextureStageState(0, os::D3DTSS_COLORARG2, os::D3DTA_DIFFUSE);
  lpDevice->SetTextureStageState(0, os::D3DTSS_ALPHAOP, os::D3DTOP_SELECTARG1);
  D3DSetRenderTarget(0, lpDTCon->lpRestSD);
}

// Channel values of a 16-bit pixel in a layout.
struct Fields {
  uint32_t r, g, b;
};
// For example, in a 5-6-5 layout 0xFFFF splits into r 31, g 63 and b 31.
Fields Split(uint32_t v, const PixelFormatWords& f) {
  return {(v >> f.nRShift) & uint32_t(f.nRMax), (v >> f.nGShift) & uint32_t(f.nGMax),
          (v >> f.nBShift) & uint32_t(f.nBMax)};
}
uint32_t Pack(const Fields& c, const PixelFormatWords& f) {
  // Each channel is clamped to its maximum, so an overflowing sum cannot spill into a neighbouring
  // field.
  return std::min(c.r, uint32_t(f.nRMax)) << f.nRShift | std::min(c.g, uint32_t(f.nGMax)) << f.nGShift |
         std::min(c.b, uint32_t(f.nBMax)) << f.nBShift;
}
// A field to 8 bits and back, truncating; a layout without the channel gives 0.
uint32_t To8(uint32_t field, int32_t max) { return max > 0 ? field * 255 / uint32_t(max) : 0; }
// With a 5-bit field, 16 becomes 131 in 8 bits and back to 15: truncating both ways can lose a
// step.
uint32_t From8(uint32_t v, int32_t max) { return max > 0 ? v * uint32_t(max) / 255 : 0; }
Fields To8(const Fields& c, const PixelFormatWords& f) {
  return {To8(c.r, f.nRMax), To8(c.g, f.nGMax), To8(c.b, f.nBMax)};
}
uint32_t Pack8(const Fields& c, const PixelFormatWords& f) {
  return Pack({From8(c.r, f.nRMax), From8(c.g, f.nGMax), From8(c.b, f.nBMax)}, f);
}
// The 8-bit averaging blend of two 16-bit pixels through lookup tables of
// To8 and From8 for each channel of a layout: the same values as
// Pack8({(To8(d) + To8(s)) >> 1, ...}).
struct ChannelTables {
  const PixelFormatWords& f;
  std::array<uint8_t, 256> r8{}, g8{}, b8{};  // field -> 8 bits (fields are at most 8 bits wide)
  std::array<uint16_t, 256> rOut{}, gOut{}, bOut{};  // 8 bits -> the field in place
  explicit ChannelTables(const PixelFormatWords& layout) : f(layout) {
    // Indices cover every 8-bit value. A value above the field's maximum is clamped first, and a
    // missing channel (max 0) maps to 0.
    for (uint32_t v = 0; v < 256; ++v) {
      r8[v] = uint8_t(std::min<uint32_t>(To8(std::min(v, uint32_t(std::max(f.nRMax, 0))), f.nRMax), 255));
      g8[v] = uint8_t(std::min<uint32_t>(To8(std::min(v, uint32_t(std::max(f.nGMax, 0))), f.nGMax), 255));
      b8[v] = uint8_t(std::min<uint32_t>(To8(std::min(v, uint32_t(std::max(f.nBMax, 0))), f.nBMax), 255));
      rOut[v] = uint16_t(std::min(From8(v, f.nRMax), uint32_t(std::max(f.nRMax, 0))) << f.nRShift);
      gOut[v] = uint16_t(std::min(From8(v, f.nGMax), uint32_t(std::max(f.nGMax, 0))) << f.nGShift);
      bOut[v] = uint16_t(std::min(From8(v, f.nBMax), uint32_t(std::max(f.nBMax, 0))) << f.nBShift);
    }
  }
  uint16_t Mix(uint32_t d, uint32_t s) const {
    // For example, 5-bit reds 31 and 0 give (255 + 0) >> 1 = 127 in 8 bits, which becomes field
    // 15.
    const Fields dc = Split(d, f), sc = Split(s, f);
    return uint16_t(rOut[(r8[dc.r & 255] + r8[sc.r & 255]) >> 1] | gOut[(g8[dc.g & 255] + g8[sc.g & 255]) >> 1] |
                    bOut[(b8[dc.b & 255] + b8[sc.b & 255]) >> 1]);
  }
};

// The lowest bit of the alpha field, in a layout that has one.
uint32_t AlphaLowBit(const PixelFormatWords& f) { return f.nAMax > 0 ? 1u << f.nAShift : 0; }

// A Direct3D 16-bit result in the common layout written to dst: the
// full-screen back buffer's own layout (green doubled), or the common layout
// with the lowest alpha bit set.
uint16_t D3DOut16(const DDSURFACEDATA* dst, const Fields& c) {
  // The back buffer carries no alpha bit, so it is repacked instead.
  if (DDIsVirtualBackFull(dst)) return RepackForBack(Pack(c, g_PixelFormat));
  return uint16_t(Pack(c, g_PixelFormat) | AlphaLowBit(g_PixelFormat));
}

// B takes one byte, and Bgr puts blue in the low byte and red in the third.
uint8_t B(uint32_t v, int shift) { return uint8_t(v >> shift); }
uint32_t Bgr(uint32_t b, uint32_t g, uint32_t r) { return (r & 255) << 16 | (g & 255) << 8 | (b & 255); }

// Walks the w x h rectangle, calling fn(dst pixel, src pixel) for each dot
// whose place lies inside both surfaces.
template <class T, class Fn>
void ForEachPair(const LockPair& lk, int32_t x, int32_t y, int32_t w, int32_t h, const SourceMap& m, Fn fn) {
  // The loop ranges skip what lies off the destination: with x = -5, w = 20 and a width of 10, i
  // runs from 5 to 14, so dx runs from 0 to 9.
  const EffectLock& d = lk.dst();
  const EffectLock& s = lk.src();
  // Only the rows and columns that can land on the destination are walked.
  const int32_t j0 = int32_t(std::clamp<int64_t>(-int64_t(y), 0, std::max(h, 0)));
  const int32_t j1 = int32_t(std::clamp<int64_t>(int64_t(d.height()) - y, 0, std::max(h, 0)));
  const int32_t i0 = int32_t(std::clamp<int64_t>(-int64_t(x), 0, std::max(w, 0)));
  const int32_t i1 = int32_t(std::clamp<int64_t>(int64_t(d.width()) - x, 0, std::max(w, 0)));
  for (int32_t j = j0; j < j1; ++j) {
    const int64_t dy = int64_t(y) + j, sy = m.Row(j);
    // Rows whose mirrored source row lies off the source are skipped whole.
    if (dy < 0 || dy >= d.height() || sy < 0 || sy >= s.height()) continue;
    T* drow = d.Row<T>(int32_t(dy));
    const T* srow = s.Row<T>(int32_t(sy));
    for (int32_t i = i0; i < i1; ++i) {
      const int64_t dx = int64_t(x) + i, sx = m.Col(i);
      if (dx < 0 || dx >= d.width() || sx < 0 || sx >= s.width()) continue;
      fn(drow[dx], srow[sx]);
    }
  }
}

// Steps 1 to 4 pick a weight, and any other count gives 0.
int32_t StepWeight(int32_t steps, const int32_t (&k)[4]) { return steps >= 1 && steps <= 4 ? k[steps - 1] : 0; }

}  // namespace

void ResolveEffectRecords(DDSURFACEDATA** dst, DDSURFACEDATA** src) {
  if (!lpDTCon) return;
  // Each pointer is replaced in place, first by its view record and then by its back-buffer
  // record.
  DDResolveViewSD(dst);
  DDResolveViewSD(src);
  DDResolveBackSD(dst);
  DDResolveBackSD(src);
}

// Only while full screen. In a window the back buffer keeps the common layout.
bool DDIsVirtualBackFull(const DDSURFACEDATA* sd) { return sd == &BackBuffer && g_DDWindowMode.load() == 0; }

int32_t DDBltAlpha(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t srcX,
                   int32_t srcY, uint32_t flags, const uint8_t* table, int32_t alpha) {
  // 1 is returned even when nothing is drawn. 0 means only that locking failed.
  if (!dst || !src) return 1;
  const SourceMap m = Resolve(&dst, &src, srcX, srcY, w, h);
  if (UseQuad(dst, src)) {
    // The vertex alpha is 255 minus the clamped alpha: 128 gives 0x7F. The pixel paths below do
    // not use alpha.
    const os::D3DCOLOR c = uint32_t(255 - std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFF;
    DrawEffectQuad(dst, x, y, w, h, src, m, c, os::D3DTOP_MODULATE, os::D3DTA_DIFFUSE, os::D3DTOP_MODULATE);
    return 1;
  }
  if (g_DDBpp != 8 && g_DDBpp != 16 && g_DDBpp != 32) return 1;
  LockPair lk(dst, src);
  if (!lk.ok()) return 0;
  // Only flags 1 turns on the colour key.
  const bool key = flags == 1;
  const PixelFormatWords& pf = g_PixelFormat;
  if (g_DDBpp == 8) {
    if (!table) return 1;
    ForEachPair<uint8_t>(lk, x, y, w, h, m, [&](uint8_t& d, uint8_t s) {
      if (key && s == 0) return;
      // A destination index of 0 takes the source directly, and any other goes through the table.
      d = d == 0 ? s : table[s + 256 * d];
    });
  } else if (g_DDBpp == 16 && !lpDTCon) {
    const uint16_t trans = uint16_t(g_dwTransColor);
    // Each channel goes to 8 bits, is averaged and goes back; the two
    // conversions are looked up, as a full-screen blend would otherwise
    // divide six times a dot.
    const ChannelTables t(pf);
    ForEachPair<uint16_t>(lk, x, y, w, h, m, [&](uint16_t& d, uint16_t s) {
      if (key && s == trans) return;
      // A destination holding the transparent colour takes the source unchanged.
      if (d == trans) {
        d = s;
        return;
      }
      d = t.Mix(d, s);
    });
  } else if (g_DDBpp == 16) {
    // The back buffer's green field is twice as wide, so source green counts double: source 31 on
    // a destination of 0 gives 31 of 63.
    const bool back = DDIsVirtualBackFull(dst);
    const PixelFormatWords& bf = g_BackPixelFormat;
    ForEachPair<uint16_t>(lk, x, y, w, h, m, [&](uint16_t& d, uint16_t s) {
      if (key && IsTransparent16(s)) return;
      const Fields sc = Split(s, pf);
      if (back) {
        const Fields dc = Split(d, bf);
        d = uint16_t(Pack({(sc.r + dc.r) >> 1, (2 * sc.g + dc.g) >> 1, (sc.b + dc.b) >> 1}, bf));
      } else {
        const Fields dc = Split(d, pf);
        d = uint16_t(Pack({(sc.r + dc.r) >> 1, (sc.g + dc.g) >> 1, (sc.b + dc.b) >> 1}, pf) | AlphaLowBit(pf));
      }
    });
  } else {
    const bool d3d = lpDTCon != nullptr;
    ForEachPair<uint32_t>(lk, x, y, w, h, m, [&](uint32_t& d, uint32_t s) {
      if (key && IsTransparent32(s)) return;
      if (!d3d && d == g_dwTransColor) {
        d = (d & 0xFF000000u) | (s & 0xFFFFFF);
        return;
      }
      const uint32_t mix = Bgr((B(s, 0) + B(d, 0)) >> 1, (B(s, 8) + B(d, 8)) >> 1, (B(s, 16) + B(d, 16)) >> 1);
      // DirectDraw keeps the destination's fourth byte, and Direct3D forces it to 0xFF.
      d = (d3d ? 0xFF000000u : d & 0xFF000000u) | mix;
    });
  }
  return 1;
}

int32_t DDBltHalfAlpha(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src,
                       int32_t srcX, int32_t srcY, uint32_t flags, const uint8_t* table) {
  // 128 gives the quad a vertex alpha of 127, and the pixel paths ignore it.
  return DDBltAlpha(dst, x, y, w, h, src, srcX, srcY, flags, table, 128);
}

int32_t DDBltBlend(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t srcX,
                   int32_t srcY, uint32_t flags, const PALETTEENTRY* palette, const uint8_t* table, int32_t colour,
                   int32_t steps) {
  if (!dst || !src || !palette || colour < 0 || colour > 255) return 1;
  const bool d3d = lpDTCon != nullptr;
  // The DirectDraw pixel paths rule out only 0 steps. A negative count runs no blending pass, so
  // the source is copied.
  if (d3d ? steps <= 0 : steps == 0) return 1;
  const PALETTEENTRY& pe = palette[colour];
  const SourceMap m = Resolve(&dst, &src, srcX, srcY, w, h);
  if (UseQuad(dst, src)) {
    // The factor's alpha weights the quad's blend toward the palette colour: 0x80 for one step
    // down to 0x10 for four, and 0 for more than four.
    static constexpr int32_t kQuad[4] = {0x80, 0x50, 0x30, 0x10};
    const uint32_t k = uint32_t(StepWeight(steps, kQuad));
    lpDevice->SetRenderState(os::D3DRS_TEXTUREFACTOR, k << 24 | Bgr(pe.peBlue, pe.peGreen, pe.peRed));
    DrawEffectQuad(dst, x, y, w, h, src, m, 0xFFFFFFFF, os::D3DTOP_BLENDFACTORALPHA, os::D3DTA_TFACTOR,
                   os::D3DTOP_SELECTARG1);
    return 1;
  }
  if (g_DDBpp != 8 && g_DDBpp != 16 && g_DDBpp != 32) return 1;
  if (g_DDBpp == 8 && !table) return 1;
  LockPair lk(dst, src);
  if (!lk.ok()) return 0;
  const bool key = flags == 1;
  const PixelFormatWords& pf = g_PixelFormat;
  if (g_DDBpp == 8) {
    const uint8_t trans = uint8_t(g_dwTransColor);
    ForEachPair<uint8_t>(lk, x, y, w, h, m, [&](uint8_t& d, uint8_t s) {
      if (key && s == trans) return;
      uint32_t v = s;
      // The table is applied once per step, each time indexed by the colour and the last result.
      for (int32_t i = 0; i < steps; ++i) v = table[uint32_t(colour) + 256 * v];
      d = uint8_t(v);
    });
  } else if (!d3d && g_DDBpp == 16) {
    const Fields c8 = To8(Fields{pe.peRed, pe.peGreen, pe.peBlue}, pf);
    ForEachPair<uint16_t>(lk, x, y, w, h, m, [&](uint16_t& d, uint16_t s) {
      if (key && IsTransparent16(s)) return;
      Fields v = To8(Split(s, pf), pf);
      // Each step halves the distance to the colour: 0 toward 255 gives 127, 191 and then 223.
      for (int32_t i = 0; i < steps; ++i) v = {(v.r + c8.r) >> 1, (v.g + c8.g) >> 1, (v.b + c8.b) >> 1};
      d = uint16_t(Pack8(v, pf));
    });
  } else if (!d3d) {
    ForEachPair<uint32_t>(lk, x, y, w, h, m, [&](uint32_t& d, uint32_t s) {
      if (key && IsTransparent32(s)) return;
      uint32_t b = B(s, 0), g = B(s, 8), r = B(s, 16);
      for (int32_t i = 0; i < steps; ++i) b = (b + pe.peBlue) >> 1, g = (g + pe.peGreen) >> 1, r = (r + pe.peRed) >> 1;
      d = (d & 0xFF000000u) | Bgr(b, g, r);
    });
  } else {
    // Direct3D: one weighted step; steps 1 is the exact half.
    static constexpr int32_t kPixel[4] = {0x80, 0x40, 0x20, 0x10};
    // The weight is the source's share: step 2 gives 0x40 / 255, about 0.25, and more than four
    // steps give 0, which is the colour alone. Step 1 uses the exact half instead of 0x80 / 255.
    const double wgt = StepWeight(steps, kPixel) / 255.0;
    auto mix = [&](uint32_t s, uint32_t c) {
      if (steps == 1) return (s + c) >> 1;
      return uint32_t(std::max(0, DoubleToInt32(double(s) * wgt + double(c) * (1.0 - wgt))));
    };
    if (g_DDBpp == 16) {
      // The colour is brought from 8 bits into the layout's fields: 255 becomes 31 in a 5-bit
      // field.
      const Fields c{From8(pe.peRed, pf.nRMax), From8(pe.peGreen, pf.nGMax), From8(pe.peBlue, pf.nBMax)};
      ForEachPair<uint16_t>(lk, x, y, w, h, m, [&](uint16_t& d, uint16_t s) {
        if (key && IsTransparent16(s)) return;
        const Fields sc = Split(s, pf);
        d = D3DOut16(dst, {mix(sc.r, c.r), mix(sc.g, c.g), mix(sc.b, c.b)});
      });
    } else {
      ForEachPair<uint32_t>(lk, x, y, w, h, m, [&](uint32_t& d, uint32_t s) {
        if (key && IsTransparent32(s)) return;
        d = 0xFF000000u | Bgr(mix(B(s, 0), pe.peBlue), mix(B(s, 8), pe.peGreen), mix(B(s, 16), pe.peRed));
      });
    }
  }
  return 1;
}

int32_t DDChangeColor(DDSURFACEDATA* lpDstSD, int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, int32_t nAlpha,
                      BYTE bRed, BYTE bGreen, BYTE bBlue) {
  // The surface is tinted by itself, which sends Direct3D to the pixel path.
  return DDChangeColorFrom(lpDstSD, x, y, nWidth, nHeight, lpDstSD, nAlpha, bRed, bGreen, bBlue);
}

namespace {

// The Direct3D tint worked on the pixels of a 16- or 32-bit surface (from
// `src`, the same record when a surface is tinted by itself), where one quad
// cannot do it: each channel taken times the tint and laid over the old value
// with the opacity a (0..255).
int32_t TintPixels(DDSURFACEDATA* dst, DDSURFACEDATA* src, uint32_t a, BYTE r, BYTE g, BYTE b) {
  if (g_DDBpp != 16 && g_DDBpp != 32) return 1;
  LockPair lk(dst, src);
  if (!lk.ok()) return 1;
  auto over = [&](uint32_t old, uint32_t tint, uint32_t texAlpha) {
    // For example, a = 255 and texture alpha 255 with old 200 and tint 128: lit is 100, and the
    // result is fully lit, so 100.
    const uint32_t aa = a * texAlpha / 255, lit = old * tint / 255;
    return (lit * aa + old * (255 - aa)) / 255;
  };
  // The whole surface is tinted, and the caller's rectangle is not used.
  const SourceMap whole{0, 0, dst->nWidth, dst->nHeight};
  if (g_DDBpp == 32) {
    // The back buffer counts as opaque, while other surfaces take the texture alpha from the
    // source's fourth byte.
    const bool opaque = dst == &BackBuffer;
    ForEachPair<uint32_t>(lk, 0, 0, dst->nWidth, dst->nHeight, whole, [&](uint32_t& d, uint32_t s) {
      const uint32_t ta = opaque ? 255 : B(s, 24);
      d = (d & 0xFF000000u) | Bgr(over(B(s, 0), b, ta), over(B(s, 8), g, ta), over(B(s, 16), r, ta));
    });
  } else {
    // The back buffer has its own layout and no alpha.
    const bool back = dst == &BackBuffer;
    const PixelFormatWords& f = back ? g_BackPixelFormat : g_PixelFormat;
    ForEachPair<uint16_t>(lk, 0, 0, dst->nWidth, dst->nHeight, whole, [&](uint16_t& d, uint16_t s) {
      // A transparent pixel gets opacity 0, so its old value stays.
      const uint32_t ta = back || !IsTransparent16(s) ? 255 : 0;
      const Fields c = To8(Split(s, f), f);
      const Fields o{over(c.r, r, ta), over(c.g, g, ta), over(c.b, b, ta)};
      // Bits outside the three channel fields, such as an alpha bit, are kept from the
      // destination.
      d = uint16_t((d & ~Pack({~0u, ~0u, ~0u}, f)) | Pack8(o, f));
    });
  }
  return 1;
}

}  // namespace

int32_t DDChangeColorFrom(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src,
                          int32_t alpha, BYTE r, BYTE g, BYTE b) {
  (void)x, (void)y, (void)w, (void)h;
  // Only Direct3D is handled: DirectDraw logs and returns 1.
  if (!lpDTCon) {
    TraceWrite(
        "DDrawでは DDChangeColor(DDSURFACEDATA *lpDstSD,int x,int y,int nWidth,int nHeight,int nAlpha,BYTE bRed,BYTE "
        "bGreen,BYTE bBlue) は未対応");
    return 1;
  }
  if (!dst || !src) return 1;
  // Opacity is 255 minus the clamped alpha, so alpha 0 tints fully.
  const uint32_t a = uint32_t(255 - std::clamp(alpha, 0, 255));
  const os::D3DCOLOR color = a << 24 | Bgr(b, g, r);
  const bool self = src == dst;
  const SourceMap m = Resolve(&dst, &src, 0, 0, src->nWidth, src->nHeight);
  // A self-tint would make one surface both the texture and the render target, so it takes the
  // pixel path.
  if (!self && UseQuad(dst, src)) {
    DrawEffectQuad(dst, 0, 0, dst->nWidth, dst->nHeight, src, m, color, os::D3DTOP_MODULATE, os::D3DTA_DIFFUSE,
                   os::D3DTOP_MODULATE);
    return 1;
  }
  return TintPixels(dst, src, a, r, g, b);
}

void DDTintScreen(DDSURFACEDATA* dst, DDSURFACEDATA* work, int32_t alpha, BYTE r, BYTE g, BYTE b) {
  if (!dst) return;
  if (lpDTCon) {
    DDChangeColor(dst, 0, 0, dst->nWidth, dst->nHeight, alpha, r, g, b);
    return;
  }
  if (g_DDBpp == 16 || g_DDBpp == 32) {
    if (!work) return;
    // The colour is put in the surface's own format: BGR at 32 bits, or packed from 8 bits at 16
    // bits.
    const uint32_t colour = g_DDBpp == 32 ? Bgr(b, g, r) : Pack8(Fields{r, g, b}, g_PixelFormat);
    D3DFillRect(work, 0, 0, dst->nWidth, dst->nHeight, colour);
    // The tint is laid over dst from the filled work surface.
    DDBltAlpha(dst, 0, 0, dst->nWidth, dst->nHeight, work, 0, 0, 0, g_BlendTable, alpha);
    return;
  }
  if (g_DDBpp != 8) return;
  const uint32_t a = uint32_t(255 - std::clamp(alpha, 0, 255));
  // 256 colours: the working palette fades from the loaded one toward the
  // colour by the opacity, and the display takes it.
  auto toward = [&](BYTE from, BYTE to) { return BYTE((int32_t(from) * int32_t(255 - a) + int32_t(to) * int32_t(a)) / 255); };
  for (int32_t i = 0; i < 256; ++i) {
    g_WorkPalette[i].peRed = toward(g_Palette[i].peRed, r);
    g_WorkPalette[i].peGreen = toward(g_Palette[i].peGreen, g);
    g_WorkPalette[i].peBlue = toward(g_Palette[i].peBlue, b);
  }
  // The display takes the faded palette only when a DirectDraw palette exists.
  if (lpDDPal) lpDDPal->SetEntries(0, 0, 256, g_WorkPalette);
}

bool DDBlurSurface(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry,
                   DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags) {
  // A zero radius does nothing and reports success.
  if (rx == 0 || ry == 0) return true;
  if (g_DDBpp == 8) {
    TraceWrite("8ビットぼかしは不可能！");
    return true;
  }
  if (!dst || !src || w <= 0 || h <= 0 || (g_DDBpp != 16 && g_DDBpp != 32)) return true;
  const SourceMap m = Resolve(&dst, &src, srcX, srcY, w, h);
  LockPair lk(dst, src);
  if (!lk.ok()) return false;
  const EffectLock& dl = lk.dst();
  const EffectLock& sl = lk.src();
  const bool key = flags == 1;
  const bool d3d = lpDTCon != nullptr;
  const PixelFormatWords& pf = g_PixelFormat;
  // Sums the window of (i, j) with sample(v) adding one source pixel; only
  // places inside the rectangle and the source surface count.
  auto blur = [&](auto* tag, auto out) {
    using T = std::remove_pointer_t<decltype(tag)>;
    // Rows and columns that land off the destination are not walked.
    const int32_t i0 = int32_t(std::clamp<int64_t>(-int64_t(y), 0, h)), i1 = int32_t(std::clamp<int64_t>(int64_t(dl.height()) - y, 0, h));
    const int32_t j0 = int32_t(std::clamp<int64_t>(-int64_t(x), 0, w)), j1 = int32_t(std::clamp<int64_t>(int64_t(dl.width()) - x, 0, w));
    for (int32_t i = i0; i < i1; ++i) {
      const int64_t dyy = int64_t(y) + i, cy = m.Row(i);
      // Here i walks rows and j walks columns.
      if (!dl.Inside(0, dyy) || !sl.Inside(0, cy)) continue;
      for (int32_t j = j0; j < j1; ++j) {
        const int64_t dxx = int64_t(x) + j, cx = m.Col(j);
        if (!dl.Inside(dxx, 0) || !sl.Inside(cx, 0)) continue;
        const T centre = sl.At<T>(int32_t(cx), int32_t(cy));
        if (key && (sizeof(T) == 2 ? IsTransparent16(uint16_t(centre)) : IsTransparent32(uint32_t(centre)))) continue;
        uint64_t s0 = 0, s1 = 0, s2 = 0, count = 0;
        for (int64_t dy = -int64_t(ry); dy < ry; ++dy) {
          if (i + dy < 0 || i + dy >= h) continue;
          const int64_t py = m.Row(int32_t(i + dy));
          if (!sl.Inside(0, py)) continue;
          for (int64_t dx = -int64_t(rx); dx < rx; ++dx) {
            if (j + dx < 0 || j + dx >= w) continue;
            const int64_t px = m.Col(int32_t(j + dx));
            if (!sl.Inside(px, 0)) continue;
            const uint32_t v = sl.At<T>(int32_t(px), int32_t(py));
            if constexpr (sizeof(T) == 2) {
              if (key && IsTransparent16(uint16_t(v))) continue;
              const Fields f = Split(v, pf);
              s0 += f.r, s1 += f.g, s2 += f.b;
            } else {
              if (key && IsTransparent32(v)) continue;
              s0 += B(v, 16), s1 += B(v, 8), s2 += B(v, 0);
            }
            ++count;
          }
        }
        // A window with no counted sample leaves the destination unchanged.
        if (count) out(dl.At<T>(int32_t(dxx), int32_t(dyy)), uint32_t(s0 / count), uint32_t(s1 / count),
                       uint32_t(s2 / count));
      }
    }
  };
  if (g_DDBpp == 16) {
    blur(static_cast<uint16_t*>(nullptr), [&](uint16_t& d, uint32_t r, uint32_t g, uint32_t b) {
      // Under Direct3D, D3DOut16 repacks for the full-screen back buffer or sets the alpha bit.
      d = d3d ? D3DOut16(dst, {r, g, b}) : uint16_t(Pack({r, g, b}, pf));
    });
  } else {
    blur(static_cast<uint32_t*>(nullptr), [&](uint32_t& d, uint32_t r, uint32_t g, uint32_t b) {
      d = (d3d ? 0xFF000000u : d & 0xFF000000u) | Bgr(b, g, r);
    });
  }
  return true;
}

bool DDMosaicSurface(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t level,
                     DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags) {
  // level is the block's side in pixels.
  if (!dst || !src || level <= 0 || w <= 0 || h <= 0) return true;
  if (g_DDBpp != 8 && g_DDBpp != 16 && g_DDBpp != 32) return true;
  const SourceMap m = Resolve(&dst, &src, srcX, srcY, w, h);
  LockPair lk(dst, src);
  if (!lk.ok()) return false;
  const EffectLock& dl = lk.dst();
  const EffectLock& sl = lk.src();
  const bool key = flags == 1;
  const bool d3d = lpDTCon != nullptr;
  const PixelFormatWords& pf = g_PixelFormat;
  // Blocks start at the rectangle's corner: what lies past the destination's
  // far edges can be cut off without moving them.
  w = int32_t(std::min<int64_t>(w, std::max<int64_t>(int64_t(dl.width()) - x, 0)));
  h = int32_t(std::min<int64_t>(h, std::max<int64_t>(int64_t(dl.height()) - y, 0)));
  // Fills the block at (bx, by) of size bw x bh with v.
  auto fill = [&](auto v, int32_t bx, int32_t by, int32_t bw, int32_t bh) {
    using T = decltype(v);
    for (int32_t j = by; j < by + bh; ++j) {
      const int64_t dyy = int64_t(y) + j;
      if (!dl.Inside(0, dyy)) continue;
      for (int32_t i = bx; i < bx + bw; ++i) {
        const int64_t dxx = int64_t(x) + i;
        if (dl.Inside(dxx, 0)) dl.At<T>(int32_t(dxx), int32_t(dyy)) = v;
      }
    }
  };
  // For example, w = 10 with level 4 gives blocks at 0, 4 and 8, 4, 4 and 2 wide.
  for (int32_t by = 0; by < h; by += level) {
    const int32_t bh = std::min(level, h - by);
    for (int32_t bx = 0; bx < w; bx += level) {
      const int32_t bw = std::min(level, w - bx);
      // Under Direct3D, 32-bit blocks are forced opaque and 16-bit ones are repacked for the
      // full-screen back buffer.
      if (g_DDBpp == 8 || d3d) {
        // The block shows its top-left source pixel.
        const int64_t cx = m.Col(bx), cy = m.Row(by);
        if (!sl.Inside(cx, cy)) continue;
        if (g_DDBpp == 8) {
          const uint8_t v = sl.At<uint8_t>(int32_t(cx), int32_t(cy));
          if (!(key && v == uint8_t(g_dwTransColor))) fill(v, bx, by, bw, bh);
        } else if (g_DDBpp == 16) {
          const uint16_t v = sl.At<uint16_t>(int32_t(cx), int32_t(cy));
          if (!(key && IsTransparent16(v))) fill(DDIsVirtualBackFull(dst) ? RepackForBack(v) : v, bx, by, bw, bh);
        } else {
          const uint32_t v = sl.At<uint32_t>(int32_t(cx), int32_t(cy));
          if (!(key && IsTransparent32(v))) fill(v | 0xFF000000u, bx, by, bw, bh);
        }
        continue;
      }
      // DirectDraw 16 and 32 bits: the block's average.
      uint64_t s0 = 0, s1 = 0, s2 = 0, count = 0;
      for (int32_t j = by; j < by + bh; ++j) {
        const int64_t py = m.Row(j);
        if (!sl.Inside(0, py)) continue;
        for (int32_t i = bx; i < bx + bw; ++i) {
          const int64_t px = m.Col(i);
          if (!sl.Inside(px, 0)) continue;
          if (g_DDBpp == 16) {
            const uint16_t v = sl.At<uint16_t>(int32_t(px), int32_t(py));
            if (key && IsTransparent16(v)) continue;
            // 16-bit blocks are averaged in 8 bits and packed back with Pack8.
            const Fields f = To8(Split(v, pf), pf);
            s0 += f.r, s1 += f.g, s2 += f.b;
          } else {
            const uint32_t v = sl.At<uint32_t>(int32_t(px), int32_t(py));
            if (key && IsTransparent32(v)) continue;
            s0 += B(v, 16), s1 += B(v, 8), s2 += B(v, 0);
          }
          ++count;
        }
      }
      if (!count) continue;
      const Fields avg{uint32_t(s0 / count), uint32_t(s1 / count), uint32_t(s2 / count)};
      if (g_DDBpp == 16) {
        const uint16_t v = uint16_t(Pack8(avg, pf));
        // Under the key, a block whose average equals the transparent colour is left alone.
        if (key && v == uint16_t(g_dwTransColor)) continue;
        fill(v, bx, by, bw, bh);
      } else {
        const uint32_t v = Bgr(avg.b, avg.g, avg.r);
        if (key && v == (g_dwTransColor & 0xFFFFFF)) continue;
        // Blue, green and red only: the fourth byte of each pixel stays.
        for (int32_t j = by; j < by + bh; ++j) {
          const int64_t dyy = int64_t(y) + j;
          if (!dl.Inside(0, dyy)) continue;
          for (int32_t i = bx; i < bx + bw; ++i) {
            const int64_t dxx = int64_t(x) + i;
            if (!dl.Inside(dxx, 0)) continue;
            uint32_t& d = dl.At<uint32_t>(int32_t(dxx), int32_t(dyy));
            d = (d & 0xFF000000u) | v;
          }
        }
      }
    }
  }
  return true;
}

// Each channel becomes (source * level + colour * (256 - level)) >> 8: level 256 keeps the source,
// 0 gives the colour, and 128 on 200 toward 0 gives 100. Only the area both surfaces share, from
// (0, 0), is faded.
int32_t DDFade_UnPal(DDSURFACEDATA* dst, int32_t a, BYTE r, BYTE g, BYTE b, DDSURFACEDATA* src) {
  if (lpDTCon) {
    TraceWrite("D3DではDDFade_UnPalは未対応");
    return 1;
  }
  if (!dst || !src || (g_DDBpp != 16 && g_DDBpp != 32)) return 1;
  LockPair lk(dst, src);
  if (!lk.ok()) return 0;
  // A level outside 0..256 would push the channels past their range.
  const uint32_t ua = uint32_t(std::clamp(a, 0, 256)), ub = 256 - ua;
  const int32_t w = std::min(lk.dst().width(), lk.src().width());
  const int32_t h = std::min(lk.dst().height(), lk.src().height());
  const SourceMap m{0, 0, w, h};
  if (g_DDBpp == 32) {
    ForEachPair<uint32_t>(lk, 0, 0, w, h, m, [&](uint32_t& d, uint32_t s) {
      d = (d & 0xFF000000u) |
          Bgr((B(s, 0) * ua + b * ub) >> 8, (B(s, 8) * ua + g * ub) >> 8, (B(s, 16) * ua + r * ub) >> 8);
    });
  } else {
    // Back to the fields rounding: truncating both ways would lose a step
    // even at full level (field 1 of 31 is 8 in 8 bits, and 8 is 0 again).
    const PixelFormatWords& pf = g_PixelFormat;
    auto back = [](uint32_t v, int32_t max) { return max > 0 ? (v * uint32_t(max) + 127) / 255 : 0; };
    ForEachPair<uint16_t>(lk, 0, 0, w, h, m, [&](uint16_t& d, uint16_t s) {
      const Fields s8 = To8(Split(s, pf), pf);
      d = uint16_t(Pack({back((s8.r * ua + r * ub) >> 8, pf.nRMax), back((s8.g * ua + g * ub) >> 8, pf.nGMax),
                         back((s8.b * ua + b * ub) >> 8, pf.nBMax)},
                        pf));
    });
  }
  return 1;
}

bool DDLoadBlendTable(uint8_t* table, const char* path) {
  // Direct3D needs no table, so it reports success without reading.
  if (lpDTCon) return true;
  if (!table || !path) return false;
  FILE* f = os::OpenFile(path, "rb");
  if (!f) return false;
  const size_t got = std::fread(table, 1, 65536, f);
  std::fclose(f);
  // Success is reported whenever the file opened, even for a short read, since the missing part is
  // zeroed and logged.
  if (got < 65536) {
    // A short table would leave the rest of the blend lookups undefined.
    std::memset(table + got, 0, 65536 - got);
    LogPrintf("%s : %u / 65536 bytes", LogName(path).c_str(), unsigned(got));
    TracePrintf("%s : %u / 65536 bytes", LogName(path).c_str(), unsigned(got));
  }
  return true;
}
