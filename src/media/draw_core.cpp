/*
 * Opens and closes the drawing layer and holds its settings and back-end objects. DDInit stores
 * every setting first. It then either hands the set-up to the Direct3D back-end or builds the
 * DirectDraw state: in full screen an exclusive display mode with a flipping primary surface and
 * its attached back buffer, in a window a plain primary surface, a separate back buffer and a
 * clipper on the window. Last, it marks the layer ready and names its back-end. DDEnd undoes both
 * back-ends and clears those marks. Most other calls forward to Direct3D when lpDTCon is set and
 * otherwise change nothing or answer a fixed value.
 */
#include "media/draw_core.h"

#include <mutex>

#include <cstring>

#include "common/log.h"
#include "media/draw_d3d.h"
#include "media/mesbox.h"
#include "media/surface.h"
#include "platform/display.h"
#include "platform/msgbox.h"

int32_t bD3D = 0;
HWND g_DDhWnd = nullptr;
// Defaults until DDInit stores the caller's values.
int32_t g_DDWidth = 640, g_DDHeight = 480;
int32_t g_DDBpp = 0;
int32_t g_DDBackCount = 1;
int32_t g_DDVSync = 0;
int32_t g_DDRefreshRate = 60;
int32_t g_DDUseRefresh = 0;
DDSURFACEDATA* g_DDSurfaceTable = nullptr;
const BmpTableEntry* g_DDBmpTable = nullptr;
int32_t g_DDSurfaceCount = 0;
uint32_t g_dwTransColor = 0;

DTCONTEXT* lpDTCon = nullptr;
os::DirectDraw* lpDD = nullptr;
os::DirectDrawPalette* lpDDPal = nullptr;
os::DirectDrawClipper* lpClipper = nullptr;
DDCONTEXT* lpDDCon = nullptr;
RECT g_rcClient{};
namespace {
// Serialises only the accesses made through SetClientScreenRect and ClientScreenRect.
std::mutex g_rcClientMutex;
}  // namespace

void SetClientScreenRect(const RECT& rc) {
  std::lock_guard<std::mutex> lock(g_rcClientMutex);
  g_rcClient = rc;
}

// Returns a copy taken under the lock, so the caller never reads a rectangle the other thread is
// halfway through writing.
RECT ClientScreenRect() {
  std::lock_guard<std::mutex> lock(g_rcClientMutex);
  return g_rcClient;
}
int32_t g_nDesktopBpp = 0;

DDSURFACEDATA BackBuffer, VirBackBuffer, WorkSD, PrimarySD, FadeSD;

PixelFormatWords g_PixelFormat{};
PixelFormatWords g_BackPixelFormat{};

