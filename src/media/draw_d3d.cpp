/*
 * Implements the Direct3D 9 drawing backend: it sets up the adapter and device, builds surface
 * records (DDSURFACEDATA with a DDTEXTUREDATA part) from sizes or picture files, and draws, fills,
 * keys, palettes and mirrors their pixels. D3DInit must run first: it fills the shared context
 * lpDTCon and the device lpDevice, and most other functions return early while either is null. A
 * frame's scene is opened lazily by the first draw or clear and closed by D3DFlip before Present.
 * Each draw sets its own render target and then returns to the context's rest target, which
 * D3DSetVirtualBack picks. Records that own textures are kept in g_TextureList until
 * D3DReleaseTexturePart removes them.
 */
#include "media/draw_d3d.h"

#include <algorithm>
#include <cstring>

#include "common/frame_timing.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "media/pixel_access.h"
#include "media/surface.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/gdi.h"

using namespace os;

// The adapter object is created in D3DInit and released in D3DEnd; D3DEnd also uses it to tell
// whether set-up got far enough to leave state behind.
IDirect3D9* lpD3D = nullptr;
IDirect3DDevice9* lpDevice = nullptr;
// Holds the records that own a texture. Create calls append one unless they are remaking it,
// D3DReleaseTexturePart removes it, and D3DMoveTextureList rewrites the entries when the record
// table moves.
std::list<DDSURFACEDATA*> g_TextureList;
// An optional hook for filling render-target rectangles. When it returns true, D3DFillRectTexture
// treats the fill as done and does not lock any pixels.
D3DRectBatchFn g_pfnD3DRectBatch = nullptr;

const char kTextureAdviceText[] =
    "テクスチャの作成に失敗しました！\nビデオカードの性能が十分ではないかもしれません。\n"
    "System.iniファイルで「Direct3D=0」に変更してDirect3Dを無効にすれば改善される可能性があります。";

namespace {

// Each record's vertex buffer holds exactly one quad, and DrawQuad locks and rewrites the whole
// buffer on every draw.
constexpr UINT kQuadBytes = 4 * sizeof(TexturedVertex);  // 112

// At exit the Direct3D state goes if DDEnd did not free it.
struct ContextReaper {
  // As a static object this runs at program exit, after D3DEnd may already have deleted the
  // context; deleting a null pointer does nothing, so either order is fine.
  ~ContextReaper() {
    delete lpDTCon;
    lpDTCon = nullptr;
  }
} g_reaper;

// Copies at most MAX_PATH - 1 characters and always writes the terminator, so dst must hold
// MAX_PATH bytes; a null source gives an empty name.
void CopyName(char* dst, const char* src) {
  std::strncpy(dst, src ? src : "", MAX_PATH - 1);
  dst[MAX_PATH - 1] = 0;
}

// Nulls the pointer after releasing it, so a second call on the same field does nothing.
template <class T>
void ReleaseInto(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A texture that cannot be made ends the game in order: the advice, then
// the close request.
void TextureAdviceAndClose() {
  // The advice is shown only when the context holds a non-empty text; the close request is posted
  // in every case.
  if (lpDTCon && !lpDTCon->strTextureAdvice.empty()) ErrBox(lpDTCon->strTextureAdvice.c_str());
  PostFailureClose("テクスチャの作成に失敗");
}

// A picture's failure line. A read that the program's end stopped fails as
// a bad file would, and is no fault of the file's: after the close the line
// goes to the trace alone, in its after-the-close form.
void LogPictureFailure(const char* format, ...) {
  char buf[kFormatBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  if (os::Ending()) TracePrintf("after the close : %s", buf);
  else LogPrintf("%s", buf);
}

// Opens the frame's scene once.
bool BeginScene() {
  if (!lpDTCon || !lpDevice) return false;
  if (lpDTCon->bInScene) return true;
  if (FAILED(lpDevice->BeginScene())) return false;
  lpDTCon->bInScene = 1;
  return true;
}

void EndScene() {
  if (!lpDTCon || !lpDTCon->bInScene) return;
  lpDevice->EndScene();
  lpDTCon->bInScene = 0;
}

// Fails for a null record, a record without a texture part, or one without a surface, so callers
// can pass any record.
bool SetTarget(DDSURFACEDATA* sd) {
  if (!sd || !sd->lpDT || !sd->lpDT->lpSurface) return false;
  return SUCCEEDED(lpDevice->SetRenderTarget(0, sd->lpDT->lpSurface));
}

// The rest target is the back buffer while the virtual back buffer is on, and the virtual back
// buffer otherwise (see D3DSetVirtualBack).
void RestTarget() {
  if (lpDTCon) SetTarget(lpDTCon->lpRestSD);
}

// A write-only, one-quad buffer in the textured-vertex format, which DrawQuad fills before each
// draw.
HRESULT MakeVertexBuffer(DDTEXTUREDATA* dt) {
  return lpDevice->CreateVertexBuffer(kQuadBytes, D3DUSAGE_WRITEONLY, kTexturedVertexFVF, D3DPOOL_MANAGED, &dt->lpVB,
                                      nullptr);
}

// Pixels of a record for reading and writing: the back buffer and textures
// that are not render targets directly, render targets through their
// system-memory copy (written back by Unlock).
class PixelLock {
 public:
  // For a render-target texture other than the back buffer, the GPU contents are read into the
  // system-memory copy first and that copy is locked. If any step fails, surface_ stays null and
  // ok() reports false.
  explicit PixelLock(DDSURFACEDATA* sd) : sd_(sd) {
    DDTEXTUREDATA* dt = sd && sd->lpDT ? sd->lpDT : nullptr;
    if (!dt || !dt->lpSurface) return;
    if (dt->bRenderTarget && sd != &BackBuffer) {
      if (!dt->lpSystemSurface || FAILED(lpDevice->GetRenderTargetData(dt->lpSurface, dt->lpSystemSurface))) {
        TraceWrite("FAILED( lpDevice->GetRenderTargetData(lpSD->lpDT->lpSurface,lpSD->lpDT->lpSystemSurface) )");
        return;
      }
      if (FAILED(dt->lpSystemSurface->LockRect(&lock_, nullptr, 0))) {
        TraceWrite("FAILED( lpSD->lpDT->lpSystemSurface->LockRect(&lock, NULL, 0) )");
        return;
      }
      surface_ = dt->lpSystemSurface;
      copyBack_ = true;
    } else {
      if (FAILED(dt->lpSurface->LockRect(&lock_, nullptr, 0))) {
        TraceWrite("FAILED( lpSD->lpDT->lpSurface->LockRect(&(lock), NULL, 0) )");
        return;
      }
      surface_ = dt->lpSurface;
    }
  }
  // Unlocking in the destructor keeps every early return balanced; Unlock may also be called by
  // hand before then.
  ~PixelLock() { Unlock(); }
  // A second call returns at once because surface_ is null. For a system copy, the edits are
  // uploaded back into the GPU surface only after the unlock.
  void Unlock() {
    if (!surface_) return;
    surface_->UnlockRect();
    if (copyBack_) lpDevice->UpdateSurface(sd_->lpDT->lpSystemSurface, nullptr, sd_->lpDT->lpSurface, nullptr);
    surface_ = nullptr;
  }
  bool ok() const { return surface_ != nullptr; }
  // The size and format accessors read surface_, so they are valid only while ok() is true.
  int width() const { return surface_->Width(); }
  int height() const { return surface_->Height(); }
  int bytes() const { return D3DFormatBytes(surface_->Format()); }
  // Rows are Pitch bytes apart, which can be more than width times bytes; for example y 3 with
  // pitch 1024 starts 3072 bytes into the lock.
  uint8_t* row(int y) const { return static_cast<uint8_t*>(lock_.pBits) + size_t(y) * lock_.Pitch; }
  int pitch() const { return lock_.Pitch; }

 private:
  DDSURFACEDATA* sd_;
  IDirect3DSurface9* surface_ = nullptr;
  D3DLOCKED_RECT lock_{};
  bool copyBack_ = false;
};

// One textured quad from src into dst, as the blits of the drawing layer
// draw it: corners at whole dots minus 0.5, texture coordinates over the
// allocated texture size, the blit colour and the stage operations of the
// state record, drawn with dst the render target for this draw only.
bool DrawQuad(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh) {
  // The source needs a texture, a vertex buffer and a non-zero allocated size, because
  // D3DQuadVertices divides by that size. The quad is written into the source's own buffer, so a
  // draw overwrites whatever the last draw from that source left there.
  DDTEXTUREDATA* s = src && src->lpDT ? src->lpDT : nullptr;
  if (!s || !s->lpTexture || !s->lpVB || !src->nTexWidth || !src->nTexHeight) return false;
  TexturedVertex quad[4];
  D3DQuadVertices(quad, x, y, w, h, src, sx, sy, sw, sh, lpDTCon->dwBltColor);
  void* data = nullptr;
  if (FAILED(s->lpVB->Lock(0, kQuadBytes, &data, 0))) return false;
  std::memcpy(data, quad, kQuadBytes);
  s->lpVB->Unlock();
  // The vertices are written before the scene and target are touched, so a failed lock leaves the
  // device state as it was.
  if (!BeginScene() || !SetTarget(dst)) return false;
  // Stage 0 combines the texture with the vertex's diffuse colour (dwBltColor) using the context's
  // colour and alpha ops; with the default white colour and modulate, texels pass through
  // unchanged.
  lpDevice->SetTextureStageState(0, D3DTSS_COLOROP, DWORD(lpDTCon->nColorOp));
  lpDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  lpDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  lpDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, DWORD(lpDTCon->nAlphaOp));
  lpDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  lpDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  lpDevice->SetTexture(0, s->lpTexture);
  lpDevice->SetStreamSource(0, s->lpVB, 0, sizeof(TexturedVertex));
  lpDevice->SetFVF(kTexturedVertexFVF);
  HRESULT hr = lpDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  // The texture is unbound and the rest target restored even when DrawPrimitive failed, so the
  // next draw starts from the same state.
  lpDevice->SetTexture(0, nullptr);
  RestTarget();
  return SUCCEEDED(hr);
}

// Gives a name only for the three back-buffer formats D3DInit can choose; any other format gives
// an empty string, which is only logged.
const char* FormatName(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_A1R5G5B5: return "A1R5G5B5";
    default: return "";
  }
}

// Releases a record that is being made again, so that the texture it held
// does not stay alive (and listed) until the device goes.
void DropOldTexture(DDSURFACEDATA* sd) {
  // Only a record that owns its texture (no lpParent) and still holds an interface is released;
  // views and empty parts are left as they are.
  if (sd->lpDT && !sd->lpParent && (sd->lpDT->lpTexture || sd->lpDT->lpVB || sd->lpDT->lpSurface)) {
    TracePrintf("%s : made again, the texture it held is released", LogName(sd->szName).c_str());
    D3DReleaseTexturePart(sd);
  }
}

// A record's texture part as a new surface starts it: its labels, memory
// and key flags, no interfaces, and unless it holds no texture a serial and
// its own vertex buffer.
HRESULT StartTexturePart(DDSURFACEDATA* sd, const char* name, const char* fileName, int32_t systemMemory,
                         int32_t colourKey, int32_t noTexture) {
  // The record must already have its texture part. Serials come from dwNextSerial, which D3DInit
  // starts at 1, so no texture shares the back buffer's serial 0.
  DDTEXTUREDATA* dt = sd->lpDT;
  CopyName(sd->szName, name);
  CopyName(sd->szFileName, fileName);
  dt->bSystemMemory = systemMemory;
  dt->lpSurface = dt->lpSystemSurface = nullptr;
  dt->lpTexture = nullptr;
  dt->lpExtra = nullptr;
  // Only the value 1 turns the colour key on; any other value leaves it off.
  dt->bColorKey = colourKey == 1;
  if (noTexture) return D3D_OK;
  // A record with no texture gets neither a serial nor a vertex buffer and keeps only its labels
  // and flags.
  dt->dwSerial = lpDTCon->dwNextSerial++;
  return MakeVertexBuffer(dt);
}

// Where a pixel lands when its cells are mirrored.
int Mirror(int v, int cell) { return cell > 0 ? (v / cell) * cell + cell - 1 - v % cell : v; }

}  // namespace

