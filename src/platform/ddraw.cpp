// The pixel loops below are written so that the compiler can vectorise them;
// this file asks for it whatever the build type.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "platform/ddraw.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace os {
namespace {

// Video memory size set by SetTestVideoMemory; 0 means kDefaultVideoMemory, 256 << 20 bytes.
std::atomic<uint64_t> g_videoMemory{0};
// Raised by DirectDrawCreateEx and lowered by a DirectDraw's last Release, so
// DirectDrawObjectsAlive reports objects not yet destroyed.
std::atomic<int> g_objectsAlive{0};
constexpr uint64_t kDefaultVideoMemory = 256ull << 20;
// Upper bound on each side of an off-screen surface.
constexpr int kMaxSide = 16384;

uint64_t VideoMemory() {
  uint64_t v = g_videoMemory.load();
  return v ? v : kDefaultVideoMemory;
}

// Row bytes rounded up to a multiple of 16: w = 100 at 16 bpp gives 200, then (200 + 15) & ~15 =
// 208.
int PitchFor(int w, int bpp) { return (w * (bpp / 8) + 15) & ~15; }

// The rows and columns a blit writes: destination range [d0, d1) and, for
// each destination position, its source position.
struct Axis {
  int d0 = 0, d1 = 0;
  std::vector<int> map;  // source position of d0 + i
  bool identity = false;  // source = destination + offset, no scaling
  int offset = 0;
};

// Destination [dl, dr) on a surface of size dn, source [sl, sr) on one of
// size sn; the source position of destination p is sl + (p - dl) * sw / dw.
bool MapAxis(int dl, int dr, int dn, int sl, int sr, int sn, Axis& a) {
  // Widths are taken in 64 bits so dr - dl cannot overflow int.
  const int64_t dw = int64_t(dr) - dl, sw = int64_t(sr) - sl;
  if (dw <= 0 || sw <= 0) return false;
  // The destination range is first clipped to the surface [0, dn).
  int64_t lo = std::max<int64_t>(dl, 0), hi = std::min<int64_t>(dr, dn);
  // Equal widths need no map, so the range comes out directly. For example, dl = 2, sl = -3, width
  // 10: lo = max(2, 5) = 5, hi = 12, offset = -5, and destination 5 reads source 0.
  if (dw == sw) {
    // Keep source inside too: p - dl + sl in [0, sn).
    lo = std::max<int64_t>(lo, int64_t(dl) - sl);
    hi = std::min<int64_t>(hi, int64_t(dl) - sl + sn);
    if (lo >= hi) return false;
    a.d0 = int(lo), a.d1 = int(hi), a.identity = true, a.offset = sl - dl;
    return true;
  }
  a.map.clear();
  int first = -1;
  // Scaled case: each clipped destination position gets its source by truncating division, e.g. dw
  // = 4, sw = 2 maps 0..3 to 0, 0, 1, 1. The source never decreases as p grows, so the in-range
  // positions form one run and the loop stops at the first miss after it.
  for (int64_t p = lo; p < hi; ++p) {
    int64_t s = sl + (p - dl) * sw / dw;
    if (s < 0 || s >= sn) {
      if (first >= 0) break;
      continue;
    }
    if (first < 0) first = int(p);
    a.map.push_back(int(s));
  }
  // No destination position reads inside the source: nothing is drawn.
  if (first < 0) return false;
  a.d0 = first, a.d1 = first + int(a.map.size());
  return true;
}

template <typename T>
void CopyRows(uint8_t* dst, int dpitch, const uint8_t* src, int spitch, const Axis& ax, const Axis& ay, bool keyed,
              T key) {
  const int n = ax.d1 - ax.d0;
  for (int y = ay.d0; y < ay.d1; ++y) {
    // The source row comes from the offset for an unscaled axis, or from the map indexed from d0.
    int sy = ay.identity ? y + ay.offset : ay.map[y - ay.d0];
    // d starts at the first column written in this row.
    T* d = reinterpret_cast<T*>(dst + size_t(y) * dpitch) + ax.d0;
    const T* s = reinterpret_cast<const T*>(src + size_t(sy) * spitch);
    if (ax.identity) {
      s += ax.d0 + ax.offset;
      if (!keyed) {
        std::memmove(d, s, size_t(n) * sizeof(T));
      } else {
        for (int i = 0; i < n; ++i) {
          T v = s[i];
          // A pixel equal to the key stores the destination's own value back, so every position is
          // written whether keyed or not.
          d[i] = v == key ? d[i] : v;
        }
      }
    } else {
      const int* m = ax.map.data();
      if (!keyed) {
        for (int i = 0; i < n; ++i) d[i] = s[m[i]];
      } else {
        for (int i = 0; i < n; ++i) {
          T v = s[m[i]];
          d[i] = v == key ? d[i] : v;
        }
      }
    }
  }
}

template <typename T>
void FillRows(uint8_t* dst, int pitch, int x0, int x1, int y0, int y1, T value) {
  for (int y = y0; y < y1; ++y) {
    T* d = reinterpret_cast<T*>(dst + size_t(y) * pitch);
    std::fill(d + x0, d + x1, value);
  }
}

}  // namespace

