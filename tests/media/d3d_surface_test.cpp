// Surfaces on the Direct3D back-end at 16 and 32 bits: the DirectDraw
// fixtures loaded as textures, the colour key by alpha, mirrored cells,
// fills, the texture list and release, the transparent colour.
#include <gtest/gtest.h>

#include "d3d_fixture.h"

using namespace q4test;

class media_D3DSurface : public D3DDrawTest {
 protected:
  // The opaque form of a 0x00RRGGBB colour in the texture format.
  static uint32_t Opaque(int bpp, uint32_t rgb) { return bpp == 32 ? 0xFF000000 | rgb : Argb1555(rgb); }
};

TEST_F(media_D3DSurface, LoadsEachBitmapDepthAsATexture) {
  for (int screen : {32, 16}) {
    Open3D(screen);
    // A key no pixel of the picture has: every pixel stays opaque.
    DDSetTransmit(1, 254, 3);
    lpDTCon->rgbConfigured = RGBTRIPLE{3, 254, 1};
    for (int bits : {1, 4, 8, 24, 32}) {
      SCOPED_TRACE(testing::Message() << bits << "-bit bitmap on a " << screen << "-bit screen");
      const std::vector<uint32_t>& pic = bits == 1 ? kTwoColours : kPicture;
      Bmp("bmp/pic.bmp", q4test::WriteBmp(4, 2, bits, pic));
      DDSURFACEDATA sd;
      ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "bmp\\Pic.bmp", 0, screen, 0, 0, 0, 0, 0, 0, 0), 0);
      EXPECT_STREQ(sd.szName, "OffScreenFromFile");
      EXPECT_STREQ(sd.szFileName, "bmp\\Pic.bmp");
      EXPECT_EQ(sd.nWidth, 4);
      EXPECT_EQ(sd.nTexWidth, 4);
      EXPECT_EQ(sd.lpDDData, nullptr);
      Rows want(2, std::vector<uint32_t>(4));
      for (int i = 0; i < 8; ++i) want[i / 4][i % 4] = Opaque(screen, pic[i]);
      EXPECT_EQ(TexDump(&sd), want);
      DDReleaseSurface(&sd);
    }
    DDEnd();
  }
}

TEST_F(media_D3DSurface, ColourKeyIsAlphaAndShowsWhatLiesBelow) {
  // Magenta is the key: under Direct3D its texels become transparent black
  // whatever the record's key flag; drawn with blending they leave the
  // back buffer as it was, as DirectDraw's keyed copy leaves its target.
  const std::vector<uint32_t> pic = {0xFF00FF, 0x112233, 0xFF00FF, 0x00FF00, 0x000000, 0xFF00FF, 0xFFFFFF, 0x808080};
  for (int screen : {32, 16}) {
    SCOPED_TRACE(screen);
    Open3D(screen);
    DDSetTransmit(255, 0, 255);
    lpDTCon->rgbConfigured = RGBTRIPLE{255, 0, 255};
    Bmp("k.bmp", q4test::WriteBmp(4, 2, 24, pic));
    DDSURFACEDATA sd;
    ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "k.bmp", 0, screen, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(TexPixel(&sd, 0, 0), 0u);
    EXPECT_EQ(TexPixel(&sd, 1, 1), 0u);
    EXPECT_EQ(TexPixel(&sd, 0, 1), Opaque(screen, 0));  // black stays opaque
    D3DClear(&BackBuffer, 0xFF0000FF);
    DrawOver(&BackBuffer, 10, 10, &sd);
    const uint32_t blue = screen == 32 ? 0xFF0000FF : 0x001F, black = screen == 32 ? 0xFF000000 : 0;
    EXPECT_EQ(TexPixel(&BackBuffer, 10, 10), blue);
    EXPECT_EQ(TexPixel(&BackBuffer, 11, 11), blue);
    EXPECT_EQ(TexPixel(&BackBuffer, 10, 11), black);
    EXPECT_EQ(TexPixel(&BackBuffer, 13, 11), screen == 32 ? 0xFF808080 : 0x8430u);
    DDReleaseSurface(&sd);
    DDEnd();
  }
}

