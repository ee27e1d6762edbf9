// The software DirectDraw: blits (copy, key, stretch, fill) with their
// clipping at each depth, locks, loss and restore, reference counts, flipping
// and the palette of the screen.
#include "platform/ddraw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"

namespace {

// Each test that uses DD must release every surface and palette it makes before DD goes out of
// scope. The destructor expects the object's own Release to bring the count to 0, and surfaces and
// palettes each hold a reference to it.
struct DD {
  os::DirectDraw* dd = nullptr;
  DD() {
    EXPECT_EQ(os::DirectDrawCreateEx(nullptr, &dd), DD_OK);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  }
  ~DD() {
    if (dd) {
      EXPECT_EQ(dd->Release(), 0u);
    }
  }
  // Makes an offscreen plain surface of the given size and bit count. With `system` set it asks
  // for system memory, which the loss test shows keeps its pixels through a loss, while video
  // memory does not.
  os::DirectDrawSurface* Make(int w, int h, int bpp, bool system = false) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = w, d.dwHeight = h;
    d.ddpfPixelFormat.dwRGBBitCount = bpp;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (system ? DDSCAPS_SYSTEMMEMORY : 0);
    os::DirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    return s;
  }
};

// Reads straight through Bits() and Pitch() without a lock, so callers use it only while the
// surface is unlocked. The pixel width follows Bpp(): 32 and 16 read 4 and 2 bytes, and any other
// depth reads one byte.
uint32_t Get(os::DirectDrawSurface* s, int x, int y) {
  const uint8_t* row = s->Bits() + size_t(y) * s->Pitch();
  switch (s->Bpp()) {
    case 32: return reinterpret_cast<const uint32_t*>(row)[x];
    case 16: return reinterpret_cast<const uint16_t*>(row)[x];
    default: return row[x];
  }
}

// Writes under a lock and steps rows by the lPitch the lock reports. A failed ASSERT here returns
// from this helper only, not from the calling test.
void Set(os::DirectDrawSurface* s, int x, int y, uint32_t v) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch;
  if (s->Bpp() == 32)
    reinterpret_cast<uint32_t*>(row)[x] = v;
  else if (s->Bpp() == 16)
    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
  else
    row[x] = uint8_t(v);
  ASSERT_EQ(s->Unlock(nullptr), DD_OK);
}

// A null destination rectangle with DDBLT_COLORFILL fills the whole surface with the raw value,
// which is truncated to the depth.
void Fill(os::DirectDrawSurface* s, uint32_t v) {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = v;
  ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
}

// Rows of a surface as text of values, for readable failures.
std::vector<std::vector<uint32_t>> Dump(os::DirectDrawSurface* s) {
  // Indexed as out[y][x], so a failing comparison prints whole rows.
  std::vector<std::vector<uint32_t>> out(s->Height(), std::vector<uint32_t>(s->Width()));
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) out[y][x] = Get(s, x, y);
  return out;
}

// An exclusive full-screen object with a primary and its flipping chain.
void FullScreenChain(int bpp, DWORD backs, os::DirectDraw** dd, os::DirectDrawSurface** front,
                     os::DirectDrawSurface** back) {
  // The cooperative level must be exclusive and full screen before SetDisplayMode. A failed ASSERT
  // only leaves this helper, possibly with null outputs, so callers check `back` before using it.
  ASSERT_EQ(os::DirectDrawCreateEx(nullptr, dd), DD_OK);
  ASSERT_EQ((*dd)->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  ASSERT_EQ((*dd)->SetDisplayMode(640, 480, DWORD(bpp), 0, 0), DD_OK);
  DDSURFACEDESC2 d{};
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  d.dwBackBufferCount = backs;
  ASSERT_EQ((*dd)->CreateSurface(&d, front, nullptr), DD_OK);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  // The back buffer is found through the primary by its DDSCAPS_BACKBUFFER capability rather than
  // returned by CreateSurface.
  ASSERT_EQ((*front)->GetAttachedSurface(&caps, back), DD_OK);
}

}  // namespace

