// Surface records: blank and from bitmap files, the surface table, the
// palette and the transparent colour read from files, release, and fills with
// a palette colour. Each call takes the Direct3D path when lpDTCon is set and
// the DirectDraw path otherwise.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "media/draw_core.h"
#include "platform/ddraw.h"

// Direct3D memory types of the creation calls.
constexpr int32_t DTMEMORYTYPE_VIDEO_RT = 0;
constexpr int32_t DTMEMORYTYPE_SYSTEM = 1;
constexpr int32_t DTMEMORYTYPE_VIDEO_NORT = 2;

// The loaded colours (g_Palette) and the working copy the fades write.
extern PALETTEENTRY g_Palette[256];
extern PALETTEENTRY g_WorkPalette[256];

bool DDCreateSurface(DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory,
                     int32_t d3dMemory, int32_t noTexture, int32_t remake);
int32_t DDCreateSurfaceFromFile(DDSURFACEDATA* sd, const char* fileName, int32_t colourKey, int32_t bpp,
                                int32_t ddMemory, int32_t d3dMemory, int32_t noTexture, int32_t indexImage,
                                int32_t mirrorWidth, int32_t mirrorHeight, int32_t remake);
bool DDSurfaceErrCheck(int32_t code);
// Loads the listed entries of the surface table from the bitmap table. False
// at the first entry that neither loads nor may be left out, after its
// message; `failedFile`, when given, then names that entry's bitmap (null
// when the entry has none and its surface could not be made).
bool DDLoadSurfaceTable(DDSURFACEDATA* surfaceTable, const int32_t* indexList, int32_t count,
                        const char** failedFile = nullptr);

bool DDAddSurface(std::vector<DDSURFACEDATA>& surfaces, std::vector<BmpTableEntry>& descs, int32_t width,
                  int32_t height, int32_t colourKey, int32_t ddMemory, int32_t d3dMemory, int32_t noTexture);
bool DDAddSurfaceWithInfo(std::list<DDSURFACEDATA>& surfaces, std::list<BmpTableEntry>& descs, int32_t width,
                          int32_t height, int32_t colourKey, int32_t ddMemory, int32_t d3dMemory, int32_t noTexture);
bool DDInsertSurface(std::list<DDSURFACEDATA>& surfaces, std::list<BmpTableEntry>& descs, int32_t index,
                     int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory, int32_t d3dMemory,
                     int32_t noTexture);
int32_t DDRemoveSurface(std::list<DDSURFACEDATA>& surfaces, std::list<BmpTableEntry>& descs, DDSURFACEDATA* sd);

void DDReleaseSurface(DDSURFACEDATA* sd);
void DDReleaseSurfaceVector(std::vector<DDSURFACEDATA>& surfaces);
void DDReleaseSurfaceArray(std::list<DDSURFACEDATA>& surfaces);
// Gives a record its back-end part when it has none.
void DDAllocSurfacePart(DDSURFACEDATA* sd);

bool DDLoadPaletteFromFile(PALETTEENTRY* palette, const char* fileName);
bool SetTrans(const char* fileName);
void DDSetTransmit(BYTE cbRed, BYTE cbGreen, BYTE cbBlue);
// Reads the palette from a picture on a surface without a palette: the 16 x 16
// pixels from (0, 8), row by row.
int32_t DDSetPalette_UnPal(PALETTEENTRY* palette, DDSURFACEDATA* sd);

// Reads a bitmap file for the drawing layer. Every picture it reads is named
// by the game (its tables or its data): a name outside the game folder reads
// as a file that is missing, and null is the answer.
os::HBITMAP LoadGameBitmap(const char* fileName);
bool CopyBitmap(DDSURFACEDATA* sd, const char* fileName, int32_t bpp, int32_t indexImage, int32_t mirrorWidth,
                int32_t mirrorHeight);
bool DDReloadBitmap(DDSURFACEDATA* sd, int32_t bpp);
int32_t DDCheckBitmapSize(int32_t* outFlag, const char* fileName, int32_t maxWidth, int32_t maxHeight);
int32_t DDMakePalIndexImage(uint8_t** indexImage, DDSURFACEDATA* sd);
bool DDMirrorCells(DDSURFACEDATA* dst, DDSURFACEDATA* src, int32_t cellWidth, int32_t cellHeight);

// Palette number to a colour value of the back-end and depth. A number above
// 255 is refused on both back-ends (trace line, 0).
uint32_t PalNumToRGB(uint32_t dwPalNum);
uint16_t DDPalToRGB16(const BYTE* rgb);
void DDFillRect(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t palNum);
void DDClear(DDSURFACEDATA* dst, uint32_t palNum);
void D3DFillRect(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color);
void D3DClear(DDSURFACEDATA* dst, uint32_t color);

// DirectDraw lock of a whole surface; `pixels` receives its memory, the
// pitch is in `desc`. DDUnlock ends it.
bool DDLock(DDSURFACEDATA* dst, DDSURFACEDESC2* desc, void** pixels, int32_t bpp);
void DDUnlock(DDSURFACEDATA* dst);

// Restores lost DirectDraw surfaces: the primary, the back buffer, the fade
// copy, and the surface table (reloaded from their files when in video
// memory, else marked through bLost); the 8-bit palette is set again.
bool DDRestore();
// What the fonts do after a DirectDraw restore; the font service sets it.
using DDRestoreHook = void (*)();
void DDSetFontRestoreHook(DDRestoreHook hook);
