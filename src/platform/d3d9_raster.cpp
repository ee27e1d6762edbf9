// Software rasterisation of pre-transformed triangles.
//
// Pixel centres lie on whole coordinates. A pixel is drawn when its centre is
// inside a triangle, or on its top or left edge (so two triangles that share an
// edge never draw a pixel twice, and a quad from x - 0.5 to x + w - 0.5 covers
// the w dots from x). Texture coordinates are taken at the pixel centre and
// sampled at texel floor(u * width), floor(v * height).
//
// Two triangles that make an axis-aligned rectangle with one colour (every
// quad of the drawing layer) go through a rectangle path: the texel column of
// each pixel column and the texel row of each pixel row are worked out once,
// and the common state combinations (plain and keyed copies, solid fills, the
// texel or a colour times a constant laid over the target) have their own
// loops. Anything else is shaded pixel by pixel.
//
// The pixel loops are written so that the compiler can vectorise them; this
// file asks for it whatever the build type.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "platform/internal/d3d9_raster.h"
#include "platform/internal/thread_end.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace os::d3d9raster {
namespace {

// round(a * b / 255) for a, b in 0..255, exactly.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
// round(v / 255) for v in 0..255 * 255 * 2.
inline uint32_t Div255(uint32_t v) {
  uint32_t t = v + 128;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t Chan(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
inline uint32_t Sat(int v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v); }

// ---- texture stages ----

struct Stage {
  DWORD colorOp, colorArg0, colorArg1, colorArg2;
  DWORD alphaOp, alphaArg0, alphaArg1, alphaArg2;
  const Direct3DSurface* texture;
  DWORD addressU, addressV;
  D3DCOLOR border;
};

struct Shader {
  int stageCount = 0;
  Stage stages[kTextureStageCount];
  D3DCOLOR textureFactor = 0xFFFFFFFF;
  bool alphaTest = false;
  DWORD alphaFunc = D3DCMP_ALWAYS;
  uint32_t alphaRef = 0;
  bool blend = false;
  DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
  bool separateAlpha = false;
  DWORD srcBlendAlpha = D3DBLEND_ONE, destBlendAlpha = D3DBLEND_ZERO, blendOpAlpha = D3DBLENDOP_ADD;
  bool flat = false;
  bool usesTexture = false;
};

Shader MakeShader(const DrawContext& c) {
  Shader s;
  const DWORD* rs = c.renderStates;
  for (int i = 0; i < kTextureStageCount; ++i) {
    const DWORD* t = c.stageStates[i];
    if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    Stage& st = s.stages[i];
    st.colorOp = t[D3DTSS_COLOROP];
    st.colorArg0 = t[D3DTSS_COLORARG0];
    st.colorArg1 = t[D3DTSS_COLORARG1];
    st.colorArg2 = t[D3DTSS_COLORARG2];
    st.alphaOp = t[D3DTSS_ALPHAOP];
    st.alphaArg0 = t[D3DTSS_ALPHAARG0];
    st.alphaArg1 = t[D3DTSS_ALPHAARG1];
    st.alphaArg2 = t[D3DTSS_ALPHAARG2];
    st.texture = c.textures[i];
    st.addressU = c.samplerStates[i][D3DSAMP_ADDRESSU];
    st.addressV = c.samplerStates[i][D3DSAMP_ADDRESSV];
    st.border = c.samplerStates[i][D3DSAMP_BORDERCOLOR];
    s.stageCount = i + 1;
  }
  s.textureFactor = rs[D3DRS_TEXTUREFACTOR];
  s.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0 && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
  s.alphaFunc = rs[D3DRS_ALPHAFUNC];
  s.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
  s.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  s.srcBlend = rs[D3DRS_SRCBLEND];
  s.destBlend = rs[D3DRS_DESTBLEND];
  s.blendOp = rs[D3DRS_BLENDOP];
  s.separateAlpha = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
  s.srcBlendAlpha = rs[D3DRS_SRCBLENDALPHA];
  s.destBlendAlpha = rs[D3DRS_DESTBLENDALPHA];
  s.blendOpAlpha = rs[D3DRS_BLENDOPALPHA];
  s.flat = rs[D3DRS_SHADEMODE] == 1;
  return s;
}

bool ArgUsesTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// Which arguments an operation reads.
bool OpReadsArg0(DWORD op) { return op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP; }
bool OpReadsArg1(DWORD op) { return op != D3DTOP_SELECTARG2 && op != D3DTOP_DISABLE; }
bool OpReadsArg2(DWORD op) { return op != D3DTOP_SELECTARG1 && op != D3DTOP_DISABLE; }

bool StageReadsTexture(const Stage& st) {
  if (st.colorOp == D3DTOP_BLENDTEXTUREALPHA || st.colorOp == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  if (st.alphaOp == D3DTOP_BLENDTEXTUREALPHA || st.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  if (OpReadsArg0(st.colorOp) && ArgUsesTexture(st.colorArg0)) return true;
  if (OpReadsArg1(st.colorOp) && ArgUsesTexture(st.colorArg1)) return true;
  if (OpReadsArg2(st.colorOp) && ArgUsesTexture(st.colorArg2)) return true;
  if (st.alphaOp != D3DTOP_DISABLE) {
    if (OpReadsArg0(st.alphaOp) && ArgUsesTexture(st.alphaArg0)) return true;
    if (OpReadsArg1(st.alphaOp) && ArgUsesTexture(st.alphaArg1)) return true;
    if (OpReadsArg2(st.alphaOp) && ArgUsesTexture(st.alphaArg2)) return true;
  }
  return false;
}

struct ShadeInputs {
  uint32_t diffuse;
  uint32_t specular;
  const uint32_t* texels;  // one per stage
};

uint32_t ArgValue(DWORD arg, uint32_t current, const ShadeInputs& in, int stage, uint32_t tfactor) {
  uint32_t v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = in.diffuse; break;
    case D3DTA_CURRENT: v = current; break;
    case D3DTA_TEXTURE: v = in.texels[stage]; break;
    case D3DTA_TFACTOR: v = tfactor; break;
    case D3DTA_SPECULAR: v = in.specular; break;
    default: v = 0; break;  // temporary register: not kept, reads as 0
  }
  if (arg & D3DTA_ALPHAREPLICATE) {
    uint32_t a = v >> 24;
    v = a << 24 | a << 16 | a << 8 | a;
  }
  if (arg & D3DTA_COMPLEMENT) v = ~v;
  return v;
}

// One channel of a stage operation. `blendAlpha` is the alpha the
// BLEND*ALPHA operations weigh with.
uint32_t OpChannel(DWORD op, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t blendAlpha) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return Mul255(a1, a2);
    case D3DTOP_MODULATE2X: return std::min(255u, Mul255(a1, a2) * 2);
    case D3DTOP_MODULATE4X: return std::min(255u, Mul255(a1, a2) * 4);
    case D3DTOP_ADD: return std::min(255u, a1 + a2);
    case D3DTOP_ADDSIGNED: return Sat(static_cast<int>(a1 + a2) - 128);
    case D3DTOP_ADDSIGNED2X: return Sat((static_cast<int>(a1 + a2) - 128) * 2);
    case D3DTOP_SUBTRACT: return a1 > a2 ? a1 - a2 : 0;
    case D3DTOP_ADDSMOOTH: return std::min(255u, a1 + a2 - Mul255(a1, a2));
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
      return Div255(a1 * blendAlpha + a2 * (255 - blendAlpha));
    case D3DTOP_BLENDTEXTUREALPHAPM: return std::min(255u, a1 + Mul255(a2, 255 - blendAlpha));
    case D3DTOP_MULTIPLYADD: return std::min(255u, a0 + Mul255(a1, a2));
    case D3DTOP_LERP: return Div255(a1 * a0 + a2 * (255 - a0));
    default: return Mul255(a1, a2);  // operations no drawing code sets are taken as MODULATE
  }
}

uint32_t BlendWeight(DWORD op, const ShadeInputs& in, int stage, uint32_t current, uint32_t tfactor) {
  switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA: return in.diffuse >> 24;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return in.texels[stage] >> 24;
    case D3DTOP_BLENDFACTORALPHA: return tfactor >> 24;
    case D3DTOP_BLENDCURRENTALPHA: return current >> 24;
    default: return 0;
  }
}

