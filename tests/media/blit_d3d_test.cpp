// Blits on the Direct3D back-end against the pixels they must give: the quad
// path (keyed and plain copies, the back buffer, scaling, mirror views, the
// blit state), the pixel path (mirrored scaling, the 16-bit key mask, the
// back buffer's layout), the draw queue's order, the rectangle batch, the
// scene, and the pixel services drawn through the fills.
#include "media/blit.h"

#include <gtest/gtest.h>

#include "d3d_fixture.h"
#include "media/device_restore.h"
#include "media/draw_queue.h"
#include "media/mesbox.h"
#include "media/pixel_access.h"

using namespace q4test;

class media_BltD3D : public D3DDrawTest {
 protected:
  // A render-target texture (or a system-memory one) with the given texels,
  // written as the layer's fills write them (0: transparent).
  void Make(DDSURFACEDATA* sd, const Rows& texels, int colourKey, int memory = DTMEMORYTYPE_VIDEO_RT) {
    ASSERT_TRUE(DDCreateSurface(sd, int(texels[0].size()), int(texels.size()), colourKey, 0, memory, 0, 0));
    for (size_t y = 0; y < texels.size(); ++y)
      for (size_t x = 0; x < texels[y].size(); ++x) D3DFillRect(sd, int(x), int(y), 1, 1, texels[y][x]);
  }
  // Three one-colour textures P, Q and R, `w` texels wide, in table
  // entries 0 to 2, and a `dstW` x 1 target of bg in entry 3.
  static constexpr uint32_t P = 0xFF0000FF, Q = 0xFF00FF00, R = 0xFFFF0000, bg = 0xFF000000;
  void ThreeTextures(int w, int dstW) {
    Make(&table_[0], Rows(1, std::vector<uint32_t>(w, P)), 0);
    Make(&table_[1], Rows(1, std::vector<uint32_t>(w, Q)), 0);
    Make(&table_[2], Rows(1, std::vector<uint32_t>(w, R)), 0);
    Make(&table_[3], Rows(1, std::vector<uint32_t>(dstW, bg)), 0);
  }
  // Raw texels, straight into the level.
  static void SetTexel(DDSURFACEDATA* sd, int x, int y, uint32_t v) {
    os::Direct3DSurface* s = sd->lpDT->lpSurface;
    uint8_t* row = s->Bits() + size_t(y) * s->Pitch();
    if (os::D3DFormatBytes(s->Format()) == 4)
      reinterpret_cast<uint32_t*>(row)[x] = v;
    else
      reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
  }
};

TEST_F(media_BltD3D, KeyedAndPlainCopiesAtBothDepths) {
  for (int bpp : {32, 16}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    Open3D(bpp);
    DDSetTransmit(255, 0, 255);
    const uint32_t A = 0xFF112233, B = 0xFF445566, C = 0xFF778899, D = 0xFFAABBCC, E = 0xFFDDEEFF, G = 0xFF204060;
    DDSURFACEDATA& src = table_[0];
    DDSURFACEDATA& dst = table_[1];
    Make(&src, {{A, 0, B, C}, {D, E, 0, G}}, 1);
    Make(&dst, Rows(3, std::vector<uint32_t>(6, 0xFF777777)), 0);
    // A colour as the fills store it (16 bits: each channel times 31 / 255).
    auto o = [&](uint32_t c) {
      if (bpp == 32) return c;
      auto ch = [&](int shift) { return ((c >> shift) & 255) * 31 / 255; };
      return 0x8000 | ch(16) << 10 | ch(8) << 5 | ch(0);
    };
    const uint32_t bg = o(0xFF777777);
    DDBltFast(&dst, 1, 0, 4, 2, &src, 0, 0, 1);
    EXPECT_EQ(TexDump(&dst), (Rows{{bg, o(A), bg, o(B), o(C), bg}, {bg, o(D), o(E), bg, o(G), bg}, {bg, bg, bg, bg, bg, bg}}));
    // Without the key the copy reproduces the source: transparent texels
    // land as the transparent value. Clipped at the bottom right.
    DDBltFast(&dst, 3, 2, 4, 2, &src, 0, 0, 0);
    EXPECT_EQ(TexDump(&dst)[2], (std::vector<uint32_t>{bg, bg, bg, o(A), 0, o(B)}));
    // On the back buffer they land as the key colour, at 16 bits widened
    // from the 16-bit key before the clear and packed for the back buffer.
    D3DClear(&BackBuffer, 0xFF000000);
    DDBltFast(&BackBuffer, 0, 0, 4, 2, &src, 0, 0, 0);
    const uint32_t key = bpp == 32 ? 0xFFFF00FF : 0xF81F;
    // The texel 0x11, 0x22, 0x33 stored as 2, 4, 6 in five bits each, green widened.
    const uint32_t backA = bpp == 32 ? A : 2 << 11 | 8 << 5 | 6;
    EXPECT_EQ(TexPixel(&BackBuffer, 1, 0), key);
    EXPECT_EQ(TexPixel(&BackBuffer, 2, 1), key);
    EXPECT_EQ(TexPixel(&BackBuffer, 0, 0), backA);
    DDEnd();
  }
}

