// Opening and closing the drawing layer on the DirectDraw back-end: window
// and full screen, its checks and messages, the fall-back from Direct3D, the
// leak check, the display report, and frames reaching the display.
#include "media/draw_core.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "platform/d3d9.h"
#include "platform/clock.h"

using namespace q4test;

// Gets DrawTest's set-up: a temporary game folder with its log and trace files, a known palette,
// and a teardown that releases the table and fails on a leak box.
class media_DrawCore : public DrawTest {};

// Each case opens and then closes with DDEnd, so the next case starts from a closed drawing layer.
TEST_F(media_DrawCore, SetUpInWindowAndFullScreenAtEachDepth) {
  struct Case {
    int bpp;
    bool window;
    // Left empty for 8 bits, where the palette is checked instead of the channel layout.
    PixelFormatWords format;  // checked at 16 and 32 bits
  };
  const Case cases[] = {
      {16, true, {11, 5, 0, 0, 31, 63, 31, 0}},   {32, true, {16, 8, 0, 0, 255, 255, 255, 0}},
      {16, false, {11, 5, 0, 0, 31, 63, 31, 0}},  {32, false, {16, 8, 0, 0, 255, 255, 255, 0}},
      {8, false, {}},
      {8, true, {}},  // an 8-bit desktop: the window's primary takes the palette
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << (c.window ? " window" : " full screen"));
    // Cleared first so that a format left over from the previous case cannot satisfy the check.
    g_PixelFormat = PixelFormatWords{};
    Open(c.bpp, c.window);
    EXPECT_EQ(g_bDDInit.load(), 1);
    EXPECT_EQ(g_DDWindowMode.load(), c.window ? 1 : 0);
    ASSERT_NE(lpDDCon, nullptr);
    EXPECT_EQ(lpDTCon, nullptr);
    EXPECT_EQ(BackBuffer.nWidth, 640);
    EXPECT_EQ(BackBuffer.nHeight, 480);
    EXPECT_EQ(BackBuffer.lpDDData->lpSurface->Bpp(), c.bpp);
    EXPECT_EQ(FadeSD.nMemoryType, 1);
    EXPECT_FALSE(FadeSD.lpDDData->lpSurface->InVideoMemory());
    EXPECT_EQ(os::DisplayFullScreen(), !c.window);
    // The cursor count is expected to be non-negative only in a window.
    EXPECT_EQ(os::CursorDisplayCount() >= 0, c.window);
    if (c.bpp != 8) {
      const PixelFormatWords& f = g_PixelFormat;
      // The six values are compared as vectors, so a mismatch prints every field at once.
      EXPECT_EQ((std::vector<int>{f.nRShift, f.nGShift, f.nBShift, f.nRMax, f.nGMax, f.nBMax}),
                (std::vector<int>{c.format.nRShift, c.format.nGShift, c.format.nBShift, c.format.nRMax,
                                  c.format.nGMax, c.format.nBMax}));
    } else {
      os::DirectDrawPalette* pal = nullptr;
      // GetPalette hands back a counted reference, which is released below so the close finds
      // nothing held.
      ASSERT_EQ(PrimarySD.lpDDData->lpSurface->GetPalette(&pal), DD_OK);
      EXPECT_EQ(pal, lpDDPal);
      pal->Release();
    }
    if (c.window) {
      EXPECT_NE(lpClipper, nullptr);
      // Open set the desktop depth to the requested one, and set-up records it here.
      EXPECT_EQ(g_nDesktopBpp, c.bpp);
    }
    DDEnd();
    EXPECT_EQ(lpDD, nullptr);
    EXPECT_EQ(lpDDCon, nullptr);
    EXPECT_EQ(g_bDDInit.load(), 0);
  }
  // The log is kept across every case, so a single search covers them all.
  EXPECT_NE(Log().find("VSync : 0\r\n"), std::string::npos);
}

TEST_F(media_DrawCore, SwitchingModesKeepsTheDirectDrawState) {
  Open(32, true);
  // Into full screen and back: the earlier set-up is closed first, and the
  // new one keeps a state record of its own.
  Open(32, false);
  ASSERT_NE(lpDDCon, nullptr);
  // DDSetTransmit writes through lpDDCon, so this fails if the record from the full-screen set-up
  // was not made anew.
  DDSetTransmit(1, 2, 3);
  EXPECT_EQ(lpDDCon->rgbTransmit.rgbtRed, 1);
  Open(32, true);
  ASSERT_NE(lpDDCon, nullptr);
  // Only one DirectDraw object is alive after three opens: each reopen released the earlier
  // object.
  EXPECT_EQ(os::DirectDrawObjectsAlive(), 1);
}

