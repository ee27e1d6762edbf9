// The Direct3D half of the drawing layer, as the DirectDraw half calls it.
// Each call is reached only while lpDTCon is set. Until the Direct3D device
// is built, D3DInit fails (so start-up falls back to DirectDraw) and the
// rest is never reached.
#pragma once
#include <cstdint>
#include <cstdio>

#include "media/draw_core.h"

int32_t D3DInit(HWND hWnd, int32_t width, int32_t height, int32_t bpp, int32_t backCount);
void D3DEnd();
int32_t D3DFlip(int32_t fps, int32_t a, int32_t b);
void D3DAllocTexturePart(DDSURFACEDATA* sd);
void D3DReleaseTexturePart(DDSURFACEDATA* sd);
bool D3DCreateSurface(DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory,
                      int32_t d3dMemory, int32_t noTexture, int32_t remake);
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
