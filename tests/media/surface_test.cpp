// Surfaces on the DirectDraw back-end: bitmaps of each depth on screens of
// each depth, mirrored cells, the transparent colour, fills, the surface
// table, lost surfaces, and the frames the display shows.
#include "media/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "draw_fixture.h"
#include "media/blit_d3d.h"

using namespace q4test;

class media_Surface : public DrawTest {};

TEST_F(media_Surface, LoadsEachBitmapDepthOntoEachScreenDepth) {
  struct Case {
    int screen;
    int bits;
    Rows want;
  };
  // 16-bit screens: GDI copies take the top bits of each channel; 24- and
  // 32-bit bitmaps are converted channel by channel (c * max / 255).
  const Rows gdi16 = {{0xF800, 0x07E0, 0x001F, 0x8410}, {0xFFFF, 0x0000, 0x1106, 0xF71A}};
  const Rows conv16 = {{0xF800, 0x07E0, 0x001F, 0x7BEF}, {0xFFFF, 0x0000, 0x08E5, 0xEEF9}};
  const Rows rgb32 = {{0xFF0000, 0x00FF00, 0x0000FF, 0x808080}, {0xFFFFFF, 0x000000, 0x102030, 0xF0E0D0}};
  const Rows index = {{0, 1, 2, 3}, {4, 5, 6, 7}};
  const Rows two32 = {{0, 0xFFFFFF, 0xFFFFFF, 0}, {0xFFFFFF, 0, 0, 0xFFFFFF}};
  const Rows two16 = {{0, 0xFFFF, 0xFFFF, 0}, {0xFFFF, 0, 0, 0xFFFF}};
  const Rows two8 = {{0, 1, 1, 0}, {1, 0, 0, 1}};
  const Case cases[] = {
      {32, 1, two32}, {32, 4, rgb32}, {32, 8, rgb32}, {32, 24, rgb32}, {32, 32, rgb32},
      {16, 1, two16}, {16, 4, gdi16}, {16, 8, gdi16}, {16, 24, conv16}, {16, 32, conv16},
      {8, 1, two8},   {8, 4, index},  {8, 8, index},  {8, 24, index},  {8, 32, index},
  };
  int screen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit bitmap on a " << c.screen << "-bit screen");
    if (c.screen != screen) {
      if (screen) DDEnd();
      Open(c.screen);
      screen = c.screen;
      // An 8-bit screen maps full-colour pixels to the palette.
      for (int i = 0; i < 8; ++i)
        g_Palette[i] = PALETTEENTRY{BYTE(kPicture[i] >> 16), BYTE(kPicture[i] >> 8), BYTE(kPicture[i]), 0};
    }
    Bmp("bmp/pic.bmp", q4test::WriteBmp(4, 2, c.bits, c.bits == 1 ? kTwoColours : kPicture));
    DDSURFACEDATA sd;
    ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "bmp\\Pic.bmp", 0, c.screen, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(sd.nWidth, 4);
    EXPECT_EQ(sd.nHeight, 2);
    EXPECT_STREQ(sd.szFileName, "bmp\\Pic.bmp");
    EXPECT_EQ(Dump(&sd), c.want);
    DDReleaseSurface(&sd);
  }
}

TEST_F(media_Surface, MirroredCellsAtEachScreenDepth) {
  // 4 x 2 picture, cells 2 wide and 2 high: each cell flips in its own place.
  for (int screen : {32, 16, 8}) {
    Open(screen);
    for (int i = 0; i < 8; ++i)
      g_Palette[i] = PALETTEENTRY{BYTE(kPicture[i] >> 16), BYTE(kPicture[i] >> 8), BYTE(kPicture[i]), 0};
    // 32 bits goes through GDI (a 24-bit file), 16 through the converting lock
    // (24-bit file), 8 through the index copy (8-bit file).
    Bmp("bmp/pic.bmp", q4test::WriteBmp(4, 2, screen == 8 ? 8 : 24, kPicture));
    for (const MirrorCase& c : kMirrorCases) {
      SCOPED_TRACE(testing::Message() << screen << " bits, cells " << c.w << " x " << c.h);
      DDSURFACEDATA sd;
      ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "bmp\\pic.bmp", 0, screen, 0, 0, 0, 0, c.w, c.h, 0), 0);
      EXPECT_EQ(sd.nMirrorWidth, c.w);
      EXPECT_EQ(sd.nMirrorHeight, c.h);
      Rows want = c.want32;
      for (auto& row : want)
        for (uint32_t& v : row) {
          if (screen == 16) {
            uint32_t r = v >> 16, g = (v >> 8) & 255, b = v & 255;
            v = (r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255);
          } else if (screen == 8) {
            v = uint32_t(std::find(kPicture.begin(), kPicture.end(), v) - kPicture.begin());
          }
        }
      EXPECT_EQ(Dump(&sd), want);
      DDReleaseSurface(&sd);
    }
    DDEnd();
  }
}