// ---------------------------------------------------------------- set-up and close

int32_t D3DInit(HWND hWnd, int32_t width, int32_t height, int32_t bpp, int32_t) {
  // Returns 1 on success and 0 on any failure, after logging why. Set-up runs in order: driver
  // check, adapter, context, present parameters, device, render states, back buffer, then the
  // virtual back buffer and WorkSD.
  const int32_t ddi = GetDdiVersion();
  if (ddi < 9) {
    LogPrintf("ビデオカードのドライバがDirectX9をサポートしていません！ %d", ddi);
    return 0;
  }
  lpD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!lpD3D) {
    LogPrintf("ビデオカードがDirectX9をサポートしていません！");
    return 0;
  }
  // Any context left from an earlier call is deleted before a new one is made.
  delete lpDTCon;
  lpDTCon = new DTCONTEXT;
  DTCONTEXT& c = *lpDTCon;
  // Opaque white with modulate ops makes a blit draw the texture's own colours until a caller
  // changes these words.
  c.dwBltColor = 0xFFFFFFFF;
  c.nColorOp = D3DTOP_MODULATE;
  c.nAlphaOp = D3DTOP_MODULATE;

  D3DPRESENT_PARAMETERS& pp = c.d3dpp;
  pp = D3DPRESENT_PARAMETERS{};
  if (g_DDWindowMode.load() == 0) {
    pp.Windowed = FALSE;
    pp.BackBufferWidth = UINT(width);
    pp.BackBufferHeight = UINT(height);
    pp.FullScreen_RefreshRateInHz = 60;
  } else {
    pp.Windowed = TRUE;
    // In a window, vertical sync needs a 60 Hz desktop. The change is tested and then applied, and
    // the rate actually read back decides whether vsync stays on.
    if (g_DDVSync) {
      // Ask the desktop for 60 Hz; the answer is read back from the adapter.
      DEVMODE dm{};
      dm.dmFields = DM_DISPLAYFREQUENCY;
      dm.dmDisplayFrequency = 60;
      if (ChangeDisplaySettings(&dm, CDS_TEST) == DISP_CHANGE_SUCCESSFUL) {
        LONG r = ChangeDisplaySettings(&dm, CDS_FULLSCREEN);
        if (r != 0) LogPrintf("ChangeDisplaySettings Err = %x", unsigned(r));
      } else {
        LogPrintf("ChangeDisplaySettings != DISP_CHANGE_SUCCESSFUL");
      }
      D3DDISPLAYMODE mode{};
      lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
      LogPrintf("RefreshRate : %d", int(mode.RefreshRate));
      if (mode.RefreshRate != 60) {
        g_DDVSync = 0;
        LogPrintf("リフレッシュレートの変更に失敗しました！垂直同期が無効になります！");
      }
    }
  }
  // With vsync, Present waits for the refresh; without it, D3DFlip paces frames itself through
  // FrameWait.
  pp.PresentationInterval = g_DDVSync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;

  c.nAdapter = D3DADAPTER_DEFAULT;
  c.devType = D3DDEVTYPE_HAL;
  if (FAILED(lpD3D->GetDeviceCaps(c.nAdapter, c.devType, &c.caps))) TraceWrite("GetDeviceCaps Err");
  // These cap flags later drive D3DRoundPow2; the dynamic-texture flag is stored for other users.
  c.bPow2 = (c.caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  c.bSquareOnly = (c.caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  c.bDynamicTexture = (c.caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
  pp.SwapEffect =
      (c.caps.Caps3 & D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD) ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;

  // 32 bits gives an X8R8G8B8 back buffer with A8R8G8B8 textures. 16 bits gives A1R5G5B5 textures
  // and, in full screen only, an R5G6B5 back buffer with its own layout in g_BackPixelFormat. Any
  // other depth fails.
  if (bpp == 32) {
    c.fmtBackBuffer = D3DFMT_X8R8G8B8;
    c.fmtTexture = D3DFMT_A8R8G8B8;
    g_PixelFormat = PixelFormatWords{16, 8, 0, 24, 255, 255, 255, 255};
  } else if (bpp == 16) {
    const bool full = g_DDWindowMode.load() == 0;
    c.fmtBackBuffer = full ? D3DFMT_R5G6B5 : D3DFMT_A1R5G5B5;
    c.fmtTexture = D3DFMT_A1R5G5B5;
    g_PixelFormat = PixelFormatWords{10, 5, 0, 15, 31, 31, 31, 1};
    g_BackPixelFormat = full ? PixelFormatWords{11, 5, 0, 16, 31, 63, 31, 0} : g_PixelFormat;
  } else {
    return 0;
  }
  pp.BackBufferFormat = c.fmtBackBuffer;
  pp.BackBufferCount = 1;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.MultiSampleQuality = 0;
  pp.hDeviceWindow = nullptr;
  pp.EnableAutoDepthStencil = FALSE;
  pp.AutoDepthStencilFormat = c.fmtBackBuffer;
  // The back buffer must be lockable because PixelLock locks the BackBuffer surface directly.
  pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;

  // The device may change the parameters it is given, so each attempt gets a fresh copy. Hardware
  // vertex processing is tried first, then software.
  D3DPRESENT_PARAMETERS asked = pp;
  if (SUCCEEDED(lpD3D->CreateDevice(c.nAdapter, c.devType, hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &asked,
                                    &lpDevice))) {
    LogPrintf("Device HAL-HARD");
  } else {
    asked = pp;
    if (FAILED(lpD3D->CreateDevice(c.nAdapter, c.devType, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &asked,
                                   &lpDevice))) {
      TraceWrite("CreateDevice Err");
      return 0;
    }
    LogPrintf("Device HAL-SOFT");
  }
  LogPrintf("%s", FormatName(c.fmtBackBuffer));
  // The stored parameters take the values the successful device actually settled on.
  pp = asked;
  c.fmtDisplay = c.fmtBackBuffer;

  D3DSetRenderStates();
  DDResetBltColor();
  DDResetColorOp();
  DDResetAlphaOp();

  // The back buffer: the device's own, no texture, serial 0.
  D3DAllocTexturePart(&BackBuffer);
  // The back buffer record owns no texture. It gets serial 0, is marked as a render target, and
  // has the screen size as both its picture size and its texture size, so DrawQuad can draw from
  // it.
  DDTEXTUREDATA* bt = BackBuffer.lpDT;
  bt->dwSerial = 0;
  bt->bRenderTarget = 1;
  BackBuffer.nWidth = BackBuffer.nTexWidth = width;
  BackBuffer.nHeight = BackBuffer.nTexHeight = height;
  BackBuffer.nMemoryType = 0;
  CopyName(BackBuffer.szName, "BackBuffer");
  if (HRESULT hr = MakeVertexBuffer(bt); FAILED(hr)) {
    LogPrintf("Back CreateVertexBuffer Err %x", unsigned(hr));
    return 0;
  }
  if (FAILED(lpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bt->lpSurface))) return 0;
  bt->lpSurface->GetDesc(&bt->desc);
  c.dwNextSerial = 1;

  // The virtual back buffer is allocated before D3DSetVirtualBack(0) makes it the rest target; its
  // surface does not exist yet, so the SetTarget in that call fails harmlessly.
  D3DAllocTexturePart(&VirBackBuffer);
  D3DSetVirtualBack(0);
  c.bCopyVirtualBack = 0;
  // Without either screen-sized texture nothing could be drawn; start-up
  // then falls back to DirectDraw.
  if (!D3DCreateSurface(&VirBackBuffer, width, height, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0)) return 0;
  CopyName(VirBackBuffer.szName, "VirBackBuffer");
  if (!D3DCreateSurface(&WorkSD, width, height, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0)) return 0;
  CopyName(WorkSD.szName, "WorkSD");

  // ShowCursor keeps a display count, so calls repeat until the count is negative and the cursor
  // is hidden in full screen.
  if (g_DDWindowMode.load() == 0)
    while (ShowCursor(FALSE) >= 0) {
    }
  return 1;
}

// Does nothing without a device. Culling is off so either winding of a quad draws, depth is off,
// and blending uses source alpha. Vertex colour feeds the diffuse term, and samplers 0 and 1 wrap
// with point filtering so dots are not smoothed.
void D3DSetRenderStates() {
  if (!lpDevice) return;
  lpDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  lpDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
  lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  lpDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  lpDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  lpDevice->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  lpDevice->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  for (DWORD s = 0; s < 2; ++s) {
    lpDevice->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    lpDevice->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    lpDevice->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    lpDevice->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  }
}

// All surfaces are released before the device, the scene is ended before the device is released,
// and the context goes last.
void D3DEnd() {
  if (!lpD3D) {
    // A set-up that failed before the adapter existed leaves no state.
    delete lpDTCon;
    lpDTCon = nullptr;
    return;
  }
  if (g_DDSurfaceTable)
    for (int32_t i = 0; i < g_DDSurfaceCount; ++i) DDReleaseSurface(&g_DDSurfaceTable[i]);
  DDReleaseSurface(&WorkSD);
  DDReleaseSurface(&VirBackBuffer);
  DDReleaseSurface(&BackBuffer);
  if (lpDevice) {
    EndScene();
    lpDevice->Release();
    lpDevice = nullptr;
  }
  lpD3D->Release();
  lpD3D = nullptr;
  delete lpDTCon;
  lpDTCon = nullptr;
}

namespace {

// The debug text of the frame limiter, while tracing is on: drawn with the
// debug sheet (slot 1 of the surface table: 16 columns of 8 x 16 cells).
constexpr int32_t kDebugSheetSlot = 1;
// Draws nothing unless tracing is on and the debug sheet has a texture; the text always goes
// straight to the real back buffer.
void DrawFrameWaitText() {
  if (!g_bTraceOn.load() || !g_DDSurfaceTable || g_DDSurfaceCount <= kDebugSheetSlot) return;
  DDSURFACEDATA* sheet = &g_DDSurfaceTable[kDebugSheetSlot];
  if (!sheet->lpDT || !sheet->lpDT->lpTexture) return;
  const FrameWaitStats s = GetFrameWaitStats();
  DDBltTextF(&BackBuffer, 0, 16, 8, 16, sheet, "FPS-Ave %u(%u)\ndwTime_OneSec %u\nnFrameCt_OneSec %u",
             unsigned(s.averageFps), unsigned(s.fps), unsigned(s.lastSecondMs), unsigned(s.frameInSecond));
}

}  // namespace

// Returns 0 only when Present reports a lost device; without a context or device it returns 1 and
// does nothing.
int32_t D3DFlip(int32_t fps, int32_t a, int32_t b) {
  if (!lpDTCon || !lpDevice) return 1;
  // The frame waits for its time first, so that the limiter's text lands in
  // the picture before the virtual back buffer is copied.
  if (!g_DDVSync) {
    while (!FrameWait(fps, a, b)) Sleep(1);
    DrawFrameWaitText();
  }
  // With the virtual back buffer on, its picture is copied onto the real back buffer, and the
  // scene is then closed so that Present shows a finished frame.
  if (lpDTCon->bVirtualBack) D3DCopyVirtualBack(&BackBuffer, &VirBackBuffer);
  EndScene();
  if (lpDevice->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) {
    // In full screen the window would be minimised here; the display host
    // shows the frame inside its own window and has nothing to minimise.
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- texture parts

void D3DAllocTexturePart(DDSURFACEDATA* sd) {
  // Allocates only when the record has no part, so an existing part and its interfaces are kept.
  if (sd && !sd->lpDT) sd->lpDT = new DDTEXTUREDATA;
}

void D3DReleaseTexturePart(DDSURFACEDATA* sd) {
  if (!sd || !sd->lpDT) return;
  DDTEXTUREDATA* dt = sd->lpDT;
  // A view (one with lpParent) shares its parent's interfaces, so only its own part is deleted. An
  // owner releases every interface, leaves the texture list and frees its index image.
  if (!sd->lpParent) {
    ReleaseInto(dt->lpTexture);
    ReleaseInto(dt->lpExtra);
    ReleaseInto(dt->lpVB);
    ReleaseInto(dt->lpSystemSurface);
    ReleaseInto(dt->lpSurface);
    const uint32_t serial = dt->dwSerial;
    // List entries are removed when they are the record itself or when they carry the same serial.
    g_TextureList.remove_if([&](DDSURFACEDATA* e) { return e == sd || (e->lpDT && e->lpDT->dwSerial == serial); });
    delete[] dt->lpIndexImage;
  }
  delete dt;
  sd->lpDT = nullptr;
}

// Called when the record table moves. Entries that pointed into the old block are moved to the
// same index in the new one, and all other entries are left alone.
void D3DMoveTextureList(const DDSURFACEDATA* oldBase, size_t count, DDSURFACEDATA* newBase) {
  if (!oldBase || !newBase || oldBase == newBase) return;
  for (DDSURFACEDATA*& e : g_TextureList) {
    // Compared as addresses: the old block is gone and is not read.
    const auto at = reinterpret_cast<uintptr_t>(e), base = reinterpret_cast<uintptr_t>(oldBase);
    // For example, an entry at oldBase + 3 becomes newBase + 3, found by dividing the byte offset
    // by the record size.
    if (at >= base && at < base + count * sizeof(DDSURFACEDATA)) e = newBase + (at - base) / sizeof(DDSURFACEDATA);
  }
}

// The corners are shifted by half a dot so texel centres meet pixel centres. With x 10 and w 20
// the quad spans 9.5 to 29.5, and with sx 0, sw 20 and a 32-wide texture, u runs from 0 to 0.625.
// The vertex order (top-left, bottom-left, top-right, bottom-right) forms the two triangles of a
// strip.
void D3DQuadVertices(TexturedVertex out[4], int32_t x, int32_t y, int32_t w, int32_t h, const DDSURFACEDATA* src,
                     int32_t sx, int32_t sy, int32_t sw, int32_t sh, D3DCOLOR c) {
  const float tw = float(src->nTexWidth), th = float(src->nTexHeight);
  const float x0 = float(x) - 0.5f, y0 = float(y) - 0.5f, x1 = float(x + w) - 0.5f, y1 = float(y + h) - 0.5f;
  const float u0 = float(sx) / tw, v0 = float(sy) / th, u1 = float(sx + sw) / tw, v1 = float(sy + sh) / th;
  out[0] = {x0, y0, 0, 1, c, u0, v0};
  out[1] = {x0, y1, 0, 1, c, u0, v1};
  out[2] = {x1, y0, 0, 1, c, u1, v0};
  out[3] = {x1, y1, 0, 1, c, u1, v1};
}

// The back buffer only needs a surface; any other record also needs to be marked as a render
// target and to own a texture.
bool D3DCanBeRenderTarget(const DDSURFACEDATA* sd) {
  return sd && sd->lpDT && sd->lpDT->lpSurface && (sd == &BackBuffer || (sd->lpDT->bRenderTarget && sd->lpDT->lpTexture));
}

namespace {
bool CreateSurfaceIn(os::D3DFORMAT own, DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey,
                     int32_t ddMemory, int32_t d3dMemory, int32_t noTexture, int32_t remake);
}  // namespace

// A normal creation leaves the format unknown, so CreateSurfaceIn uses the context's texture
// format.
bool D3DCreateSurface(DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory,
                      int32_t d3dMemory, int32_t noTexture, int32_t remake) {
  // A texture made again keeps the format it was first made in.
  const os::D3DFORMAT own = remake && sd && sd->lpDT ? sd->lpDT->fmtOwn : os::D3DFMT_UNKNOWN;
  return CreateSurfaceIn(own, sd, width, height, colourKey, ddMemory, d3dMemory, noTexture, remake);
}

// Always uses A8R8G8B8 whatever the screen depth, and is never a remake.
bool D3DCreateFullAlphaSurface(DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey,
                               int32_t d3dMemory) {
  return CreateSurfaceIn(D3DFMT_A8R8G8B8, sd, width, height, colourKey, 0, d3dMemory, 0, 0);
}

namespace {
// On a first creation, the texture a record held before is dropped and the part is started fresh;
// a remake keeps the part and its labels. A record with no texture only takes its sizes. Otherwise
// the texture size is rounded for the card, the texture is made, and its surface and description
// are read.
bool CreateSurfaceIn(os::D3DFORMAT own, DDSURFACEDATA* sd, int32_t width, int32_t height, int32_t colourKey,
                     int32_t ddMemory, int32_t d3dMemory, int32_t noTexture, int32_t remake) {
  if (!sd || !lpDTCon || !lpDevice) return false;
  DTCONTEXT& c = *lpDTCon;
  if (!remake) DropOldTexture(sd);
  D3DAllocTexturePart(sd);
  DDTEXTUREDATA* dt = sd->lpDT;
  dt->fmtOwn = own;
  const os::D3DFORMAT format = own != D3DFMT_UNKNOWN ? own : c.fmtTexture;
  if (!remake && FAILED(StartTexturePart(sd, "OffScreen", "", d3dMemory, colourKey, noTexture))) {
    LogPrintf("CreateVertexBuffer Err");
    return false;
  }
  if (noTexture) {
    sd->nWidth = sd->nTexWidth = width;
    sd->nHeight = sd->nTexHeight = height;
    sd->nMemoryType = ddMemory;
    return true;
  }
  int32_t tw = width, th = height;
  D3DRoundPow2(&tw, &th);
  if (!D3DCheckTextureSize(tw, th)) LogPrintf("上記の理由でテクスチャの描画が失敗する可能性があります。(空)");
  bool made = false;
  // Both video types try a render-target texture in the default pool. Running out of video memory
  // falls through to system memory, while any other failure ends the call.
  if (d3dMemory == DTMEMORYTYPE_VIDEO_RT || d3dMemory == DTMEMORYTYPE_VIDEO_NORT) {
    if (d3dMemory == DTMEMORYTYPE_VIDEO_NORT) dt->bSystemMemory = 0;
    dt->bRenderTarget = 1;
    HRESULT hr = D3DXCreateTexture(lpDevice, UINT(tw), UINT(th), 1, D3DUSAGE_RENDERTARGET, format,
                                   D3DPOOL_DEFAULT, &dt->lpTexture);
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
      LogPrintf("VRAM不足のためシステムメモリにテクスチャを作成します。(空)");
      dt->bSystemMemory = 1;
    } else if (FAILED(hr)) {
      return false;
    } else {
      made = true;
    }
  }
  // On a remake the system-memory path is skipped, and the texture the record already holds is
  // kept.
  if (dt->bSystemMemory && !remake) {
    dt->bRenderTarget = 0;
    HRESULT hr = D3DXCreateTexture(lpDevice, UINT(tw), UINT(th), 1, D3DUSAGE_DYNAMIC, format,
                                   D3DPOOL_SYSTEMMEM, &dt->lpTexture);
    if (FAILED(hr)) {
      LogPrintf("D3DXCreateTexture Err hr = %x", unsigned(hr));
      TextureAdviceAndClose();
      return false;
    }
    made = true;
  }
  if (made) {
    if (HRESULT hr = dt->lpTexture->GetSurfaceLevel(0, &dt->lpSurface); FAILED(hr)) {
      LogPrintf("GetSurfaceLevel Err hr = %x", unsigned(hr));
      return false;
    }
    dt->lpSurface->GetDesc(&dt->desc);
    // A video texture also gets a system-memory surface of the same size and format, which
    // PixelLock needs to read and write its pixels.
    if (!dt->bSystemMemory && !remake) {
      HRESULT hr = lpDevice->CreateOffscreenPlainSurface(dt->desc.Width, dt->desc.Height, dt->desc.Format,
                                                         D3DPOOL_SYSTEMMEM, &dt->lpSystemSurface, nullptr);
      if (FAILED(hr)) {
        LogPrintf("CreateOffscreenPlainSurface Err hr = %x", unsigned(hr));
        TextureAdviceAndClose();
        return false;
      }
    }
  } else if (!dt->lpTexture) {
    return false;
  }
  sd->nWidth = width;
  sd->nHeight = height;
  sd->nTexWidth = int32_t(dt->desc.Width);
  sd->nTexHeight = int32_t(dt->desc.Height);
  // A new render target is cleared to the key colour so it starts with a known picture.
  if (D3DCanBeRenderTarget(sd) && BeginScene() && SetTarget(sd)) {
    lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, c.dwKeyColor, 1.0f, 0);
    RestTarget();
  }
  if (!remake) g_TextureList.push_back(sd);
  return true;
}
}  // namespace

// Returns 0 on success, CREATESURFACE_ERR or LOADIMAGE_ERR, the HRESULT of a failed texture load,
// or 1 when mirroring fails. The bitmap is loaded only to learn the picture's size; D3DX then
// reads the file itself.
int32_t D3DCreateSurfaceFromFile(DDSURFACEDATA* sd, const char* fileName, int32_t colourKey, int32_t bpp,
                                 int32_t ddMemory, int32_t d3dMemory, int32_t noTexture, int32_t indexImage,
                                 int32_t mirrorWidth, int32_t mirrorHeight, int32_t remake) {
  if (!sd || !fileName || !lpDTCon || !lpDevice) return CREATESURFACE_ERR;
  DTCONTEXT& c = *lpDTCon;
  if (!remake) DropOldTexture(sd);
  D3DAllocTexturePart(sd);
  DDTEXTUREDATA* dt = sd->lpDT;
  if (!remake) {
    // A managed texture is not a system-memory one: only the system type
    // keeps the flag, as for blank surfaces.
    HRESULT hr = StartTexturePart(sd, "OffScreenFromFile", fileName, d3dMemory == DTMEMORYTYPE_SYSTEM, colourKey,
                                  noTexture);
    if (FAILED(hr)) {
      LogPrintf("CreateVertexBuffer Err %x", unsigned(hr));
      return CREATESURFACE_ERR;
    }
  }
  HBITMAP bmp = LoadGameBitmap(fileName);
  if (!bmp) {
    // An empty file name fails without a log line.
    if (fileName[0]) LogPictureFailure("LoadImage Err %s", LogName(fileName).c_str());
    return LOADIMAGE_ERR;
  }
  const int32_t bw = bmp->image.width, bh = bmp->image.height;
  DeleteObject(bmp);

  if (noTexture) {
    sd->nWidth = sd->nTexWidth = bw;
    sd->nHeight = sd->nTexHeight = bh;
  } else {
    int32_t tw = bw, th = bh;
    D3DRoundPow2(&tw, &th);
    if (!D3DCheckTextureSize(tw, th))
      LogPrintf("上記の理由でテクスチャの描画が失敗する可能性があります。(%s)", LogName(fileName).c_str());
    // In 16 bits the key is the colour taken from an 8-bit file's palette by D3DSetTrans;
    // otherwise it is the transparent colour. D3DX turns pixels of exactly that colour
    // transparent.
    const RGBTRIPLE& k = g_DDBpp == 16 ? c.rgbConfigured : c.rgbTransmit;
    const D3DCOLOR key = D3DCOLOR_ARGB(255, k.rgbtRed, k.rgbtGreen, k.rgbtBlue);
    bool system = d3dMemory == DTMEMORYTYPE_SYSTEM;
    bool made = false;
    // VIDEO_NORT is only logged and then loads like any other video request.
    if (d3dMemory == DTMEMORYTYPE_VIDEO_NORT)
      TraceWrite("DDCreateSurfaceFromFile Err DTMEMORYTYPE_VIDEO_NORTの指定は未対応です。DTMEMORYTYPE_VIDEO_RTでテクスチャを作成します。");
    // Pictures go into the managed pool and are never render targets, so PixelLock locks them
    // directly.
    if (!system) {
      dt->bRenderTarget = 0;
      HRESULT hr = D3DXCreateTextureFromFileExA(lpDevice, fileName, UINT(tw), UINT(th), 1, 0, c.fmtTexture,
                                                D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, key, nullptr,
                                                nullptr, &dt->lpTexture);
      if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        LogPrintf("VRAM不足のためシステムメモリにテクスチャを作成します。(%s)", LogName(fileName).c_str());
        system = true;
        dt->bSystemMemory = 1;
      } else if (FAILED(hr)) {
        LogPictureFailure("テクスチャの作成に失敗。(%s)", LogName(fileName).c_str());
        return hr;
      } else {
        made = true;
      }
    }
    if (system && !remake) {
      dt->bRenderTarget = 0;
      HRESULT hr = D3DXCreateTextureFromFileExA(lpDevice, fileName, UINT(tw), UINT(th), 1, D3DUSAGE_DYNAMIC,
                                                c.fmtTexture, D3DPOOL_SYSTEMMEM, D3DX_FILTER_NONE, D3DX_DEFAULT,
                                                key, nullptr, nullptr, &dt->lpTexture);
      if (FAILED(hr)) {
        LogPictureFailure("D3DXCreateTextureFromFileEx Err %x %s", unsigned(hr), LogName(fileName).c_str());
        TextureAdviceAndClose();
        return hr;
      }
      made = true;
    }
    if (made) {
      if (FAILED(dt->lpTexture->GetSurfaceLevel(0, &dt->lpSurface))) return CREATESURFACE_ERR;
      dt->lpSurface->GetDesc(&dt->desc);
    } else if (!dt->lpTexture) {
      return CREATESURFACE_ERR;
    }
    sd->nWidth = bw;
    sd->nHeight = bh;
    sd->nTexWidth = int32_t(dt->desc.Width);
    sd->nTexHeight = int32_t(dt->desc.Height);
    // Mirroring loads the file again into a temporary record and writes its cells, flipped, into
    // this one.
    if (made && (mirrorWidth || mirrorHeight)) {
      DDSURFACEDATA temp;
      // The temporary load passes zero mirror sizes, so it does not mirror again and the call
      // cannot recurse further.
      bool ok = D3DCreateSurfaceFromFile(&temp, fileName, colourKey, bpp, ddMemory, d3dMemory, 0, 0, 0, 0, 0) == 0 &&
                D3DMirrorCells(sd, &temp, mirrorWidth, mirrorHeight);
      DDReleaseSurface(&temp);
      if (!ok) {
        LogPictureFailure("CreateMirror Err");
        return 1;
      }
    }
    if (!remake) g_TextureList.push_back(sd);
  }
  // The mirror sizes and memory type are recorded even when there is no texture.
  sd->nMirrorWidth = mirrorWidth;
  sd->nMirrorHeight = mirrorHeight;
  sd->nMemoryType = ddMemory;
  // The index image is built only on request and never for 8-bit pictures.
  if (indexImage && bpp != 8) D3DMakePalIndexImage(sd);
  return 0;
}