// The colour that leaves the texture stages.
uint32_t ShadeStages(const Shader& sh, const ShadeInputs& in) {
  uint32_t current = in.diffuse;
  for (int i = 0; i < sh.stageCount; ++i) {
    const Stage& st = sh.stages[i];
    uint32_t tf = sh.textureFactor;
    uint32_t c0 = ArgValue(st.colorArg0, current, in, i, tf);
    uint32_t c1 = ArgValue(st.colorArg1, current, in, i, tf);
    uint32_t c2 = ArgValue(st.colorArg2, current, in, i, tf);
    uint32_t wc = BlendWeight(st.colorOp, in, i, current, tf);
    uint32_t rgb = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      rgb |= OpChannel(st.colorOp, Chan(c0, shift), Chan(c1, shift), Chan(c2, shift), wc) << shift;
    uint32_t alpha;
    if (st.alphaOp == D3DTOP_DISABLE) {
      // A disabled alpha operation passes the alpha that came in.
      alpha = current >> 24;
    } else {
      uint32_t x0 = ArgValue(st.alphaArg0, current, in, i, tf);
      uint32_t x1 = ArgValue(st.alphaArg1, current, in, i, tf);
      uint32_t x2 = ArgValue(st.alphaArg2, current, in, i, tf);
      uint32_t wa = BlendWeight(st.alphaOp, in, i, current, tf);
      alpha = OpChannel(st.alphaOp, x0 >> 24, x1 >> 24, x2 >> 24, wa);
    }
    current = alpha << 24 | rgb;
  }
  return current;
}

bool AlphaTestPasses(const Shader& sh, uint32_t alpha) {
  switch (sh.alphaFunc) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return alpha < sh.alphaRef;
    case D3DCMP_EQUAL: return alpha == sh.alphaRef;
    case D3DCMP_LESSEQUAL: return alpha <= sh.alphaRef;
    case D3DCMP_GREATER: return alpha > sh.alphaRef;
    case D3DCMP_NOTEQUAL: return alpha != sh.alphaRef;
    case D3DCMP_GREATEREQUAL: return alpha >= sh.alphaRef;
    default: return true;
  }
}

// The four channel weights (a, r, g, b; 0..255) of a blend factor.
void BlendFactor(DWORD factor, uint32_t src, uint32_t dst, uint32_t w[4]) {
  uint32_t sa = src >> 24, da = dst >> 24;
  auto channels = [&](uint32_t c) {
    w[0] = c >> 24;
    w[1] = Chan(c, 16);
    w[2] = Chan(c, 8);
    w[3] = Chan(c, 0);
  };
  switch (factor) {
    case D3DBLEND_ZERO: w[0] = w[1] = w[2] = w[3] = 0; break;
    case D3DBLEND_SRCCOLOR: channels(src); break;
    case D3DBLEND_INVSRCCOLOR: channels(~src); break;
    case D3DBLEND_SRCALPHA: w[0] = w[1] = w[2] = w[3] = sa; break;
    case D3DBLEND_INVSRCALPHA: w[0] = w[1] = w[2] = w[3] = 255 - sa; break;
    case D3DBLEND_DESTALPHA: w[0] = w[1] = w[2] = w[3] = da; break;
    case D3DBLEND_INVDESTALPHA: w[0] = w[1] = w[2] = w[3] = 255 - da; break;
    case D3DBLEND_DESTCOLOR: channels(dst); break;
    case D3DBLEND_INVDESTCOLOR: channels(~dst); break;
    case D3DBLEND_SRCALPHASAT: {
      uint32_t f = std::min(sa, 255 - da);
      w[1] = w[2] = w[3] = f;
      w[0] = 255;
      break;
    }
    default: w[0] = w[1] = w[2] = w[3] = 255; break;  // D3DBLEND_ONE
  }
}

uint32_t BlendChannel(DWORD op, uint32_t s, uint32_t sw, uint32_t d, uint32_t dw) {
  uint32_t a = s * sw, b = d * dw;
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return a > b ? Div255(a - b) : 0;
    case D3DBLENDOP_REVSUBTRACT: return b > a ? Div255(b - a) : 0;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return std::min(255u, Div255(a + b));
  }
}

uint32_t BlendPixel(const Shader& sh, uint32_t src, uint32_t dst) {
  uint32_t sw[4], dw[4];
  BlendFactor(sh.srcBlend, src, dst, sw);
  BlendFactor(sh.destBlend, src, dst, dw);
  uint32_t out = 0;
  for (int i = 1; i < 4; ++i) {
    int shift = 24 - 8 * i;
    out |= BlendChannel(sh.blendOp, Chan(src, shift), sw[i], Chan(dst, shift), dw[i]) << shift;
  }
  uint32_t alpha;
  if (sh.separateAlpha) {
    uint32_t saw[4], daw[4];
    BlendFactor(sh.srcBlendAlpha, src, dst, saw);
    BlendFactor(sh.destBlendAlpha, src, dst, daw);
    alpha = BlendChannel(sh.blendOpAlpha, src >> 24, saw[0], dst >> 24, daw[0]);
  } else {
    alpha = BlendChannel(sh.blendOp, src >> 24, sw[0], dst >> 24, dw[0]);
  }
  return alpha << 24 | out;
}

// Writes a shaded colour into a target pixel through the alpha test and the blend.
inline void WritePixel(const Shader& sh, D3DFORMAT format, uint8_t* p, uint32_t color) {
  if (sh.alphaTest && !AlphaTestPasses(sh, color >> 24)) return;
  if (sh.blend) color = BlendPixel(sh, color, Unpack(format, p));
  Pack(format, p, color);
}

// ---- sampling ----

// A texel index along one axis after the address mode; -1 for the border colour.
inline int AddressTexel(int64_t t, int size, DWORD mode) {
  if (t >= 0 && t < size) return static_cast<int>(t);
  switch (mode) {
    case D3DTADDRESS_CLAMP: return static_cast<int>(std::clamp<int64_t>(t, 0, size - 1));
    case D3DTADDRESS_BORDER: return (t < 0 || t >= size) ? -1 : static_cast<int>(t);
    case D3DTADDRESS_MIRROR: {
      int64_t period = 2 * static_cast<int64_t>(size);
      int64_t m = ((t % period) + period) % period;
      return static_cast<int>(m < size ? m : period - 1 - m);
    }
    default: {
      int64_t m = t % size;
      return static_cast<int>(m < 0 ? m + size : m);
    }
  }
}