// ---------------------------------------------------------------- surfaces

DirectDrawSurface::DirectDrawSurface(DirectDraw* owner, int w, int h, int bpp, bool video, bool primary)
    : owner_(owner), width_(w), height_(h), bpp_(bpp), pitch_(PitchFor(w, bpp)), video_(video), primary_(primary) {
  // Zeroed storage of pitch times height bytes; bits_ is what the drawing code reads and writes.
  store_.assign(size_t(pitch_) * h, 0);
}

DirectDrawSurface::~DirectDrawSurface() {
  // Back buffers belong to their primary and are deleted with it.
  for (DirectDrawSurface* b : backs_) delete b;
  if (dc_) DestroyViewDC(dc_);
  if (palette_) {
    // A primary holding the palette lowers its on-screen count, so SetEntries stops sending
    // colours to the display once no primary uses it.
    if (primary_) --palette_->onScreen_;
    palette_->Release();
  }
  if (clipper_) clipper_->Release();
}

ULONG DirectDrawSurface::AddRef() { return ++refs_; }

ULONG DirectDrawSurface::Release() {
  // The count never drops below zero; extra Releases return 0.
  if (refs_ > 0) --refs_;
  ULONG left = refs_;
  // On removal, the surface and its back buffers leave the owner's list under its mutex. Video
  // memory is returned for all of them at once: each is the same size, matching the charge made in
  // CreateSurface.
  if (left == 0 && !front_) {  // a back buffer goes with its primary
    DirectDraw* owner = owner_;
    {
      std::lock_guard<std::mutex> lock(owner->mutex_);
      auto& v = owner->surfaces_;
      v.erase(std::remove(v.begin(), v.end(), this), v.end());
      for (DirectDrawSurface* b : backs_) v.erase(std::remove(v.begin(), v.end(), b), v.end());
      if (video_) owner->videoUsed_ -= uint64_t(store_.size()) * (1 + backs_.size());
    }
    delete this;
    // The owner pointer was saved before delete; this drops the reference CreateSurface took on
    // the owner and may destroy it.
    owner->Release();
  }
  return left;
}

HRESULT DirectDrawSurface::Usable() const {
  // A lost surface reports lost even while locked.
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  return DD_OK;
}

bool DirectDrawSurface::OnScreen() const { return primary_; }

void DirectDrawSurface::Present() {
  // Only a primary sends its picture to the display; bits_ is whichever buffer Flip last made
  // current.
  if (OnScreen()) DisplaySubmitFrame(bits_->data(), pitch_, width_, height_, bpp_);
}

PixelView DirectDrawSurface::View() {
  PixelView v;
  v.bits = bits_->data();
  v.width = width_, v.height = height_, v.pitch = pitch_, v.bpp = bpp_;
  const DirectDrawPalette* pal = palette_;
  // An 8-bit surface without a palette borrows the primary's, so its view uses the colours on
  // screen; at most one primary exists.
  if (!pal && bpp_ == 8) {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    for (DirectDrawSurface* s : owner_->surfaces_)
      if (s->primary_ && s->palette_) pal = s->palette_;
  }
  v.palette = pal ? pal->Entries() : nullptr;
  return v;
}

// A point of the desktop to the primary's picture dot that the window shows
// there: the client area `c` shows the whole picture (w x h) over its whole
// size, as the display host scales it and as clicks are mapped back.
namespace {
// Maps a desktop coordinate onto the picture by scaling its offset from the client origin. For
// example, at = 150, origin = 100, span = 200 and size = 640 give 50 * 640 / 200 = 160. Negative
// offsets round towards minus infinity: at = 99 gives -(839 / 200) = -4.
LONG ToPictureAxis(LONG at, LONG origin, LONG span, int size) {
  // An empty client area cannot scale, so only the origin is subtracted.
  if (span <= 0) return at - origin;
  const int64_t a = (int64_t(at) - origin) * size;
  return LONG(a >= 0 ? a / span : -((-a + span - 1) / span));
}
}  // namespace