TEST_F(media_BltD3D, ScaledMirroredAndTintedQuads) {
  Open3D(32);
  const uint32_t A = 0xFF112233, B = 0xFF445566, C = 0xFF778899, D = 0xFF204060;
  DDSURFACEDATA& src = table_[0];
  DDSURFACEDATA& dst = table_[1];
  Make(&src, {{A, B, C, D}}, 0);
  Make(&dst, Rows(2, std::vector<uint32_t>(8, 0xFF000000)), 0);
  const uint32_t k = 0xFF000000;
  // Doubled: each texel covers two dots in each direction.
  D3DBlt(&dst, 0, 0, 8, 2, &src, 0, 0, 4, 1, 0);
  EXPECT_EQ(TexDump(&dst), (Rows{{A, A, B, B, C, C, D, D}, {A, A, B, B, C, C, D, D}}));
  // A mirror view with cells 2 wide reads each cell from its right edge.
  DDSURFACEDATA view;
  view.lpParent = &src;
  view.nWidth = 4, view.nHeight = 1, view.nMirrorWidth = 2;
  D3DClear(&dst, k);
  DDBltFast(&dst, 0, 0, 2, 1, &view, 0, 0, 0);
  DDBltFast(&dst, 2, 0, 2, 1, &view, 2, 0, 0);
  DDBltFast(&dst, 4, 0, 1, 1, &view, 3, 0, 0);  // one column: its mirror place, column 2
  EXPECT_EQ(TexDump(&dst)[0], (std::vector<uint32_t>{B, A, D, C, C, k, k, k}));
  // A blit state tints this one blit and is reset after it.
  D3DClear(&dst, k);
  const D3DBLTSTATE half{0xFF808080, 4};
  DDBltFastEx(&dst, 0, 0, 1, 1, &src, 3, 0, 0, &half);
  DDBltFast(&dst, 1, 0, 1, 1, &src, 3, 0, 0);
  EXPECT_EQ(TexDump(&dst)[0][0], 0xFF102030u);
  EXPECT_EQ(TexDump(&dst)[0][1], D);
  EXPECT_EQ(lpDTCon->dwBltColor, 0xFFFFFFFFu);
  EXPECT_EQ(lpDTCon->nColorOp, 4);
}

