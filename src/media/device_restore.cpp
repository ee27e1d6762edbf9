#include "media/device_restore.h"

#include <vector>

#include "common/draw_state.h"
#include "common/log.h"
#include "common/main_window.h"
#include "media/draw_d3d.h"
#include "media/font.h"
#include "media/surface.h"
#include "platform/window.h"

cRestoreSources g_RestoreSources;

namespace {

template <class T>
void ReleaseInto(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

os::DirectDrawSurface* SurfaceOf(const DDSURFACEDATA* sd) {
  return sd && sd->lpDDData ? sd->lpDDData->lpSurface : nullptr;
}

// What the reset throws away: every texture outside system memory (the
// system-memory copies of render targets stay), the fonts' device objects'
// hold on the device, and the back buffer.
void ReleaseDeviceObjects() {
  for (DDSURFACEDATA* sd : g_TextureList) {
    DDTEXTUREDATA* dt = sd->lpDT;
    if (!dt || dt->bSystemMemory) continue;
    ReleaseInto(dt->lpSurface);
    ReleaseInto(dt->lpTexture);
  }
  for (Font* f : g_FontList) {
    if (f->m_lpD3DXFont)
      if (os::HRESULT hr = f->m_lpD3DXFont->OnLostDevice(); hr != os::D3D_OK)
        TracePrintf("lpFont->OnLostDevice hr = %d", int(hr));
    if (f->m_lpSprite)
      if (os::HRESULT hr = f->m_lpSprite->OnLostDevice(); hr != os::D3D_OK)
        TracePrintf("lpFont->OnLostDevice hr = %d", int(hr));
  }
  if (BackBuffer.lpDT) ReleaseInto(BackBuffer.lpDT->lpSurface);
}

// Makes every listed texture again, in list order. Remaking adds nothing to
// the list and keeps what the reset left (system-memory textures and copies,
// names, serials, vertex buffers). A record that cannot be made is traced
// and the others are still made.
void RemakeTextures() {
  // A mirrored bitmap is made through a temporary texture that joins the
  // list for a moment: walk a copy.
  const std::vector<DDSURFACEDATA*> records(g_TextureList.begin(), g_TextureList.end());
  for (DDSURFACEDATA* sd : records) {
    DDTEXTUREDATA* dt = sd->lpDT;
    if (!dt) continue;
    const int32_t d3dMemory = dt->bSystemMemory ? DTMEMORYTYPE_SYSTEM : DTMEMORYTYPE_VIDEO_RT;
    const int32_t noTexture = sd->lpParent != nullptr;
    bool ok;
    if (sd->szFileName[0]) {
      ok = DDCreateSurfaceFromFile(sd, sd->szFileName, dt->bColorKey, g_DDBpp, sd->nMemoryType, d3dMemory,
                                   noTexture, 0, sd->nMirrorWidth, sd->nMirrorHeight, 1) == 0;
    } else {
      ok = DDCreateSurface(sd, sd->nWidth, sd->nHeight, dt->bColorKey, sd->nMemoryType, d3dMemory, noTexture, 1);
      sd->bLost = 1;
    }
    if (!ok) TraceWrite("Err");
  }
}

// The digit strips came back blank: each is drawn again with its font.
void RedrawDigitStrips() {
  const cRestoreSources& s = g_RestoreSources;
  if (!s.digits || !s.digitFonts) return;
  for (int32_t k = 0; k < s.digitCount; ++k) {
    DDSURFACEDATA* sd = &s.digits[k];
    if (!sd->bLost) continue;
    DrawDigitStrip(sd, &s.digitFonts[k]);
    sd->bLost = 0;
  }
}

}  // namespace

int32_t DDRestoreSurface() {
  TraceWrite("Restore In");
  if (!lpDTCon || !lpDevice) {
    TraceWrite("DDではDDRestoreSurfaceは未対応");
    return 1;
  }
  // Asked before anything is released: a device that cannot be reset yet
  // keeps its textures, so the frames drawn until the next attempt find
  // every record whole.
  if (lpDevice->TestCooperativeLevel() != os::D3DERR_DEVICENOTRESET) {
    TraceWrite("復旧失敗…リセット可能な状態ではありません…");
    return 0;
  }
  ReleaseDeviceObjects();
  if (os::FAILED(lpDevice->Reset(&lpDTCon->d3dpp))) return 0;
  lpDTCon->bInScene = 0;  // the reset closed the device's scene
  D3DSetRenderStates();
  if (BackBuffer.lpDT &&
      os::SUCCEEDED(lpDevice->GetBackBuffer(0, 0, os::D3DBACKBUFFER_TYPE_MONO, &BackBuffer.lpDT->lpSurface)))
    BackBuffer.lpDT->lpSurface->GetDesc(&BackBuffer.lpDT->desc);

  RemakeTextures();
  // The fonts' device objects work again only once told of the reset.
  for (Font* f : g_FontList) {
    if (f->m_lpD3DXFont) f->m_lpD3DXFont->OnResetDevice();
    if (f->m_lpSprite) f->m_lpSprite->OnResetDevice();
  }
  RestoreAllFonts();
  RedrawDigitStrips();
  // The resting render target is made current again on the new device.
  D3DSetVirtualBack(lpDTCon->bVirtualBack);

  if (g_DDWindowMode.load() == 0) os::ShowWindow(g_DDhWnd, SW_SHOWNORMAL);
  TraceWrite("Restore Out");
  return 1;
}

bool RestoreSurface(DDSURFACEDATA* sd) {
  os::DirectDrawSurface* s = SurfaceOf(sd);
  if (!s || s->IsLost() != DDERR_SURFACELOST) return true;
  if (s->Restore() != DD_OK) return false;
  if (sd->nMemoryType != 0) return true;  // system memory keeps its pixels
  sd->bLost = 1;
  // A blank surface has no file to read: its owner draws it again.
  if (!sd->szFileName[0]) return true;
  return DDReloadBitmap(sd, g_DDBpp);
}

namespace {
template <class Records>
bool RestoreEach(Records& surfaces) {
  for (DDSURFACEDATA& sd : surfaces)
    if (!RestoreSurface(&sd)) return false;
  return true;
}
}  // namespace

bool RestoreSurfaceVector(std::vector<DDSURFACEDATA>& surfaces) { return RestoreEach(surfaces); }

bool RestoreSurfaceList(std::list<DDSURFACEDATA>& surfaces) { return RestoreEach(surfaces); }

bool RestoreSurfaceArray(DDSURFACEDATA* surfaces, Font* fonts, int32_t n) {
  if (!surfaces) return true;
  for (int32_t k = 0; k < n; ++k) {
    DDSURFACEDATA* sd = &surfaces[k];
    os::DirectDrawSurface* s = SurfaceOf(sd);
    if (!s || s->IsLost() != DDERR_SURFACELOST) continue;
    s->Restore();
    if (sd->nMemoryType == 0 && fonts) DrawDigitStrip(sd, &fonts[k]);
  }
  return true;
}

bool RestoreLostSurfaces() {
  if (lpDTCon) return true;
  os::DirectDrawSurface* primary = SurfaceOf(&PrimarySD);
  if (!primary || primary->IsLost() != DDERR_SURFACELOST) return true;
  if (!DDRestore()) return false;
  const cRestoreSources& s = g_RestoreSources;
  if (s.charaBitmaps && !RestoreSurfaceVector(*s.charaBitmaps)) return false;
  if (s.effects && !RestoreSurfaceVector(*s.effects)) return false;
  if (s.swords && !RestoreSurfaceVector(*s.swords)) return false;
  if (s.pictures && !RestoreSurfaceList(*s.pictures)) return false;
  if (s.sceneImages && !RestoreSurfaceVector(*s.sceneImages)) return false;
  if (s.messages && !RestoreSurfaceList(*s.messages)) return false;
  RestoreSurfaceArray(s.digits, s.digitFonts, s.digitCount);
  if (s.messages && !s.messages->empty())
    TracePrintf("if ( !RestoreSurface(Off_Msg) ) Off_Msg[0].bLost = %d", int(s.messages->front().bLost));
  return true;
}

