// Small surfaces with exact pixels for the pixel-effect tests, on either
// back-end: made, written and read as raw values of the current depth.
#pragma once
#include "d3d_fixture.h"
#include "media/blit.h"

namespace q4test {

class EffectTest : public D3DDrawTest {
 protected:
  // A w x h surface of table entry i filled with `fill` (raw). Under
  // Direct3D a render-target texture unless `memory` says otherwise.
  DDSURFACEDATA* Surf(int i, int w, int h, uint32_t fill, int memory = DTMEMORYTYPE_VIDEO_RT) {
    DDSURFACEDATA* sd = &table_[i];
    EXPECT_TRUE(DDCreateSurface(sd, w, h, 0, 1, memory, 0, 0));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(sd, x, y, fill);
    return sd;
  }
  // A surface with the given raw pixels, top row first.
  DDSURFACEDATA* Surf(int i, const Rows& px, int memory = DTMEMORYTYPE_VIDEO_RT) {
    DDSURFACEDATA* sd = Surf(i, int(px[0].size()), int(px.size()), 0, memory);
    for (size_t y = 0; y < px.size(); ++y)
      for (size_t x = 0; x < px[y].size(); ++x) Set(sd, int(x), int(y), px[y][x]);
    return sd;
  }
  static void Set(DDSURFACEDATA* sd, int x, int y, uint32_t v) {
    uint8_t* row;
    int bytes;
    DDSURFACEDESC2 desc{};
    if (lpDTCon) {
      os::Direct3DSurface* s = sd->lpDT->lpSurface;
      row = s->Bits() + size_t(y) * s->Pitch();
      bytes = os::D3DFormatBytes(s->Format());
    } else {
      void* bits = nullptr;
      ASSERT_TRUE(DDLock(sd, &desc, &bits, g_DDBpp));
      row = static_cast<uint8_t*>(bits) + size_t(y) * desc.lPitch;
      bytes = g_DDBpp / 8;
    }
    if (bytes == 4)
      reinterpret_cast<uint32_t*>(row)[x] = v;
    else if (bytes == 2)
      reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
    else if (bytes == 3)
      row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
    else
      row[x] = uint8_t(v);
    if (!lpDTCon) DDUnlock(sd);
  }
  static uint32_t Get(DDSURFACEDATA* sd, int x, int y) {
    if (lpDTCon) return TexPixel(sd, x, y);
    os::DirectDrawSurface* s = sd->lpDDData->lpSurface;
    const uint8_t* row = s->Bits() + size_t(y) * s->Pitch();
    if (s->Bpp() == 24) return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
    return Pixel(sd, x, y);
  }
  static Rows All(DDSURFACEDATA* sd) {
    Rows out(sd->nHeight, std::vector<uint32_t>(sd->nWidth));
    for (int y = 0; y < sd->nHeight; ++y)
      for (int x = 0; x < sd->nWidth; ++x) out[y][x] = Get(sd, x, y);
    return out;
  }
  // R5G6B5, the DirectDraw 16-bit layout, from fields.
  static uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }
  // A1R5G5B5, the Direct3D 16-bit texture layout, from fields.
  static uint32_t Argb1555F(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 15 | r << 10 | g << 5 | b; }
};

}  // namespace q4test
