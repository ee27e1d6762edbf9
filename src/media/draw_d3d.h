// The Direct3D half of the drawing layer: the device and its state record
// DTCONTEXT, the Direct3D part of a surface record (DDTEXTUREDATA), the list
// of textures a device reset makes again, and the Direct3D bodies of the
// drawing calls, as the back-end-neutral calls of draw_core.h and surface.h
// reach them. Every call here is reached only while lpDTCon is set.
#pragma once
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

#include "media/draw_core.h"
#include "platform/d3d9.h"

// The Direct3D part of a surface record.
struct DDTEXTUREDATA {
  uint32_t dwSerial = 0;                             // from DTCONTEXT's next serial; release finds list entries by it
  os::IDirect3DSurface9* lpSurface = nullptr;        // level 0 of the texture, or the device's back buffer
  os::IDirect3DSurface9* lpSystemSurface = nullptr;  // system-memory copy of a render-target texture
  os::IDirect3DVertexBuffer9* lpVB = nullptr;        // four vertices (FVF 0x144), 112 bytes, managed
  os::Direct3DResource* lpExtra = nullptr;           // released with the others when set
  os::IDirect3DTexture9* lpTexture = nullptr;
  os::D3DSURFACE_DESC desc{};                        // of level 0
  int32_t bSystemMemory = 0;                         // the texture lives in system memory
  int32_t bColorKey = 0;                             // drawn with the transparent colour
  int32_t bRenderTarget = 0;                         // a render-target texture, or the back buffer
  // Made in this format instead of the context's (D3DFMT_UNKNOWN: the
  // context's); kept when the device is reset and the texture made again.
  os::D3DFORMAT fmtOwn = os::D3DFMT_UNKNOWN;
  uint8_t* lpIndexImage = nullptr;                   // owned; one palette index per pixel (row pitch in pixels)
};

// The Direct3D state: one, made by D3DInit, freed by DDEnd.
struct DTCONTEXT {
  os::D3DFORMAT fmtBackBuffer = os::D3DFMT_UNKNOWN;
  os::D3DFORMAT fmtTexture = os::D3DFMT_UNKNOWN;  // every texture is made in it
  os::D3DPRESENT_PARAMETERS d3dpp{};              // as passed to CreateDevice; Reset uses them again
  uint32_t nAdapter = os::D3DADAPTER_DEFAULT;
  os::D3DDEVTYPE devType = os::D3DDEVTYPE_HAL;
  os::D3DFORMAT fmtDisplay = os::D3DFMT_UNKNOWN;  // the back-buffer format again
  os::D3DCAPS9 caps{};
  int32_t bPow2 = 0;            // textures must have power-of-two sides
  int32_t bSquareOnly = 0;      // textures must be square
  int32_t bDynamicTexture = 0;  // dynamic textures exist
  int32_t bVirtualBack = 0;     // drawing into BackBuffer goes to VirBackBuffer
  DDSURFACEDATA* lpRestSD = nullptr;  // made render target again after a draw into another target
  int32_t bCopyVirtualBack = 0;       // set while VirBackBuffer is copied into BackBuffer
  RGBTRIPLE rgbTransmit{};            // the transparent colour given to DDSetTransmit
  RGBTRIPLE rgbConfigured{};          // the system data's transparent colour (stored at 16 bits)
  os::D3DCOLOR dwClearColor = 0;      // transparent pixels at 32 bits; what render targets are cleared to
  os::D3DCOLOR dwKeyColor = 0;        // the transparent colour as opaque ARGB
  uint16_t wTransmit_16 = 0;          // transparent pixels at 16 bits
  uint16_t wKeyColor16 = 0;           // the transparent colour packed into the 16-bit texture format
  int32_t bInScene = 0;               // BeginScene called and EndScene not yet
  os::D3DCOLOR dwBltColor = 0xFFFFFFFF;  // vertex colour of the next blits
  int32_t nColorOp = os::D3DTOP_MODULATE;
  int32_t nAlphaOp = os::D3DTOP_SELECTARG1;
  uint32_t dwNextSerial = 0;   // given to the next texture part made
  uint32_t dwFontSerial = 0;   // the number given to the next font made
  std::string strTextureAdvice;  // shown when a texture cannot be made
};

// The Direct3D objects.
extern os::IDirect3D9* lpD3D;
extern os::IDirect3DDevice9* lpDevice;
// The records whose texture was made by the surface calls (not views, not the
// back buffer), in order of making; a device reset makes them again.
extern std::list<DDSURFACEDATA*> g_TextureList;