namespace {

bool g_bSetUpDone = false;  // a DDInit has succeeded in this process

// The box the shell shows over a full-screen display.
class cLayerMesBox : public cFullScreenMesBox {
 public:
  // Routes the shell's full-screen box through DDMesBox, which draws over the display the layer
  // owns.
  int Show(const char* text, const char* caption, UINT type) override { return DDMesBox(text, caption, type); }
} g_LayerMesBox;

// At exit the DirectDraw state goes if DDEnd did not free it.
struct ContextReaper {
  // Runs at static destruction; after DDEnd has already deleted and nulled lpDDCon, this deletes a
  // null pointer and does nothing.
  ~ContextReaper() {
    delete lpDDCon;
    lpDDCon = nullptr;
  }
} g_reaper;

// Under DirectDraw the texture size is the plain size. The primary surface and back buffer are
// marked video memory (0), and the fade surface system memory (1).
void SetSizes(int32_t w, int32_t h) {
  for (DDSURFACEDATA* sd : {&PrimarySD, &BackBuffer, &FadeSD}) {
    sd->nWidth = sd->nTexWidth = w;
    sd->nHeight = sd->nTexHeight = h;
  }
  PrimarySD.nMemoryType = 0;
  BackBuffer.nMemoryType = 0;
  FadeSD.nMemoryType = 1;
}

// The starting palette: a ramp marked as reserved, with the system's twenty
// colours at both ends referenced in a window.
void StartPalette(PALETTEENTRY* pe, bool explicitEnds) {
  // With explicitEnds, entries 0 to 9 and 246 to 255 carry PC_EXPLICIT, whose low word is read as
  // a system palette index. For example, i = 250 refers to system entry 250. Every other entry
  // gets red i, green i, blue 0, marked PC_RESERVED.
  for (int i = 0; i < 256; ++i) {
    if (explicitEnds && (i < 10 || i >= 246))
      pe[i] = PALETTEENTRY{BYTE(i), 0, 0, PC_EXPLICIT};
    else
      pe[i] = PALETTEENTRY{BYTE(i), BYTE(i), 0, PC_RESERVED};
  }
}

// Allocates the record's DirectDraw part first; CREATESURFACE_ERR also covers a failed allocation.
int32_t MakePrimarySurface(DWORD caps, DWORD backs) {
  DDAllocSurfacePart(&PrimarySD);
  if (!PrimarySD.lpDDData) return CREATESURFACE_ERR;
  DDSURFACEDESC2 desc{};
  desc.dwSize = 124;
  // The back-buffer count is declared only when one is asked for. The window set-up passes 0, so
  // it gets no flipping chain.
  desc.dwFlags = DDSD_CAPS | (backs ? DDSD_BACKBUFFERCOUNT : 0);
  desc.ddsCaps.dwCaps = caps;
  desc.dwBackBufferCount = backs;
  if (lpDD->CreateSurface(&desc, &PrimarySD.lpDDData->lpSurface, nullptr) != DD_OK) {
    LogPrintf("Primary CreateSurface Err");
    return CREATESURFACE_ERR;
  }
  return DDINIT_OK;
}

}  // namespace

// Settings are stored before anything can fail, so after a failed set-up the globals hold the new
// values while g_bDDInit is left as it was.
bool DDInit(int32_t d3d, HWND hWnd, int32_t width, int32_t height, int32_t bpp, int32_t vsync, int32_t windowMode,
            int32_t backCount, int32_t refreshRate, int32_t useRefresh, DDSURFACEDATA* surfaceTable,
            const BmpTableEntry* bmpTable, int32_t count) {
  bD3D = d3d;
  g_DDhWnd = hWnd;
  g_DDWidth = width;
  g_DDHeight = height;
  g_DDBpp = bpp;
  g_DDVSync = vsync;
  g_DDWindowMode.store(windowMode);
  g_DDBackCount = backCount;
  g_DDRefreshRate = refreshRate;
  g_DDUseRefresh = useRefresh;
  g_DDSurfaceTable = surfaceTable;
  g_DDBmpTable = bmpTable;
  g_DDSurfaceCount = count;
  LogPrintf("VSync : %d", vsync);

  if (d3d) {
    if (!D3DInit(hWnd, width, height, bpp, backCount)) return false;
  } else {
    // Going to a window after an earlier set-up gives back the display mode that set-up changed.
    if (windowMode != 0 && lpDD) lpDD->RestoreDisplayMode();
    // An earlier set-up is closed before the new state is made, so that the
    // closing does not free the state this set-up goes on to use.
    if (g_bSetUpDone) DDEnd();
    // Deleting is harmless when DDEnd has already freed and nulled the old state.
    delete lpDDCon;
    lpDDCon = new DDCONTEXT;
    int32_t code = windowMode == 0 ? DDInitFullScreen(hWnd, width, height, bpp, backCount) : DDInitWindow(hWnd);
    if (!DDInitErrCheck(code)) return false;
  }
  g_bDDInit.store(1);
  // The back-end is named by whether lpDTCon is set once set-up is done.
  g_DrawBackEnd.store(lpDTCon ? kBackEndDirect3D : kBackEndDirectDraw);
  // Boxes over a full-screen display are drawn by the layer from now on.
  g_pFullScreenMesBox.store(&g_LayerMesBox);
  g_bSetUpDone = true;
  return true;
}