TEST_F(media_DrawCore, Direct3DFailsOverToDirectDraw) {
  // A device that cannot be made leaves the state record until DDEnd.
  os::D3DTestSettings noDevice;
  // Both the hardware and the software device fail, so Direct3D cannot start at all.
  noDevice.failHardwareDevice = noDevice.failSoftwareDevice = true;
  os::SetD3DTestSettings(noDevice);
  // With 1 as the first argument set-up takes the Direct3D path; it fails, but lpDTCon stays until
  // DDEnd.
  EXPECT_FALSE(DDInit(1, nullptr, 640, 480, 32, 0, 1, 1, 60, 0, table_.data(), descs_.data(), 4));
  EXPECT_NE(lpDTCon, nullptr);
  DDEnd();
  // The normal settings are restored before the next set-up, so that it and later tests get
  // working devices.
  os::SetD3DTestSettings(os::D3DTestSettings{});
  EXPECT_EQ(lpDTCon, nullptr);
  EXPECT_EQ(g_bDDInit.load(), 0);
  // This set-up is windowed (its seventh argument is 1), so the desktop is given the same 32-bit
  // depth.
  os::SetTestDesktopBpp(32);
  ASSERT_TRUE(DDInit(0, nullptr, 640, 480, 32, 0, 1, 1, 60, 0, table_.data(), descs_.data(), 4));
  EXPECT_NE(lpDD, nullptr);
  EXPECT_EQ(DDFlip(60, 0, 0), 1);
}

TEST_F(media_DrawCore, ErrorCodesAreCheckedAndNamedInTheTrace) {
  struct Case {
    int32_t code;
    bool ok;
    const char* name;
  };
  // Codes 0, 8, 9 and 13 pass; every other code fails and writes its name to the trace.
  const Case cases[] = {{0, true, nullptr},
                        {1, false, "CREATEEX_ERR"},
                        {2, false, "SETCOOPLEVEL_ERR"},
                        {3, false, "SETDISPLAYMODE_ERR"},
                        {4, false, "CREATESURFACE_ERR"},
                        {5, false, "GETATTACHEDSURFACE_ERR"},
                        {6, false, "CREATEPALETTE_ERR"},
                        {7, false, "SETPALETTE_ERR"},
                        {8, true, nullptr},
                        {9, true, nullptr},
                        {10, false, "CLIPPER_ERR"},
                        {11, false, "SETHWND_ERR"},
                        {12, false, "SETCLIPPER_ERR"},
                        {13, true, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(DDInitErrCheck(c.code), c.ok) << c.code;
    if (c.name) {
      EXPECT_NE(Trace().find(std::string(c.name) + "\r\n"), std::string::npos) << c.name;
    }
  }
  // The surface checks count 4, 8 and 9 only.
  for (int32_t code : {0, 1, 2, -5}) {
    EXPECT_TRUE(DDSurfaceErrCheck(code)) << code;
  }
  for (int32_t code : {4, 8, 9}) {
    EXPECT_FALSE(DDSurfaceErrCheck(code)) << code;
  }
  // Code 8 or 9 is expected to write this name to the trace.
  EXPECT_NE(Trace().find("SETCOLORKEY_ERR"), std::string::npos);
}

TEST_F(media_DrawCore, SetUpFailuresAreLoggedAndReported) {
  // A video memory too small for the screen: the primary cannot be made.
  os::SetTestVideoMemory(1000);
  EXPECT_FALSE(DDInit(0, nullptr, 640, 480, 32, 0, 0, 1, 60, 0, table_.data(), descs_.data(), 4));
  os::SetTestVideoMemory(0);
  EXPECT_NE(Log().find("Primary CreateSurface Err\r\n"), std::string::npos);
  EXPECT_NE(Trace().find("CREATESURFACE_ERR"), std::string::npos);
  EXPECT_EQ(g_bDDInit.load(), 0);
  // DDEnd also runs after a failed set-up, to release what was made before the failure.
  DDEnd();
  // A display mode the screen does not offer.
  EXPECT_FALSE(DDInit(0, nullptr, 640, 480, 24, 0, 0, 1, 60, 0, table_.data(), descs_.data(), 4));
  EXPECT_NE(Log().find("SetDisplayMode Err\r\n"), std::string::npos);
  DDEnd();
  // A refresh rate the monitor lacks falls back to its own rate.
  os::SetTestMonitorFrequency(75);
  // 60 Hz is asked for on a 75 Hz monitor; set-up still succeeds.
  EXPECT_TRUE(DDInit(0, nullptr, 640, 480, 32, 1, 0, 1, 60, 1, table_.data(), descs_.data(), 4));
  os::SetTestMonitorFrequency(0);
}

TEST_F(media_DrawCore, ClosingWithASurfaceStillHeldReportsTheLeak) {
  Open(32);
  os::DirectDrawSurface* kept = nullptr;
  DDSURFACEDESC2 d{};
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 8;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  ASSERT_EQ(lpDD->CreateSurface(&d, &kept, nullptr), DD_OK);
  DDEnd();
  // Taking the records clears them, so TearDown's leak check does not see this expected box.
  auto boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "解放漏れがあります");
  EXPECT_EQ(boxes[0].caption, "DirectDraw");
  EXPECT_EQ(lpDD, nullptr);
  // The surface held the last reference to the DirectDraw object, so releasing it leaves none
  // alive.
  kept->Release();  // the last reference: the object goes with it
  EXPECT_EQ(os::DirectDrawObjectsAlive(), 0);
  // Released in order, nothing is reported.
  Open(32);
  DDEnd();
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
}

