// The Direct3D back-end of the drawing core: set-up at each depth and mode,
// the fall-back to DirectDraw, texture sizes, frame pacing, the virtual back
// buffer and the display report.
#include <gtest/gtest.h>

#include "common/draw_state.h"
#include "common/frame_timing.h"
#include "d3d_fixture.h"
#include "platform/clock.h"

using namespace q4test;

class media_D3DCore : public D3DDrawTest {};

TEST_F(media_D3DCore, SetUpAtEachDepthAndMode) {
  struct Case {
    int bpp;
    bool window;
    os::D3DFORMAT back, texture;
    PixelFormatWords pf, backPf;
    const char* name;
  };
  const PixelFormatWords argb{16, 8, 0, 24, 255, 255, 255, 255}, a1555{10, 5, 0, 15, 31, 31, 31, 1},
      r565{11, 5, 0, 16, 31, 63, 31, 0}, unset{};
  const Case cases[] = {
      {32, false, os::D3DFMT_X8R8G8B8, os::D3DFMT_A8R8G8B8, argb, unset, "X8R8G8B8"},
      {32, true, os::D3DFMT_X8R8G8B8, os::D3DFMT_A8R8G8B8, argb, unset, "X8R8G8B8"},
      {16, false, os::D3DFMT_R5G6B5, os::D3DFMT_A1R5G5B5, a1555, r565, "R5G6B5"},
      {16, true, os::D3DFMT_A1R5G5B5, os::D3DFMT_A1R5G5B5, a1555, a1555, "A1R5G5B5"},
  };
  auto words = [](const PixelFormatWords& p) {
    return std::vector<int32_t>{p.nRShift, p.nGShift, p.nBShift, p.nAShift, p.nRMax, p.nGMax, p.nBMax, p.nAMax};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, " << (c.window ? "window" : "full screen"));
    g_BackPixelFormat = PixelFormatWords{};
    Open3D(c.bpp, c.window);
    EXPECT_EQ(lpDTCon->fmtBackBuffer, c.back);
    EXPECT_EQ(lpDTCon->fmtDisplay, c.back);
    EXPECT_EQ(lpDTCon->fmtTexture, c.texture);
    EXPECT_EQ(words(g_PixelFormat), words(c.pf));
    EXPECT_EQ(words(g_BackPixelFormat), words(c.backPf));
    const os::D3DPRESENT_PARAMETERS& pp = lpDTCon->d3dpp;
    EXPECT_EQ(pp.Windowed, c.window ? 1 : 0);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, c.window ? 0u : 60u);
    EXPECT_EQ(pp.PresentationInterval, os::D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(pp.SwapEffect, os::D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.Flags, os::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(lpDevice->PresentParameters().BackBufferFormat, c.back);
    // The fixed records: the back buffer has serial 0 and no texture; the two
    // screen-sized render targets follow it and are listed for a reset.
    EXPECT_STREQ(BackBuffer.szName, "BackBuffer");
    EXPECT_EQ(BackBuffer.lpDT->lpTexture, nullptr);
    EXPECT_EQ(BackBuffer.lpDT->dwSerial, 0u);
    EXPECT_NE(BackBuffer.lpDT->lpVB, nullptr);
    EXPECT_STREQ(VirBackBuffer.szName, "VirBackBuffer");
    EXPECT_STREQ(WorkSD.szName, "WorkSD");
    EXPECT_EQ(VirBackBuffer.lpDT->dwSerial, 1u);
    EXPECT_EQ(WorkSD.lpDT->dwSerial, 2u);
    EXPECT_EQ(WorkSD.lpDT->bRenderTarget, 1);
    EXPECT_EQ(WorkSD.nTexWidth, 640);
    EXPECT_EQ(g_TextureList, (std::list<DDSURFACEDATA*>{&VirBackBuffer, &WorkSD}));
    EXPECT_EQ(lpDTCon->lpRestSD, &VirBackBuffer);
    EXPECT_EQ(lpDTCon->nAlphaOp, 2);
    EXPECT_EQ(lpDTCon->nColorOp, 4);
    EXPECT_EQ(lpDTCon->dwBltColor, 0xFFFFFFFFu);
    DWORD v = 0;
    lpDevice->GetRenderState(os::D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, os::D3DBLEND_SRCALPHA);
    lpDevice->GetSamplerState(1, os::D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, os::D3DTEXF_POINT);
    EXPECT_EQ(os::CursorDisplayCount() < 0, !c.window);
    DDEnd();
    EXPECT_EQ(lpDTCon, nullptr);
    EXPECT_EQ(lpDevice, nullptr);
    EXPECT_TRUE(g_TextureList.empty());
    while (os::ShowCursor(TRUE) < 0) {
    }
  }
  const std::string log = Log();
  EXPECT_NE(log.find("Device HAL-HARD"), std::string::npos);
  for (const char* name : {"X8R8G8B8", "R5G6B5", "A1R5G5B5"}) EXPECT_NE(log.find(name), std::string::npos) << name;
}

TEST_F(media_D3DCore, FailedStartFallsBackToDirectDraw) {
  struct Case {
    const char* what;
    int bpp;
    os::D3DTestSettings settings;
    const char* log;    // in the log, or null
    const char* trace;  // in the trace, or null
  };
  os::D3DTestSettings refuse, noDevice;
  refuse.refuseCreate = true;
  noDevice.failHardwareDevice = noDevice.failSoftwareDevice = true;
  const Case cases[] = {
      {"8 bits", 8, {}, nullptr, nullptr},
      {"no Direct3D", 32, refuse, "ビデオカードがDirectX9をサポートしていません！", nullptr},
      {"no device", 16, noDevice, nullptr, "CreateDevice Err"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::SetD3DTestSettings(c.settings);
    const std::string logBefore = Log();
    EXPECT_FALSE(DDInit(1, nullptr, 640, 480, c.bpp, 0, 0, 1, 60, 0, table_.data(), descs_.data(), 4));
    EXPECT_EQ(g_bDDInit.load(), 0);
    if (c.log) {
      EXPECT_NE(Log().find(c.log), std::string::npos);
    } else {
      EXPECT_EQ(Log().find("ビデオカード", logBefore.size()), std::string::npos);
    }
    if (c.trace) {
      EXPECT_NE(Trace().find(c.trace), std::string::npos);
    }
    // Start-up ends the half-made set-up and opens DirectDraw.
    DDEnd();
    EXPECT_EQ(lpDTCon, nullptr);
    EXPECT_EQ(lpDevice, nullptr);
    ASSERT_TRUE(DDInit(0, nullptr, 640, 480, c.bpp == 8 ? 8 : 32, 0, 0, 1, 60, 0, table_.data(), descs_.data(), 4));
    EXPECT_NE(lpDD, nullptr);
    EXPECT_EQ(lpDTCon, nullptr);
    EXPECT_EQ(DDFlip(60, 0, 0), 1);
    DDEnd();
    os::SetD3DTestSettings(os::D3DTestSettings{});
  }
  // A hardware device that cannot be made gives way to a software one.
  os::D3DTestSettings soft;
  soft.failHardwareDevice = true;
  os::SetD3DTestSettings(soft);
  Open3D(32);
  EXPECT_NE(Log().find("Device HAL-SOFT"), std::string::npos);
}

TEST_F(media_D3DCore, TextureSizesFollowTheCaps) {
  struct Size {
    int w, h;
  };
  struct Case {
    DWORD caps;
    Size in, out;
  };
  const DWORD pow2 = os::D3DPTEXTURECAPS_POW2, square = os::D3DPTEXTURECAPS_SQUAREONLY;
  const Case cases[] = {
      {0, {640, 480}, {640, 480}},          {pow2, {640, 480}, {1024, 512}},      {pow2, {33, 1}, {64, 1}},
      {pow2, {512, 256}, {512, 256}},       {pow2 | square, {512, 256}, {512, 512}}, {pow2, {0, 0}, {0, 0}},
      {pow2 | square, {640, 480}, {1024, 1024}}, {square, {3, 7}, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caps << ": " << c.in.w << " x " << c.in.h);
    os::D3DTestSettings s;
    s.textureCaps = c.caps;
    os::SetD3DTestSettings(s);
    Open3D(32);
    int32_t w = c.in.w, h = c.in.h;
    DDRoundPow2(&w, &h);
    EXPECT_EQ(w, c.out.w);
    EXPECT_EQ(h, c.out.h);
    DDEnd();
  }
  os::D3DTestSettings s;
  s.maxTextureWidth = 256;
  s.maxTextureHeight = 128;
  os::SetD3DTestSettings(s);
  Open3D(32);
  const size_t from = Log().size();
  EXPECT_TRUE(DDCheckTextureSize(256, 128));
  EXPECT_FALSE(DDCheckTextureSize(257, 128));
  EXPECT_NE(Log().find("このビデオカードでは横幅256を超える画像はサポートされていません！", from), std::string::npos);
  EXPECT_EQ(Log().find("縦幅", from), std::string::npos);
  EXPECT_FALSE(DDCheckTextureSize(512, 129));
  EXPECT_NE(Log().find("このビデオカードでは縦幅128を超える画像はサポートされていません！", from), std::string::npos);
}

TEST_F(media_D3DCore, FlipPacesFramesWithoutVerticalSync) {
  os::InstallTestClock(1000);
  ResetFrameTiming();
  std::vector<DWORD> shown;
  os::SetPresentHandler([&](const os::PresentedFrame&) { shown.push_back(os::timeGetTime() - 1000); });
  Open3D(32, true);
  for (int i = 0; i < 62; ++i) ASSERT_EQ(DDFlip(60, 0, 0), 1);
  // Frame n of a second is due at n x 1000 / 60 ms; after 60 frames the
  // second starts again at the time of the last one, whose successor is then
  // due at once.
  ASSERT_EQ(shown.size(), 62u);
  const std::vector<DWORD> first = {0, 17, 34, 50, 67, 84, 100};
  EXPECT_EQ(std::vector<DWORD>(shown.begin(), shown.begin() + 7), first);
  EXPECT_EQ(shown[59], 984u);
  EXPECT_EQ(shown[60], 984u);
  EXPECT_EQ(shown[61], 1001u);
  // A lost device shows nothing and answers 0.
  lpDevice->SimulateDeviceLoss(false);
  EXPECT_EQ(DDFlip(60, 0, 0), 0);
  EXPECT_EQ(shown.size(), 62u);
  lpDevice->SimulateDeviceRegained();
  os::UninstallTestClock();
}

// While tracing is on, the limiter's debug text goes into each frame it
// releases, from the debug sheet (slot 1), at (0, 16) in cells of 8 x 16.
TEST_F(media_D3DCore, FrameWaitShowsItsDebugTextWhileTracing) {
  os::InstallTestClock(1000);
  ResetFrameTiming();
  Open3D(32, true);
  // A sheet whose cell for byte b holds the colour b, so that the text can
  // be read back from the picture.
  DDSURFACEDATA* sheet = &table_[1];
  ASSERT_TRUE(DDCreateSurface(sheet, 128, 256, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  for (int b = 0; b < 256; ++b) D3DFillRect(sheet, (b & 15) * 8, (b >> 4) * 16, 8, 16, 0xFF000000u | uint32_t(b));
  auto line = [](int k) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
      const uint32_t v = TexPixel(&BackBuffer, i * 8 + 3, 16 + k * 16 + 5);
      if ((v & 0x00FFFF00u) != 0 || (v & 255) < 0x20) break;
      text += char(v & 255);
    }
    return text;
  };
  for (int i = 0; i < 62; ++i) {
    D3DClear(&BackBuffer, 0xFF000000);
    ASSERT_EQ(DDFlip(60, 0, 0), 1);
  }
  // The 60th frame closed the first second 984 ms after its start; two
  // frames of the next have gone.
  EXPECT_EQ(line(0), "FPS-Ave 60(60)");
  EXPECT_EQ(line(1), "dwTime_OneSec 984");
  EXPECT_EQ(line(2), "nFrameCt_OneSec 2");
  // Without tracing, nothing.
  g_bTraceOn = 0;
  D3DClear(&BackBuffer, 0xFF000000);
  ASSERT_EQ(DDFlip(60, 0, 0), 1);
  EXPECT_EQ(line(0), "");
  g_bTraceOn = 1;
  os::UninstallTestClock();
}

TEST_F(media_D3DCore, VerticalSyncInAWindowNeedsSixtyHertz) {
  struct Case {
    UINT rate;
    int vsync;
    UINT interval;
  };
  for (const Case& c : {Case{60, 1, os::D3DPRESENT_INTERVAL_DEFAULT}, Case{75, 0, os::D3DPRESENT_INTERVAL_IMMEDIATE}}) {
    SCOPED_TRACE(c.rate);
    os::D3DTestSettings s;
    s.refreshRate = c.rate;
    os::SetD3DTestSettings(s);
    Open3D(32, true, 1);
    EXPECT_EQ(g_DDVSync, c.vsync);
    EXPECT_EQ(lpDTCon->d3dpp.PresentationInterval, c.interval);
    EXPECT_NE(Log().find("RefreshRate : " + std::to_string(c.rate)), std::string::npos);
    const bool refused = Log().find("リフレッシュレートの変更に失敗しました！垂直同期が無効になります！") != std::string::npos;
    EXPECT_EQ(refused, c.vsync == 0);
    DDEnd();
  }
}

TEST_F(media_D3DCore, VirtualBackBufferTakesTheDrawingUntilFlipped) {
  std::vector<uint32_t> frame;
  os::SetPresentHandler([&](const os::PresentedFrame& f) {
    frame.assign(reinterpret_cast<const uint32_t*>(f.bits), reinterpret_cast<const uint32_t*>(f.bits) + 4);
  });
  Open3D(32);
  g_Palette[9] = PALETTEENTRY{0x12, 0x34, 0x56, 0};
  D3DClear(&BackBuffer, 0xFF0000FF);
  DDSetVirtualBack(1);
  EXPECT_EQ(lpDTCon->lpRestSD, &BackBuffer);
  DDSURFACEDATA* target = &BackBuffer;
  EXPECT_EQ(DDResolveBackSD(&target), 1);
  EXPECT_EQ(target, &VirBackBuffer);
  DDFillRect(&BackBuffer, 0, 0, 2, 1, 9);
  DDFillRect(&BackBuffer, 2, 0, 1, 1, 0);  // transparent in the virtual texture
  EXPECT_EQ(TexPixel(&BackBuffer, 0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(TexPixel(&VirBackBuffer, 1, 0), 0xFF123456u);
  EXPECT_EQ(TexPixel(&VirBackBuffer, 2, 0), 0u);
  ASSERT_EQ(DDFlip(0, 0, 0), 1);
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame[1] & 0xFFFFFF, 0x123456u);
  // The copy replaces the back buffer whatever the alpha: the transparent
  // pixel arrives black, and so does the key colour the texture began with.
  EXPECT_EQ(frame[2] & 0xFFFFFF, 0u);
  EXPECT_EQ(frame[3] & 0xFFFFFF, 0u);
  EXPECT_EQ(lpDTCon->nAlphaOp, 2);  // the copy restores the alpha operation
  // Switching off copies what was drawn meanwhile and sends drawing back.
  DDFillRect(&BackBuffer, 2, 0, 1, 1, 9);
  DDSetVirtualBack(0);
  EXPECT_EQ(TexPixel(&BackBuffer, 2, 0) & 0xFFFFFF, 0x123456u);
  target = &BackBuffer;
  EXPECT_EQ(DDResolveBackSD(&target), 0);
  EXPECT_EQ(target, &BackBuffer);
}

TEST_F(media_D3DCore, DisplayReportNamesTheAdapter) {
  os::D3DTestSettings s;
  s.textureCaps = os::D3DPTEXTURECAPS_POW2;
  s.adapterCount = 2;
  os::SetD3DTestSettings(s);
  Open3D(32);
  ASSERT_EQ(LogVideoInfo(), 1);
  const std::string log = Log();
  for (const char* line : {"Mode : Fullscreen\r\n", "Bpp : 32\r\n", "TextureMem : ", "---デバイス0\r\n",
                           "---デバイス1\r\n", "Description : Software rasteriser 0\r\n", "Driver : q4raster 1\r\n",
                           "TextureMaxSize : (4096,4096)\r\n", "D3DPTEXTURECAPS_POW2\r\n", "D3DCAPS2_DYNAMICTEXTURES\r\n",
                           "D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD\r\n", "RE-SU○ RE-TE○ \r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("D3DPTEXTURECAPS_SQUAREONLY"), std::string::npos);
  // Every usage has its line, each entry marked.
  for (const char* code : {"AU", "DE", "DM", "DO", "DY", "NP", "PO", "RT", "SO", "WR"})
    EXPECT_NE(log.find(std::string(code) + "-SU"), std::string::npos) << code;
}