// The texture advice text start-up copies into DTCONTEXT.
extern const char kTextureAdviceText[];

int32_t D3DInit(HWND hWnd, int32_t width, int32_t height, int32_t bpp, int32_t backCount);
void D3DSetRenderStates();
void D3DEnd();
int32_t D3DFlip(int32_t fps, int32_t a, int32_t b);
void D3DAllocTexturePart(DDSURFACEDATA* sd);
void D3DReleaseTexturePart(DDSURFACEDATA* sd);
bool D3DCreateSurface(DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory,
                      int32_t d3dMemory, int32_t noTexture, int32_t remake);
// D3DCreateSurface in A8R8G8B8 at any colour depth: the glyph sheets, whose
// antialiased edges need more than the one alpha bit of the 16-bit textures.
bool D3DCreateFullAlphaSurface(DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey,
                               int32_t d3dMemory);
int32_t D3DCreateSurfaceFromFile(DDSURFACEDATA* sd, const char* fileName, int32_t colourKey, int32_t bpp,
                                 int32_t ddMemory, int32_t d3dMemory, int32_t noTexture, int32_t indexImage,
                                 int32_t mirrorWidth, int32_t mirrorHeight, int32_t remake);
uint32_t D3DPalNumToRGB(uint32_t dwPalNum);
void D3DFillRectTexture(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color);
void D3DSetTransmit(BYTE cbRed, BYTE cbGreen, BYTE cbBlue);
bool D3DSetTrans(const char* fileName);
void D3DLoadPalette(PALETTEENTRY* palette, const char* fileName);
int32_t D3DMakePalIndexImage(DDSURFACEDATA* sd);
bool D3DMirrorCells(DDSURFACEDATA* dst, DDSURFACEDATA* src, int32_t cellWidth, int32_t cellHeight);
int32_t D3DLogVideoAdapters(FILE* file);
enum D3DBltWord { D3DBLTWORD_COLOR, D3DBLTWORD_COLOROP, D3DBLTWORD_ALPHAOP };
void D3DSetBltWord(D3DBltWord word, uint32_t value);
void D3DSetVirtualBack(int32_t on);
int32_t D3DResolveBackSD(DDSURFACEDATA** sd);
void D3DResolveViewSD(DDSURFACEDATA** sd);
void D3DCopyVirtualBack(DDSURFACEDATA* dst, DDSURFACEDATA* src);
void D3DRoundPow2(int32_t* width, int32_t* height);
bool D3DCheckTextureSize(int32_t width, int32_t height);

// A packed pixel of the 16-bit texture format widened to the D3DCOLOR that
// the device's Clear and the vertex colours take: each 5-bit channel repeats
// its high bits (31 -> 255), the alpha bit gives 255 or 0.
os::D3DCOLOR D3DColorFrom16(uint16_t pixel);
// The colour a keyed copy clears its destination rectangle to, so that the
// source's transparent texels land as the key colour on the back buffer and
// as the transparent value elsewhere; at 16 bits the 16-bit key is widened
// first. 0 at depths other than 16 and 32.
os::D3DCOLOR D3DKeyedCopyClearColor(const DDSURFACEDATA* dst);
// The rectangle batch of the fills: while a batch is open, its owner sets
// this to take a fill of a render target (true: taken, drawn later).
using D3DRectBatchFn = bool (*)(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, os::D3DCOLOR color);
extern D3DRectBatchFn g_pfnD3DRectBatch;
// A vector of records moved in memory (it grew): texture-list entries that
// pointed into the old block point into the new one.
void D3DMoveTextureList(const DDSURFACEDATA* oldBase, size_t count, DDSURFACEDATA* newBase);
// The four vertices of the quad that draws src's rectangle (sx, sy, sw, sh)
// onto dst's (x, y, w, h): corners at whole dots minus 0.5, as a triangle
// strip, texture coordinates over src's allocated texture size, every vertex
// in `color`.
void D3DQuadVertices(os::TexturedVertex out[4], int32_t x, int32_t y, int32_t w, int32_t h, const DDSURFACEDATA* src,
                     int32_t sx, int32_t sy, int32_t sw, int32_t sh, os::D3DCOLOR color);
// Whether a record can be made the render target: a render-target texture or
// the back buffer, with its surface.
bool D3DCanBeRenderTarget(const DDSURFACEDATA* sd);
