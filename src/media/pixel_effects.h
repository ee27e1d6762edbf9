// Effects that compute new pixel values: the half blend and the translucent
// copy, the copy pulled toward a colour, the Direct3D tint, the box blur, the
// mosaic, the fade of surfaces without a palette, and the half-blend table of
// the 8-bit mode. Each has one pixel loop for 8, 16 and 32 bits per pixel; at
// 24 bits no pixel changes. Under Direct3D an effect draws one textured quad
// when the destination is a render target and the source is not in system
// memory, and otherwise works on locked pixels.
#pragma once
#include <cstdint>
#include <optional>

#include "media/draw_core.h"
#include "platform/ddraw.h"

// The 8-bit mode's half-blend table: the byte at s + 256 * d is the palette
// number of the colour halfway between palette colours s and d.
extern uint8_t g_BlendTable[65536];
// The file of the table of one palette set; %s is the set's number, written
// with at least two digits (MakeBlendTablePath).
inline constexpr char kBlendTablePath[] = "bmp\\hbt\\hbt%s.dat";
void MakeBlendTablePath(char (&out)[MAX_PATH], int32_t paletteSet);

int32_t DDBltAlpha(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t srcX,
                   int32_t srcY, uint32_t flags, const uint8_t* table, int32_t alpha);
int32_t DDBltHalfAlpha(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src,
                       int32_t srcX, int32_t srcY, uint32_t flags, const uint8_t* table);
int32_t DDBltBlend(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t srcX,
                   int32_t srcY, uint32_t flags, const PALETTEENTRY* palette, const uint8_t* table, int32_t colour,
                   int32_t steps);
int32_t DDChangeColor(DDSURFACEDATA* lpDstSD, int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, int32_t nAlpha,
                      BYTE bRed, BYTE bGreen, BYTE bBlue);
int32_t DDChangeColorFrom(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src,
                          int32_t alpha, BYTE r, BYTE g, BYTE b);
// The screen colour laid over a whole surface (the back buffer), on every
// back-end and depth. alpha is the tint's transparency: 0 the full tint, 255
// none. Under Direct3D DDChangeColor: the frame times the colour, laid over
// it with the tint's opacity. Under DirectDraw at 16 and 32 bits `work` (a
// surface at least as large) is filled with the colour and laid over the
// frame with DDBltAlpha, whose software blend is the half-and-half mix
// whatever the alpha: the frame moves halfway to the colour. At 8 bits the
// working palette fades from the loaded palette toward the colour and the
// display's palette takes it.
void DDTintScreen(DDSURFACEDATA* dst, DDSURFACEDATA* work, int32_t alpha, BYTE r, BYTE g, BYTE b);
bool DDBlurSurface(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry,
                   DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags);
bool DDMosaicSurface(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t level,
                     DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags);
int32_t DDFade_UnPal(DDSURFACEDATA* dst, int32_t a, BYTE r, BYTE g, BYTE b, DDSURFACEDATA* src);
bool DDLoadBlendTable(uint8_t* table, const char* path);
bool DDIsVirtualBackFull(const DDSURFACEDATA* sd);

// The pixels of one surface, locked for one effect on either back-end.
// Width and height are the record's, cut to the locked memory.
class EffectLock {
 public:
  explicit EffectLock(DDSURFACEDATA* sd);
  ~EffectLock();
  EffectLock(const EffectLock&) = delete;
  EffectLock& operator=(const EffectLock&) = delete;
  bool ok() const { return bits_ != nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool Inside(int64_t px, int64_t py) const { return px >= 0 && py >= 0 && px < width_ && py < height_; }
  template <class T>
  T* Row(int32_t py) const {
    return reinterpret_cast<T*>(bits_ + size_t(py) * size_t(pitch_));
  }
  template <class T>
  T& At(int32_t px, int32_t py) const {
    return Row<T>(py)[px];
  }

 private:
  DDSURFACEDATA* sd_;
  uint8_t* bits_ = nullptr;
  int32_t pitch_ = 0, width_ = 0, height_ = 0;
  bool d3d_ = false;
};

// The destination and the source of an effect, locked once each (once in
// all when they are the same record).
class LockPair {
 public:
  LockPair(DDSURFACEDATA* dst, DDSURFACEDATA* src) : d_(dst) {
    if (d_.ok() && src != dst) s_.emplace(src);
  }
  bool ok() const { return d_.ok() && src().ok(); }
  const EffectLock& dst() const { return d_; }
  const EffectLock& src() const { return s_ ? *s_ : d_; }

 private:
  EffectLock d_;
  std::optional<EffectLock> s_;
};

// Calls run with a value of the pixel type of the depth (8, 16 or 32 bits);
// at other depths not at all.
template <class Fn>
void ForDepth(Fn run) {
  if (g_DDBpp == 8)
    run(uint8_t{});
  else if (g_DDBpp == 16)
    run(uint16_t{});
  else if (g_DDBpp == 32)
    run(uint32_t{});
}

// Under Direct3D, view records become their parents and the back buffer
// the virtual one when it is on; under DirectDraw nothing changes.
void ResolveEffectRecords(DDSURFACEDATA** dst, DDSURFACEDATA** src);

// Transparency of a source pixel: under DirectDraw the packed transparent
// colour; under Direct3D a 32-bit pixel with alpha 0, a 16-bit one with bits
// 15 and 13 clear.
inline bool IsTransparent32(uint32_t v) { return lpDTCon ? (v >> 24) == 0 : v == g_dwTransColor; }
inline bool IsTransparent16(uint16_t v) { return lpDTCon ? (v & 0xA000) == 0 : v == uint16_t(g_dwTransColor); }
