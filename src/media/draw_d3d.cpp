// The Direct3D half until its device exists: D3DInit fails, so DDInit reports
// failure and start-up ends the half-made set-up with DDEnd and opens the
// DirectDraw back-end. lpDTCon therefore stays null and nothing below it is
// reached; the bodies keep that state safe.
#include "media/draw_d3d.h"

#include "app/log.h"

os::IDirect3D9* lpD3D = nullptr;
os::IDirect3DDevice9* lpDevice = nullptr;
std::list<DDSURFACEDATA*> g_TextureList;
const char kTextureAdviceText[] = "";
void D3DSetRenderStates() {}
os::D3DCOLOR D3DColorFrom16(uint16_t) { return 0; }
os::D3DCOLOR D3DKeyedCopyClearColor(const DDSURFACEDATA*) { return 0; }
bool D3DCanBeRenderTarget(const DDSURFACEDATA*) { return false; }

int32_t D3DInit(HWND, int32_t, int32_t, int32_t, int32_t) {
  TraceWrite("D3DInit : Direct3D device unavailable");
  return 0;
}
void D3DEnd() {}
int32_t D3DFlip(int32_t, int32_t, int32_t) { return 1; }
void D3DAllocTexturePart(DDSURFACEDATA*) {}
void D3DReleaseTexturePart(DDSURFACEDATA*) {}
bool D3DCreateSurface(DDSURFACEDATA*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
int32_t D3DCreateSurfaceFromFile(DDSURFACEDATA*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, int32_t, int32_t) {
  return LOADIMAGE_ERR;
}
uint32_t D3DPalNumToRGB(uint32_t) { return 0; }
void D3DFillRectTexture(DDSURFACEDATA*, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void D3DSetTransmit(BYTE, BYTE, BYTE) {}
bool D3DSetTrans(const char*) { return false; }
void D3DLoadPalette(PALETTEENTRY*, const char*) {}
int32_t D3DMakePalIndexImage(DDSURFACEDATA*) { return 0; }
bool D3DMirrorCells(DDSURFACEDATA*, DDSURFACEDATA*, int32_t, int32_t) { return true; }
int32_t D3DLogVideoAdapters(FILE*) { return 0; }
void D3DSetBltWord(D3DBltWord, uint32_t) {}
void D3DSetVirtualBack(int32_t) {}
int32_t D3DResolveBackSD(DDSURFACEDATA**) { return 0; }
void D3DResolveViewSD(DDSURFACEDATA**) {}
void D3DCopyVirtualBack(DDSURFACEDATA*, DDSURFACEDATA*) {}
void D3DRoundPow2(int32_t*, int32_t*) {}
bool D3DCheckTextureSize(int32_t, int32_t) { return true; }