HRESULT DirectDrawSurface::Blt(RECT* dstRect, DirectDrawSurface* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) {
  if (HRESULT r = Usable()) return r;
  RECT d = dstRect ? *dstRect : RECT{0, 0, width_, height_};
  // Only a windowed primary with a clipper and an explicit rectangle is translated; a null
  // rectangle already means the whole picture.
  if (primary_ && clipper_ && !owner_->exclusive_ && dstRect) {
    // In a window the primary is addressed in screen coordinates: the client
    // area, whatever its size, is the picture, which the display host then
    // scales onto it once.
    const RECT c = DisplayClientArea();
    const LONG cw = c.right - c.left, ch = c.bottom - c.top;
    d = RECT{ToPictureAxis(d.left, c.left, cw, width_), ToPictureAxis(d.top, c.top, ch, height_),
             ToPictureAxis(d.right, c.left, cw, width_), ToPictureAxis(d.bottom, c.top, ch, height_)};
  }
  return BltOnSurface(d, src, srcRect, flags, fx);
}

HRESULT DirectDrawSurface::BltOnSurface(RECT d, DirectDrawSurface* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) {
  // An empty or inverted rectangle is refused before any drawing or presenting.
  if (d.right <= d.left || d.bottom <= d.top) return DDERR_INVALIDRECT;
  if (flags & DDBLT_COLORFILL) {
    if (!fx) return DDERR_INVALIDPARAMS;
    // The fill is clipped to the surface; a rectangle wholly outside draws nothing but still
    // succeeds and presents.
    int x0 = std::max<LONG>(d.left, 0), x1 = std::min<LONG>(d.right, width_);
    int y0 = std::max<LONG>(d.top, 0), y1 = std::min<LONG>(d.bottom, height_);
    if (x0 < x1 && y0 < y1) {
      uint8_t* b = bits_->data();
      // The fill colour is cut down to the pixel width.
      if (bpp_ == 32)
        FillRows<uint32_t>(b, pitch_, x0, x1, y0, y1, fx->dwFillColor);
      else if (bpp_ == 16)
        FillRows<uint16_t>(b, pitch_, x0, x1, y0, y1, uint16_t(fx->dwFillColor));
      else
        FillRows<uint8_t>(b, pitch_, x0, x1, y0, y1, uint8_t(fx->dwFillColor));
    }
    Present();
    return DD_OK;
  }
  if (!src) return DDERR_INVALIDPARAMS;
  // A blit from itself was already checked by Usable above.
  if (src != this)
    if (HRESULT r = src->Usable()) return r;
  // No conversion between depths: source and destination must match.
  if (src->bpp_ != bpp_) return DDERR_INVALIDPIXELFORMAT;
  RECT s = srcRect ? *srcRect : RECT{0, 0, src->width_, src->height_};
  if (s.right <= s.left || s.bottom <= s.top) return DDERR_INVALIDRECT;
  Axis ax, ay;
  // Either axis failing to map skips the copy but still returns DD_OK.
  if (MapAxis(d.left, d.right, width_, s.left, s.right, src->width_, ax) &&
      MapAxis(d.top, d.bottom, height_, s.top, s.bottom, src->height_, ay)) {
    std::vector<uint8_t> copy;
    const uint8_t* sb = src->bits_->data();
    // The whole buffer is copied once, so rows already written are never read back as source.
    if (src == this) {  // overlapping copies read the picture as it was
      copy = *bits_;
      sb = copy.data();
    }
    // Keying needs both the flag and a key on the source; only the low value is used, truncated to
    // the pixel width.
    bool keyed = (flags & DDBLT_KEYSRC) && src->hasKey_;
    DWORD key = src->key_.dwColorSpaceLowValue;
    uint8_t* db = bits_->data();
    if (bpp_ == 32)
      CopyRows<uint32_t>(db, pitch_, sb, src->pitch_, ax, ay, keyed, key);
    else if (bpp_ == 16)
      CopyRows<uint16_t>(db, pitch_, sb, src->pitch_, ax, ay, keyed, uint16_t(key));
    else
      CopyRows<uint8_t>(db, pitch_, sb, src->pitch_, ax, ay, keyed, uint8_t(key));
  }
  Present();
  return DD_OK;
}