TEST_F(media_BltD3D, PixelPathScalesMirrorsKeysAndRepacks) {
  Open3D(16);
  DDSetTransmit(255, 0, 255);
  // Eight distinct opaque texels in a render target; the copy goes into a
  // system-memory texture, which cannot be drawn into.
  Rows texels(1);
  for (int i = 0; i < 8; ++i) texels[0].push_back(0xFF000000 | uint32_t(i * 32) << 16 | 0x0808);
  DDSURFACEDATA& src = table_[0];
  DDSURFACEDATA& dst = table_[1];
  Make(&src, texels, 0);
  Make(&dst, Rows(1, std::vector<uint32_t>(16, 0xFF000000)), 0, DTMEMORYTYPE_SYSTEM);
  ASSERT_FALSE(dst.lpDT->bRenderTarget);
  // Mirrored and doubled: columns 7 down to 0, each twice.
  D3DBlt(&dst, 0, 0, 16, 1, &src, 8, 0, -8, 1, 0);
  std::vector<uint32_t> want;
  for (int c = 7; c >= 0; --c) want.insert(want.end(), 2, TexPixel(&src, c, 0));
  EXPECT_EQ(TexDump(&dst)[0], want);
  // Mirrored upwards the same way: rows 3 down to 0 of a column, each twice.
  DDSURFACEDATA& column = table_[2];
  DDSURFACEDATA& tall = table_[3];
  Make(&column, {{texels[0][0]}, {texels[0][1]}, {texels[0][2]}, {texels[0][3]}}, 0);
  Make(&tall, Rows(8, std::vector<uint32_t>(1, 0xFF000000)), 0, DTMEMORYTYPE_SYSTEM);
  D3DBlt(&tall, 0, 0, 1, 8, &column, 0, 4, 1, -4, 0);
  Rows wantRows;
  for (int r = 3; r >= 0; --r) wantRows.insert(wantRows.end(), 2, std::vector<uint32_t>{TexPixel(&column, 0, r)});
  EXPECT_EQ(TexDump(&tall), wantRows);
  DDReleaseSurface(&column);
  DDReleaseSurface(&tall);
  // The 16-bit key draws a texel whose high byte has bit 7 or bit 5 set.
  for (int x = 0; x < 3; ++x) SetTexel(&src, x, 0, std::vector<uint32_t>{0x2000, 0x0400, 0x8001}[x]);
  D3DClear(&dst, 0xFF000000);
  const uint32_t black = TexPixel(&dst, 0, 0);
  D3DBlt(&dst, 0, 0, 3, 1, &src, 0, 0, 3, 1, 1);
  EXPECT_EQ(TexDump(&dst)[0][0], 0x2000u);
  EXPECT_EQ(TexDump(&dst)[0][1], black);
  EXPECT_EQ(TexDump(&dst)[0][2], 0x8001u);
  // Onto the full-screen back buffer, from system memory: repacked to its
  // R5G6B5 layout (green one bit wider, alpha dropped).
  DDSURFACEDATA& sys = table_[2];
  Make(&sys, {{0xFF000000}}, 0, DTMEMORYTYPE_SYSTEM);
  SetTexel(&sys, 0, 0, 0x8000 | 21 << 10 | 13 << 5 | 9);
  DDBltFast(&BackBuffer, 5, 5, 1, 1, &sys, 0, 0, 0);
  EXPECT_EQ(TexPixel(&BackBuffer, 5, 5), uint32_t(21 << 11 | 26 << 5 | 9));
}

TEST_F(media_BltD3D, KeyedQueueDrawsByRegisteredTexture) {
  Open3D(32);
  ThreeTextures(2, 6);
  DDSURFACEDATA &p = table_[0], &q = table_[1], &r = table_[2], &dst = table_[3];
  // Five blits, each two dots wide and overlapping the next by one: the dot
  // two blits share shows the one drawn later.
  auto five = [&] {
    DDBltFast(&dst, 0, 0, 2, 1, &q, 0, 0, 0);  // Q1
    DDBltFast(&dst, 1, 0, 2, 1, &p, 0, 0, 0);  // P1
    DDBltFast(&dst, 2, 0, 2, 1, &r, 0, 0, 0);  // R1
    DDBltFast(&dst, 3, 0, 2, 1, &q, 0, 0, 0);  // Q2
    DDBltFast(&dst, 4, 0, 2, 1, &p, 0, 0, 0);  // P2
  };
  DDBeginQueue(1);
  DDQueueAddTexture(&p);
  DDQueueAddTexture(&q);
  DDQueueAddTexture(&p);  // listed once
  five();
  EXPECT_EQ(TexDump(&dst)[0], std::vector<uint32_t>(6, bg)) << "nothing drawn before the flush";
  DDFlushQueue();
  // Drawn R1, P1, P2, Q1, Q2.
  EXPECT_EQ(TexDump(&dst)[0], (std::vector<uint32_t>{Q, Q, P, Q, Q, P}));
  EXPECT_FALSE(DDQueueIsOpen());
  // Unkeyed, the order added.
  D3DClear(&dst, bg);
  DDBeginQueue(0);
  DDQueueAddTexture(&q);  // not registered: the queue is not keyed
  five();
  DDFlushQueue();
  EXPECT_EQ(TexDump(&dst)[0], (std::vector<uint32_t>{Q, P, R, Q, P, P}));
  // Without a queue, the same.
  D3DClear(&dst, bg);
  five();
  EXPECT_EQ(TexDump(&dst)[0], (std::vector<uint32_t>{Q, P, R, Q, P, P}));
}