int32_t DDInitFullScreen(HWND hWnd, int32_t width, int32_t height, int32_t bpp, int32_t backCount) {
  SetSizes(width, height);
  if (os::DirectDrawCreateEx(nullptr, &lpDD) != DD_OK) {
    LogPrintf("DirectDrawCreateEx Err");
    return CREATEEX_ERR;
  }
  if (lpDD->SetCooperativeLevel(hWnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT) != DD_OK) {
    LogPrintf("SetCooperativeLevel Err");
    return SETCOOPLEVEL_ERR;
  }
  // With g_DDUseRefresh, the configured rate is tried first. If that fails, or when no rate is
  // used (DDERR_GENERIC only forces the retry), the mode is set with rate 0, the driver's default.
  // Example: rate 75 rejected, then a second call with 0.
  HRESULT hr = g_DDUseRefresh ? lpDD->SetDisplayMode(width, height, bpp, g_DDRefreshRate, 0) : DDERR_GENERIC;
  if (hr != DD_OK) hr = lpDD->SetDisplayMode(width, height, bpp, 0, 0);
  if (hr != DD_OK) {
    LogPrintf("SetDisplayMode Err");
    return SETDISPLAYMODE_ERR;
  }
  // backCount 1 gives one back buffer, and any other value gives two. For example, backCount 3
  // gives 2.
  if (int32_t code = MakePrimarySurface(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX,
                                        backCount == 1 ? 1 : 2))
    return code;
  DDAllocSurfacePart(&BackBuffer);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  if (!BackBuffer.lpDDData ||
      PrimarySD.lpDDData->lpSurface->GetAttachedSurface(&caps, &BackBuffer.lpDDData->lpSurface) != DD_OK) {
    LogPrintf("GetAttachedSurface Err");
    return GETATTACHEDSURFACE_ERR;
  }
  // Arguments as in the remake call: no colour key, memory type 1 (system).
  if (!DDCreateSurface(&FadeSD, width, height, 0, 1, 0, 0, 0)) return CREATESURFACE_ERR;
  PALETTEENTRY pe[256];
  StartPalette(pe, false);
  if (lpDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, pe, &lpDDPal, nullptr) != DD_OK) {
    LogPrintf("CreatePalette Err");
    return CREATEPALETTE_ERR;
  }
  // The palette is made in either case but attached only at 8 bits; deeper modes read their
  // channel layout from the primary surface instead.
  if (bpp == 8) {
    if (PrimarySD.lpDDData->lpSurface->SetPalette(lpDDPal) != DD_OK) {
      LogPrintf("SetPalette Err");
      return SETPALETTE_ERR;
    }
  } else {
    DDGetMaskShifts(&g_PixelFormat);
  }
  // ShowCursor keeps a display counter, so it is lowered until negative, hiding the cursor
  // whatever earlier calls did.
  while (os::ShowCursor(FALSE) >= 0) {
  }
  return DDINIT_OK;
}

int32_t DDInitWindow(HWND hWnd) {
  // The size comes from the client rectangle in screen coordinates, not from DDInit's width and
  // height.
  SetClientScreenRect(os::DisplayClientScreenRect());
  const RECT rc = ClientScreenRect();
  const int32_t w = rc.right - rc.left, h = rc.bottom - rc.top;
  SetSizes(w, h);
  g_nDesktopBpp = os::GetDesktopBpp();
  if (os::DirectDrawCreateEx(nullptr, &lpDD) != DD_OK) {
    LogPrintf("DirectDrawCreateEx Err");
    return CREATEEX_ERR;
  }
  if (lpDD->SetCooperativeLevel(hWnd, DDSCL_NORMAL) != DD_OK) {
    LogPrintf("SetCooperativeLevel Err");
    return SETCOOPLEVEL_ERR;
  }
  if (int32_t code = MakePrimarySurface(DDSCAPS_PRIMARYSURFACE, 0)) return code;
  if (!DDCreateSurface(&BackBuffer, w, h, 0, 0, 0, 0, 0)) return CREATESURFACE_ERR;
  if (!DDCreateSurface(&FadeSD, w, h, 0, 1, 0, 0, 0)) return CREATESURFACE_ERR;
  PALETTEENTRY pe[256];
  StartPalette(pe, true);
  if (lpDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, pe, &lpDDPal, nullptr) != DD_OK) {
    LogPrintf("CreatePalette Err");
    return CREATEPALETTE_ERR;
  }
  // Chosen by the desktop's depth, since a window cannot change the display mode.
  if (g_nDesktopBpp <= 8) {
    if (PrimarySD.lpDDData->lpSurface->SetPalette(lpDDPal) != DD_OK) {
      LogPrintf("SetPalette Err");
      return SETPALETTE_ERR;
    }
  } else {
    DDGetMaskShifts(&g_PixelFormat);
  }
  // The clipper bound to the window keeps copies to the primary surface inside the window's
  // visible area.
  if (lpDD->CreateClipper(0, &lpClipper, nullptr) != DD_OK) {
    LogPrintf("CreateClipper Err");
    return CLIPPER_ERR;
  }
  if (lpClipper->SetHWnd(0, hWnd) != DD_OK) {
    LogPrintf("SetHWnd Err");
    return SETHWND_ERR;
  }
  if (PrimarySD.lpDDData->lpSurface->SetClipper(lpClipper) != DD_OK) {
    LogPrintf("SetClipper Err");
    return SETCLIPPER_ERR;
  }
  // The counter is raised until non-negative, so the cursor shows over the window.
  while (os::ShowCursor(TRUE) < 0) {
  }
  return DDINIT_OK;
}