TEST(platform_DirectDraw, BltFastClipsAtEveryEdgeAtEachDepth) {
  DD dd;
  struct Case {
    int x, y;
    RECT src;
  };
  // Destination 8 x 6, source 4 x 3 holding 1 + index; the destination is 0.
  const Case cases[] = {
      {2, 1, {0, 0, 4, 3}},   {-2, 1, {0, 0, 4, 3}},  {6, 1, {0, 0, 4, 3}},  {2, -2, {0, 0, 4, 3}},
      {2, 5, {0, 0, 4, 3}},   {-3, -2, {0, 0, 4, 3}}, {7, 5, {0, 0, 4, 3}},  {9, 0, {0, 0, 4, 3}},
      {0, -3, {0, 0, 4, 3}},  {1, 1, {-1, 0, 3, 3}},  {1, 1, {2, 1, 6, 5}},  {-1, -1, {1, 1, 3, 2}},
  };
  // The values 1 to 12 fit at every depth, so the same expectation holds for 8, 16 and 32 bits.
  for (int bpp : {8, 16, 32}) {
    os::DirectDrawSurface* dst = dd.Make(8, 6, bpp);
    os::DirectDrawSurface* src = dd.Make(4, 3, bpp);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) Set(src, x, y, uint32_t(1 + y * 4 + x));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << bpp << " bits at " << c.x << "," << c.y << " src " << c.src.left << ","
                                      << c.src.top << "-" << c.src.right << "," << c.src.bottom);
      Fill(dst, 0);
      RECT r = c.src;
      // Negative x and y are cast to DWORD, so they arrive as large unsigned values. The expected
      // picture treats them as positions left of or above the surface.
      ASSERT_EQ(dst->BltFast(DWORD(c.x), DWORD(c.y), src, &r, DDBLTFAST_WAIT), DD_OK);
      // Each destination pixel shows the source pixel it covers, when both exist.
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
          // Destination (x, y) shows the source pixel offset from src.left and src.top by the
          // distance from (c.x, c.y). For case {-2, 1}, destination (0, 1) gets source (2, 0),
          // which holds 3, while destination (2, 1) would need source x 4 and stays 0.
          int sx = c.src.left + x - c.x, sy = c.src.top + y - c.y;
          // A pixel is drawn only if it lies in the source rectangle clipped to the 4 x 3 source.
          // For src {-1, 0, 3, 3} at (1, 1), destination x 1 maps to source x -1 and stays 0, and
          // x 2 maps to source x 0.
          bool in = sx >= std::max<LONG>(c.src.left, 0) && sx < std::min<LONG>(c.src.right, 4) &&
                    sy >= std::max<LONG>(c.src.top, 0) && sy < std::min<LONG>(c.src.bottom, 3);
          ASSERT_EQ(Get(dst, x, y), in ? uint32_t(1 + sy * 4 + sx) : 0u) << "at " << x << "," << y;
        }
    }
    src->Release();
    dst->Release();
  }
}

TEST(platform_DirectDraw, SourceKeyLeavesOutExactlyTheKeyValue) {
  DD dd;
  for (int bpp : {8, 16, 32}) {
    SCOPED_TRACE(bpp);
    os::DirectDrawSurface* dst = dd.Make(4, 1, bpp);
    os::DirectDrawSurface* src = dd.Make(4, 1, bpp);
    // Each key fits the depth, and key + 1 and key - 1 test that only an exact match is left out.
    const uint32_t key = bpp == 8 ? 7 : bpp == 16 ? 0xF81F : 0xFF00FF;
    Set(src, 0, 0, key);
    Set(src, 1, 0, key + 1);  // one off the key: drawn
    Set(src, 2, 0, key - 1);
    Set(src, 3, 0, key);
    // The fill value 3 differs from every source pixel, so kept destination pixels can be told
    // from copied ones.
    Fill(dst, 3);
    // Low and high values are equal, so the key is a single value, not a range.
    DDCOLORKEY ck{key, key};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
    ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(Dump(dst)[0], (std::vector<uint32_t>{3, key + 1, key - 1, 3}));
    // Without the key flag every pixel is copied.
    ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(Dump(dst)[0], (std::vector<uint32_t>{key, key + 1, key - 1, key}));
    // Blt keys the same way with DDBLT_KEYSRC.
    Fill(dst, 3);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Dump(dst)[0], (std::vector<uint32_t>{3, key + 1, key - 1, 3}));
    src->Release();
    dst->Release();
  }
}