TEST_F(media_D3DSurface, MirroredCellsMatchTheDirectDrawCopy) {
  Bmp("bmp/pic.bmp", q4test::WriteBmp(4, 2, 24, kPicture));
  for (int screen : {32, 16}) {
    Open3D(screen);
    DDSetTransmit(1, 254, 3);
    lpDTCon->rgbConfigured = RGBTRIPLE{3, 254, 1};
    for (const MirrorCase& c : kMirrorCases) {
      SCOPED_TRACE(testing::Message() << screen << " bits, cells " << c.w << " x " << c.h);
      DDSURFACEDATA sd;
      ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "bmp\\pic.bmp", 0, screen, 0, 0, 0, 0, c.w, c.h, 0), 0);
      EXPECT_EQ(sd.nMirrorWidth, c.w);
      EXPECT_EQ(sd.nMirrorHeight, c.h);
      Rows want = c.want32;
      for (auto& row : want)
        for (uint32_t& v : row) v = Opaque(screen, v);
      EXPECT_EQ(TexDump(&sd), want);
      DDReleaseSurface(&sd);
    }
    // The temporary copies went with their records.
    EXPECT_EQ(g_TextureList.size(), 2u);
    DDEnd();
  }
}

TEST_F(media_D3DSurface, FillsAreClippedAndPaletteZeroIsTransparent) {
  g_Palette[7] = PALETTEENTRY{0x11, 0x22, 0x33, 0};
  struct Case {
    int x, y, w, h;
    int x0, y0, x1, y1;  // expected filled area
  };
  const Case cases[] = {{-10, 1, 700, 2, 0, 1, 8, 3}, {6, -3, 5, 5, 6, 0, 8, 2}, {2, 3, 3, 9, 2, 3, 5, 4},
                        {-5, -5, 100, 100, 0, 0, 8, 4}, {8, 0, 3, 3, 0, 0, 0, 0}, {3, 1, 0, 2, 0, 0, 0, 0}};
  for (int screen : {32, 16}) {
    Open3D(screen);
    const uint32_t colour = screen == 32 ? 0xFF112233u : Argb1555(0x112233);
    // A render target, a keyed render target and a system-memory texture.
    for (int kind = 0; kind < 3; ++kind) {
      DDSURFACEDATA sd;
      ASSERT_TRUE(DDCreateSurface(&sd, 8, 4, kind == 1, 0, kind == 2 ? DTMEMORYTYPE_SYSTEM : 0, 0, 0));
      EXPECT_EQ(sd.lpDT->bRenderTarget, kind != 2);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << screen << " bits, kind " << kind << ": " << c.x << "," << c.y << " "
                                        << c.w << "x" << c.h);
        DDClear(&sd, 0);
        DDFillRect(&sd, c.x, c.y, c.w, c.h, 7);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 8; ++x) {
            bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            ASSERT_EQ(TexPixel(&sd, x, y), in ? colour : 0u) << x << "," << y;
          }
      }
      EXPECT_EQ(PalNumToRGB(0), 0u);
      EXPECT_EQ(PalNumToRGB(7), 0xFF112233u);  // a D3DCOLOR at 16 bits too
      D3DClear(&sd, 0xFF777777);
      DDFillRect(&sd, 0, 0, 8, 4, 256);
      EXPECT_EQ(TexPixel(&sd, 3, 3), 0u);
      DDReleaseSurface(&sd);
    }
    DDEnd();
  }
  EXPECT_NE(Trace().find("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = 256"), std::string::npos);
}

