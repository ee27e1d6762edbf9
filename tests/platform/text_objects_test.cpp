// The GDI fonts selected into surface contexts and the D3DX font drawing into
// the device's render target, checked against the font service drawing the
// same text into plain buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3dx_font.h"
#include "platform/gdi_font.h"

using namespace os;

namespace {

// The same face is named on both sides of every comparison: to the GDI and D3DX fonts under test
// and to the reference font built by Mono.
const char kFace[] = "ＭＳ ゴシック";
// Double-byte, single-byte and half-width characters with a blank; in the program's code page its
// first six bytes are the three double-byte characters measured below.
const char kLine[] = "表示ソ Ab ｱｲ";

// Builds the reference in GlyphMode::Mono, so a GDI font of the same height and face must draw
// pixel for pixel as this one does.
std::shared_ptr<Font> Mono(int height) {
  FontDesc d;
  d.height = height;
  d.faceName = kFace;
  return Font::Create(d, GlyphMode::Mono);
}

}  // namespace

TEST(platform_GdiFont, TextOutDrawsTheSelectedFontInTheTextColour) {
  struct Case {
    int bpp;
    uint32_t r, g, b;
  } cases[] = {{32, 0xFF0000, 0xFF00, 0xFF}, {16, 0xF800, 0x07E0, 0x1F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    std::vector<uint8_t> got(120 * 30 * 4, 0), want(120 * 30 * 4, 0);
    // Pitch is 480 bytes at 32 bpp and 240 at 16; the vectors are sized for 4 bytes a pixel, so
    // the 16-bit case uses half of each.
    PixelView view{got.data(), 120, 30, 120 * c.bpp / 8, c.bpp, nullptr};
    HDC dc = CreateViewDC(view);
    EXPECT_FALSE(TextOutA(dc, 2, 3, kLine, int(std::strlen(kLine))));  // no font yet
    HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, kFace);
    ASSERT_NE(font, nullptr);
    // SelectFont hands back the font it replaces, none here; the call at the end gets this one
    // back.
    EXPECT_EQ(SelectFont(dc, font), nullptr);
    // Transparent, so only ink is written and the background stays zero, as in the reference
    // buffer.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, MakeColorRef(255, 128, 0));
    EXPECT_TRUE(TextOutA(dc, 2, 3, kLine, int(std::strlen(kLine))));
    PixelBuffer buffer{want.data(), 120, 30, 120 * c.bpp / 8, c.bpp, c.r, c.g, c.b, 0};
    TextOut(buffer, *Mono(16), 2, 3, kLine, MakeColorRef(255, 128, 0));
    // Guards against both sides drawing nothing and still comparing equal.
    EXPECT_NE(want, std::vector<uint8_t>(want.size(), 0));
    EXPECT_EQ(got, want);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, kLine, 6, &size));  // 表示ソ
    EXPECT_EQ(size.cx, Mono(16)->MeasureText("表示ソ").cx);
    EXPECT_EQ(size.cy, Mono(16)->Metrics().tmHeight);
    EXPECT_EQ(SelectFont(dc, nullptr), font);
    DestroyViewDC(dc);
    DeleteObject(font);
  }
}

TEST(platform_GdiFont, EightBitTextTakesTheNearestPaletteEntry) {
  PALETTEENTRY palette[256] = {};
  // Entry i is (i, i, 0): the colour (101, 99, 3) is off from entry 100 by 1, 1, 3 (squares sum to
  // 11) and from 99 or 101 by a sum of 13.
  for (int i = 0; i < 256; ++i) palette[i] = PALETTEENTRY{BYTE(i), BYTE(i), 0, 0};
  std::vector<uint8_t> pixels(64 * 20, 0);
  HDC dc = CreateViewDC(PixelView{pixels.data(), 64, 20, 64, 8, palette});
  HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, kFace);
  SelectFont(dc, font);
  SetTextColor(dc, MakeColorRef(101, 99, 3));
  EXPECT_TRUE(TextOutA(dc, 0, 0, "表", 2));
  int ink = 0, other = 0;
  // Any pixel other than 0 or 100 would mean ink took another entry or was blended.
  for (uint8_t v : pixels) ink += v == 100, other += v != 0 && v != 100;
  EXPECT_GT(ink, 20);
  EXPECT_EQ(other, 0);
  DestroyViewDC(dc);
  DeleteObject(font);
}