TEST(platform_DirectDraw, StretchBltPicksNearestPixelsAndClipsInProportion) {
  DD dd;
  os::DirectDrawSurface* src = dd.Make(4, 2, 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) Set(src, x, y, uint32_t(10 * y + x + 1));
  os::DirectDrawSurface* dst = dd.Make(6, 4, 32);
  // Doubled: each source pixel covers 2 x 2.
  Fill(dst, 0);
  // An 8 x 4 destination for a 4 x 2 source doubles both ways. Columns 6 and 7 fall off the 6-wide
  // surface, so only source columns 0 to 2 show.
  RECT d{0, 0, 8, 4};
  ASSERT_EQ(dst->Blt(&d, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  using Rows = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(Dump(dst), (Rows{{1, 1, 2, 2, 3, 3}, {1, 1, 2, 2, 3, 3}, {11, 11, 12, 12, 13, 13}, {11, 11, 12, 12, 13, 13}}));
  // Starting left of the surface: the cut-off part of the picture is skipped.
  Fill(dst, 0);
  // The rectangle is 8 wide for 4 source columns, a scale of 2, and its first 3 columns lie off
  // the surface. Destination x 0 is 3 columns in, so source 3/2 = 1, value 2; x 3 is 6 in, so
  // source 3, value 4; x 5 lies past the rectangle and stays 0.
  d = RECT{-3, 0, 5, 2};
  ASSERT_EQ(dst->Blt(&d, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Dump(dst)[0], (std::vector<uint32_t>{2, 3, 3, 4, 4, 0}));
  EXPECT_EQ(Dump(dst)[1], (std::vector<uint32_t>{12, 13, 13, 14, 14, 0}));
  // Halved: every other pixel.
  Fill(dst, 0);
  // A 2 x 1 rectangle from 4 x 2 takes every other column of row 0: x 1 reads source 0 (value 1)
  // and x 2 reads source 2 (value 3).
  d = RECT{1, 3, 3, 4};
  ASSERT_EQ(dst->Blt(&d, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Dump(dst)[3], (std::vector<uint32_t>{0, 1, 3, 0, 0, 0}));
  // Keyed stretch leaves the key out.
  DDCOLORKEY ck{2, 2};
  src->SetColorKey(DDCKEY_SRCBLT, &ck);
  Fill(dst, 9);
  d = RECT{0, 0, 6, 1};
  RECT s{0, 0, 3, 1};
  // Source columns 0 to 2 are doubled onto 6 columns (1,1,2,2,3,3). The two columns from the keyed
  // value 2 keep the fill 9.
  ASSERT_EQ(dst->Blt(&d, src, &s, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Dump(dst)[0], (std::vector<uint32_t>{1, 1, 9, 9, 3, 3}));
  src->Release();
  dst->Release();
}

TEST(platform_DirectDraw, ColourFillIsClippedAndEmptyRectsRefused) {
  DD dd;
  os::DirectDrawSurface* s = dd.Make(5, 3, 16);
  Fill(s, 0);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x1234;
  // Clipped to x 0 to 2 and y 1 to 2 of the 5 x 3 surface, so row 0 and columns 3 to 4 stay 0.
  RECT r{-4, 1, 3, 9};
  ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  using Rows = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(Dump(s), (Rows{{0, 0, 0, 0, 0}, {0x1234, 0x1234, 0x1234, 0, 0}, {0x1234, 0x1234, 0x1234, 0, 0}}));
  // Left equals right, so the width is zero and the blit is refused rather than treated as a
  // no-op.
  RECT empty{2, 2, 2, 3};
  EXPECT_EQ(s->Blt(&empty, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  s->Release();
}

TEST(platform_DirectDraw, LockGivesPitchAndBlocksOtherUse) {
  DD dd;
  // A width of 33 at 4 bytes gives rows of at least 132 bytes, so the lock may report a padded
  // pitch.
  os::DirectDrawSurface* s = dd.Make(33, 2, 32);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(d.dwWidth, 33u);
  EXPECT_GE(d.lPitch, 33 * 4);
  // Red occupies bits 16 to 23 of a 32-bit pixel.
  EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xFF0000u);
  // Writes the last pixel of row 1 through lPitch, so the read after Unlock checks that Pitch()
  // agrees with it.
  reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + d.lPitch)[32] = 0xABCDEF;
  DDSURFACEDESC2 again{};
  // While locked, a second lock (without DDLOCK_WAIT), a blit and GetDC each report busy instead
  // of waiting.
  EXPECT_EQ(s->Lock(nullptr, &again, 0, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->BltFast(0, 0, s, nullptr, 0), DDERR_SURFACEBUSY);
  os::HDC dc;
  EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
  ASSERT_EQ(s->Unlock(nullptr), DD_OK);
  // Unlocking twice is reported, not ignored.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  EXPECT_EQ(Get(s, 32, 1), 0xABCDEFu);
  // A context over the surface draws into its pixels.
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  // EncodeColor converts the RGB value to the view's pixel format; at 32 bits it reads back
  // unchanged.
  os::PutPixel(dc->view, 1, 0, os::EncodeColor(dc->view, 0x102030));
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
  EXPECT_EQ(Get(s, 1, 0), 0x102030u);
  s->Release();
}

TEST(platform_DirectDraw, LostSurfacesRefuseWorkUntilRestored) {
  DD dd;
  os::DirectDrawSurface* video = dd.Make(2, 1, 32);
  os::DirectDrawSurface* system = dd.Make(2, 1, 32, true);
  Fill(video, 5);
  Fill(system, 6);
  // Loss marks system-memory surfaces lost too, even though their pixels survive.
  dd.dd->LoseAllSurfaces();
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(video->BltFast(0, 0, system, nullptr, 0), DDERR_SURFACELOST);
  DDSURFACEDESC2 d{};
  EXPECT_EQ(video->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
  ASSERT_EQ(video->Restore(), DD_OK);
  // A restored destination alone is not enough: a blit still fails while either side is lost.
  EXPECT_EQ(video->BltFast(0, 0, system, nullptr, 0), DDERR_SURFACELOST);  // the source is still lost
  ASSERT_EQ(system->Restore(), DD_OK);
  EXPECT_EQ(Get(system, 0, 0), 6u);  // system memory kept its pixels
  // Restoring a surface that is no longer lost succeeds.
  ASSERT_EQ(video->Restore(), DD_OK);
  video->Release();
  // A fresh video surface, filled and then lost, shows that restoring leaves video memory cleared.
  video = dd.Make(2, 1, 32);
  Fill(video, 5);
  dd.dd->LoseAllSurfaces();
  video->Restore();
  EXPECT_EQ(Get(video, 0, 0), 0u);  // video memory did not
  video->Release();
  system->Release();
}

TEST(platform_DirectDraw, ReferencesKeepTheObjectAliveAndVideoMemoryRunsOut) {
  // Counting from the current number of live objects keeps this test independent of objects left
  // by others.
  int before = os::DirectDrawObjectsAlive();
  os::DirectDraw* dd = nullptr;
  ASSERT_EQ(os::DirectDrawCreateEx(nullptr, &dd), DD_OK);
  dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  // The budget fits one 64 x 64 surface at 4 bytes a pixel plus 100 bytes. So a fits, b does not,
  // and c in system memory takes none; free is then 100.
  os::SetTestVideoMemory(64 * 64 * 4 + 100);
  DDSURFACEDESC2 d{};
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = 64, d.dwHeight = 64;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  os::DirectDrawSurface *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(dd->CreateSurface(&d, &a, nullptr), DD_OK);
  EXPECT_EQ(dd->CreateSurface(&d, &b, nullptr), DDERR_OUTOFVIDEOMEMORY);
  d.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  ASSERT_EQ(dd->CreateSurface(&d, &c, nullptr), DD_OK);
  DWORD total, free;
  dd->GetAvailableVidMem(nullptr, &total, &free);
  EXPECT_EQ(free, 100u);
  os::SetTestVideoMemory(0);
  os::DirectDrawPalette* pal = nullptr;
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, nullptr, &pal, nullptr), DD_OK);
  // b failed and holds nothing, so the three references left are a, c and the palette. The object
  // stays alive until they go.
  EXPECT_EQ(dd->Release(), 3u);  // a, c and the palette still hold it
  EXPECT_EQ(os::DirectDrawObjectsAlive(), before + 1);
  a->Release();
  c->Release();
  pal->Release();
  EXPECT_EQ(os::DirectDrawObjectsAlive(), before);
}

TEST(platform_DirectDraw, FlipShowsTheBackBufferAndPaletteChangesShowAtOnce) {
  os::DirectDraw* dd = nullptr;
  os::DirectDrawSurface *front = nullptr, *back = nullptr;
  FullScreenChain(8, 1, &dd, &front, &back);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(os::DisplayFullScreen());
  // Only the 640 x 480 mode at 8 bits is set; a 24-bit request is refused.
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 24, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(back->Width(), 640);
  EXPECT_EQ(back->Bpp(), 8);
  PALETTEENTRY pe[256] = {};
  // PALETTEENTRY is red, green, blue, flags: index 1 is pure red and index 2 pure blue.
  pe[1] = {255, 0, 0, 0};
  pe[2] = {0, 0, 255, 0};
  os::DirectDrawPalette* pal = nullptr;
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, pe, &pal, nullptr), DD_OK);
  // The palette sits on the primary; the back buffer's indices are coloured through it when a
  // frame is shown.
  ASSERT_EQ(front->SetPalette(pal), DD_OK);
  Fill(back, 1);
  Set(back, 5, 7, 2);
  uint64_t submitted = os::DisplaySubmittedFrames();
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(os::DisplaySubmittedFrames(), submitted + 1);
  EXPECT_EQ(Get(front, 5, 7), 2u);
  // Flip exchanges the surfaces' pixels, and the first front was never drawn, so the old front
  // reads 0.
  EXPECT_EQ(Get(back, 5, 7), 0u);  // the back buffer now holds the old front
  std::vector<uint32_t> shown;
  int w, h;
  ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
  ASSERT_EQ(w, 640);
  EXPECT_EQ(shown[0], 0xFF0000u);
  // The frame is read as 32-bit RGB in rows of 640, so index 7 * 640 + 5 is the pixel set at (5,
  // 7).
  EXPECT_EQ(shown[7 * 640 + 5], 0x0000FFu);
  // New palette entries change the frame on show, without a new frame.
  os::DisplayPresentLatest();
  uint64_t presented = os::DisplayPresentedFrames();
  PALETTEENTRY green{0, 255, 0, 0};
  // Flags 0, start 1, count 1: only index 1 turns green.
  ASSERT_EQ(pal->SetEntries(0, 1, 1, &green), DD_OK);
  EXPECT_TRUE(os::DisplayPresentLatest());
  EXPECT_EQ(os::DisplayPresentedFrames(), presented + 1);
  ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
  EXPECT_EQ(shown[0], 0x00FF00u);
  EXPECT_EQ(os::DisplaySubmittedFrames(), submitted + 1);
  EXPECT_FALSE(os::DisplayPresentLatest());  // nothing new since
  pal->Release();
  back->Release();
  front->Release();
  EXPECT_EQ(dd->Release(), 0u);
  EXPECT_FALSE(os::DisplayFullScreen());
}

TEST(platform_Display, PictureRectCursorCountModesAndVerticalBlank) {
  // Full screen: as large as it fits in its own shape, in the middle.
  struct Case {
    int outW, outH;
    RECT want;
  };
  // The 640 x 480 picture is scaled to the largest 4:3 size that fits and centred. For 1920 x 1080
  // that is 1440 x 1080, left (1920 - 1440) / 2 = 240; for 640 x 960 it is 640 x 480, top 240.
  for (const Case& c : {Case{640, 480, {0, 0, 640, 480}}, Case{1920, 1080, {240, 0, 1680, 1080}},
                        Case{800, 600, {0, 0, 800, 600}}, Case{1280, 480, {320, 0, 960, 480}},
                        Case{640, 960, {0, 240, 640, 720}}, Case{320, 240, {0, 0, 320, 240}}}) {
    RECT r = os::DisplayPictureRect(c.outW, c.outH, 640, 480);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{c.want.left, c.want.top, c.want.right, c.want.bottom}))
        << c.outW << "x" << c.outH;
  }
  // Asking the desktop for 60 Hz is accepted and changes nothing: its mode
  // still tells the rate it runs at.
  os::SetTestMonitorFrequency(75);
  os::DEVMODE mode{};
  mode.dmFields = os::DM_DISPLAYFREQUENCY;
  mode.dmDisplayFrequency = 60;
  EXPECT_EQ(os::ChangeDisplaySettings(&mode, os::CDS_TEST), os::DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(os::ChangeDisplaySettings(&mode, os::CDS_FULLSCREEN), os::DISP_CHANGE_SUCCESSFUL);
  ASSERT_TRUE(os::GetDisplayMode(&mode));
  EXPECT_EQ(mode.dmDisplayFrequency, 75u);
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  mode.dmFields = os::DM_BITSPERPEL;
  mode.dmBitsPerPel = 16;
  EXPECT_EQ(os::ChangeDisplaySettings(&mode, os::CDS_TEST), os::DISP_CHANGE_BADMODE);
  os::SetTestMonitorFrequency(0);
  int start = os::CursorDisplayCount();
  // ShowCursor returns the display count after its change.
  EXPECT_EQ(os::ShowCursor(FALSE), start - 1);
  EXPECT_EQ(os::ShowCursor(TRUE), start);
  os::InstallTestClock(1000);
  os::SetTestMonitorFrequency(60);
  // At 60 Hz blanks fall every 16.67 ms. The blank at exactly 1000 ms is the current time and is
  // not waited for, and times round up: 1016.7 to 1017, then 1033.3 to 1034.
  os::WaitForVerticalBlank();
  EXPECT_EQ(os::timeGetTime(), 1017u);  // the 61st blank falls at 1016.7 ms
  os::WaitForVerticalBlank();
  EXPECT_EQ(os::timeGetTime(), 1034u);
  os::SetTestMonitorFrequency(0);
  os::UninstallTestClock();
}

TEST(platform_Display, FramesHandedOverFromTheDrawingThread) {
  // The drawing thread flips frames while the window thread presents them.
  os::DirectDraw* dd = nullptr;
  os::DirectDrawSurface *front = nullptr, *back = nullptr;
  // Two back buffers let the drawing thread flip while the window thread presents.
  FullScreenChain(32, 2, &dd, &front, &back);
  ASSERT_NE(back, nullptr);
  std::atomic<bool> done{false};
  uint64_t before = os::DisplaySubmittedFrames();
  std::thread drawer([&] {
    for (uint32_t i = 1; i <= 200; ++i) {
      Fill(back, i);
      front->Flip(nullptr, DDFLIP_WAIT);
    }
    done = true;
  });
  int presented = 0;
  while (!done.load()) presented += os::DisplayPresentLatest() ? 1 : 0;
  drawer.join();
  // One last present after the join takes the final flip, which the loop may have missed.
  os::DisplayPresentLatest();
  EXPECT_EQ(os::DisplaySubmittedFrames(), before + 200);
  std::vector<uint32_t> shown;
  int w, h;
  ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
  // Two pixels far apart both holding 200 show the last frame is shown whole, not mixed with an
  // earlier fill.
  EXPECT_EQ(shown[1234], 200u);  // the last frame, whole
  EXPECT_EQ(shown[640 * 480 - 1], 200u);
  back->Release();
  front->Release();
  EXPECT_EQ(dd->Release(), 0u);
}

TEST(platform_Gdi, StretchBltMirrorsWithNegativeExtents) {
  os::HBITMAP bmp = new os::Bitmap;
  bmp->image.width = 3, bmp->image.height = 2, bmp->image.bitCount = 24;
  bmp->image.pixels = {1, 2, 3, 4, 5, 6};
  os::HDC mem = os::CreateCompatibleDC(nullptr);
  os::SelectObject(mem, bmp);
  std::vector<uint32_t> px(4 * 3, 0);
  os::PixelView v;
  v.bits = reinterpret_cast<uint8_t*>(px.data());
  // A pitch of 16 bytes is 4 pixels of 32 bits, so px holds rows of 4.
  v.width = 4, v.height = 3, v.pitch = 16, v.bpp = 32;
  os::HDC dc = os::CreateViewDC(v);
  struct Case {
    int x, y, w, h, sx, sy, sw, sh;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      // Left to right: the first source pixel lands at x and the rest go left.
      {2, 0, -3, 2, 0, 0, 3, 2, {3, 2, 1, 0, 6, 5, 4, 0, 0, 0, 0, 0}},
      // Upside down.
      {0, 1, 3, -2, 0, 0, 3, 2, {4, 5, 6, 0, 1, 2, 3, 0, 0, 0, 0, 0}},
      // Both, one pixel off the left edge: that pixel is skipped.
      {1, 1, -3, -2, 0, 0, 3, 2, {5, 4, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0}},
      // A negative source extent reads leftwards from sx.
      {0, 2, 3, 1, 2, 0, -3, 1, {0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 1, 0}},
      // Doubled and mirrored.
      {3, 0, -4, 1, 0, 1, 2, 1, {5, 5, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Cleared between cases so each expectation sees only its own blit.
    std::fill(px.begin(), px.end(), 0);
    ASSERT_TRUE(os::StretchBlt(dc, c.x, c.y, c.w, c.h, mem, c.sx, c.sy, c.sw, c.sh, os::SRCCOPY));
    EXPECT_EQ(px, c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  // The view context goes before px and the memory context before the bitmap selected into it.
  os::DestroyViewDC(dc);
  os::DeleteDC(mem);
  os::DeleteObject(bmp);
}