inline int64_t TexelOf(double coordinate, int size) {
  double t = coordinate * size;
  if (!(t > -1e15 && t < 1e15)) return 0;  // not a number or far away: any texel will do
  int64_t i = static_cast<int64_t>(t);     // rounds toward zero; floor below
  return t < static_cast<double>(i) ? i - 1 : i;
}

inline uint32_t FetchTexel(const Direct3DSurface* tex, int tx, int ty, D3DCOLOR border) {
  if (tx < 0 || ty < 0) return border;
  return Unpack(tex->Format(), tex->Bits() + static_cast<size_t>(ty) * tex->Pitch() +
                                   static_cast<size_t>(tx) * D3DFormatBytes(tex->Format()));
}

uint32_t SampleStage(const Stage& st, double u, double v) {
  if (!st.texture) return 0xFF000000u;  // no texture reads as opaque black
  const Direct3DSurface* t = st.texture;
  int tx = AddressTexel(TexelOf(u, t->Width()), t->Width(), st.addressU);
  int ty = AddressTexel(TexelOf(v, t->Height()), t->Height(), st.addressV);
  return FetchTexel(t, tx, ty, st.border);
}

// ---- triangles ----

inline bool IsTopLeft(double dx, double dy) { return (dy == 0 && dx > 0) || dy < 0; }

void RasterTriangle(const DrawContext& c, const Shader& sh, const Vertex& a, Vertex b, Vertex d) {
  double area = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(b, d);
    area = -area;
  }
  Direct3DSurface* target = c.target;
  double minX = std::min({a.x, b.x, d.x}), maxX = std::max({a.x, b.x, d.x});
  double minY = std::min({a.y, b.y, d.y}), maxY = std::max({a.y, b.y, d.y});
  int x0 = static_cast<int>(std::max(0.0, std::ceil(minX)));
  int y0 = static_cast<int>(std::max(0.0, std::ceil(minY)));
  int x1 = static_cast<int>(std::min(static_cast<double>(target->Width() - 1), std::floor(maxX)));
  int y1 = static_cast<int>(std::min(static_cast<double>(target->Height() - 1), std::floor(maxY)));
  if (x0 > x1 || y0 > y1) return;

  const Vertex* v[3] = {&a, &b, &d};
  bool topLeft[3];
  for (int i = 0; i < 3; ++i) {
    const Vertex& p = *v[i];
    const Vertex& q = *v[(i + 1) % 3];
    topLeft[i] = IsTopLeft(q.x - p.x, q.y - p.y);
  }
  D3DFORMAT format = target->Format();
  int bpp = D3DFormatBytes(format);
  uint32_t texels[kTextureStageCount] = {};
  for (int py = y0; py <= y1; ++py) {
    uint8_t* row = target->Bits() + static_cast<size_t>(py) * target->Pitch();
    for (int px = x0; px <= x1; ++px) {
      double e[3];
      bool inside = true;
      for (int i = 0; i < 3 && inside; ++i) {
        const Vertex& p = *v[i];
        const Vertex& q = *v[(i + 1) % 3];
        e[i] = (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
        inside = e[i] > 0 || (e[i] == 0 && topLeft[i]);
      }
      if (!inside) continue;
      // e[i] weighs the vertex opposite edge i.
      double l0 = e[1] / area, l1 = e[2] / area, l2 = e[0] / area;
      double w0 = l0 * a.rhw, w1 = l1 * b.rhw, w2 = l2 * d.rhw;
      double wsum = w0 + w1 + w2;
      if (wsum != 0) {
        w0 /= wsum;
        w1 /= wsum;
        w2 /= wsum;
      }
      double u = w0 * a.u + w1 * b.u + w2 * d.u;
      double tv = w0 * a.v + w1 * b.v + w2 * d.v;
      auto mix = [&](D3DCOLOR ca, D3DCOLOR cb, D3DCOLOR cd) {
        if (sh.flat || (ca == cb && cb == cd)) return ca;
        uint32_t out = 0;
        for (int shift = 0; shift <= 24; shift += 8) {
          double ch = w0 * Chan(ca, shift) + w1 * Chan(cb, shift) + w2 * Chan(cd, shift);
          out |= Sat(static_cast<int>(std::floor(ch + 0.5))) << shift;
        }
        return out;
      };
      ShadeInputs in;
      in.diffuse = mix(a.diffuse, b.diffuse, d.diffuse);
      in.specular = mix(a.specular, b.specular, d.specular);
      for (int s = 0; s < sh.stageCount; ++s) texels[s] = SampleStage(sh.stages[s], u, tv);
      in.texels = texels;
      WritePixel(sh, format, row + static_cast<size_t>(px) * bpp, ShadeStages(sh, in));
    }
  }
}

// ---- rectangles ----

struct Rect {
  int x0, y0, x1, y1;          // pixels covered, clipped to the target
  std::vector<int>& columns;   // texel column of each pixel column (-1: border)
  std::vector<int>& rows;      // texel row of each pixel row
  D3DCOLOR diffuse, specular;
};

// Tables and rows reused from quad to quad by the thread that draws, freed
// when it ends (a slot: see internal/thread_end.h).
struct Scratch {
  std::vector<int> columns, rows;
  std::vector<uint8_t> gathered;
};
thread_local Scratch* t_pScratch = nullptr;
Scratch& ThreadScratch() {
  static const internal::ThreadEndSlot slot([](void* scratch) { delete static_cast<Scratch*>(scratch); });
  if (!t_pScratch) {
    auto scratch = std::make_unique<Scratch>();
    if (!slot.Set(scratch.get())) throw std::bad_alloc();
    t_pScratch = scratch.release();
  }
  return *t_pScratch;
}