TEST(platform_D3DXFont, DrawsIntoTheCurrentRenderTargetOnly) {
  Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 48;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  Direct3DDevice* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device),
            D3D_OK);
  Direct3DTexture *a = nullptr, *b = nullptr;
  ASSERT_EQ(device->CreateTexture(128, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &a, nullptr),
            D3D_OK);
  ASSERT_EQ(device->CreateTexture(128, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &b, nullptr),
            D3D_OK);
  // Zeroed by hand so that both targets can be compared with an all-zero picture.
  std::memset(a->Level()->Bits(), 0, size_t(a->Level()->Pitch()) * 32);
  std::memset(b->Level()->Bits(), 0, size_t(b->Level()->Pitch()) * 32);

  D3DXFONT_DESCA desc{};
  desc.Height = 16;
  desc.Weight = 400;
  desc.CharSet = SHIFTJIS_CHARSET;
  // sizeof kFace includes the terminator.
  std::memcpy(desc.FaceName, kFace, sizeof kFace);
  D3DXFont* font = nullptr;
  D3DXSprite* sprite = nullptr;
  ASSERT_EQ(D3DXCreateFontIndirectA(device, &desc, &font), D3D_OK);
  ASSERT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);

  device->BeginScene();
  device->SetRenderTarget(0, a->Level());
  EXPECT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE), D3D_OK);
  // An empty rectangle at (3, 4); with DT_NOCLIP the text still draws from there.
  RECT rc{3, 4, 3, 4};
  const int32_t lineHeight = font->Face().Metrics().tmHeight;
  // DrawTextA answers the height it laid out, one line here.
  EXPECT_EQ(font->DrawTextA(sprite, kLine, -1, &rc, DT_NOCLIP, 0xFF20C040), lineHeight);
  EXPECT_EQ(sprite->End(), D3D_OK);

  std::vector<uint32_t> want(128 * 32, 0);
  PixelBuffer buffer{want.data(), 128, 32, 128 * 4, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  RECT wantRect{3, 4, 3, 4};
  DrawTextD3DX(buffer, font->Face(), kLine, -1, &wantRect, DT_NOCLIP, 0xFF20C040);
  auto texels = [](Direct3DTexture* t) {
    std::vector<uint32_t> v(128 * 32);
    // 512 bytes is 128 texels of 4 bytes; stepping by Pitch skips any row padding.
    for (int y = 0; y < 32; ++y) std::memcpy(&v[size_t(y) * 128], t->Level()->Bits() + size_t(y) * t->Level()->Pitch(), 512);
    return v;
  };
  EXPECT_NE(want, std::vector<uint32_t>(want.size(), 0));
  EXPECT_EQ(texels(a), want);
  // Only a, the render target while drawing, may change.
  EXPECT_EQ(texels(b), std::vector<uint32_t>(want.size(), 0));

  // Measuring draws nothing; a lost device draws nothing either.
  RECT calc{0, 0, 0, 0};
  // With b as the target, anything drawn by measuring or by the lost device would show up in b.
  device->SetRenderTarget(0, b->Level());
  // Two lines, so twice the line height; the width is that of the first line, the wider one.
  EXPECT_EQ(font->DrawTextA(sprite, "表\nA", -1, &calc, DT_CALCRECT, 0xFFFFFFFF), 2 * lineHeight);
  EXPECT_EQ(calc.right, font->Face().MeasureText("表").cx);
  EXPECT_EQ(calc.bottom, 2 * lineHeight);
  device->SimulateDeviceLoss(false);
  RECT lost{0, 0, 0, 0};
  EXPECT_EQ(font->DrawTextA(sprite, "表", 2, &lost, DT_NOCLIP, 0xFFFFFFFF), 0);
  EXPECT_EQ(texels(b), std::vector<uint32_t>(want.size(), 0));
  // Regained before the objects are released.
  device->SimulateDeviceRegained();

  font->Release();
  sprite->Release();
  a->Release();
  b->Release();
  device->Release();
  d3d->Release();
}
