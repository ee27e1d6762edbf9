// The drawing layer opened on the Direct3D back-end, for the media tests.
#pragma once
#include "draw_fixture.h"
#include "media/draw_d3d.h"
#include "platform/d3d9.h"

namespace q4test {

class D3DDrawTest : public DrawTest {
 protected:
  // Full screen under Direct3D (d3d) or DirectDraw.
  void OpenOn(bool d3d, int bpp) {
    if (d3d)
      Open3D(bpp);
    else
      Open(bpp);
  }
  // Full screen or in a window, at 16 or 32 bits.
  void Open3D(int bpp, bool window = false, int vsync = 0) {
    if (window) os::SetTestDesktopBpp(bpp);
    ASSERT_TRUE(DDInit(1, nullptr, 640, 480, bpp, vsync, window ? 1 : 0, 1, 60, vsync, table_.data(), descs_.data(),
                       int32_t(table_.size())));
    ASSERT_NE(lpDTCon, nullptr);
  }
};

// A texel of a Direct3D record, as stored (A8R8G8B8 or A1R5G5B5), read
// straight from its level (render targets included).
inline uint32_t TexPixel(const DDSURFACEDATA* sd, int x, int y) {
  const os::Direct3DSurface* s = sd->lpDT->lpSurface;
  const uint8_t* row = s->Bits() + size_t(y) * s->Pitch();
  return os::D3DFormatBytes(s->Format()) == 4 ? reinterpret_cast<const uint32_t*>(row)[x]
                                              : reinterpret_cast<const uint16_t*>(row)[x];
}

inline Rows TexDump(const DDSURFACEDATA* sd) {
  Rows out(sd->nHeight, std::vector<uint32_t>(sd->nWidth));
  for (int y = 0; y < sd->nHeight; ++y)
    for (int x = 0; x < sd->nWidth; ++x) out[y][x] = TexPixel(sd, x, y);
  return out;
}

// A 0x00RRGGBB colour as the A1R5G5B5 textures keep it when opaque.
inline uint32_t Argb1555(uint32_t rgb) {
  return 0x8000 | ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
}

// Draws src over dst at (x, y) with blending as the drawing layer sets it:
// a keyed source leaves what lies below its transparent texels.
inline void DrawOver(DDSURFACEDATA* dst, int x, int y, DDSURFACEDATA* src) {
  using namespace os;
  TexturedVertex q[4];
  D3DQuadVertices(q, x, y, src->nWidth, src->nHeight, src, 0, 0, src->nWidth, src->nHeight, 0xFFFFFFFF);
  if (!lpDTCon->bInScene) {
    ASSERT_EQ(lpDevice->BeginScene(), D3D_OK);
    lpDTCon->bInScene = 1;
  }
  ASSERT_EQ(lpDevice->SetRenderTarget(0, dst->lpDT->lpSurface), D3D_OK);
  lpDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  lpDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  lpDevice->SetTexture(0, src->lpDT->lpTexture);
  lpDevice->SetFVF(kTexturedVertexFVF);
  ASSERT_EQ(lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TexturedVertex)), D3D_OK);
  lpDevice->SetTexture(0, nullptr);
}

}  // namespace q4test