TEST_F(media_Surface, SixteenBitCopyMapsTheKeyAndMovesOpaquePixelsOffIt) {
  Open(16);
  struct Case {
    RGBTRIPLE configured;  // blue, green, red
    uint32_t key;          // g_dwTransColor
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      // Magenta key: the exact colour becomes the key; (255, 3, 255) packs to
      // the key with blue at its maximum and moves down by one.
      {{255, 0, 255}, 0xF81F, {0xFF00FF, 0xFF03FF, 0xFF00F8, 0x000000}, {0xF81F, 0xF81E, 0xF81E, 0x0000}},
      // Black key: (1, 2, 3) packs to black with blue below its maximum and moves up.
      {{0, 0, 0}, 0x0000, {0x000000, 0x010203, 0x0000FF, 0x102030}, {0x0000, 0x0001, 0x001F, 0x08E5}},
  };
  for (const Case& c : cases) {
    lpDDCon->rgbConfigured = c.configured;
    g_dwTransColor = c.key;
    Bmp("k.bmp", q4test::WriteBmp(4, 1, 24, c.pixels));
    DDSURFACEDATA sd;
    ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "k.bmp", 1, 16, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Dump(&sd)[0], c.want);
    // Drawn with its key, the transparent pixel keeps what lies below.
    DDSURFACEDATA dst;
    ASSERT_TRUE(DDCreateSurface(&dst, 4, 1, 0, 0, 0, 0, 0));
    D3DClear(&dst, 0x1234);
    RECT r{0, 0, 4, 1};
    ASSERT_EQ(dst.lpDDData->lpSurface->BltFast(0, 0, sd.lpDDData->lpSurface, &r,
                                               DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT),
              DD_OK);
    EXPECT_EQ(Pixel(&dst, 0, 0), 0x1234u);
    EXPECT_EQ(Pixel(&dst, 1, 0), c.want[1]);
    DDReleaseSurface(&dst);
    DDReleaseSurface(&sd);
  }
}