TEST_F(media_DrawCore, FramesReachTheDisplayInAWindowAndInFullScreen) {
  // Entry 9 is expected on screen as 0x204060 and entry 10 as 0xFFFF00.
  g_Palette[9] = PALETTEENTRY{0x20, 0x40, 0x60, 0};
  g_Palette[10] = PALETTEENTRY{0xFF, 0xFF, 0, 0};
  for (bool window : {true, false}) {
    SCOPED_TRACE(window ? "window" : "full screen");
    Open(32, window);
    DDClear(&BackBuffer, 9);
    // Fills x 600..639 and y 400..479, so (599, 479) keeps the clear colour while (600, 400) and
    // (639, 479) are filled.
    DDFillRect(&BackBuffer, 600, 400, 40, 80, 10);
    uint64_t before = os::DisplaySubmittedFrames();
    if (window) {
      // The frame step's windowed present: wait for the blank, then blit onto
      // the client area of the primary.
      os::InstallTestClock(5000);
      os::SetTestMonitorFrequency(60);
      ASSERT_EQ(lpDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
      EXPECT_EQ(os::timeGetTime(), 5000u + 17);
      os::SetTestMonitorFrequency(0);
      os::UninstallTestClock();
      RECT rc = g_rcClient;
      ASSERT_EQ(PrimarySD.lpDDData->lpSurface->Blt(&rc, BackBuffer.lpDDData->lpSurface, nullptr, DDBLT_WAIT, nullptr),
                DD_OK);
    } else {
      ASSERT_EQ(PrimarySD.lpDDData->lpSurface->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    }
    // Each present, whether blit or flip, submits exactly one frame.
    EXPECT_EQ(os::DisplaySubmittedFrames(), before + 1);
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // Pixels are read row-major at index x + y * 640.
    EXPECT_EQ(shown[0], 0x204060u);
    EXPECT_EQ(shown[599 + 479 * 640], 0x204060u);
    EXPECT_EQ(shown[600 + 400 * 640], 0xFFFF00u);
    EXPECT_EQ(shown[639 + 479 * 640], 0xFFFF00u);
    DDEnd();
  }
}

TEST_F(media_DrawCore, TheDisplayHostPresentsThroughItsOwnWindow) {
  ASSERT_TRUE(os::DisplayOpen(nullptr));
  // Without a video driver no window exists, so the host is closed before the test skips.
  if (!os::DisplayWindow()) {
    os::DisplayClose();
    GTEST_SKIP() << "no SDL video driver here";
  }
  int notified = 0;
  os::DisplaySetFrameNotify([&] { ++notified; });
  Open(16, true);
  DDClear(&BackBuffer, 0);
  RECT rc = g_rcClient;
  ASSERT_EQ(PrimarySD.lpDDData->lpSurface->Blt(&rc, BackBuffer.lpDDData->lpSurface, nullptr, DDBLT_WAIT, nullptr),
            DD_OK);
  // Only the blit to the primary counts here: one frame, one notification.
  EXPECT_EQ(notified, 1);
  uint64_t presented = os::DisplayPresentedFrames();
  EXPECT_TRUE(os::DisplayPresentLatest());
  EXPECT_EQ(os::DisplayPresentedFrames(), presented + 1);
  // Presenting the same frame a second time gives false.
  EXPECT_FALSE(os::DisplayPresentLatest());  // nothing new
  SDL_SetWindowSize(os::DisplayWindow(), 800, 600);
  EXPECT_TRUE(os::DisplayPresentLatest());  // a window of another size shows it again
  // The callback is cleared before `notified`, which it captures, goes out of scope.
  os::DisplaySetFrameNotify(nullptr);
  DDEnd();
  os::DisplayClose();
}

TEST_F(media_DrawCore, DisplayReportAndVideoMemory) {
  int32_t total = -1, free = -1;
  // Before any set-up, both values come back as 0.
  GetVideoMemoryMB(&total, &free);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(free, 0);
  Open(32, true);
  GetVideoMemoryMB(&total, &free);
  EXPECT_EQ(total, 256);
  // The surfaces of the open screen take some memory, so free is below the 256 MB total but above
  // 250.
  EXPECT_LT(free, 256);  // the screen's surfaces take some
  EXPECT_GT(free, 250);
  os::SetTestMonitorFrequency(60);
  ASSERT_EQ(LogVideoInfo(), 1);
  os::SetTestMonitorFrequency(0);
  // Called with nullptr, LogVideoAdapters returns 0.
  EXPECT_EQ(LogVideoAdapters(nullptr), 0);
  std::string log = Log();
  EXPECT_NE(log.find("Mode : Window\r\nBpp : 32\r\nVRAM Total : 256.000MB\r\nVRAM Free : "), std::string::npos);
  EXPECT_NE(log.find("MB\r\nRR : 60\r\n"), std::string::npos);
  DDEnd();
  // Open defaults to full screen, which the log reports as "Fullscreen".
  Open(8);
  ASSERT_EQ(LogVideoInfo(), 1);
  EXPECT_NE(Log().find("Mode : Fullscreen\r\nBpp : 8\r\n"), std::string::npos);
}