HRESULT DirectDrawSurface::BltFast(DWORD x, DWORD y, DirectDrawSurface* src, RECT* srcRect, DWORD flags) {
  if (HRESULT r = Usable()) return r;
  if (!src) return DDERR_INVALIDPARAMS;
  RECT s = srcRect ? *srcRect : RECT{0, 0, src->width_, src->height_};
  if (s.right <= s.left || s.bottom <= s.top) return DDERR_INVALIDRECT;
  LONG dx = LONG(x), dy = LONG(y);
  // Far outside any surface (the position is a wrapped negative number at most).
  constexpr LONG kFar = 1 << 28;
  // The limit of 1 << 28 keeps dx plus a width within LONG: 2^28 + 2^28 = 2^29.
  if (dx > kFar || dx < -kFar || dy > kFar || dy < -kFar || s.right - s.left > kFar || s.bottom - s.top > kFar)
    return DDERR_INVALIDRECT;
  RECT d{dx, dy, dx + (s.right - s.left), dy + (s.bottom - s.top)};
  // Only the source-key flag carries over; other BltFast flags are dropped.
  DWORD bltFlags = (flags & DDBLTFAST_SRCCOLORKEY) ? DDBLT_KEYSRC : 0;
  // The primary of a window is not addressed in screen terms here: the
  // position is the picture's.
  return BltOnSurface(d, src, &s, bltFlags, nullptr);
}

HRESULT DirectDrawSurface::Flip(DirectDrawSurface*, DWORD) {
  // The target argument is ignored; only a primary with back buffers flips.
  if (!primary_ || backs_.empty()) return DDERR_NOTFLIPPABLE;
  if (HRESULT r = Usable()) return r;
  for (DirectDrawSurface* b : backs_)
    if (HRESULT r = b->Usable()) return r;
  // Buffers rotate, not pixels: with A shown and backs B, C, B is shown, back 0 holds C and back 1
  // holds A. The surface objects stay in place, so a back pointer from GetAttachedSurface then
  // sees new contents.
  std::vector<uint8_t>* shown = bits_;
  bits_ = backs_[0]->bits_;
  for (size_t i = 0; i + 1 < backs_.size(); ++i) backs_[i]->bits_ = backs_[i + 1]->bits_;
  backs_.back()->bits_ = shown;
  Present();
  return DD_OK;
}

HRESULT DirectDrawSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, void*) {
  if (!desc) return DDERR_INVALIDPARAMS;
  if (HRESULT r = Usable()) return r;
  RECT r = rect ? *rect : RECT{0, 0, width_, height_};
  // Unlike Blt, Lock does not clip: the rectangle must lie wholly inside the surface.
  if (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_ || r.left >= r.right || r.top >= r.bottom)
    return DDERR_INVALIDRECT;
  // dwSize survives the memset; every other field is rebuilt.
  DWORD size = desc->dwSize;
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = size;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
  desc->dwWidth = DWORD(r.right - r.left);
  desc->dwHeight = DWORD(r.bottom - r.top);
  desc->lPitch = pitch_;
  // The pointer is the rectangle's top-left byte, found from its row and the bytes per pixel.
  desc->lpSurface = Row(r.top) + size_t(r.left) * (bpp_ / 8);
  GetPixelFormat(&desc->ddpfPixelFormat);
  desc->ddsCaps.dwCaps = video_ ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
  // Until Unlock, Usable reports busy, so Blt, Flip and a second Lock are refused.
  locked_ = true;
  return DD_OK;
}

HRESULT DirectDrawSurface::Unlock(RECT*) {
  // GetDC also sets locked_, so Unlock is refused while a DC is out; ReleaseDC clears it instead.
  if (!locked_ || dc_) return DDERR_NOTLOCKED;
  locked_ = false;
  Present();
  return DD_OK;
}

HRESULT DirectDrawSurface::GetDC(HDC* dc) {
  if (!dc) return DDERR_INVALIDPARAMS;
  if (HRESULT r = Usable()) return r;
  // The DC draws over View(), which supplies the palette an 8-bit surface uses.
  dc_ = CreateViewDC(View());
  locked_ = true;
  *dc = dc_;
  return DD_OK;
}