TEST_F(media_D3DSurface, KeyedTargetsClearTheTransparentValueOthersBatch) {
  // While a rectangle batch is open, fills of render targets go to it; a
  // keyed target filled with the transparent value is cleared at once, and
  // textures in system memory are always written pixel by pixel.
  static std::vector<DDSURFACEDATA*> batched;
  batched.clear();
  Open3D(32);
  DDSURFACEDATA keyed, plain, system;
  ASSERT_TRUE(DDCreateSurface(&keyed, 4, 4, 1, 0, 0, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&plain, 4, 4, 0, 0, 0, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&system, 4, 4, 1, 0, DTMEMORYTYPE_SYSTEM, 0, 0));
  for (DDSURFACEDATA* sd : {&keyed, &plain, &system}) D3DClear(sd, 0xFF445566);
  g_pfnD3DRectBatch = [](DDSURFACEDATA* dst, int32_t, int32_t, int32_t, int32_t, os::D3DCOLOR) {
    batched.push_back(dst);
    return true;
  };
  for (DDSURFACEDATA* sd : {&keyed, &plain, &system}) DDFillRect(sd, 1, 1, 2, 2, 0);
  D3DFillRect(&keyed, 0, 0, 1, 1, 0xFF010203);  // not the transparent value: batched
  g_pfnD3DRectBatch = nullptr;
  EXPECT_EQ(batched, (std::vector<DDSURFACEDATA*>{&plain, &keyed}));
  EXPECT_EQ(TexPixel(&keyed, 1, 1), 0u);
  EXPECT_EQ(TexPixel(&keyed, 0, 0), 0xFF445566u);
  EXPECT_EQ(TexPixel(&plain, 1, 1), 0xFF445566u);
  EXPECT_EQ(TexPixel(&system, 2, 2), 0u);
  EXPECT_EQ(TexPixel(&system, 3, 3), 0xFF445566u);
  for (DDSURFACEDATA* sd : {&keyed, &plain, &system}) DDReleaseSurface(sd);
}

TEST_F(media_D3DSurface, BackBufferFillsPackForTheBackBufferFormat) {
  g_Palette[7] = PALETTEENTRY{0x11, 0x22, 0x33, 0};
  struct Case {
    bool window;
    uint32_t want;
  };
  // 0x11 0x22 0x33 scaled by max / 255: 565 full screen, 1555 in a window.
  for (const Case& c : {Case{false, 2u << 11 | 8u << 5 | 6u}, Case{true, 0x8000u | 2u << 10 | 4u << 5 | 6u}}) {
    SCOPED_TRACE(c.window);
    Open3D(16, c.window);
    DDFillRect(&BackBuffer, 1, 1, 2, 2, 7);
    EXPECT_EQ(TexPixel(&BackBuffer, 2, 2), c.want);
    EXPECT_EQ(TexPixel(&BackBuffer, 3, 2), 0u);
    DDEnd();
  }
}

TEST_F(media_D3DSurface, BlankRenderTargetsStartAsTheKeyColour) {
  // Render targets are cleared to the key colour, opaque; textures in system
  // memory start transparent. At 16 bits start-up passes the 5-bit channel
  // values of the palette picture, so the key colour is a dark one.
  struct Case {
    int bpp;
    BYTE r, g, b;
    uint32_t target;
  };
  for (const Case& c : {Case{32, 255, 0, 255, 0xFFFF00FFu}, Case{16, 31, 0, 31, 0x8C03u}}) {
    SCOPED_TRACE(c.bpp);
    Open3D(c.bpp);
    DDSetTransmit(c.r, c.g, c.b);
    DDSURFACEDATA target, system;
    ASSERT_TRUE(DDCreateSurface(&target, 3, 3, 1, 0, DTMEMORYTYPE_VIDEO_NORT, 0, 0));
    ASSERT_TRUE(DDCreateSurface(&system, 3, 3, 1, 0, DTMEMORYTYPE_SYSTEM, 0, 0));
    EXPECT_EQ(target.lpDT->bSystemMemory, 0);
    EXPECT_EQ(TexPixel(&target, 2, 2), c.target);
    EXPECT_EQ(TexPixel(&system, 2, 2), 0u);
    DDReleaseSurface(&target);
    DDReleaseSurface(&system);
    DDEnd();
  }
}