// ---------------------------------------------------------------- colours and fills

uint32_t D3DPalNumToRGB(uint32_t n) {
  // Numbers above 255 are traced and give 0.
  if (n > 255) {
    TracePrintf("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = %d", int(n));
    return 0;
  }
  // Entry 0 stands for the clear colour rather than a palette colour.
  if (n == 0) return lpDTCon ? lpDTCon->dwClearColor : 0;
  const PALETTEENTRY& e = g_Palette[n];
  return D3DCOLOR_ARGB(255, e.peRed, e.peGreen, e.peBlue);
}

D3DCOLOR D3DColorFrom16(uint16_t v) {
  const PixelFormatWords& pf = g_PixelFormat;
  // Widens a channel to 8 bits by repeating its top bits. For 5 bits, 31 gives 248 | 7 = 255 and
  // 16 gives 128 | 4 = 132.
  auto widen = [](uint32_t c, int32_t max) -> uint32_t {
    if (max <= 0) return 0;
    // 5 or 6 bits to 8 by repeating the high bits, as the device widens.
    int bits = 0;
    while ((1 << bits) - 1 < max) ++bits;
    uint32_t w = c << (8 - bits);
    return w | (w >> bits);
  };
  uint32_t r = widen((v >> pf.nRShift) & uint32_t(pf.nRMax), pf.nRMax);
  uint32_t g = widen((v >> pf.nGShift) & uint32_t(pf.nGMax), pf.nGMax);
  uint32_t b = widen((v >> pf.nBShift) & uint32_t(pf.nBMax), pf.nBMax);
  // A one-bit alpha gives 255 when set and 0 when clear; a layout without alpha is always opaque.
  uint32_t a = pf.nAMax ? (((v >> pf.nAShift) & uint32_t(pf.nAMax)) ? 255u : 0u) : 255u;
  return D3DCOLOR_ARGB(a, r, g, b);
}