// Two triangles (six vertices) that tile an axis-aligned rectangle whose
// texture coordinates follow the axes and whose vertices share one colour.
bool FindRectangle(const Vertex* t[6], Vertex corners[4]) {
  // The distinct corners.
  int n = 0;
  const Vertex* unique[6];
  for (int i = 0; i < 6; ++i) {
    bool seen = false;
    for (int j = 0; j < n; ++j)
      if (unique[j]->x == t[i]->x && unique[j]->y == t[i]->y) {
        if (unique[j]->u != t[i]->u || unique[j]->v != t[i]->v || unique[j]->diffuse != t[i]->diffuse ||
            unique[j]->specular != t[i]->specular || unique[j]->rhw != t[i]->rhw)
          return false;
        seen = true;
      }
    if (!seen) {
      if (n == 4) return false;
      unique[n++] = t[i];
    }
  }
  if (n != 4) return false;
  double xa = unique[0]->x, ya = unique[0]->y, xb = xa, yb = ya;
  for (int i = 1; i < 4; ++i) {
    if (unique[i]->x != xa) xb = unique[i]->x;
    if (unique[i]->y != ya) yb = unique[i]->y;
  }
  if (xa == xb || ya == yb) return false;
  // corners: (xa,ya) (xb,ya) (xa,yb) (xb,yb)
  const Vertex* at[4] = {};
  for (int i = 0; i < 4; ++i) {
    const Vertex* q = unique[i];
    bool okX = q->x == xa || q->x == xb, okY = q->y == ya || q->y == yb;
    if (!okX || !okY) return false;
    int k = (q->x == xb ? 1 : 0) + (q->y == yb ? 2 : 0);
    if (at[k]) return false;
    at[k] = q;
  }
  // Each triangle must hold three corners; together they share a diagonal.
  auto cornerIndex = [&](const Vertex* q) { return (q->x == xb ? 1 : 0) + (q->y == yb ? 2 : 0); };
  int mask1 = 0, mask2 = 0;
  for (int i = 0; i < 3; ++i) mask1 |= 1 << cornerIndex(t[i]);
  for (int i = 3; i < 6; ++i) mask2 |= 1 << cornerIndex(t[i]);
  auto bits = [](int m) { return __builtin_popcount(static_cast<unsigned>(m)); };
  if (bits(mask1) != 3 || bits(mask2) != 3 || (mask1 | mask2) != 15) return false;
  int shared = mask1 & mask2;
  if (shared != (1 | 8) && shared != (2 | 4)) return false;
  // Texture coordinates must follow the axes, the colours and 1/w be one.
  if (at[0]->u != at[2]->u || at[1]->u != at[3]->u || at[0]->v != at[1]->v || at[2]->v != at[3]->v) return false;
  for (int i = 1; i < 4; ++i)
    if (at[i]->diffuse != at[0]->diffuse || at[i]->specular != at[0]->specular || at[i]->rhw != at[0]->rhw)
      return false;
  for (int i = 0; i < 4; ++i) corners[i] = *at[i];
  return true;
}

// Pixels whose centre lies in [lo, hi) along one axis.
inline void Cover(double lo, double hi, int limit, int* first, int* end) {
  double f = std::ceil(lo), e = std::ceil(hi);
  *first = static_cast<int>(std::clamp(f, 0.0, static_cast<double>(limit)));
  *end = static_cast<int>(std::clamp(e, 0.0, static_cast<double>(limit)));
}

// The texel along one axis for each pixel of [first, end): the coordinate is
// interpolated between the edges lo (value clo) and hi (value chi).
void TexelTable(std::vector<int>& out, int first, int end, double lo, double hi, double clo, double chi,
                int size, DWORD mode) {
  out.resize(static_cast<size_t>(std::max(0, end - first)));
  if (size <= 0) {
    std::fill(out.begin(), out.end(), -1);
    return;
  }
  double scale = (chi - clo) / (hi - lo);
  for (int p = first; p < end; ++p) {
    double coordinate = clo + (p - lo) * scale;
    out[static_cast<size_t>(p - first)] = AddressTexel(TexelOf(coordinate, size), size, mode);
  }
}

enum class ValueKind { kTexture, kConstant, kScaled, kOther };
struct Value {
  ValueKind kind;
  uint32_t constant;  // A8R8G8B8: the value (kConstant) or the factor of the texel (kScaled)
};

// What the stage-0 result is in terms of the texel, when one stage runs and
// every vertex has one colour: the texel itself, a constant, the texel times a
// constant, or anything else. With no texture bound the texel is opaque
// black, a constant like the others.
Value ArgKind(DWORD arg, uint32_t diffuse, uint32_t specular, uint32_t tfactor, bool textured) {
  DWORD sel = arg & D3DTA_SELECTMASK;
  uint32_t v;
  if (sel == D3DTA_TEXTURE && textured) {
    if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return {ValueKind::kOther, 0};
    return {ValueKind::kTexture, 0};
  }
  switch (sel) {
    case D3DTA_TEXTURE: v = 0xFF000000u; break;
    case D3DTA_DIFFUSE:
    case D3DTA_CURRENT: v = diffuse; break;
    case D3DTA_TFACTOR: v = tfactor; break;
    case D3DTA_SPECULAR: v = specular; break;
    default: v = 0; break;
  }
  if (arg & D3DTA_ALPHAREPLICATE) {
    uint32_t a = v >> 24;
    v = a << 24 | a << 16 | a << 8 | a;
  }
  if (arg & D3DTA_COMPLEMENT) v = ~v;
  return {ValueKind::kConstant, v};
}

// mask selects the channels looked at (0x00FFFFFF colour, 0xFF000000 alpha).
Value OpKind(DWORD op, Value a1, Value a2, uint32_t mask) {
  auto isWhite = [&](const Value& x) { return x.kind == ValueKind::kConstant && (x.constant & mask) == mask; };
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE:
      if (a1.kind == ValueKind::kConstant && a2.kind == ValueKind::kConstant) {
        uint32_t v = 0;
        for (int shift = 0; shift <= 24; shift += 8) v |= Mul255(Chan(a1.constant, shift), Chan(a2.constant, shift)) << shift;
        return {ValueKind::kConstant, v};
      }
      if (a2.kind == ValueKind::kTexture) std::swap(a1, a2);
      if (a1.kind == ValueKind::kTexture && a2.kind == ValueKind::kConstant)
        return isWhite(a2) ? a1 : Value{ValueKind::kScaled, a2.constant};
      return {ValueKind::kOther, 0};
    default: return {ValueKind::kOther, 0};
  }
}

enum class Kernel { kCopy, kCopyOpaque, kSolid, kChannels, kGeneric };

// The stage result channel by channel from the texel's channel t:
// round(t * factor / 255) + add, which is the texel (255, 0), a constant
// (0, c) or the texel times a constant (c, 0). Packed as A8R8G8B8 words.
struct ChannelFactors {
  bool readsTexel = false;
  uint32_t factor = 0, add = 0;
};

void SetChannel(ChannelFactors* t, const Value& v, uint32_t mask) {
  uint32_t f = v.kind == ValueKind::kTexture ? 0xFFFFFFFFu : v.kind == ValueKind::kScaled ? v.constant : 0;
  uint32_t k = v.kind == ValueKind::kConstant ? v.constant : 0;
  t->factor |= f & mask;
  t->add |= k & mask;
}

// The blend is "alpha over" (source alpha and its inverse) or off.
bool SimpleBlend(const Shader& sh) {
  if (!sh.blend) return true;
  if (sh.srcBlend != D3DBLEND_SRCALPHA || sh.destBlend != D3DBLEND_INVSRCALPHA || sh.blendOp != D3DBLENDOP_ADD)
    return false;
  if (sh.separateAlpha &&
      (sh.srcBlendAlpha != D3DBLEND_SRCALPHA || sh.destBlendAlpha != D3DBLEND_INVSRCALPHA ||
       sh.blendOpAlpha != D3DBLENDOP_ADD))
    return false;
  return true;
}