TEST_F(media_D3DSurface, PowerOfTwoTexturesKeepTheirSize) {
  os::D3DTestSettings s;
  s.textureCaps = os::D3DPTEXTURECAPS_POW2;
  os::SetD3DTestSettings(s);
  Open3D(32);
  DDSURFACEDATA sd;
  ASSERT_TRUE(DDCreateSurface(&sd, 640, 480, 0, 0, 0, 0, 0));
  EXPECT_EQ(sd.nWidth, 640);
  EXPECT_EQ(sd.nHeight, 480);
  EXPECT_EQ(sd.nTexWidth, 1024);
  EXPECT_EQ(sd.nTexHeight, 512);
  // A fill past the image stops at its edge, not at the texture's.
  g_Palette[7] = PALETTEENTRY{0x11, 0x22, 0x33, 0};
  DDClear(&sd, 0);
  DDFillRect(&sd, -10, 0, 700, 1, 7);
  EXPECT_EQ(TexPixel(&sd, 639, 0), 0xFF112233u);
  EXPECT_EQ(TexPixel(&sd, 640, 0), 0u);
  Bmp("p.bmp", q4test::WriteBmp(5, 3, 24, std::vector<uint32_t>(15, 0x445566)));
  DDSURFACEDATA file;
  ASSERT_EQ(DDCreateSurfaceFromFile(&file, "p.bmp", 1, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(file.nWidth, 5);
  EXPECT_EQ(file.nTexWidth, 8);
  EXPECT_EQ(file.nTexHeight, 4);
  EXPECT_EQ(TexPixel(&file, 4, 2), 0xFF445566u);
  EXPECT_EQ(TexPixel(&file, 5, 2), 0u);  // the rest of the texture is transparent
  DDReleaseSurface(&file);
  DDReleaseSurface(&sd);
}

TEST_F(media_D3DSurface, TextureListFollowsMakingAndRelease) {
  Open3D(32);
  const size_t fixed = g_TextureList.size();
  DDSURFACEDATA a, b, none;
  ASSERT_TRUE(DDCreateSurface(&a, 4, 4, 1, 0, 0, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&b, 4, 4, 0, 0, DTMEMORYTYPE_SYSTEM, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&none, 9, 7, 0, 1, 0, 1, 0));
  EXPECT_STREQ(a.szName, "OffScreen");
  EXPECT_EQ(none.lpDT->lpTexture, nullptr);
  EXPECT_EQ(none.nTexWidth, 9);
  EXPECT_EQ(none.nMemoryType, 1);
  EXPECT_EQ(b.lpDT->bSystemMemory, 1);
  EXPECT_EQ(b.lpDT->lpSystemSurface, nullptr);
  EXPECT_NE(a.lpDT->lpSystemSurface, nullptr);
  EXPECT_EQ(g_TextureList.size(), fixed + 2);
  EXPECT_EQ(g_TextureList.back(), &b);
  EXPECT_GT(b.lpDT->dwSerial, a.lpDT->dwSerial);
  // Making a record again lets its old texture go (and its list entry).
  ASSERT_TRUE(DDCreateSurface(&a, 8, 8, 1, 0, 0, 0, 0));
  EXPECT_EQ(g_TextureList.size(), fixed + 2);
  // A view draws from its parent; releasing it leaves the parent's texture.
  DDSURFACEDATA view;
  view.lpParent = &a;
  view.nMirrorWidth = 4;
  D3DAllocTexturePart(&view);
  DDSURFACEDATA* resolved = &view;
  DDResolveViewSD(&resolved);
  EXPECT_EQ(resolved, &a);
  DDReleaseSurface(&view);
  EXPECT_EQ(view.lpDT, nullptr);
  ASSERT_NE(a.lpDT->lpTexture, nullptr);
  EXPECT_EQ(a.lpDT->lpTexture->Level()->Width(), 8);
  DDReleaseSurface(&a);
  DDReleaseSurface(&none);
  EXPECT_EQ(g_TextureList, (std::list<DDSURFACEDATA*>{&VirBackBuffer, &WorkSD, &b}));
  DDReleaseSurface(&b);
  // A vector that grows moves its records; the list follows them.
  std::vector<DDSURFACEDATA> pictures;
  std::vector<BmpTableEntry> descs;
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(DDAddSurface(pictures, descs, 2, 2, 1, 0, 0, 0));
  size_t listed = 0;
  for (DDSURFACEDATA* e : g_TextureList)
    if (e >= pictures.data() && e < pictures.data() + pictures.size()) ++listed;
  EXPECT_EQ(listed, pictures.size());
  DDReleaseSurfaceVector(pictures);
  EXPECT_EQ(g_TextureList.size(), fixed);
}

TEST_F(media_D3DSurface, FileLoadingFailuresAndMemoryTypes) {
  Open3D(32);
  Bmp("p.bmp", q4test::WriteBmp(4, 2, 24, kPicture));
  DDSURFACEDATA sd;
  EXPECT_EQ(DDCreateSurfaceFromFile(&sd, "absent.bmp", 0, 32, 0, 0, 0, 0, 0, 0, 0), LOADIMAGE_ERR);
  EXPECT_NE(Log().find("LoadImage Err absent.bmp"), std::string::npos);
  ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "p.bmp", 0, 32, 1, DTMEMORYTYPE_VIDEO_NORT, 0, 0, 0, 0, 0), 0);
  EXPECT_NE(Trace().find("DTMEMORYTYPE_VIDEO_NORTの指定は未対応です。"), std::string::npos);
  EXPECT_EQ(sd.lpDT->lpTexture->Pool(), os::D3DPOOL_MANAGED);
  EXPECT_EQ(sd.lpDT->bSystemMemory, 0);
  EXPECT_EQ(sd.nMemoryType, 1);
  DDReleaseSurface(&sd);
  ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "p.bmp", 0, 32, 0, DTMEMORYTYPE_SYSTEM, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(sd.lpDT->lpTexture->Pool(), os::D3DPOOL_SYSTEMMEM);
  DDReleaseSurface(&sd);
  // No texture: only the sizes.
  ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "p.bmp", 0, 32, 0, 0, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(sd.lpDT->lpTexture, nullptr);
  EXPECT_EQ(sd.nTexHeight, 2);
  DDReleaseSurface(&sd);
  DDEnd();
  // Video memory used up: textures go to system memory with the message.
  os::D3DTestSettings s;
  s.videoMemoryBytes = 3 << 20;  // the two screen-sized targets, not much more
  os::SetD3DTestSettings(s);
  Open3D(32);
  DDSURFACEDATA big;
  Bmp("big.bmp", q4test::WriteBmp(512, 512, 24, std::vector<uint32_t>(512 * 512, 0x123456)));
  ASSERT_EQ(DDCreateSurfaceFromFile(&big, "big.bmp", 0, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_NE(Log().find("VRAM不足のためシステムメモリにテクスチャを作成します。(big.bmp)"), std::string::npos);
  EXPECT_EQ(big.lpDT->bSystemMemory, 1);
  EXPECT_EQ(TexPixel(&big, 511, 511), 0xFF123456u);
  DDSURFACEDATA blank;
  ASSERT_TRUE(DDCreateSurface(&blank, 512, 512, 0, 0, 0, 0, 0));
  EXPECT_NE(Log().find("VRAM不足のためシステムメモリにテクスチャを作成します。(空)"), std::string::npos);
  EXPECT_EQ(blank.lpDT->bRenderTarget, 0);
  DDReleaseSurface(&blank);
  DDReleaseSurface(&big);
}

TEST_F(media_D3DSurface, TransparentColourFromFileAndExplicitColour) {
  // The palette picture: 8 bits, entry 0 = (1, 2, 3), pixel (0, 0) = entry 5 = (200, 100, 40).
  std::vector<uint32_t> colours(16, 0x808080);
  colours[0] = 0x010203;
  colours[5] = 0xC86428;
  std::vector<uint8_t> pixels(4, 5);
  Bmp("bmp/plt/Palette.bmp", q4test::WriteBmpIndexed(2, 2, 8, colours, pixels));
  // 32 bits: the pixel's bytes become the key.
  Open3D(32);
  g_dwTransColor = 99;
  ASSERT_TRUE(SetTrans("bmp\\plt\\Palette.bmp"));
  EXPECT_EQ(lpDTCon->dwKeyColor, 0xFFC86428u);
  EXPECT_EQ(lpDTCon->rgbTransmit.rgbtRed, 200);
  EXPECT_EQ(lpDTCon->wKeyColor16, 0u);
  EXPECT_EQ(g_dwTransColor, 0u);
  EXPECT_NE(Trace().find("SetTrans lpDTCon->rgbTransmit.rgbtRed = 200,lpDTCon->rgbTransmit.rgbtGreen = 100,"
                         "lpDTCon->rgbTransmit.rgbtBlue = 40"),
            std::string::npos);
  DDEnd();
  // 16 bits: the packed pixel, the colour table's entry 0 as the configured
  // colour, and the pixel's channel values unscaled as the key colour.
  Open3D(16);
  ASSERT_TRUE(SetTrans("bmp\\plt\\Palette.bmp"));
  const uint32_t r = 200 >> 3, g = 100 >> 3, b = 40 >> 3;
  EXPECT_EQ(g_dwTransColor, 0x8000 | r << 10 | g << 5 | b);
  EXPECT_EQ(lpDTCon->rgbConfigured.rgbtRed, 1);
  EXPECT_EQ(lpDTCon->rgbConfigured.rgbtBlue, 3);
  EXPECT_EQ(lpDTCon->dwKeyColor, 0xFF000000 | r << 16 | g << 8 | b);
  EXPECT_EQ(lpDTCon->wKeyColor16, 0x8000 | r << 10 | g << 5 | b);
  EXPECT_EQ(lpDTCon->wTransmit_16, 0);
  EXPECT_NE(Trace().find("SetTrans(filename) lpDTCon->wTransmit_16 = (0)"), std::string::npos);
  EXPECT_FALSE(SetTrans("bmp\\plt\\missing.bmp"));
  EXPECT_NE(Trace().find("bmp\\plt\\missing.bmp 作成失敗！"), std::string::npos);
  // The palette under Direct3D: the colour table with a full fourth byte.
  ASSERT_TRUE(DDLoadPaletteFromFile(g_Palette, "bmp\\plt\\Palette.bmp"));
  EXPECT_EQ(g_Palette[5].peRed, 200);
  EXPECT_EQ(g_Palette[5].peFlags, 255);
  EXPECT_EQ(g_Palette[200].peRed, 0);  // past the file's 16 entries
}

TEST_F(media_D3DSurface, SixteenBitKeyIsWidenedBeforeItClears) {
  // A keyed copy onto the back buffer clears its rectangle to the key; at 16
  // bits the key is kept packed, and a packed pixel read as a D3DCOLOR would
  // clear to another colour (0x0000FC1F: blue-green at alpha 0).
  Open3D(16);
  DDSetTransmit(31, 0, 31);
  EXPECT_EQ(lpDTCon->wKeyColor16, 0xFC1F);
  EXPECT_EQ(D3DColorFrom16(0xFC1F), 0xFFFF00FFu);
  EXPECT_EQ(D3DColorFrom16(0x0000), 0x00000000u);
  EXPECT_EQ(D3DColorFrom16(0x8421), 0xFF080808u);
  EXPECT_EQ(D3DKeyedCopyClearColor(&BackBuffer), 0xFFFF00FFu);
  EXPECT_EQ(D3DKeyedCopyClearColor(&WorkSD), 0u);
  // Cleared with it, the R5G6B5 back buffer holds magenta.
  ASSERT_EQ(lpDevice->SetRenderTarget(0, BackBuffer.lpDT->lpSurface), os::D3D_OK);
  os::D3DRECT r{0, 0, 1, 1};
  lpDevice->Clear(1, &r, os::D3DCLEAR_TARGET, D3DKeyedCopyClearColor(&BackBuffer), 1.0f, 0);
  EXPECT_EQ(TexPixel(&BackBuffer, 0, 0), 0xF81Fu);
  DDEnd();
  Open3D(32);
  DDSetTransmit(255, 0, 255);
  EXPECT_EQ(D3DKeyedCopyClearColor(&BackBuffer), 0xFFFF00FFu);
  EXPECT_EQ(D3DKeyedCopyClearColor(&WorkSD), 0u);
}

TEST_F(media_D3DSurface, SurfaceTableAndIndexImage) {
  Bmp("bmp/a.bmp", q4test::WriteBmp(4, 2, 24, kPicture));
  auto set = [](BmpTableEntry& e, const char* file, int optional, int w, int h) {
    e = BmpTableEntry{};
    std::strcpy(e.szFile, file);
    e.nParam0 = 1;
    e.nParam4 = 1;  // index image
    e.nParam5 = optional;
    e.nParam8 = w, e.nParam9 = h;
  };
  set(descs_[0], "bmp\\a.bmp", 0, 0, 0);
  set(descs_[1], "bmp\\absent.bmp", 1, 0, 0);
  set(descs_[2], "E", 0, 20, 10);
  set(descs_[3], "", 0, 5, 6);
  for (int i = 0; i < 8; ++i)
    g_Palette[i] = PALETTEENTRY{BYTE(kPicture[i] >> 16), BYTE(kPicture[i] >> 8), BYTE(kPicture[i]), 0};
  Open3D(32);
  DDSetTransmit(1, 254, 3);
  const int32_t all[] = {0, 1, 2, 3};
  ASSERT_TRUE(DDLoadSurfaceTable(table_.data(), all, 4));
  EXPECT_EQ(TexPixel(&table_[0], 2, 0), 0xFF0000FFu);
  EXPECT_EQ(table_[1].lpDT->lpTexture, nullptr);  // optional and absent: skipped
  EXPECT_EQ(table_[2].nWidth, 20);
  EXPECT_EQ(table_[3].nHeight, 6);
  ASSERT_NE(table_[0].lpDT->lpIndexImage, nullptr);
  const uint8_t* idx = table_[0].lpDT->lpIndexImage;
  EXPECT_EQ(std::vector<uint8_t>(idx, idx + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(idx + 4, idx + 8), (std::vector<uint8_t>{4, 5, 6, 7}));
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
  // DDEnd releases the table with the device.
}

// Picture names come from the game: one that leaves the game folder loads
// as a missing file on either back-end, although the file is there.
TEST_F(media_D3DSurface, PicturesNamedOutsideTheGameFolderAreMissingFiles) {
  Bmp("pic.bmp", q4test::WriteBmp(4, 2, 24, kPicture));
  const std::string absolute = (dir_->path() / "pic.bmp").string();
  const std::string climbing = "..\\" + dir_->path().filename().string() + "\\pic.bmp";
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    if (d3d) Open3D(32);
    else Open(32);
    DDSURFACEDATA sd;
    ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "pic.bmp", 0, 32, 0, 0, 0, 0, 0, 0, 0), 0);
    DDReleaseSurface(&sd);
    for (const std::string& name : {std::string("none.bmp"), absolute, climbing}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(DDCreateSurfaceFromFile(&sd, name.c_str(), 0, 32, 0, 0, 0, 0, 0, 0, 0), LOADIMAGE_ERR);
      DDReleaseSurface(&sd);
      // What a missing file leaves: the name in the trace, or the load line in the log.
      if (d3d) EXPECT_NE(Log().find("LoadImage Err " + name + "\r\n"), std::string::npos);
      else EXPECT_NE(Trace().find(name + "\r\n"), std::string::npos);
    }
    int32_t flag = 1;
    EXPECT_EQ(DDCheckBitmapSize(&flag, climbing.c_str(), 640, 480), d3d ? 1 : 0);  // Direct3D checks nothing
    DDEnd();
  }
}