HRESULT DirectDrawSurface::ReleaseDC(HDC dc) {
  // Only the DC this surface handed out is accepted.
  if (!dc_ || dc != dc_) return DDERR_INVALIDPARAMS;
  DestroyViewDC(dc_);
  dc_ = nullptr;
  locked_ = false;
  Present();
  return DD_OK;
}

HRESULT DirectDrawSurface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  // Only source blit keys exist here; a null key removes the surface's key.
  if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  hasKey_ = key != nullptr;
  if (key) key_ = *key;
  return DD_OK;
}

HRESULT DirectDrawSurface::GetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (!(flags & DDCKEY_SRCBLT) || !key) return DDERR_INVALIDPARAMS;
  if (!hasKey_) return DDERR_NOCOLORKEY;
  *key = key_;
  return DD_OK;
}

HRESULT DirectDrawSurface::IsLost() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

HRESULT DirectDrawSurface::Restore() {
  // A locked surface cannot be restored.
  if (locked_) return DDERR_SURFACEBUSY;
  auto restoreOne = [](DirectDrawSurface* s) {
    if (!s->lost_) return;
    s->lost_ = false;
    // Video memory was handed to someone else: what it held is gone.
    if (s->video_) std::fill(s->bits_->begin(), s->bits_->end(), uint8_t(0));
  };
  restoreOne(this);
  for (DirectDrawSurface* b : backs_) restoreOne(b);  // the chain comes back with its primary
  return DD_OK;
}

HRESULT DirectDrawSurface::SetPalette(DirectDrawPalette* palette) {
  if (lost_) return DDERR_SURFACELOST;
  if (palette && bpp_ != 8) return DDERR_INVALIDPIXELFORMAT;
  if (palette && palette == palette_) {
    // The palette it has, set again: its colours go to the display once more.
    if (primary_) {
      std::lock_guard<std::mutex> lock(palette->mutex_);
      DisplaySetPalette(0, 256, palette->entries_);
    }
    return DD_OK;
  }
  // The new reference is taken before the old palette is released. A null palette just detaches
  // the current one.
  if (palette) palette->AddRef();
  if (palette_) {
    if (primary_) {
      // The count is changed under the palette's mutex because SetEntries reads it there.
      std::lock_guard<std::mutex> lock(palette_->mutex_);
      --palette_->onScreen_;
    }
    palette_->Release();
  }
  palette_ = palette;
  if (palette_ && primary_) {
    std::lock_guard<std::mutex> lock(palette_->mutex_);
    ++palette_->onScreen_;
    // A primary pushes all 256 entries to the display as soon as it takes a palette.
    DisplaySetPalette(0, 256, palette_->entries_);
  }
  return DD_OK;
}

HRESULT DirectDrawSurface::GetPalette(DirectDrawPalette** palette) {
  if (!palette) return DDERR_INVALIDPARAMS;
  if (!palette_) return DDERR_NOTFOUND;
  // The caller receives its own reference and must release it.
  palette_->AddRef();
  *palette = palette_;
  return DD_OK;
}

HRESULT DirectDrawSurface::SetClipper(DirectDrawClipper* clipper) {
  // AddRef comes before Release, so setting the current clipper again cannot delete it.
  if (clipper) clipper->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = clipper;
  return DD_OK;
}

HRESULT DirectDrawSurface::GetAttachedSurface(DDSCAPS2* caps, DirectDrawSurface** out) {
  if (!caps || !out) return DDERR_INVALIDPARAMS;
  // Only the first back buffer is returned, with a reference added. Back buffers start at zero
  // references and have front_ set, so releasing them never deletes them.
  if (!(caps->dwCaps & DDSCAPS_BACKBUFFER) || backs_.empty()) return DDERR_NOTFOUND;
  backs_[0]->AddRef();
  *out = backs_[0];
  return DD_OK;
}

HRESULT DirectDrawSurface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  DWORD size = desc->dwSize;
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = size;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = DWORD(width_);
  desc->dwHeight = DWORD(height_);
  desc->lPitch = pitch_;
  desc->dwBackBufferCount = DWORD(backs_.size());
  GetPixelFormat(&desc->ddpfPixelFormat);
  desc->ddsCaps.dwCaps = (video_ ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY) |
                         (primary_ ? DDSCAPS_PRIMARYSURFACE : (front_ ? DDSCAPS_BACKBUFFER : DDSCAPS_OFFSCREENPLAIN));
  return DD_OK;
}