D3DCOLOR D3DKeyedCopyClearColor(const DDSURFACEDATA* dst) {
  if (!lpDTCon) return 0;
  const bool back = dst == &BackBuffer;
  // In 16 bits the back buffer uses the 16-bit key and other records use the 16-bit transparent
  // value, both widened. In 32 bits the back buffer uses the key colour and others the clear
  // colour. Any other depth gives 0.
  if (g_DDBpp == 16) return back ? D3DColorFrom16(lpDTCon->wKeyColor16) : D3DColorFrom16(lpDTCon->wTransmit_16);
  if (g_DDBpp == 32) return back ? lpDTCon->dwKeyColor : lpDTCon->dwClearColor;
  return 0;
}

void D3DFillRectTexture(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
  if (!lpDTCon || !lpDevice) return;
  // A view is replaced by its parent first, then the back buffer by the virtual one when that is
  // on.
  D3DResolveViewSD(&dst);
  D3DResolveBackSD(&dst);
  if (!dst || !dst->lpDT || !dst->lpDT->lpSurface) return;
  const DTCONTEXT& c = *lpDTCon;
  // Render targets try a device clear or the batch hook first. Other records, and targets neither
  // path handles, are filled by locking their pixels.
  if (D3DCanBeRenderTarget(dst)) {
    // The rectangle is cut to the surface on all four sides: a start left of
    // or above the surface moves in without moving the far edge out.
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, dst->nWidth), y1 = std::min<int64_t>(int64_t(y) + h, dst->nHeight);
    x = std::clamp(x, 0, dst->nWidth);
    y = std::clamp(y, 0, dst->nHeight);
    w = int32_t(std::max<int64_t>(x1 - x, 0));
    h = int32_t(std::max<int64_t>(y1 - y, 0));
    // A colour-keyed target filled with its transparent value is cleared directly, so the key
    // survives without any pixel packing.
    if (dst->lpDT->bColorKey && (g_DDBpp == 16 || g_DDBpp == 32) &&
        color == (dst == &BackBuffer ? c.dwKeyColor : c.dwClearColor)) {
      if (!BeginScene() || !SetTarget(dst)) return;
      D3DRECT r{x, y, x + w, y + h};
      if (w > 0 && h > 0) lpDevice->Clear(1, &r, D3DCLEAR_TARGET, color, 1.0f, 0);
      RestTarget();
      return;
    }
    if (g_pfnD3DRectBatch && g_pfnD3DRectBatch(dst, x, y, w, h, color)) return;
  }
  PixelLock lock(dst);
  if (!lock.ok()) return;
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + w, lock.width()));
  const int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + h, lock.height()));
  if (x0 >= x1 || y0 >= y1) return;
  if (lock.bytes() == 4) {
    for (int32_t yy = y0; yy < y1; ++yy) std::fill_n(reinterpret_cast<uint32_t*>(lock.row(yy)) + x0, x1 - x0, color);
  } else if (lock.bytes() == 2) {
    // A full-screen 16-bit back buffer has its own layout. Each channel is scaled from 8 bits by
    // max / 255; red 128 with max 31 gives 15.
    const PixelFormatWords& pf = dst == &BackBuffer && g_DDWindowMode.load() == 0 ? g_BackPixelFormat : g_PixelFormat;
    auto ch = [](uint32_t v, int32_t max, int32_t shift) { return (v * uint32_t(max) / 255) << shift; };
    const uint16_t v = uint16_t(ch((color >> 16) & 255, pf.nRMax, pf.nRShift) | ch((color >> 8) & 255, pf.nGMax, pf.nGShift) |
                                ch(color & 255, pf.nBMax, pf.nBShift) | ch(color >> 24, pf.nAMax, pf.nAShift));
    for (int32_t yy = y0; yy < y1; ++yy) std::fill_n(reinterpret_cast<uint16_t*>(lock.row(yy)) + x0, x1 - x0, v);
  }
}