Kernel ChooseKernel(const Shader& sh, const Rect& r, uint32_t* solid, ChannelFactors* factors) {
  if (sh.alphaTest || !SimpleBlend(sh)) return Kernel::kGeneric;
  Value c, a;
  const Stage& st = sh.stages[0];
  if (sh.stageCount == 0) {
    c = a = Value{ValueKind::kConstant, r.diffuse};
  } else {
    if (sh.stageCount > 1) return Kernel::kGeneric;
    if (OpReadsArg0(st.colorOp) || OpReadsArg0(st.alphaOp)) return Kernel::kGeneric;
    uint32_t tf = sh.textureFactor;
    const bool textured = st.texture != nullptr;
    c = OpKind(st.colorOp, ArgKind(st.colorArg1, r.diffuse, r.specular, tf, textured),
               ArgKind(st.colorArg2, r.diffuse, r.specular, tf, textured), 0x00FFFFFF);
    a = st.alphaOp == D3DTOP_DISABLE
            ? Value{ValueKind::kConstant, r.diffuse}
            : OpKind(st.alphaOp, ArgKind(st.alphaArg1, r.diffuse, r.specular, tf, textured),
                     ArgKind(st.alphaArg2, r.diffuse, r.specular, tf, textured), 0xFF000000u);
  }
  if (c.kind == ValueKind::kOther || a.kind == ValueKind::kOther) return Kernel::kGeneric;
  bool constant = c.kind == ValueKind::kConstant && a.kind == ValueKind::kConstant;
  if (!constant && (sh.stageCount == 0 || !st.texture)) return Kernel::kGeneric;  // no texture: sampled black
  if (constant) {
    *solid = (c.constant & 0x00FFFFFF) | (a.constant & 0xFF000000u);
    uint32_t alpha = *solid >> 24;
    if (!sh.blend || alpha == 0 || alpha == 255) return Kernel::kSolid;
  } else if (c.kind == ValueKind::kTexture) {
    if (a.kind == ValueKind::kTexture) return Kernel::kCopy;
    if (a.kind == ValueKind::kConstant && (a.constant >> 24) == 255) return Kernel::kCopyOpaque;
  }
  factors->readsTexel = !constant;
  SetChannel(factors, a, 0xFF000000u);
  SetChannel(factors, c, 0x00FFFFFFu);
  return Kernel::kChannels;
}

// The 5-bit green widened to 6 bits as the 8-bit value would narrow: g << 1 | g >> 4.
inline uint32_t A1R5G5B5ToR5G6B5(uint32_t v) { return ((v & 0x7FE0) << 1) | ((v >> 4) & 0x20) | (v & 0x1F); }

// Whether 16 A8R8G8B8 texels are all clear (alpha 0), all opaque (alpha
// 255) or mixed.
enum class AlphaSpan { kClear, kOpaque, kMixed };
inline AlphaSpan AlphaOf16(const uint8_t* in) {
#if defined(__SSE2__)
  const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
  const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
  const __m128i any = _mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(a2, a3));
  const __m128i all = _mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(a2, a3));
  // The alpha is the high byte of each texel: bytes 3, 7, 11 and 15.
  constexpr int kAlphaBytes = 0x8888;
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) & kAlphaBytes) == kAlphaBytes)
    return AlphaSpan::kClear;
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi32(-1))) & kAlphaBytes) == kAlphaBytes)
    return AlphaSpan::kOpaque;
  return AlphaSpan::kMixed;
#else
  uint32_t c[16];
  std::memcpy(c, in, 64);
  uint32_t all = ~0u, any = 0;
  for (int k = 0; k < 16; ++k) {
    all &= c[k];
    any |= c[k];
  }
  if ((any >> 24) == 0) return AlphaSpan::kClear;
  if ((all >> 24) == 255) return AlphaSpan::kOpaque;
  return AlphaSpan::kMixed;
#endif
}

// A row read from consecutive texels, for the copies every frame is made of
// (unscaled, alpha over or none). False: not one of these; the caller copies.
template <D3DFORMAT Src, D3DFORMAT Dst, bool Keyed>
bool RowCopierTakes(const Shader& sh) {
  if constexpr (Src == D3DFMT_A8R8G8B8 && (Dst == D3DFMT_A8R8G8B8 || Dst == D3DFMT_X8R8G8B8))
    return !Keyed || sh.blend || Dst == D3DFMT_A8R8G8B8;
  return Src == D3DFMT_A1R5G5B5 && (Dst == D3DFMT_A1R5G5B5 || Dst == D3DFMT_R5G6B5);
}

template <D3DFORMAT Src, D3DFORMAT Dst, bool Keyed>
bool ContiguousRow(const Shader& sh, const uint8_t* in, uint8_t* out, int width) {
  if (!RowCopierTakes<Src, Dst, Keyed>(sh)) return false;
  if constexpr (Src == D3DFMT_A8R8G8B8 && (Dst == D3DFMT_A8R8G8B8 || Dst == D3DFMT_X8R8G8B8)) {
    if (!Keyed) {
      for (int i = 0; i < width; ++i) Store32(out + i * 4, Load32(in + i * 4) | 0xFF000000u);
      return true;
    }
    if (!sh.blend) {
      std::memcpy(out, in, static_cast<size_t>(width) * 4);  // A8R8G8B8 to A8R8G8B8 only
      return true;
    }
    // Sixteen texels at a time, then four: all opaque are copied, all clear
    // skipped (the wide test lets the clear stretches of a layer go by
    // quickly); a mixed group of four goes pixel by pixel (skip, copy or
    // blend).
    auto one = [&](int k) {
      uint32_t c = Load32(in + k * 4);
      uint32_t a = c >> 24;
      if (a == 255) Store32(out + k * 4, c);
      else if (a != 0) Store32(out + k * 4, PackValue(Dst, BlendPixel(sh, c, Unpack(Dst, out + k * 4))));
    };
    auto four = [&](int k) {
      uint32_t c[4];
      std::memcpy(c, in + k * 4, 16);
      uint32_t all = c[0] & c[1] & c[2] & c[3], any = c[0] | c[1] | c[2] | c[3];
      if ((all >> 24) == 255) std::memcpy(out + k * 4, c, 16);
      else if ((any >> 24) != 0)
        for (int j = k; j < k + 4; ++j) one(j);
    };
    int i = 0;
    for (; i + 16 <= width; i += 16) {
      const AlphaSpan span = AlphaOf16(in + i * 4);
      if (span == AlphaSpan::kClear) continue;
      if (span == AlphaSpan::kOpaque) {
        std::memcpy(out + i * 4, in + i * 4, 64);
        continue;
      }
      for (int k = i; k < i + 16; k += 4) four(k);
    }
    for (; i + 4 <= width; i += 4) four(i);
    for (; i < width; ++i) one(i);
    return true;
  } else if constexpr (Src == D3DFMT_A1R5G5B5 && (Dst == D3DFMT_A1R5G5B5 || Dst == D3DFMT_R5G6B5)) {
    // Texels without their alpha bit keep the target's pixel. Four pixels at a
    // time in one 64-bit word, each 16-bit lane on its own, without branches.
    const uint64_t keepAll = (Keyed && sh.blend) ? 0 : ~uint64_t{0};
    constexpr uint64_t kLanes = 0x0001000100010001ull;
    int i = 0;
    for (; i + 4 <= width; i += 4) {
      uint64_t v, d;
      std::memcpy(&v, in + i * 2, 8);
      std::memcpy(&d, out + i * 2, 8);
      if (!Keyed) v |= kLanes * 0x8000;
      uint64_t c = v;
      if constexpr (Dst == D3DFMT_R5G6B5)
        c = ((v & (kLanes * 0x7FE0)) << 1) | ((v >> 4) & (kLanes * 0x20)) | (v & (kLanes * 0x1F));
      uint64_t take = (((v >> 15) & kLanes) * 0xFFFF) | keepAll;
      uint64_t r = (c & take) | (d & ~take);
      std::memcpy(out + i * 2, &r, 8);
    }
    for (; i < width; ++i) {
      uint32_t v = Load16(in + i * 2);
      if (!Keyed) v |= 0x8000;
      if (keepAll == 0 && !(v & 0x8000)) continue;
      Store16(out + i * 2, Dst == D3DFMT_R5G6B5 ? A1R5G5B5ToR5G6B5(v) : v);
    }
    return true;
  } else {
    return false;
  }
}