// False, with the code's name traced, only for the listed set-up errors. DDINIT_OK and any other
// code, LOADIMAGE_ERR and SETCOLORKEY_ERR included, count as success.
bool DDInitErrCheck(int32_t code) {
  const char* name = nullptr;
  switch (code) {
    case CREATEEX_ERR: name = "CREATEEX_ERR"; break;
    case SETCOOPLEVEL_ERR: name = "SETCOOPLEVEL_ERR"; break;
    case SETDISPLAYMODE_ERR: name = "SETDISPLAYMODE_ERR"; break;
    case CREATESURFACE_ERR: name = "CREATESURFACE_ERR"; break;
    case GETATTACHEDSURFACE_ERR: name = "GETATTACHEDSURFACE_ERR"; break;
    case CREATEPALETTE_ERR: name = "CREATEPALETTE_ERR"; break;
    case SETPALETTE_ERR: name = "SETPALETTE_ERR"; break;
    case CLIPPER_ERR: name = "CLIPPER_ERR"; break;
    case SETHWND_ERR: name = "SETHWND_ERR"; break;
    case SETCLIPPER_ERR: name = "SETCLIPPER_ERR"; break;
    default: return true;
  }
  TraceWrite(name);
  return false;
}

// Surfaces, clipper and palette are released before the DirectDraw object. A non-zero count from
// its Release means references remain, and a box says so. D3DEnd runs under either back-end.
void DDEnd() {
  if (lpDD) {
    if (g_DDSurfaceTable)
      for (int32_t i = 0; i < g_DDSurfaceCount; ++i) DDReleaseSurface(&g_DDSurfaceTable[i]);
    if (lpClipper) lpClipper->Release();
    if (lpDDPal) lpDDPal->Release();
    lpClipper = nullptr;
    lpDDPal = nullptr;
    DDReleaseSurface(&BackBuffer);
    DDReleaseSurface(&PrimarySD);
    DDReleaseSurface(&FadeSD);
    if (lpDD->Release() != 0) os::MessageBox(g_DDhWnd, "解放漏れがあります", "DirectDraw", MB_ICONERROR);
    delete lpDDCon;
    lpDD = nullptr;
    lpDDCon = nullptr;
  }
  D3DEnd();
  // Nothing may draw a box through a closed layer.
  g_bDDInit.store(0);
  g_DrawBackEnd.store(kBackEndNone);
  g_pFullScreenMesBox.store(nullptr);
}

int32_t DDFlip(int32_t fps, int32_t a, int32_t b) {
  if (!lpDTCon) return 1;
  return D3DFlip(fps, a, b);
}

void DDSetBltColor(uint32_t color) {
  if (lpDTCon) D3DSetBltWord(D3DBLTWORD_COLOR, color);
}
void DDResetBltColor() { DDSetBltColor(0xFFFFFFFF); }
void DDSetColorOp(int32_t op) {
  if (lpDTCon) D3DSetBltWord(D3DBLTWORD_COLOROP, uint32_t(op));
}
void DDResetColorOp() { DDSetColorOp(4); }
void DDSetAlphaOp(int32_t op) {
  if (lpDTCon) D3DSetBltWord(D3DBLTWORD_ALPHAOP, uint32_t(op));
}
void DDResetAlphaOp() { DDSetAlphaOp(2); }