// ---------------------------------------------------------------- the transparent colour and the palette

void D3DSetTransmit(BYTE cbRed, BYTE cbGreen, BYTE cbBlue) {
  if (!lpDTCon) return;
  DTCONTEXT& c = *lpDTCon;
  c.rgbTransmit = RGBTRIPLE{cbBlue, cbGreen, cbRed};
  TracePrintf("SetTrans lpDTCon->rgbTransmit.rgbtRed = %d,lpDTCon->rgbTransmit.rgbtGreen = %d,"
              "lpDTCon->rgbTransmit.rgbtBlue = %d",
              cbRed, cbGreen, cbBlue);
  c.dwClearColor = 0;
  c.dwKeyColor = D3DCOLOR_ARGB(255, cbRed, cbGreen, cbBlue);
  c.wTransmit_16 = 0;
  const PixelFormatWords& pf = g_PixelFormat;
  if (g_DDBpp == 16) {
    // In 16 bits, each given value is masked to its channel's maximum and shifted into place, with
    // the alpha bit set when the format has one.
    c.wKeyColor16 = uint16_t((cbRed & pf.nRMax) << pf.nRShift | (cbGreen & pf.nGMax) << pf.nGShift |
                             (cbBlue & pf.nBMax) << pf.nBShift | (pf.nAMax ? 1 << pf.nAShift : 0));
  } else if (g_DDBpp == 32) {
    c.wKeyColor16 = 0;
    // In 32 bits the program-wide transparent colour becomes the clear colour.
    g_dwTransColor = c.dwClearColor;
  }
}

