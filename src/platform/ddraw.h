// The DirectDraw back-end: a software DirectDraw in memory. A DirectDraw
// object makes surfaces (the primary with its back buffers, off-screen
// surfaces in "video" or "system" memory at 8, 16 or 32 bits), palettes and
// clippers, each reference-counted. Blits copy, stretch (nearest pixel),
// fill and leave out an exact source colour key, clipped to both surfaces.
// Showing the primary (Flip, or a blit onto it in a window) hands the frame
// to the display host. Surfaces can be lost (a test loses them) and restored.
// Results keep DirectDraw's codes, since the drawing code tests them.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/types.h"

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = int32_t(0x80004005);
constexpr HRESULT DDERR_INVALIDPARAMS = int32_t(0x80070057);
constexpr HRESULT DDERR_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT DDERR_INVALIDMODE = int32_t(0x88760078);
constexpr HRESULT DDERR_INVALIDOBJECT = int32_t(0x88760082);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = int32_t(0x88760091);
constexpr HRESULT DDERR_INVALIDRECT = int32_t(0x88760096);
constexpr HRESULT DDERR_NOCOLORKEY = int32_t(0x887600D7);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = int32_t(0x887600E1);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = int32_t(0x8876017C);
constexpr HRESULT DDERR_SURFACEBUSY = int32_t(0x887601AE);
constexpr HRESULT DDERR_SURFACELOST = int32_t(0x887601C2);
constexpr HRESULT DDERR_NOTFLIPPABLE = int32_t(0x88760246);
constexpr HRESULT DDERR_NOTLOCKED = int32_t(0x88760248);
constexpr HRESULT DDERR_NOTFOUND = int32_t(0x887600FF);

constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr DWORD DDSD_CKSRCBLT = 0x10000;

constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;

constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x2;
constexpr DWORD DDSCL_NORMAL = 0x8;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;

constexpr DWORD DDBLT_COLORFILL = 0x400;
constexpr DWORD DDBLT_KEYSRC = 0x8000;
constexpr DWORD DDBLT_WAIT = 0x1000000;
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x0;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr DWORD DDBLTFAST_WAIT = 0x10;
constexpr DWORD DDCKEY_SRCBLT = 0x8;
constexpr DWORD DDFLIP_WAIT = 0x1;
constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
constexpr DWORD DDPCAPS_8BIT = 0x4;
constexpr DWORD DDPCAPS_ALLOW256 = 0x40;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x20;
constexpr DWORD DDPF_RGB = 0x40;

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};
struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};
struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};
struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  DWORD dwRefreshRate;
  void* lpSurface;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
};
struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwFillColor;
};

namespace os {

class DirectDraw;
class DirectDrawPalette;
class DirectDrawClipper;

class DirectDrawSurface {
 public:
  ULONG AddRef();
  ULONG Release();

  HRESULT Blt(RECT* dstRect, DirectDrawSurface* src, RECT* srcRect, DWORD flags, DDBLTFX* fx);
  HRESULT BltFast(DWORD x, DWORD y, DirectDrawSurface* src, RECT* srcRect, DWORD flags);
  HRESULT Flip(DirectDrawSurface* target, DWORD flags);
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, void* event);
  HRESULT Unlock(RECT* rect);
  HRESULT GetDC(HDC* dc);
  HRESULT ReleaseDC(HDC dc);
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key);
  HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key);
  HRESULT IsLost();
  HRESULT Restore();
  HRESULT SetPalette(DirectDrawPalette* palette);
  HRESULT GetPalette(DirectDrawPalette** palette);
  HRESULT SetClipper(DirectDrawClipper* clipper);
  HRESULT GetAttachedSurface(DDSCAPS2* caps, DirectDrawSurface** out);
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc);
  HRESULT GetPixelFormat(DDPIXELFORMAT* format);

  // Layer use and tests.
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Bpp() const { return bpp_; }
  int Pitch() const { return pitch_; }
  bool InVideoMemory() const { return video_; }
  const uint8_t* Bits() const { return bits_->data(); }  // current pixels (tests)
  void MakeLost() { lost_ = true; }

 private:
  friend class DirectDraw;
  friend class DirectDrawPalette;
  DirectDrawSurface(DirectDraw* owner, int w, int h, int bpp, bool video, bool primary);
  ~DirectDrawSurface();
  uint8_t* Row(int y) { return bits_->data() + size_t(y) * pitch_; }
  HRESULT Usable() const;
  // Blt with the destination in this surface's own dots.
  HRESULT BltOnSurface(RECT d, DirectDrawSurface* src, RECT* srcRect, DWORD flags, DDBLTFX* fx);
  void Present();  // a primary hands its pixels to the display host
  bool OnScreen() const;
  PixelView View();

  DirectDraw* owner_;
  ULONG refs_ = 1;
  int width_, height_, bpp_, pitch_;
  bool video_;
  bool primary_;
  bool lost_ = false;
  bool locked_ = false;
  HDC dc_ = nullptr;
  bool hasKey_ = false;
  DDCOLORKEY key_{};
  std::vector<uint8_t> store_;
  std::vector<uint8_t>* bits_ = &store_;  // flipping swaps what the chain points at
  DirectDrawPalette* palette_ = nullptr;
  DirectDrawClipper* clipper_ = nullptr;
  std::vector<DirectDrawSurface*> backs_;  // a primary's flipping chain (owned)
  DirectDrawSurface* front_ = nullptr;     // a back buffer's primary
};