HRESULT DirectDrawSurface::GetPixelFormat(DDPIXELFORMAT* f) {
  if (!f) return DDERR_INVALIDPARAMS;
  std::memset(f, 0, sizeof *f);
  f->dwSize = sizeof *f;
  f->dwRGBBitCount = DWORD(bpp_);
  if (bpp_ == 8) {
    f->dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  } else if (bpp_ == 16) {
    // 16-bit surfaces always report 5-6-5 masks, matching what CreateSurface builds.
    f->dwFlags = DDPF_RGB;
    f->dwRBitMask = 0xF800, f->dwGBitMask = 0x07E0, f->dwBBitMask = 0x001F;
  } else {
    f->dwFlags = DDPF_RGB;
    f->dwRBitMask = 0xFF0000, f->dwGBitMask = 0xFF00, f->dwBBitMask = 0xFF;
  }
  return DD_OK;
}

// ---------------------------------------------------------------- palette and clipper

ULONG DirectDrawChild::AddRef() { return ++refs_; }

// Palettes and clippers delete themselves at zero and then drop the reference they held on the
// owner.
ULONG DirectDrawChild::Release() {
  if (refs_ > 0) --refs_;
  ULONG left = refs_;
  if (left == 0) {
    DirectDraw* owner = owner_;
    delete this;
    owner->Release();
  }
  return left;
}


HRESULT DirectDrawPalette::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* out) {
  // The check is written as count > 256 - start so start + count cannot wrap: start = 250 with
  // count = 10 fails because 10 > 6.
  if (!out || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(mutex_);
  std::memcpy(out, entries_ + start, count * sizeof(PALETTEENTRY));
  return DD_OK;
}

HRESULT DirectDrawPalette::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries) {
  if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(mutex_);
  std::memcpy(entries_ + start, entries, count * sizeof(PALETTEENTRY));
  // Only the changed range goes to the display, and only while some primary holds this palette.
  if (onScreen_ > 0) DisplaySetPalette(int(start), int(count), entries_ + start);
  return DD_OK;
}


HRESULT DirectDrawClipper::SetHWnd(DWORD, HWND window) {
  window_ = window;
  return DD_OK;
}

HRESULT DirectDrawClipper::GetHWnd(HWND* window) {
  if (!window) return DDERR_INVALIDPARAMS;
  *window = window_;
  return DD_OK;
}

// ---------------------------------------------------------------- object

HRESULT DirectDrawCreateEx(void*, DirectDraw** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = new DirectDraw;
  g_objectsAlive.fetch_add(1);
  return DD_OK;
}

int DirectDrawObjectsAlive() { return g_objectsAlive.load(); }
void SetTestVideoMemory(uint64_t bytes) { g_videoMemory.store(bytes); }

ULONG DirectDraw::AddRef() { return ++refs_; }

ULONG DirectDraw::Release() {
  if (refs_ > 0) --refs_;
  ULONG left = refs_;
  if (left == 0) {
    // The last Release leaves full screen if the object held exclusive mode.
    if (exclusive_) DisplaySetFullScreen(false);
    g_objectsAlive.fetch_sub(1);
    delete this;
  }
  return left;
}

// The mode's depth applies only in exclusive mode after SetDisplayMode; otherwise the desktop's
// depth applies.
int DirectDraw::DisplayBpp() const { return exclusive_ && modeBpp_ ? modeBpp_ : GetDesktopBpp(); }