// The top-left pixel of the picture sets the transparent colour; returns false if the picture
// cannot be loaded or locked.
bool D3DSetTrans(const char* fileName) {
  if (!lpDTCon) return false;
  DDSURFACEDATA temp;
  if (D3DCreateSurfaceFromFile(&temp, fileName, 0, g_DDBpp, 1, DTMEMORYTYPE_SYSTEM, 0, 0, 0, 0, 0) != 0) {
    DDReleaseSurface(&temp);
    TracePrintf("%s 作成失敗！", LogName(fileName).c_str());
    return false;
  }
  PixelLock lock(&temp);
  if (!lock.ok()) {
    DDReleaseSurface(&temp);
    TraceWrite("Lock 失敗！");
    return false;
  }
  const uint8_t* p = lock.row(0);
  if (g_DDBpp == 32) {
    // 32-bit pixels are stored blue, green, red in byte order.
    D3DSetTransmit(p[2], p[1], p[0]);
  } else if (g_DDBpp == 16) {
    const uint16_t v = *reinterpret_cast<const uint16_t*>(p);
    g_dwTransColor = v;
    // An 8-bit file's first palette entry becomes the colour that 16-bit picture loads key on.
    HBITMAP bmp = LoadGameBitmap(fileName);
    if (bmp && bmp->image.bitCount == 8 && !bmp->image.colors.empty()) {
      const RGBQUAD& e = bmp->image.colors[0];
      lpDTCon->rgbConfigured = RGBTRIPLE{e.rgbBlue, e.rgbGreen, e.rgbRed};
    }
    DeleteObject(bmp);
    const PixelFormatWords& pf = g_PixelFormat;
    D3DSetTransmit(BYTE((v >> pf.nRShift) & pf.nRMax), BYTE((v >> pf.nGShift) & pf.nGMax),
                   BYTE((v >> pf.nBShift) & pf.nBMax));
    TracePrintf("SetTrans(filename) lpDTCon->wTransmit_16 = (%x)", unsigned(lpDTCon->wTransmit_16));
  }
  // The lock is released before the temporary record, because unlocking after the release would
  // touch a surface that is already gone.
  lock.Unlock();
  DDReleaseSurface(&temp);
  return true;
}