void DDSetVirtualBack(int32_t on) {
  if (lpDTCon) D3DSetVirtualBack(on);
}
int32_t DDResolveBackSD(DDSURFACEDATA** sd) { return lpDTCon ? D3DResolveBackSD(sd) : 0; }
void DDResolveViewSD(DDSURFACEDATA** sd) {
  if (lpDTCon) D3DResolveViewSD(sd);
}
void DDCopyVirtualBack(DDSURFACEDATA* dst, DDSURFACEDATA* src) {
  if (lpDTCon) D3DCopyVirtualBack(dst, src);
}
void DDRoundPow2(int32_t* width, int32_t* height) {
  if (lpDTCon) D3DRoundPow2(width, height);
}
bool DDCheckTextureSize(int32_t width, int32_t height) { return lpDTCon ? D3DCheckTextureSize(width, height) : true; }

// Each channel's shift is the lowest set bit of its mask, and its maximum is the mask shifted
// down. For a 5-6-5 format, red 0xF800 gives shift 11 and max 31; green 0x07E0 gives shift 5 and
// max 63. A zero mask ends with shift equal to the bit count and its maximum untouched. Alpha is
// never filled.
void DDGetMaskShifts(PixelFormatWords* pf) {
  if (lpDTCon || !pf || !PrimarySD.lpDDData || !PrimarySD.lpDDData->lpSurface) return;
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  if (PrimarySD.lpDDData->lpSurface->GetPixelFormat(&f) != DD_OK) return;
  // Capping at 32 keeps every tried shift below the width of DWORD.
  const DWORD bits = f.dwRGBBitCount > 32 ? 32 : f.dwRGBBitCount;
  struct {
    DWORD mask;
    int32_t* shift;
    int32_t* max;
  } ch[3] = {{f.dwRBitMask, &pf->nRShift, &pf->nRMax},
             {f.dwGBitMask, &pf->nGShift, &pf->nGMax},
             {f.dwBBitMask, &pf->nBShift, &pf->nBMax}};
  for (auto& c : ch) {
    int32_t s = 0;
    while (DWORD(s) < bits && !((c.mask >> s) & 1)) ++s;
    *c.shift = s;
    if (DWORD(s) < bits) *c.max = int32_t(c.mask >> s);
  }
}

// 0 when the log cannot be opened. Video memory and refresh rate are written only while a
// DirectDraw object exists, as bytes divided by 1048576.
int32_t LogVideoInfo() {
  FILE* f = LogOpen();
  if (!f) return 0;
  LogWrite(f, g_DDWindowMode.load() == 0 ? "Mode : Fullscreen\n" : "Mode : Window\n");
  LogWriteF(f, "Bpp : %d\n", g_DDBpp);
  if (lpDD) {
    DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY, 0, 0, 0};
    DWORD total = 0, free = 0;
    lpDD->GetAvailableVidMem(&caps, &total, &free);
    const double mb = 1.0 / 1048576.0;
    LogWriteF(f, "VRAM Total : %.3fMB\n", double(total) * mb);
    LogWriteF(f, "VRAM Free : %.3fMB\n", double(free) * mb);
    DWORD hz = 0;
    lpDD->GetMonitorFrequency(&hz);
    LogWriteF(f, "RR : %u\n", hz);
  }
  if (lpDTCon) LogVideoAdapters(f);
  LogClose(f);
  return 1;
}

int32_t LogVideoAdapters(FILE* file) {
  if (!lpDTCon) return 0;
  return D3DLogVideoAdapters(file);
}

// Both values are 0 without a DirectDraw object. MB are truncated, so 268435456 bytes gives 256. A
// null out-pointer is skipped.
void GetVideoMemoryMB(int32_t* total, int32_t* free) {
  DWORD t = 0, f = 0;
  if (lpDD) {
    DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY, 0, 0, 0};
    lpDD->GetAvailableVidMem(&caps, &t, &f);
  }
  const double mb = 1.0 / 1048576.0;
  if (total) *total = int32_t(double(t) * mb);
  if (free) *free = int32_t(double(f) * mb);
}