// Copies texels into the target. Keyed: with "alpha over" blending, texels of
// alpha 0 leave the target alone, opaque ones replace it, the rest blend.
template <D3DFORMAT Src, D3DFORMAT Dst, bool Keyed>
void CopyKernel(const Shader& sh, const Rect& r, const Direct3DSurface* tex, Direct3DSurface* target) {
  constexpr int sb = (Src == D3DFMT_A8R8G8B8 || Src == D3DFMT_X8R8G8B8) ? 4 : 2;
  constexpr int db = (Dst == D3DFMT_A8R8G8B8 || Dst == D3DFMT_X8R8G8B8) ? 4 : 2;
  const int width = r.x1 - r.x0;
  const int* cols = r.columns.data();
  bool border = false;
  bool contiguous = true;
  for (int i = 0; i < width; ++i) {
    border |= cols[i] < 0;
    contiguous &= cols[i] == cols[0] + i;
  }
  // Rows of scaled copies are gathered here when the row copier takes them.
  std::vector<uint8_t>& gathered = ThreadScratch().gathered;
  gathered.clear();
  if (!contiguous && RowCopierTakes<Src, Dst, Keyed>(sh)) gathered.resize(static_cast<size_t>(width) * sb);
  for (int y = r.y0; y < r.y1; ++y) {
    int ty = r.rows[static_cast<size_t>(y - r.y0)];
    uint8_t* out = target->Bits() + static_cast<size_t>(y) * target->Pitch() + static_cast<size_t>(r.x0) * db;
    if (ty < 0 || border) {
      // Border texels: the slow way, pixel by pixel.
      for (int i = 0; i < width; ++i) {
        uint32_t c = FetchTexel(tex, cols[i], ty, sh.stages[0].border);
        if (!Keyed) c |= 0xFF000000u;
        WritePixel(sh, Dst, out + static_cast<size_t>(i) * db, c);
      }
      continue;
    }
    const uint8_t* in = tex->Bits() + static_cast<size_t>(ty) * tex->Pitch();
    if (contiguous) {
      if (ContiguousRow<Src, Dst, Keyed>(sh, in + static_cast<size_t>(cols[0]) * sb, out, width)) continue;
    } else if (!gathered.empty()) {
      // Scaled rows: the texels are gathered into a row first, then copied as one.
      if constexpr (sb == 4) {
        for (int i = 0; i < width; ++i) Store32(&gathered[static_cast<size_t>(i) * 4], Load32(in + static_cast<size_t>(cols[i]) * 4));
      } else {
        for (int i = 0; i < width; ++i) Store16(&gathered[static_cast<size_t>(i) * 2], Load16(in + static_cast<size_t>(cols[i]) * 2));
      }
      ContiguousRow<Src, Dst, Keyed>(sh, gathered.data(), out, width);
      continue;
    }
    if constexpr (Src == Dst && !Keyed) {
      // Opaque copies of one format: the alpha (or X) is written as all ones.
      for (int i = 0; i < width; ++i) {
        if constexpr (sb == 4) {
          Store32(out + static_cast<size_t>(i) * 4, Load32(in + static_cast<size_t>(cols[i]) * 4) | 0xFF000000u);
        } else if constexpr (Src == D3DFMT_R5G6B5) {
          Store16(out + static_cast<size_t>(i) * 2, Load16(in + static_cast<size_t>(cols[i]) * 2));
        } else {
          Store16(out + static_cast<size_t>(i) * 2, Load16(in + static_cast<size_t>(cols[i]) * 2) | 0x8000u);
        }
      }
    } else {
      for (int i = 0; i < width; ++i) {
        const uint8_t* s = in + static_cast<size_t>(cols[i]) * sb;
        uint8_t* d = out + static_cast<size_t>(i) * db;
        if constexpr (Src == D3DFMT_A8R8G8B8) {
          uint32_t c = Load32(s);
          if (!Keyed) {
            c |= 0xFF000000u;
          } else if (sh.blend) {
            uint32_t a = c >> 24;
            if (a == 0) continue;
            if (a != 255) {
              Pack(Dst, d, BlendPixel(sh, c, Unpack(Dst, d)));
              continue;
            }
          }
          if constexpr (Dst == D3DFMT_A8R8G8B8) Store32(d, c);
          else Pack(Dst, d, c);
        } else if constexpr (Src == D3DFMT_A1R5G5B5) {
          uint32_t v = Load16(s);
          if (Keyed && sh.blend && !(v & 0x8000)) continue;
          if (!Keyed) v |= 0x8000;
          if constexpr (Dst == D3DFMT_A1R5G5B5) Store16(d, v);
          else if constexpr (Dst == D3DFMT_R5G6B5) Store16(d, A1R5G5B5ToR5G6B5(v));
          else Pack(Dst, d, Unpack(Src, s) | (Keyed ? 0 : 0xFF000000u));
        } else {
          uint32_t c = Unpack(Src, s);
          if (!Keyed) c |= 0xFF000000u;
          if (Keyed && sh.blend) {
            uint32_t a = c >> 24;
            if (a == 0) continue;
            if (a != 255) {
              Pack(Dst, d, BlendPixel(sh, c, Unpack(Dst, d)));
              continue;
            }
          }
          Pack(Dst, d, c);
        }
      }
    }
  }
}

using CopyFn = void (*)(const Shader&, const Rect&, const Direct3DSurface*, Direct3DSurface*);

template <D3DFORMAT Src, bool Keyed>
CopyFn PickByTarget(D3DFORMAT dst) {
  switch (dst) {
    case D3DFMT_A8R8G8B8: return CopyKernel<Src, D3DFMT_A8R8G8B8, Keyed>;
    case D3DFMT_X8R8G8B8: return CopyKernel<Src, D3DFMT_X8R8G8B8, Keyed>;
    case D3DFMT_R5G6B5: return CopyKernel<Src, D3DFMT_R5G6B5, Keyed>;
    case D3DFMT_A1R5G5B5: return CopyKernel<Src, D3DFMT_A1R5G5B5, Keyed>;
    case D3DFMT_X1R5G5B5: return CopyKernel<Src, D3DFMT_X1R5G5B5, Keyed>;
    default: return nullptr;
  }
}