// Does nothing when the file cannot be loaded or no palette is given. Only an 8-bit file changes
// the 256 entries, before the picture and the palette are both passed to DDSetPalette_UnPal.
void D3DLoadPalette(PALETTEENTRY* palette, const char* fileName) {
  HBITMAP bmp = LoadGameBitmap(fileName);
  if (!bmp || !palette) {
    DeleteObject(bmp);
    return;
  }
  if (bmp->image.bitCount == 8) {
    // Entries the file's colour table lacks are black; nothing is read past it.
    const auto& colors = bmp->image.colors;
    for (size_t i = 0; i < 256; ++i)
      palette[i] = i < colors.size() ? PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 255}
                                     : PALETTEENTRY{0, 0, 0, 255};
  }
  DeleteObject(bmp);
  DDSURFACEDATA temp;
  if (D3DCreateSurfaceFromFile(&temp, fileName, 0, g_DDBpp, 1, DTMEMORYTYPE_SYSTEM, 0, 0, 0, 0, 0) == 0)
    DDSetPalette_UnPal(palette, &temp);
  DDReleaseSurface(&temp);
}

// Writes, for each pixel, the index of the first palette entry with exactly the same colour.
// Pixels with no match stay 0, and a zero 16-bit pixel in a keyed record is skipped. Returns 1 on
// success and 0 for other depths or a missing part.
int32_t D3DMakePalIndexImage(DDSURFACEDATA* sd) {
  if (!sd || !sd->lpDT || (g_DDBpp != 16 && g_DDBpp != 32)) return 0;
  PixelLock lock(sd);
  if (!lock.ok()) {
    MemoryErr();
    return 0;
  }
  DDTEXTUREDATA* dt = sd->lpDT;
  const int bytes = lock.bytes();
  const int pitchPx = lock.pitch() / bytes;
  const int h = std::min(sd->nHeight, lock.height()), w = std::min(sd->nWidth, lock.width());
  delete[] dt->lpIndexImage;
  // Rows of the index image are the lock's pitch in pixels apart, so an index sits at the same row
  // and column as its pixel.
  dt->lpIndexImage = new uint8_t[size_t(sd->nHeight) * pitchPx]();
  const PixelFormatWords& pf = g_PixelFormat;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = lock.row(y);
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      if (bytes == 2) {
        uint32_t v = reinterpret_cast<const uint16_t*>(row)[x];
        if (v == 0 && dt->bColorKey) continue;  // stays 0
        // A 5-bit channel is scaled to 8 bits by 255 / max; 16 gives 131. This widens differently
        // from D3DColorFrom16, so a palette colour must match this scaled value to be found.
        r = int(((v >> pf.nRShift) & pf.nRMax) * 255 / pf.nRMax);
        g = int(((v >> pf.nGShift) & pf.nGMax) * 255 / pf.nGMax);
        b = int(((v >> pf.nBShift) & pf.nBMax) * 255 / pf.nBMax);
      } else {
        const uint8_t* p = row + size_t(x) * 4;
        b = p[0], g = p[1], r = p[2];
      }
      for (int i = 0; i < 256; ++i)
        if (g_Palette[i].peRed == r && g_Palette[i].peGreen == g && g_Palette[i].peBlue == b) {
          dt->lpIndexImage[size_t(y) * pitchPx + x] = uint8_t(i);
          break;
        }
    }
  }
  return 1;
}

bool D3DMirrorCells(DDSURFACEDATA* dst, DDSURFACEDATA* src, int32_t cellWidth, int32_t cellHeight) {
  // Zero or negative sizes in both directions mean there is nothing to mirror, and the call
  // succeeds without touching either record.
  if (cellWidth <= 0 && cellHeight <= 0) return true;
  if (!dst || !src || !dst->lpDT || !src->lpDT) return false;
  // Each cell is copied flipped in its own place: left to right for a cell
  // width, top to bottom for a cell height, both when both are given. What
  // lies outside whole cells keeps the transparent value.
  PixelLock s(src);
  PixelLock d(dst);
  if (!s.ok() || !d.ok() || s.bytes() != d.bytes()) return false;
  const int bytes = d.bytes();
  const int w = std::min({src->nWidth, dst->nWidth, s.width(), d.width()});
  const int h = std::min({src->nHeight, dst->nHeight, s.height(), d.height()});
  const int cw = cellWidth > 0 ? cellWidth : 0, ch = cellHeight > 0 ? cellHeight : 0;
  // For example, width 10 with cell width 4 mirrors columns 0 to 7, and columns 8 and 9 stay zero.
  const int wholeW = cw ? w / cw * cw : w, wholeH = ch ? h / ch * ch : h;
  // The whole destination is zeroed first, so every pixel outside whole cells ends up 0.
  for (int y = 0; y < d.height(); ++y) std::memset(d.row(y), 0, size_t(d.width()) * bytes);
  for (int y = 0; y < wholeH; ++y) {
    const uint8_t* sr = s.row(y);
    uint8_t* dr = d.row(Mirror(y, ch));
    for (int x = 0; x < wholeW; ++x) std::memcpy(dr + size_t(Mirror(x, cw)) * bytes, sr + size_t(x) * bytes, bytes);
  }
  return true;
}