// A palette or a clipper: reference-counted, holding a reference on the
// DirectDraw object that made it until its last release.
class DirectDrawChild {
 public:
  ULONG AddRef();
  ULONG Release();

 protected:
  explicit DirectDrawChild(DirectDraw* owner) : owner_(owner) {}
  virtual ~DirectDrawChild() = default;
  DirectDraw* owner_;
  ULONG refs_ = 1;
};

class DirectDrawPalette : public DirectDrawChild {
 public:
  HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* out);
  HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries);
  const PALETTEENTRY* Entries() const { return entries_; }

 private:
  friend class DirectDraw;
  friend class DirectDrawSurface;
  explicit DirectDrawPalette(DirectDraw* owner) : DirectDrawChild(owner) {}
  // The entries are written by the drawing thread and sent to the display
  // again by the window thread when the window asks for its palette.
  mutable std::mutex mutex_;
  PALETTEENTRY entries_[256] = {};
  int onScreen_ = 0;  // attached to this many primaries
};

class DirectDrawClipper : public DirectDrawChild {
 public:
  HRESULT SetHWnd(DWORD flags, HWND window);
  HRESULT GetHWnd(HWND* window);

 private:
  friend class DirectDraw;
  explicit DirectDrawClipper(DirectDraw* owner) : DirectDrawChild(owner) {}
  HWND window_ = nullptr;
};

class DirectDraw {
 public:
  ULONG AddRef();
  // Returns the references left; the object goes at 0. Surfaces, palettes and
  // clippers each hold a reference to the object that made them.
  ULONG Release();

  HRESULT SetCooperativeLevel(HWND window, DWORD flags);
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags);
  HRESULT RestoreDisplayMode();
  HRESULT CreateSurface(DDSURFACEDESC2* desc, DirectDrawSurface** out, void* outer);
  HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, DirectDrawPalette** out, void* outer);
  HRESULT CreateClipper(DWORD flags, DirectDrawClipper** out, void* outer);
  HRESULT WaitForVerticalBlank(DWORD flags, void* event);
  HRESULT GetMonitorFrequency(DWORD* hz);
  HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free);
  HRESULT FlipToGDISurface();

  // The colour depth surfaces are made at: the display mode's in exclusive
  // full screen, the desktop's otherwise.
  int DisplayBpp() const;
  bool Exclusive() const { return exclusive_; }
  // Tests: every surface of this object becomes lost.
  void LoseAllSurfaces();

 private:
  friend class DirectDrawSurface;
  friend class DirectDrawChild;
  friend HRESULT DirectDrawCreateEx(void* guid, DirectDraw** out);
  DirectDraw() = default;
  ~DirectDraw() = default;

  ULONG refs_ = 1;
  bool exclusive_ = false;
  int modeBpp_ = 0;  // 0: no mode set
  uint64_t videoUsed_ = 0;
  std::mutex mutex_;  // guards the surface list
  std::vector<DirectDrawSurface*> surfaces_;
};

HRESULT DirectDrawCreateEx(void* guid, DirectDraw** out);

// Video memory the DirectDraw object offers (bytes); a surface in video memory
// that does not fit fails with DDERR_OUTOFVIDEOMEMORY. 0: the default, 256 MB.
void SetTestVideoMemory(uint64_t bytes);
// Live DirectDraw objects of the process (tests check that none leaks).
int DirectDrawObjectsAlive();

}  // namespace os