template <bool Keyed>
CopyFn PickCopy(D3DFORMAT src, D3DFORMAT dst) {
  switch (src) {
    case D3DFMT_A8R8G8B8: return PickByTarget<D3DFMT_A8R8G8B8, Keyed>(dst);
    case D3DFMT_X8R8G8B8: return PickByTarget<D3DFMT_X8R8G8B8, Keyed>(dst);
    case D3DFMT_R5G6B5: return PickByTarget<D3DFMT_R5G6B5, Keyed>(dst);
    case D3DFMT_A1R5G5B5: return PickByTarget<D3DFMT_A1R5G5B5, Keyed>(dst);
    case D3DFMT_X1R5G5B5: return PickByTarget<D3DFMT_X1R5G5B5, Keyed>(dst);
    default: return nullptr;
  }
}

// Texels (or one constant colour) through the channel factors, laid over the
// target with "alpha over" blending or written as they are. Src
// D3DFMT_UNKNOWN: no texel is read. The blend needs no branch: an alpha of 0
// gives the target's pixel back and 255 the source's, exactly.
template <D3DFORMAT Dst, bool Blend>
[[gnu::always_inline]] inline void ChannelPixel(uint32_t texel, uint32_t factor, uint32_t add, uint8_t* out) {
  constexpr bool dstAlpha = Dst == D3DFMT_A8R8G8B8 || Dst == D3DFMT_A1R5G5B5;
  // round(t * f / 255) for red and blue side by side, then green and alpha.
  uint32_t rb = (Chan(texel, 16) * Chan(factor, 16)) << 16 | (Chan(texel, 0) * Chan(factor, 0));
  rb += 0x00800080;
  rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  uint32_t g = Mul255(Chan(texel, 8), Chan(factor, 8));
  uint32_t A = Mul255(texel >> 24, factor >> 24) + (add >> 24);
  uint32_t rgb = (rb | g << 8) + (add & 0x00FFFFFF);
  if constexpr (Blend) {
    uint32_t d = Unpack(Dst, out), inv = 255 - A;
    uint32_t x = (rgb & 0xFF00FF) * A + (d & 0xFF00FF) * inv + 0x00800080;
    x = ((x + ((x >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    uint32_t y = Chan(rgb, 8) * A + Chan(d, 8) * inv + 128;
    y = ((y + (y >> 8)) >> 8) & 0xFF;
    rgb = x | y << 8;
    if (dstAlpha) A = Div255(A * A + (d >> 24) * inv);
  }
  Pack(Dst, out, A << 24 | rgb);
}

template <D3DFORMAT Src, D3DFORMAT Dst, bool Blend>
void ChannelRows(const Shader& sh, const Rect& r, const ChannelFactors& t, const Direct3DSurface* tex,
                 Direct3DSurface* target) {
  constexpr int sb = (Src == D3DFMT_A8R8G8B8 || Src == D3DFMT_X8R8G8B8) ? 4 : 2;
  constexpr int db = (Dst == D3DFMT_A8R8G8B8 || Dst == D3DFMT_X8R8G8B8) ? 4 : 2;
  const int width = r.x1 - r.x0;
  const int* cols = r.columns.data();
  const D3DCOLOR border = sh.stageCount ? sh.stages[0].border : 0;
  const uint32_t factor = t.factor, add = t.add;
  bool contiguous = true;
  for (int i = 0; i < width && Src != D3DFMT_UNKNOWN; ++i) contiguous &= cols[i] >= 0 && cols[i] == cols[0] + i;
  for (int y = r.y0; y < r.y1; ++y) {
    int ty = Src == D3DFMT_UNKNOWN ? 0 : r.rows[static_cast<size_t>(y - r.y0)];
    uint8_t* out = target->Bits() + static_cast<size_t>(y) * target->Pitch() + static_cast<size_t>(r.x0) * db;
    if constexpr (Src == D3DFMT_UNKNOWN) {
      for (int i = 0; i < width; ++i) ChannelPixel<Dst, Blend>(0, factor, add, out + static_cast<size_t>(i) * db);
    } else if (contiguous && ty >= 0) {
      const uint8_t* in = tex->Bits() + static_cast<size_t>(ty) * tex->Pitch() + static_cast<size_t>(cols[0]) * sb;
      for (int i = 0; i < width; ++i)
        ChannelPixel<Dst, Blend>(Unpack(Src, in + static_cast<size_t>(i) * sb), factor, add,
                                 out + static_cast<size_t>(i) * db);
    } else {
      for (int i = 0; i < width; ++i)
        ChannelPixel<Dst, Blend>(FetchTexel(tex, cols[i], ty, border), factor, add,
                                 out + static_cast<size_t>(i) * db);
    }
  }
}

template <D3DFORMAT Src, D3DFORMAT Dst>
void ChannelKernel(const Shader& sh, const Rect& r, const ChannelFactors& t, const Direct3DSurface* tex,
                 Direct3DSurface* target) {
  if (sh.blend) ChannelRows<Src, Dst, true>(sh, r, t, tex, target);
  else ChannelRows<Src, Dst, false>(sh, r, t, tex, target);
}

using ChannelFn = void (*)(const Shader&, const Rect&, const ChannelFactors&, const Direct3DSurface*, Direct3DSurface*);

template <D3DFORMAT Src>
ChannelFn PickChannelByTarget(D3DFORMAT dst) {
  switch (dst) {
    case D3DFMT_A8R8G8B8: return ChannelKernel<Src, D3DFMT_A8R8G8B8>;
    case D3DFMT_X8R8G8B8: return ChannelKernel<Src, D3DFMT_X8R8G8B8>;
    case D3DFMT_R5G6B5: return ChannelKernel<Src, D3DFMT_R5G6B5>;
    case D3DFMT_A1R5G5B5: return ChannelKernel<Src, D3DFMT_A1R5G5B5>;
    case D3DFMT_X1R5G5B5: return ChannelKernel<Src, D3DFMT_X1R5G5B5>;
    default: return nullptr;
  }
}

ChannelFn PickChannel(const Direct3DSurface* tex, D3DFORMAT dst) {
  switch (tex ? tex->Format() : D3DFMT_UNKNOWN) {
    case D3DFMT_UNKNOWN: return PickChannelByTarget<D3DFMT_UNKNOWN>(dst);
    case D3DFMT_A8R8G8B8: return PickChannelByTarget<D3DFMT_A8R8G8B8>(dst);
    case D3DFMT_X8R8G8B8: return PickChannelByTarget<D3DFMT_X8R8G8B8>(dst);
    case D3DFMT_R5G6B5: return PickChannelByTarget<D3DFMT_R5G6B5>(dst);
    case D3DFMT_A1R5G5B5: return PickChannelByTarget<D3DFMT_A1R5G5B5>(dst);
    case D3DFMT_X1R5G5B5: return PickChannelByTarget<D3DFMT_X1R5G5B5>(dst);
    default: return nullptr;
  }
}

void SolidKernel(const Shader& sh, const Rect& r, uint32_t color, Direct3DSurface* target) {
  D3DFORMAT format = target->Format();
  if (sh.blend) {
    uint32_t a = color >> 24;
    if (a == 0) return;
    if (a != 255) {
      int bpp = D3DFormatBytes(format);
      for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* p = target->Bits() + static_cast<size_t>(y) * target->Pitch() + static_cast<size_t>(r.x0) * bpp;
        for (int x = r.x0; x < r.x1; ++x, p += bpp) Pack(format, p, BlendPixel(sh, color, Unpack(format, p)));
      }
      return;
    }
  }
  FillRaw(target, r.x0, r.y0, r.x1, r.y1, PackValue(format, color));
}

void GenericRect(const Shader& sh, const Rect& r, Direct3DSurface* target) {
  D3DFORMAT format = target->Format();
  int bpp = D3DFormatBytes(format);
  uint32_t texels[kTextureStageCount] = {};
  bool reads[kTextureStageCount] = {};
  for (int s = 0; s < sh.stageCount; ++s) {
    reads[s] = StageReadsTexture(sh.stages[s]);
    texels[s] = 0xFF000000u;
  }
  ShadeInputs in{r.diffuse, r.specular, texels};
  for (int y = r.y0; y < r.y1; ++y) {
    int ty = r.rows[static_cast<size_t>(y - r.y0)];
    uint8_t* p = target->Bits() + static_cast<size_t>(y) * target->Pitch() + static_cast<size_t>(r.x0) * bpp;
    for (int x = r.x0; x < r.x1; ++x, p += bpp) {
      for (int s = 0; s < sh.stageCount; ++s)
        if (reads[s] && sh.stages[s].texture)
          texels[s] = FetchTexel(sh.stages[s].texture, r.columns[static_cast<size_t>(x - r.x0)], ty,
                                 sh.stages[s].border);
      WritePixel(sh, format, p, ShadeStages(sh, in));
    }
  }
}

// Texels differ per stage only by texture size and address mode; the
// rectangle path is taken when every stage that reads a texture samples the same one.
const Direct3DSurface* RectTexture(const Shader& sh, bool* ok) {
  const Direct3DSurface* tex = nullptr;
  *ok = true;
  for (int s = 0; s < sh.stageCount; ++s) {
    const Stage& st = sh.stages[s];
    if (!st.texture || !StageReadsTexture(st)) continue;
    if (tex && (tex != st.texture || st.addressU != sh.stages[0].addressU ||
                st.addressV != sh.stages[0].addressV))
      *ok = false;
    tex = st.texture;
  }
  return tex;
}

bool DrawRectangle(const DrawContext& c, const Shader& sh, const Vertex corners[4]) {
  bool ok;
  const Direct3DSurface* tex = RectTexture(sh, &ok);
  if (!ok) return false;
  // corners: (xa,ya) (xb,ya) (xa,yb) (xb,yb)
  const Vertex& tl = corners[0];
  const Vertex& br = corners[3];
  double left = std::min(tl.x, br.x), right = std::max(tl.x, br.x);
  double top = std::min(tl.y, br.y), bottom = std::max(tl.y, br.y);
  double uLeft = tl.x < br.x ? tl.u : br.u, uRight = tl.x < br.x ? br.u : tl.u;
  double vTop = tl.y < br.y ? tl.v : br.v, vBottom = tl.y < br.y ? br.v : tl.v;
  Scratch& scratch = ThreadScratch();
  Rect r{0, 0, 0, 0, scratch.columns, scratch.rows, 0, 0};
  Cover(left, right, c.target->Width(), &r.x0, &r.x1);
  Cover(top, bottom, c.target->Height(), &r.y0, &r.y1);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return true;
  r.diffuse = tl.diffuse;
  r.specular = tl.specular;
  DWORD addressU = sh.stageCount ? sh.stages[0].addressU : D3DTADDRESS_WRAP;
  DWORD addressV = sh.stageCount ? sh.stages[0].addressV : D3DTADDRESS_WRAP;
  for (int s = 0; s < sh.stageCount; ++s)
    if (sh.stages[s].texture == tex && tex) {
      addressU = sh.stages[s].addressU;
      addressV = sh.stages[s].addressV;
      break;
    }
  uint32_t solid = 0;
  ChannelFactors factors;
  Kernel k = ChooseKernel(sh, r, &solid, &factors);
  if (k == Kernel::kSolid) {
    // One colour: no texel is read, so the texel tables are not made.
    SolidKernel(sh, r, solid, c.target);
    return true;
  }
  TexelTable(r.columns, r.x0, r.x1, left, right, uLeft, uRight, tex ? tex->Width() : 0, addressU);
  TexelTable(r.rows, r.y0, r.y1, top, bottom, vTop, vBottom, tex ? tex->Height() : 0, addressV);
  if (k == Kernel::kChannels) {
    if (ChannelFn fn = PickChannel(factors.readsTexel ? tex : nullptr, c.target->Format())) {
      fn(sh, r, factors, tex, c.target);
      return true;
    }
  }
  if (k == Kernel::kCopy || k == Kernel::kCopyOpaque) {
    CopyFn fn = k == Kernel::kCopy ? PickCopy<true>(tex->Format(), c.target->Format())
                                   : PickCopy<false>(tex->Format(), c.target->Format());
    if (fn) {
      fn(sh, r, tex, c.target);
      return true;
    }
  }
  GenericRect(sh, r, c.target);
  return true;
}

bool Culled(DWORD cullMode, const Vertex& a, const Vertex& b, const Vertex& d) {
  if (cullMode == D3DCULL_NONE) return false;
  double area = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
  // On screen (y down) a positive area turns clockwise.
  if (cullMode == D3DCULL_CW) return area > 0;
  return area < 0;
}

}  // namespace

void FillRaw(Direct3DSurface* surface, int x0, int y0, int x1, int y1, uint32_t raw) {
  int bpp = D3DFormatBytes(surface->Format());
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = surface->Bits() + static_cast<size_t>(y) * surface->Pitch() + static_cast<size_t>(x0) * bpp;
    if (bpp == 4) {
      uint32_t* q = reinterpret_cast<uint32_t*>(p);
      std::fill(q, q + (x1 - x0), raw);
    } else {
      uint16_t* q = reinterpret_cast<uint16_t*>(p);
      std::fill(q, q + (x1 - x0), static_cast<uint16_t>(raw));
    }
  }
}

void DrawTriangles(const DrawContext& context, const Vertex* vertices, const uint32_t* triangles,
                   size_t triangleCount) {
  Shader sh = MakeShader(context);
  DWORD cull = context.renderStates[D3DRS_CULLMODE];
  size_t i = 0;
  while (i < triangleCount) {
    const uint32_t* t = triangles + i * 3;
    const Vertex& a = vertices[t[0]];
    const Vertex& b = vertices[t[1]];
    const Vertex& d = vertices[t[2]];
    bool culled = Culled(cull, a, b, d);
    if (!culled && i + 1 < triangleCount) {
      const uint32_t* t2 = t + 3;
      if (!Culled(cull, vertices[t2[0]], vertices[t2[1]], vertices[t2[2]])) {
        const Vertex* six[6] = {&a, &b, &d, &vertices[t2[0]], &vertices[t2[1]], &vertices[t2[2]]};
        Vertex corners[4];
        if (FindRectangle(six, corners) && DrawRectangle(context, sh, corners)) {
          i += 2;
          continue;
        }
      }
    }
    if (!culled) RasterTriangle(context, sh, a, b, d);
    ++i;
  }
}

}  // namespace os::d3d9raster