// ---------------------------------------------------------------- the display report

int32_t D3DLogVideoAdapters(FILE* file) {
  // Returns 0 without a context, adapter or file, and 1 once the report is written.
  if (!lpDTCon || !lpD3D || !file) return 0;
  const DTCONTEXT& c = *lpDTCon;
  // No diagnostics provider exists here: the DirectX version line is left out.
  LogWriteF(file, "TextureMem : %dMB\n", lpDevice ? int(lpDevice->GetAvailableTextureMem() >> 20) : 0);
  static const struct {
    const char* code;
    DWORD usage;
  } kUsages[] = {{"AU", D3DUSAGE_AUTOGENMIPMAP}, {"DE", D3DUSAGE_DEPTHSTENCIL}, {"DM", D3DUSAGE_DMAP},
                 {"DO", D3DUSAGE_DONOTCLIP},     {"DY", D3DUSAGE_DYNAMIC},      {"NP", D3DUSAGE_NPATCHES},
                 {"PO", D3DUSAGE_POINTS},        {"RT", D3DUSAGE_RTPATCHES},    {"RE", D3DUSAGE_RENDERTARGET},
                 {"SO", D3DUSAGE_SOFTWAREPROCESSING}, {"WR", D3DUSAGE_WRITEONLY}};
  // Each adapter is listed with its description, driver, texture limits and cap flags, then one
  // line per usage.
  const UINT count = lpD3D->GetAdapterCount();
  for (UINT i = 0; i < count; ++i) {
    LogWriteF(file, "---デバイス%d\n", int(i));
    D3DADAPTER_IDENTIFIER9 id{};
    lpD3D->GetAdapterIdentifier(i, 0, &id);
    LogWriteF(file, "Description : %s\n", id.Description);
    LogWriteF(file, "Driver : %s %d\n", id.Driver, int32_t(uint32_t(id.DriverVersion)));
    D3DCAPS9 caps{};
    lpD3D->GetDeviceCaps(i, c.devType, &caps);
    LogWriteF(file, "TextureMaxSize : (%d,%d)\n", int(caps.MaxTextureWidth), int(caps.MaxTextureHeight));
    LogWriteF(file, "TextureMaxBlend : (%d,%d)\n", int(caps.MaxTextureBlendStages), int(caps.MaxSimultaneousTextures));
    if (caps.Caps3 & D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD) LogWrite(file, "D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD\n");
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) LogWrite(file, "D3DPTEXTURECAPS_POW2\n");
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) LogWrite(file, "D3DPTEXTURECAPS_SQUAREONLY\n");
    if (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) LogWrite(file, "D3DCAPS2_DYNAMICTEXTURES\n");
    for (const auto& u : kUsages) {
      std::string line;
      for (D3DRESOURCETYPE kind : {D3DRTYPE_SURFACE, D3DRTYPE_TEXTURE}) {
        // Each usage is checked as a surface and as a texture in the display format, and marked
        // available, not available, invalid call or other.
        HRESULT hr = lpD3D->CheckDeviceFormat(c.nAdapter, c.devType, c.fmtDisplay, u.usage, kind, c.fmtDisplay);
        line += u.code;
        line += kind == D3DRTYPE_SURFACE ? "-SU" : "-TE";
        line += hr == D3D_OK ? "○ " : hr == D3DERR_NOTAVAILABLE ? "× " : hr == D3DERR_INVALIDCALL ? "？ " : "－ ";
      }
      line += "\n";
      LogWrite(file, line.c_str());
    }
  }
  return 1;
}

// ---------------------------------------------------------------- blit words, virtual back buffer, sizes

void D3DSetBltWord(D3DBltWord word, uint32_t value) {
  // Unknown words are ignored. The values take effect at the next DrawQuad.
  if (!lpDTCon) return;
  switch (word) {
    case D3DBLTWORD_COLOR: lpDTCon->dwBltColor = value; break;
    case D3DBLTWORD_COLOROP: lpDTCon->nColorOp = int32_t(value); break;
    case D3DBLTWORD_ALPHAOP: lpDTCon->nAlphaOp = int32_t(value); break;
  }
}

void D3DSetVirtualBack(int32_t on) {
  if (!lpDTCon) return;
  // Turning the virtual back buffer off first copies its pending picture onto the real back buffer
  // so nothing drawn is lost.
  if (lpDTCon->bVirtualBack && !on && VirBackBuffer.lpDT && VirBackBuffer.lpDT->lpSurface)
    D3DCopyVirtualBack(&BackBuffer, &VirBackBuffer);
  lpDTCon->bVirtualBack = on;
  // The virtual texture is never the current target while it may be drawn from.
  lpDTCon->lpRestSD = on ? &BackBuffer : &VirBackBuffer;
  RestTarget();
}

int32_t D3DResolveBackSD(DDSURFACEDATA** sd) {
  // Returns 1 when the back buffer was redirected to the virtual one, and 0 when the pointer was
  // left as it was.
  if (!lpDTCon || !sd || *sd != &BackBuffer || !lpDTCon->bVirtualBack) return 0;
  *sd = &VirBackBuffer;
  return 1;
}

void D3DResolveViewSD(DDSURFACEDATA** sd) {
  // Only one level is followed, so a view of a view ends at its direct parent.
  if (sd && *sd && (*sd)->lpParent) *sd = (*sd)->lpParent;
}

void D3DCopyVirtualBack(DDSURFACEDATA* dst, DDSURFACEDATA* src) {
  if (!lpDTCon || !dst || !src) return;
  // The copy draws with the alpha op disabled and bCopyVirtualBack set, then resets the alpha op
  // and clears the flag.
  lpDTCon->nAlphaOp = D3DTOP_DISABLE;
  lpDTCon->bCopyVirtualBack = 1;
  DrawQuad(dst, 0, 0, src->nWidth, src->nHeight, src, 0, 0, src->nWidth, src->nHeight);
  DDResetAlphaOp();
  lpDTCon->bCopyVirtualBack = 0;
}

void D3DRoundPow2(int32_t* width, int32_t* height) {
  if (!lpDTCon || !width || !height) return;
  // Rounds up to the next power of two: 100 gives 128, while 64 and 0 stay as they are.
  auto up = [](int32_t v) {
    uint32_t u = uint32_t(v);
    if ((u & (u - 1)) == 0) return v;  // a power of two, or 0
    uint32_t top = 1;
    while (u >>= 1) top <<= 1;
    return int32_t(top << 1);
  };
  if (lpDTCon->bPow2) {
    *width = up(*width);
    *height = up(*height);
  }
  // Square-only cards take the larger side for both, after any power-of-two rounding.
  if (lpDTCon->bSquareOnly) *width = *height = std::max(*width, *height);
}

// Without a context every size passes. Each side over the card's limit is logged, and the result
// is false if either one is.
bool D3DCheckTextureSize(int32_t width, int32_t height) {
  if (!lpDTCon) return true;
  bool ok = true;
  if (width > int64_t(lpDTCon->caps.MaxTextureWidth)) {
    LogPrintf("このビデオカードでは横幅%dを超える画像はサポートされていません！", int(lpDTCon->caps.MaxTextureWidth));
    ok = false;
  }
  if (height > int64_t(lpDTCon->caps.MaxTextureHeight)) {
    LogPrintf("このビデオカードでは縦幅%dを超える画像はサポートされていません！", int(lpDTCon->caps.MaxTextureHeight));
    return false;
  }
  return ok;
}