TEST_F(media_BltD3D, QueuedQuadsLandAfterImmediatePixelCopies) {
  // The same calls on both back-ends: a quad-path blit, then a copy from
  // system memory onto the same dot. DirectDraw draws in call order; under
  // Direct3D the queued quad is drawn at the flush, over the pixel copy,
  // which is drawn at once.
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    d3d ? Open3D(32) : Open(32);
    const uint32_t quad = 0x0000FF, pixel = 0x00FF00;
    DDSURFACEDATA& video = table_[0];
    DDSURFACEDATA& sys = table_[1];
    DDSURFACEDATA& dst = table_[2];
    ASSERT_TRUE(DDCreateSurface(&video, 1, 1, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
    ASSERT_TRUE(DDCreateSurface(&sys, 1, 1, 0, 1, DTMEMORYTYPE_SYSTEM, 0, 0));
    ASSERT_TRUE(DDCreateSurface(&dst, 1, 1, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
    const uint32_t a = d3d ? 0xFF000000 : 0;
    D3DClear(&video, a | quad);
    D3DClear(&sys, a | pixel);
    D3DClear(&dst, a);
    DDBeginQueue(0);
    DDBltFast(&dst, 0, 0, 1, 1, &video, 0, 0, 0);
    DDBltFast(&dst, 0, 0, 1, 1, &sys, 0, 0, 0);
    DDFlushQueue();
    if (d3d)
      EXPECT_EQ(TexPixel(&dst, 0, 0), 0xFF000000 | quad);
    else
      EXPECT_EQ(Pixel(&dst, 0, 0), pixel);
    for (int i = 0; i < 3; ++i) DDReleaseSurface(&table_[i]);
    DDEnd();
  }
}

TEST_F(media_BltD3D, RectangleBatchDrawsPerTargetAsTheFillsWould) {
  Open3D(32);
  DDSURFACEDATA& a = table_[0];
  DDSURFACEDATA& b = table_[1];
  Make(&a, Rows(1, std::vector<uint32_t>(4, 0xFF777777)), 0);
  Make(&b, Rows(1, std::vector<uint32_t>(4, 0xFF777777)), 0);
  const uint32_t c1 = 0xFF102030, c2 = 0xFF405060, c3 = 0xFF708090;
  D3DBeginRectQueue();
  EXPECT_TRUE(D3DRectQueueIsOpen());
  D3DFillRect(&a, 0, 0, 3, 1, c1);
  D3DFillRect(&a, 1, 0, 3, 1, c2);
  D3DFillRect(&a, 2, 0, 1, 1, c3);
  D3DFillRect(&b, 0, 0, 2, 1, c3);
  D3DFillRect(&a, 3, 0, 1, 1, c1);
  // Palette colour 0 is the transparent value: batched, it is written as an
  // unbatched fill writes it, not blended away.
  DDFillRect(&a, 0, 0, 1, 1, 0);
  EXPECT_EQ(TexDump(&a)[0], std::vector<uint32_t>(4, 0xFF777777)) << "nothing drawn before the flush";
  D3DFlushRectQueue();
  EXPECT_FALSE(D3DRectQueueIsOpen());
  EXPECT_EQ(TexDump(&a)[0], (std::vector<uint32_t>{0, c2, c3, c1}));
  EXPECT_EQ(TexDump(&b)[0], (std::vector<uint32_t>{c3, c3, 0xFF777777, 0xFF777777}));
  // The same fills unbatched give the same pixels.
  D3DClear(&a, 0xFF777777);
  D3DFillRect(&a, 0, 0, 3, 1, c1);
  D3DFillRect(&a, 1, 0, 3, 1, c2);
  D3DFillRect(&a, 2, 0, 1, 1, c3);
  D3DFillRect(&a, 3, 0, 1, 1, c1);
  DDFillRect(&a, 0, 0, 1, 1, 0);
  EXPECT_EQ(TexDump(&a)[0], (std::vector<uint32_t>{0, c2, c3, c1}));
  // Blending is on again for the blits after the batch.
  DWORD blend = 0;
  lpDevice->GetRenderState(os::D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, 1u);
}

TEST_F(media_BltD3D, SceneOpensOnceAndTargetsMustBeRenderTargets) {
  Open3D(32);
  D3DEndScene();
  EXPECT_EQ(D3DBeginScene(), 1);
  EXPECT_EQ(D3DBeginScene(), 1);
  EXPECT_EQ(lpDTCon->bInScene, 1);
  EXPECT_EQ(Log().find("BeginScene Err"), std::string::npos);
  D3DEndScene();
  EXPECT_EQ(lpDTCon->bInScene, 0);
  // Closed: the device's own BeginScene works again.
  EXPECT_EQ(lpDevice->BeginScene(), os::D3D_OK);
  lpDevice->EndScene();
  // A scene the device refuses to open is logged to the log and the trace.
  ASSERT_EQ(lpDevice->BeginScene(), os::D3D_OK);
  EXPECT_EQ(D3DBeginScene(), 0);
  EXPECT_NE(Log().find("BeginScene Err 8876086c"), std::string::npos);
  EXPECT_NE(Trace().find("BeginScene Err 8876086c"), std::string::npos);
  lpDevice->EndScene();
  DDSURFACEDATA& sys = table_[0];
  ASSERT_TRUE(DDCreateSurface(&sys, 2, 2, 0, 0, DTMEMORYTYPE_SYSTEM, 0, 0));
  EXPECT_EQ(D3DSetRenderTarget(0, &sys), 0);
  EXPECT_EQ(D3DSetRenderTarget(0, &BackBuffer), 1);
}

TEST_F(media_BltD3D, PixelsCirclesTextAndLocksThroughTheFills) {
  Open3D(32);
  g_Palette[9] = PALETTEENTRY{0x12, 0x34, 0x56, 0};
  DDSURFACEDATA& dst = table_[0];
  Make(&dst, Rows(5, std::vector<uint32_t>(5, 0xFF000000)), 0);
  DDPSet(&dst, 4, 4, 9);
  DDPSet(&dst, 5, 0, 9);
  DDCircle(&dst, 2, 2, 1, 9);
  const uint32_t c = 0xFF123456, k = 0xFF000000;
  EXPECT_EQ(TexDump(&dst), (Rows{{k, k, k, k, k}, {k, k, c, k, k}, {k, c, k, c, k}, {k, k, c, k, k}, {k, k, k, k, c}}));
  // Sheet text goes through a queue of its own.
  DDSURFACEDATA& sheet = table_[1];
  Rows cells(16, std::vector<uint32_t>(16));
  for (int r = 0; r < 16; ++r)
    for (int col = 0; col < 16; ++col) cells[r][col] = 0xFF000000 | uint32_t(r << 8 | col);
  Make(&sheet, cells, 1);
  D3DClear(&dst, k);
  DDBltText(&dst, 0, 0, 1, 1, &sheet, "A\xC1");
  EXPECT_EQ(TexDump(&dst)[0][0], 0xFF000401u);
  EXPECT_EQ(TexDump(&dst)[0][1], 0xFF000801u);
  EXPECT_FALSE(DDQueueIsOpen());
  // No DirectDraw lock under Direct3D: refused, and said so.
  DDSURFACEDESC2 desc{};
  void* pixels = nullptr;
  EXPECT_FALSE(DDLock(&dst, &desc, &pixels, 32));
  EXPECT_EQ(pixels, nullptr);
  EXPECT_NE(Trace().find("D3DではDDLockは未対応"), std::string::npos);
}

TEST_F(media_BltD3D, FullScreenBoxUsesTheDevicesDialogMode) {
  Open3D(32);
  BOOL during = FALSE;
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord&) {
    during = lpDevice->DialogBoxMode();
    return IDOK;
  });
  D3DBeginScene();
  EXPECT_EQ(MesBox("本文", "題", MB_OK), 1);
  EXPECT_TRUE(during);
  EXPECT_FALSE(lpDevice->DialogBoxMode());
  EXPECT_EQ(lpDTCon->bInScene, 0) << "the scene closes before a box";
  EXPECT_EQ(os::TakeMessageBoxRecords().size(), 1u);
}

TEST_F(media_BltD3D, LongQueuesKeepTextureOrderAndTheirQuads) {
  Open3D(32);
  ThreeTextures(1, 4);
  DDSURFACEDATA &p = table_[0], &q = table_[1], &r = table_[2], &dst = table_[3];
  DDBeginQueue(1);
  DDQueueAddTexture(&p);
  DDQueueAddTexture(&q);
  // Q's blit first, then a hundred thousand of an unregistered texture, then
  // P's onto the same dot as Q's: P's texture was registered first, so its
  // blit goes first and Q's covers it, however many came between.
  DDBltFast(&dst, 0, 0, 1, 1, &q, 0, 0, 0);
  for (int i = 0; i < 100000; ++i) DDBltFast(&dst, 1 + i % 2, 0, 1, 1, &r, 0, 0, 0);
  DDBltFast(&dst, 0, 0, 1, 1, &p, 0, 0, 0);
  // The last of the unregistered run lands too: runs longer than 16-bit
  // indices can number are cut, not wrapped.
  DDBltFast(&dst, 3, 0, 1, 1, &r, 0, 0, 0);
  DDFlushQueue();
  EXPECT_EQ(TexDump(&dst)[0], (std::vector<uint32_t>{Q, R, R, R}));
}

// A glyph sheet is kept in A8R8G8B8 at 16 bits too, and stays so when the
// device is reset; copied pixel by pixel into a texture that cannot be drawn
// into, its texels come in the 16-bit layout, keyed by their alpha.
TEST_F(media_BltD3D, FullAlphaSheetsAt16Bits) {
  Open3D(16);
  DDSURFACEDATA& sheet = table_[0];
  DDSURFACEDATA& dst = table_[1];
  ASSERT_TRUE(D3DCreateFullAlphaSurface(&sheet, 4, 1, 1, DTMEMORYTYPE_VIDEO_RT));
  EXPECT_EQ(sheet.lpDT->lpSurface->Format(), os::D3DFMT_A8R8G8B8);
  for (int x = 0; x < 4; ++x)
    SetTexel(&sheet, x, 0, std::vector<uint32_t>{0xFFF81008, 0x00FFFFFF, 0x10803018, 0x80000000}[x]);
  Make(&dst, Rows(1, std::vector<uint32_t>(4, 0xFF000000)), 0, DTMEMORYTYPE_SYSTEM);
  const uint32_t black = TexPixel(&dst, 0, 0);
  D3DBlt(&dst, 0, 0, 4, 1, &sheet, 0, 0, 4, 1, 1);
  EXPECT_EQ(TexDump(&dst)[0], (std::vector<uint32_t>{0x8000 | 31 << 10 | 2 << 5 | 1, black,
                                                     0x8000 | 16 << 10 | 6 << 5 | 3, 0x8000}));
  // Made again when the lost device is restored: the same format.
  lpDevice->SimulateDeviceLoss(true);
  EXPECT_EQ(DDFlip(60, 0, 0), 0);
  ASSERT_EQ(DDRestoreSurface(), 1);
  ASSERT_NE(sheet.lpDT->lpSurface, nullptr);
  EXPECT_EQ(sheet.lpDT->lpSurface->Format(), os::D3DFMT_A8R8G8B8);
  // Any other texture takes the depth's format.
  DDSURFACEDATA& plain = table_[2];
  Make(&plain, {{0xFF000000}}, 1);
  EXPECT_EQ(plain.lpDT->lpSurface->Format(), os::D3DFMT_A1R5G5B5);
}