TEST_F(media_Surface, TransparentColourFromFileAndExplicitColour) {
  // The palette picture: 8 bits, entry 0 = (1, 2, 3), pixel (0, 0) = entry 5.
  std::vector<uint32_t> colours(16, 0x808080);
  colours[0] = 0x010203;
  colours[5] = 0x123456;
  std::vector<uint8_t> idx(16 * 24, 1);
  idx[0] = 5;
  const std::string palette = q4test::WriteBmpIndexed(16, 24, 8, colours, idx);
  struct Case {
    int bpp;
    uint32_t fromFile;
    uint32_t explicitKey;  // after DDSetTransmit(0x11, 0x22, 0x33)
  };
  for (const Case& c : {Case{8, 5, 5}, Case{16, 0x11AA, 0x1106}, Case{32, 0x123456, 0x112233}}) {
    SCOPED_TRACE(c.bpp);
    Open(c.bpp);
    Bmp("bmp/plt/Palette.bmp", palette);
    ASSERT_TRUE(SetTrans("bmp\\plt\\Palette.bmp"));
    EXPECT_EQ(g_dwTransColor, c.fromFile);
    if (c.bpp == 16) {
      EXPECT_EQ(lpDDCon->rgbConfigured.rgbtRed, 1);
      EXPECT_EQ(lpDDCon->rgbConfigured.rgbtGreen, 2);
      EXPECT_EQ(lpDDCon->rgbConfigured.rgbtBlue, 3);
    }
    if (c.bpp == 32) {
      EXPECT_EQ(lpDDCon->rgbTransmit.rgbtRed, 0x12);
    }
    DDSetTransmit(0x11, 0x22, 0x33);
    EXPECT_EQ(g_dwTransColor, c.explicitKey);
    if (c.bpp == 32) {
      // The colour named is the one left out: a pixel of (0x11, 0x22, 0x33)
      // drawn with the key shows what lies below, one of (0x33, 0x22, 0x11) does not.
      Bmp("two.bmp", q4test::WriteBmp(2, 1, 24, {0x112233, 0x332211}));
      DDSURFACEDATA src, dst;
      ASSERT_EQ(DDCreateSurfaceFromFile(&src, "two.bmp", 1, 32, 0, 0, 0, 0, 0, 0, 0), 0);
      ASSERT_TRUE(DDCreateSurface(&dst, 2, 1, 0, 0, 0, 0, 0));
      D3DClear(&dst, 0xABCDEF);
      ASSERT_EQ(dst.lpDDData->lpSurface->BltFast(0, 0, src.lpDDData->lpSurface, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
      EXPECT_EQ(Dump(&dst)[0], (std::vector<uint32_t>{0xABCDEF, 0x332211}));
      DDReleaseSurface(&src);
      DDReleaseSurface(&dst);
    }
    DDEnd();
  }
  EXPECT_NE(Trace().find("※16bit色で　DDSetTransmit(BYTE cbRed,BYTE cbGreen,BYTE cbBlue)　は未対応！"),
            std::string::npos);
  EXPECT_FALSE(SetTrans("bmp\\plt\\missing.bmp"));
  EXPECT_NE(Trace().find("bmp\\plt\\missing.bmp 作成失敗！"), std::string::npos);
}

TEST_F(media_Surface, FillsAreClippedToTheSurfaceAndRefuseBadPaletteNumbers) {
  Open(32);
  DDSURFACEDATA sd;
  ASSERT_TRUE(DDCreateSurface(&sd, 8, 4, 0, 0, 0, 0, 0));
  g_Palette[7] = PALETTEENTRY{0x11, 0x22, 0x33, 0};
  g_Palette[0] = PALETTEENTRY{0, 0, 0, 0};
  struct Case {
    int x, y, w, h;
    int x0, y0, x1, y1;  // expected filled area
  };
  for (const Case& c : {Case{-10, 1, 700, 2, 0, 1, 8, 3}, Case{6, -3, 5, 5, 6, 0, 8, 2}, Case{2, 3, 3, 9, 2, 3, 5, 4},
                        Case{-5, -5, 100, 100, 0, 0, 8, 4}, Case{8, 0, 3, 3, 0, 0, 0, 0},
                        Case{0, -4, 8, 4, 0, 0, 0, 0}, Case{3, 1, 0, 2, 0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    DDClear(&sd, 0);
    DDFillRect(&sd, c.x, c.y, c.w, c.h, 7);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(Pixel(&sd, x, y), in ? 0x112233u : 0u) << x << "," << y;
      }
  }
  // A palette number past the palette reads nothing beyond it: colour 0.
  D3DClear(&sd, 0x777777);
  DDFillRect(&sd, 0, 0, 8, 4, 256);
  EXPECT_EQ(Pixel(&sd, 3, 3), 0u);
  EXPECT_EQ(PalNumToRGB(0xFFFFFFFF), 0u);
  EXPECT_NE(Trace().find("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = 256"), std::string::npos);
  DDReleaseSurface(&sd);
}

// A lock is ended by the unlock of the pixel path: what was written through
// the lock stays, and the surface takes fills again.
TEST_F(media_Surface, UnlockEndsTheLockAndKeepsWhatWasWritten) {
  Open(32);
  DDSURFACEDATA sd;
  ASSERT_TRUE(DDCreateSurface(&sd, 4, 2, 0, 0, 0, 0, 0));
  g_Palette[7] = PALETTEENTRY{0x11, 0x22, 0x33, 0};
  g_Palette[0] = PALETTEENTRY{0, 0, 0, 0};
  DDClear(&sd, 0);
  DDSURFACEDESC2 desc{};
  void* pixels = nullptr;
  ASSERT_TRUE(DDLock(&sd, &desc, &pixels, 32));
  static_cast<uint32_t*>(pixels)[3] = 0x00ABCDEF;
  DDFillRect(&sd, 0, 1, 4, 1, 7);  // refused while locked
  EXPECT_EQ(Pixel(&sd, 0, 1), 0u);
  DDUnlockSurface(&sd);
  DDFillRect(&sd, 0, 1, 4, 1, 7);
  EXPECT_EQ(Pixel(&sd, 3, 0), 0xABCDEFu);
  EXPECT_EQ(Pixel(&sd, 0, 1), 0x112233u);
  DDUnlockSurface(nullptr);  // no record: nothing
  DDReleaseSurface(&sd);
}

TEST_F(media_Surface, SurfaceTableLoadsFilesBlanksAndRefusesBadFiles) {
  Bmp("bmp/a.bmp", q4test::WriteBmp(4, 2, 24, kPicture));
  std::string shortFile = q4test::WriteBmp(4, 2, 24, kPicture);
  shortFile.resize(shortFile.size() - 5);  // the header promises more than the file holds
  Bmp("bmp/short.bmp", shortFile);
  auto set = [](BmpTableEntry& e, const char* file, int optional, int w, int h) {
    e = BmpTableEntry{};
    std::strcpy(e.szFile, file);
    e.nParam0 = 1;
    e.nParam5 = optional;
    e.nParam8 = w, e.nParam9 = h;
  };
  set(descs_[0], "bmp\\a.bmp", 0, 0, 0);
  set(descs_[1], "bmp\\absent.bmp", 1, 0, 0);
  set(descs_[2], "E", 0, 20, 10);
  set(descs_[3], "", 0, 5, 6);
  Open(32);
  const int32_t all[] = {0, 1, 2, 3};
  ASSERT_TRUE(DDLoadSurfaceTable(table_.data(), all, 4));
  EXPECT_EQ(table_[0].nWidth, 4);
  EXPECT_EQ(Pixel(&table_[0], 2, 0), 0x0000FFu);
  EXPECT_EQ(table_[1].lpDDData, nullptr);  // optional and absent: skipped
  EXPECT_EQ(table_[2].nWidth, 20);
  EXPECT_EQ(table_[2].nHeight, 10);
  EXPECT_EQ(table_[3].nWidth, 5);
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
  for (const char* bad : {"bmp\\absent.bmp", "bmp\\short.bmp"}) {
    set(descs_[1], bad, 0, 0, 0);
    const int32_t one[] = {1};
    EXPECT_FALSE(DDLoadSurfaceTable(table_.data(), one, 1));
    auto boxes = os::TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(bad) + " の読み込みに失敗！");
  }
  EXPECT_NE(Trace().find("LOADIMAGE_ERR"), std::string::npos);
  // Loading again releases what the slot held.
  ASSERT_TRUE(DDLoadSurfaceTable(table_.data(), all, 1));
}

TEST_F(media_Surface, LostSurfacesAreReloadedOrMarked) {
  Bmp("bmp/a.bmp", q4test::WriteBmp(4, 2, 24, kPicture));
  descs_[0] = BmpTableEntry{};
  std::strcpy(descs_[0].szFile, "bmp\\a.bmp");
  descs_[1] = BmpTableEntry{};
  descs_[1].nParam8 = 3, descs_[1].nParam9 = 3;
  descs_[2] = descs_[0];
  descs_[2].nParam1 = 1;  // system memory
  descs_[3] = descs_[1];
  descs_[3].nParam1 = 1;
  Open(32);
  const int32_t all[] = {0, 1, 2, 3};
  ASSERT_TRUE(DDLoadSurfaceTable(table_.data(), all, 4));
  for (DDSURFACEDATA& sd : table_) D3DClear(&sd, 0x5A5A5A);  // drawn over
  // Nothing lost: nothing touched.
  ASSERT_TRUE(DDRestore());
  EXPECT_EQ(Pixel(&table_[0], 0, 0), 0x5A5A5Au);
  lpDD->LoseAllSurfaces();
  EXPECT_EQ(PrimarySD.lpDDData->lpSurface->IsLost(), DDERR_SURFACELOST);
  ASSERT_TRUE(DDRestore());
  for (DDSURFACEDATA* sd : {&PrimarySD, &BackBuffer, &FadeSD, &table_[0], &table_[1], &table_[2], &table_[3]})
    EXPECT_EQ(sd->lpDDData->lpSurface->IsLost(), DD_OK);
  // The video-memory bitmap is read again; the blank one is marked for its owner.
  EXPECT_EQ(Dump(&table_[0]), (Rows{{0xFF0000, 0x00FF00, 0x0000FF, 0x808080}, {0xFFFFFF, 0, 0x102030, 0xF0E0D0}}));
  EXPECT_EQ(table_[0].bLost, 0);
  EXPECT_EQ(table_[1].bLost, 1);
  // System memory kept its pixels and is neither reloaded nor marked.
  EXPECT_EQ(Pixel(&table_[2], 0, 0), 0x5A5A5Au);
  EXPECT_EQ(table_[2].bLost, 0);
  EXPECT_EQ(table_[3].bLost, 0);
}

TEST_F(media_Surface, ListFormsAddInsertAndRemove) {
  Open(16);
  std::list<DDSURFACEDATA> surfaces;
  std::list<BmpTableEntry> descs;
  ASSERT_TRUE(DDAddSurfaceWithInfo(surfaces, descs, 4, 4, 1, 0, 0, 0));
  ASSERT_TRUE(DDInsertSurface(surfaces, descs, 0, 2, 2, 0, 1, 0, 0));
  ASSERT_TRUE(DDInsertSurface(surfaces, descs, 99, 8, 8, 0, 0, 0, 0));
  ASSERT_EQ(surfaces.size(), 3u);
  std::vector<int> widths;
  for (auto& s : surfaces) widths.push_back(s.nWidth);
  EXPECT_EQ(widths, (std::vector<int>{2, 4, 8}));
  EXPECT_EQ(surfaces.front().nMemoryType, 1);
  DDSURFACEDATA stranger;
  EXPECT_EQ(DDRemoveSurface(surfaces, descs, &stranger), 0);
  EXPECT_EQ(surfaces.size(), 3u);
  EXPECT_EQ(DDRemoveSurface(surfaces, descs, &*std::next(surfaces.begin())), 1);
  EXPECT_EQ(surfaces.size(), 2u);
  EXPECT_EQ(descs.size(), 2u);
  EXPECT_EQ(descs.back().nParam8, 8);
  DDReleaseSurfaceArray(surfaces);
  std::vector<DDSURFACEDATA> vec;
  std::vector<BmpTableEntry> vdescs;
  ASSERT_TRUE(DDAddSurface(vec, vdescs, 3, 3, 0, 0, 0, 0));
  DDReleaseSurfaceVector(vec);
}

TEST_F(media_Surface, PaletteFromFileAndItsChangesShowAtTheNextFrame) {
  std::vector<uint32_t> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = uint32_t(i) << 16 | uint32_t(255 - i);
  std::vector<uint8_t> idx(16 * 24, 0);
  Bmp("bmp/plt/Palette.bmp", q4test::WriteBmpIndexed(16, 24, 8, colours, idx));
  // A short colour table: the entries it lacks are black, nothing is read past it.
  Bmp("bmp/plt/Short.bmp", q4test::WriteBmpIndexed(16, 24, 8, {0x0000FF, 0x00FF00}, idx));
  Open(8);
  ASSERT_TRUE(DDLoadPaletteFromFile(g_Palette, "bmp\\plt\\Palette.bmp"));
  EXPECT_EQ(g_Palette[3].peRed, 3);
  EXPECT_EQ(g_Palette[3].peBlue, 252);
  EXPECT_EQ(g_Palette[3].peFlags, PC_EXPLICIT);
  EXPECT_EQ(g_Palette[100].peFlags, PC_RESERVED);
  DDFillRect(&BackBuffer, 0, 0, 640, 480, 3);
  DDFillRect(&BackBuffer, 10, 10, 1, 1, 200);
  ASSERT_EQ(PrimarySD.lpDDData->lpSurface->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  std::vector<uint32_t> shown;
  int w, h;
  ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
  EXPECT_EQ(shown[0], 0x0300FCu);
  EXPECT_EQ(shown[10 * 640 + 10], 0xC80037u);
  ASSERT_TRUE(DDLoadPaletteFromFile(g_Palette, "bmp\\plt\\Short.bmp"));
  EXPECT_EQ(g_Palette[1].peGreen, 255);
  EXPECT_EQ(g_Palette[200].peRed, 0);
  EXPECT_TRUE(os::DisplayPresentLatest());  // the new colours go on show
  ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
  EXPECT_EQ(shown[0], 0x000000u);
  EXPECT_EQ(shown[10 * 640 + 10], 0x000000u);
}

TEST_F(media_Surface, PaletteFromFileOnFullColourScreens) {
  // The palette square: 16 x 16 pixels from (0, 8), row by row.
  std::vector<uint32_t> pic(16 * 24, 0);
  for (int i = 0; i < 256; ++i) pic[size_t(8 + i / 16) * 16 + i % 16] = uint32_t(i) << 16 | 0x80 << 8 | uint32_t(255 - i);
  Bmp("bmp/plt/Palette.bmp", q4test::WriteBmp(16, 24, 24, pic));
  Open(32);
  ASSERT_TRUE(DDLoadPaletteFromFile(g_Palette, "bmp\\plt\\Palette.bmp"));
  EXPECT_EQ(g_Palette[17].peRed, 17);
  EXPECT_EQ(g_Palette[17].peGreen, 0x80);
  EXPECT_EQ(g_Palette[17].peBlue, 238);
  EXPECT_EQ(PalNumToRGB(17), 0x1180EEu);
  DDEnd();
  Open(16);
  ASSERT_TRUE(DDLoadPaletteFromFile(g_Palette, "bmp\\plt\\Palette.bmp"));
  // 16 bits keeps the raw fields of the 5-6-5 pixel.
  EXPECT_EQ(g_Palette[255].peRed, 31);
  EXPECT_EQ(g_Palette[255].peGreen, 0x80 * 63 / 255);
  EXPECT_EQ(PalNumToRGB(255), uint32_t(31 << 11 | (0x80 * 63 / 255) << 5));
}

TEST_F(media_Surface, IndexImageMapsPixelsToTheirFirstPaletteEntry) {
  Open(32);
  for (int i = 0; i < 8; ++i)
    g_Palette[i + 1] = PALETTEENTRY{BYTE(kPicture[i] >> 16), BYTE(kPicture[i] >> 8), BYTE(kPicture[i]), 0};
  g_Palette[9] = g_Palette[1];  // a later equal entry is not taken
  Bmp("p.bmp", q4test::WriteBmp(4, 2, 24, kPicture));
  DDSURFACEDATA sd;
  ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "p.bmp", 0, 32, 0, 0, 0, 1, 0, 0, 0), 0);
  ASSERT_NE(sd.lpDDData->lpIndexImage, nullptr);
  const int pitchPx = sd.lpDDData->lpSurface->Pitch() / 4;
  EXPECT_EQ(sd.lpDDData->lpIndexImage[0], 1);
  EXPECT_EQ(sd.lpDDData->lpIndexImage[3], 4);
  EXPECT_EQ(sd.lpDDData->lpIndexImage[pitchPx + 3], 8);
  int32_t tooBig = -1;
  EXPECT_EQ(DDCheckBitmapSize(&tooBig, "p.bmp", 4, 2), 1);
  EXPECT_EQ(tooBig, 0);
  EXPECT_EQ(DDCheckBitmapSize(&tooBig, "p.bmp", 3, 2), 1);
  EXPECT_EQ(tooBig, 1);
  EXPECT_EQ(DDCheckBitmapSize(&tooBig, "none.bmp", 3, 2), 0);
  EXPECT_EQ(tooBig, 0);
  DDReleaseSurface(&sd);
}
