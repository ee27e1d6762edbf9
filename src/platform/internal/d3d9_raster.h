// The software rasteriser behind the Direct3D device: pixel formats, clears and
// the drawing of pre-transformed triangles with the texture stages and the
// blend states. Used by d3d9_*.cpp only.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/d3d9.h"

namespace os::d3d9raster {

// Widening of 5- and 6-bit channels by repeating their high bits.
constexpr uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(uint8_t* p, uint32_t v) {
  uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}

// A pixel of a kept format as A8R8G8B8.
inline uint32_t Unpack(D3DFORMAT format, const uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return Load32(p);
    case D3DFMT_X8R8G8B8:
      return Load32(p) | 0xFF000000u;
    case D3DFMT_R5G6B5: {
      uint32_t v = Load16(p);
      return 0xFF000000u | Widen5(v >> 11) << 16 | Widen6((v >> 5) & 63) << 8 | Widen5(v & 31);
    }
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: {
      uint32_t v = Load16(p);
      uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0;
      return a | Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
    }
    default:
      return 0;
  }
}

// The raw value (16 or 32 bits) of an A8R8G8B8 colour in a kept format.
inline uint32_t PackValue(D3DFORMAT format, uint32_t c) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return c;
    case D3DFMT_X8R8G8B8:
      return c | 0xFF000000u;
    case D3DFMT_R5G6B5:
      return ((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31);
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: {
      uint32_t a = (format == D3DFMT_X1R5G5B5 || (c >> 24) >= 128) ? 0x8000u : 0;
      return a | ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
    }
    default:
      return 0;
  }
}

inline void Pack(D3DFORMAT format, uint8_t* p, uint32_t c) {
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
    Store32(p, PackValue(format, c));
  else
    Store16(p, PackValue(format, c));
}

// Fills [x0, x1) x [y0, y1) of a surface (already clipped) with a raw value.
void FillRaw(Direct3DSurface* surface, int x0, int y0, int x1, int y1, uint32_t raw);

// A vertex after fetching: position, 1/w, colours and the first texture
// coordinate set.
struct Vertex {
  double x, y, rhw;
  D3DCOLOR diffuse;
  D3DCOLOR specular;
  double u, v;
};

struct DrawContext {
  Direct3DSurface* target;
  const Direct3DSurface* textures[kTextureStageCount];  // level 0 of the bound textures
  const DWORD* renderStates;                             // kRenderStateCount words
  const DWORD (*stageStates)[kTextureStageStateCount];
  const DWORD (*samplerStates)[kSamplerStateCount];
};

// Draws triangles given as index triples into `vertices`, each in the winding
// the primitive gives it (strip order already corrected).
void DrawTriangles(const DrawContext& context, const Vertex* vertices, const uint32_t* triangles,
                   size_t triangleCount);

}  // namespace os::d3d9raster
