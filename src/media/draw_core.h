// The drawing layer's core: its settings, its two back-end states, the fixed
// surfaces, the pixel layout of drawing surfaces, and opening and closing the
// layer (DDInit, DDEnd). Whether lpDTCon is set decides the back-end for
// every drawing call: set means Direct3D, null means DirectDraw.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "common/draw_state.h"
#include "platform/ddraw.h"
#include "platform/types.h"

struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};

// The Direct3D part of a surface record and the Direct3D state; the Direct3D
// back-end defines them.
struct DDTEXTUREDATA;
struct DTCONTEXT;

// The DirectDraw part of a surface record.
struct DDDRAWDATA {
  os::DirectDrawSurface* lpSurface = nullptr;
  uint8_t* lpIndexImage = nullptr;  // one palette index per pixel (row pitch in pixels), owned
};

// The surface record every drawing call takes. Zeroed when made.
struct DDSURFACEDATA {
  DDTEXTUREDATA* lpDT = nullptr;   // the Direct3D part, owned; null under DirectDraw
  DDDRAWDATA* lpDDData = nullptr;  // the DirectDraw part, owned; null under Direct3D
  char szName[MAX_PATH] = {};      // a label for logs
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nTexWidth = 0;   // the texture actually made (Direct3D); the size otherwise
  int32_t nTexHeight = 0;
  char szFileName[MAX_PATH] = {};  // the bitmap it was loaded from; empty when blank
  int32_t nMemoryType = 0;         // DirectDraw memory: 0 video, 1 system
  int32_t nMirrorWidth = 0;        // non-zero: each cell this wide is flipped left to right
  int32_t nMirrorHeight = 0;       // non-zero: each cell this high is flipped top to bottom
  DDSURFACEDATA* lpParent = nullptr;  // a view's parent (Direct3D)
  int32_t bLost = 0;               // the surface was lost and restored blank
};

// The DirectDraw state.
struct DDCONTEXT {
  RGBTRIPLE rgbTransmit{};    // the transparent colour given to DDSetTransmit
  RGBTRIPLE rgbConfigured{};  // the configured transparent colour (start-up stores it at 16 bits)
  uint32_t dwFontSerial = 0;  // the number given to the next font made
};

// Channel layout of drawing surfaces: a channel value v sits in a pixel as
// v << shift, 0 <= v <= maximum.
struct PixelFormatWords {
  int32_t nRShift, nGShift, nBShift, nAShift;
  int32_t nRMax, nGMax, nBMax, nAMax;
};

// A bitmap descriptor: the file (empty, or "E", for a blank surface) and ten
// words: colour key, DirectDraw memory, Direct3D memory, no-texture, index
// image, optional, mirror cell width and height, width and height (blank).
struct BmpTableEntry {
  char szFile[MAX_PATH] = {};
  int32_t nParam0 = 0, nParam1 = 0, nParam2 = 0, nParam3 = 0, nParam4 = 0;
  int32_t nParam5 = 0, nParam6 = 0, nParam7 = 0, nParam8 = 0, nParam9 = 0;
};

// Result codes of the set-up and of surface loading.
enum : int32_t {
  DDINIT_OK = 0,
  CREATEEX_ERR = 1,
  SETCOOPLEVEL_ERR = 2,
  SETDISPLAYMODE_ERR = 3,
  CREATESURFACE_ERR = 4,
  GETATTACHEDSURFACE_ERR = 5,
  CREATEPALETTE_ERR = 6,
  SETPALETTE_ERR = 7,
  LOADIMAGE_ERR = 8,
  SETCOLORKEY_ERR = 9,
  CLIPPER_ERR = 10,
  SETHWND_ERR = 11,
  SETCLIPPER_ERR = 12,
};

// Settings kept by DDInit (g_bDDInit and g_DDWindowMode live in draw_state.h).
extern int32_t bD3D;
extern HWND g_DDhWnd;
extern int32_t g_DDWidth, g_DDHeight;
extern int32_t g_DDBpp;
extern int32_t g_DDBackCount;
extern int32_t g_DDVSync;
extern int32_t g_DDRefreshRate;
extern int32_t g_DDUseRefresh;
extern DDSURFACEDATA* g_DDSurfaceTable;
extern const BmpTableEntry* g_DDBmpTable;
extern int32_t g_DDSurfaceCount;
extern uint32_t g_dwTransColor;

// Back-end objects.
extern DTCONTEXT* lpDTCon;
extern os::DirectDraw* lpDD;
extern os::DirectDrawPalette* lpDDPal;
extern os::DirectDrawClipper* lpClipper;
extern DDCONTEXT* lpDDCon;
extern RECT g_rcClient;  // the client area in screen coordinates
// g_rcClient across threads: the window thread keeps it as the window moves
// while the game thread presents into it.
void SetClientScreenRect(const RECT& rc);
RECT ClientScreenRect();
extern int32_t g_nDesktopBpp;

// The fixed surfaces.
extern DDSURFACEDATA BackBuffer, VirBackBuffer, WorkSD, PrimarySD, FadeSD;

extern PixelFormatWords g_PixelFormat;
extern PixelFormatWords g_BackPixelFormat;

bool DDInit(int32_t bD3D, HWND hWnd, int32_t width, int32_t height, int32_t bpp, int32_t vsync, int32_t windowMode,
            int32_t backCount, int32_t refreshRate, int32_t useRefresh, DDSURFACEDATA* surfaceTable,
            const BmpTableEntry* bmpTable, int32_t count);
int32_t DDInitFullScreen(HWND hWnd, int32_t width, int32_t height, int32_t bpp, int32_t backCount);
int32_t DDInitWindow(HWND hWnd);
bool DDInitErrCheck(int32_t code);
void DDEnd();
// Presents a Direct3D frame; under DirectDraw 1 at once (the frame step
// flips or blits the DirectDraw surfaces itself).
int32_t DDFlip(int32_t fps, int32_t a, int32_t b);

// The blit state words of the Direct3D blits (vertex colour, colour and alpha
// operations); no effect under DirectDraw.
void DDSetBltColor(uint32_t color);
void DDResetBltColor();
void DDSetColorOp(int32_t op);
void DDResetColorOp();
void DDSetAlphaOp(int32_t op);
void DDResetAlphaOp();
// The virtual back buffer and views, texture sizes: Direct3D only; under
// DirectDraw they change nothing (DDResolveBackSD answers 0, sizes are kept,
// every size fits).
void DDSetVirtualBack(int32_t on);
int32_t DDResolveBackSD(DDSURFACEDATA** sd);
void DDResolveViewSD(DDSURFACEDATA** sd);
void DDCopyVirtualBack(DDSURFACEDATA* dst, DDSURFACEDATA* src);
void DDRoundPow2(int32_t* width, int32_t* height);
bool DDCheckTextureSize(int32_t width, int32_t height);

// The DirectDraw channel layout, read from the primary surface.
void DDGetMaskShifts(PixelFormatWords* format);

// The display part of the log report.
int32_t LogVideoInfo();
int32_t LogVideoAdapters(FILE* file);
void GetVideoMemoryMB(int32_t* total, int32_t* free);