HRESULT DirectDraw::SetCooperativeLevel(HWND, DWORD flags) {
  // Full screen needs both flags together; otherwise DDSCL_NORMAL must be set. Leaving full screen
  // forgets the mode depth.
  bool full = (flags & DDSCL_EXCLUSIVE) && (flags & DDSCL_FULLSCREEN);
  if (!full && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  exclusive_ = full;
  if (!full) modeBpp_ = 0;
  DisplaySetFullScreen(full);
  return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD) {
  if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
  // Only 640 x 480 at 8, 16 or 32 bpp is accepted; the refresh rate must be 0 or the monitor's
  // current frequency.
  if (width != 640 || height != 480 || !(bpp == 8 || bpp == 16 || bpp == 32)) return DDERR_INVALIDMODE;
  if (refreshRate != 0 && refreshRate != os::GetMonitorFrequency()) return DDERR_INVALIDMODE;
  modeBpp_ = int(bpp);
  return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
  modeBpp_ = 0;
  return DD_OK;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, DirectDrawSurface** out, void*) {
  if (!desc || !out || !(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  const DWORD caps = desc->ddsCaps.dwCaps;
  // Surfaces take the display depth unless the description gives its own pixel format.
  int bpp = DisplayBpp();
  if (desc->dwFlags & DDSD_PIXELFORMAT) {
    bpp = int(desc->ddpfPixelFormat.dwRGBBitCount);
    if (!(bpp == 8 || bpp == 16 || bpp == 32)) return DDERR_INVALIDPIXELFORMAT;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    for (DirectDrawSurface* s : surfaces_)
      if (s->primary_) return DDERR_INVALIDPARAMS;  // one primary at a time
    int backs = 0;
    if (caps & DDSCAPS_FLIP) {
      if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
      backs = (desc->dwFlags & DDSD_BACKBUFFERCOUNT) ? int(desc->dwBackBufferCount) : 1;
      if (backs < 1 || backs > 3) return DDERR_INVALIDPARAMS;
    }
    // A primary is sized to the display's client area, not to any width and height in the
    // description.
    RECT c = DisplayClientScreenRect();
    int w = c.right - c.left, h = c.bottom - c.top;
    // The primary and its back buffers are charged together: 640 x 480 at 16 bpp with 2 backs is
    // 1280 * 480 * 3 = 1843200 bytes.
    uint64_t need = uint64_t(PitchFor(w, bpp)) * h * (1 + backs);
    if (videoUsed_ + need > VideoMemory()) return DDERR_OUTOFVIDEOMEMORY;
    auto* p = new DirectDrawSurface(this, w, h, bpp, true, true);
    for (int i = 0; i < backs; ++i) {
      auto* b = new DirectDrawSurface(this, w, h, bpp, true, false);
      b->front_ = p;
      // Back buffers hold no owner reference of their own; they live and die with their primary.
      b->refs_ = 0;
      p->backs_.push_back(b);
      surfaces_.push_back(b);
    }
    videoUsed_ += need;
    surfaces_.push_back(p);
    // Each primary or off-screen surface holds one reference to this object, dropped when that
    // surface is deleted.
    ++refs_;
    *out = p;
    return DD_OK;
  }
  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  int w = int(desc->dwWidth), h = int(desc->dwHeight);
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return DDERR_INVALIDPARAMS;
  // Surfaces go to video memory unless system memory is asked for; only video memory is charged
  // against the budget.
  bool video = !(caps & DDSCAPS_SYSTEMMEMORY);
  uint64_t need = uint64_t(PitchFor(w, bpp)) * h;
  if (video && videoUsed_ + need > VideoMemory()) return DDERR_OUTOFVIDEOMEMORY;
  auto* s = new DirectDrawSurface(this, w, h, bpp, video, false);
  if (desc->dwFlags & DDSD_CKSRCBLT) {
    s->hasKey_ = true;
    s->key_ = desc->ddckCKSrcBlt;
  }
  if (video) videoUsed_ += need;
  surfaces_.push_back(s);
  ++refs_;
  *out = s;
  return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, const PALETTEENTRY* entries, DirectDrawPalette** out, void*) {
  if (!out || !(flags & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
  auto* p = new DirectDrawPalette(this);
  // Without entries the palette keeps the entries it was constructed with.
  if (entries) std::memcpy(p->entries_, entries, sizeof p->entries_);
  ++refs_;
  *out = p;
  return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD, DirectDrawClipper** out, void*) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = new DirectDrawClipper(this);
  ++refs_;
  return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD, void*) {
  os::WaitForVerticalBlank();
  return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(DWORD* hz) {
  if (!hz) return DDERR_INVALIDPARAMS;
  *hz = os::GetMonitorFrequency();
  return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Free memory is floored at 0 when use exceeds the total, and both values are clamped to 32
  // bits.
  uint64_t t = VideoMemory(), f = t > videoUsed_ ? t - videoUsed_ : 0;
  if (total) *total = DWORD(std::min<uint64_t>(t, 0xFFFFFFFFu));
  if (free) *free = DWORD(std::min<uint64_t>(f, 0xFFFFFFFFu));
  return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

void DirectDraw::LoseAllSurfaces() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every surface, back buffers included, is marked lost until Restore is called on it or on its
  // primary.
  for (DirectDrawSurface* s : surfaces_) s->lost_ = true;
}

}  // namespace os
