// The frame step's drawing as start-up installs it: the frame-rate box.
#include <gtest/gtest.h>

#include <cstring>

#include "app/startup.h"
#include "media/d3d_fixture.h"
#include "media/font.h"
#include "play/scene_manager.h"
#include "project/globals.h"

namespace {

class app_GameFrameSteps : public q4test::D3DDrawTest {
 protected:
  void SetUp() override {
    D3DDrawTest::SetUp();
    ConnectFrameSteps();
  }
  void TearDown() override {
    for (Font& f : g_Font) f.Release();
    SetFrameSteps(nullptr);
    D3DDrawTest::TearDown();
  }
  // The fonts of the font table; their window picture (slot 45) lies
  // outside this test's surface table: not loaded, as before any scene.
  void MakeFonts() {
    FontTableEntry entries[kFontCount];
    std::memcpy(entries, g_FontTable, sizeof entries);
    for (FontTableEntry& e : entries) e.nGlyphCache = 0;
    ASSERT_EQ(FontInitTable(g_Font, entries, kFontCount), 1);
    ASSERT_FALSE(g_Font[1].HasWindowPicture());
  }
  // The back buffer's pixels in the box's corner of the screen.
  std::vector<uint32_t> Corner(bool d3d) {
    std::vector<uint32_t> px;
    for (int y = 455; y < 480; ++y)
      for (int x = 480; x < 640; ++x) px.push_back(d3d ? q4test::TexPixel(&BackBuffer, x, y) : q4test::Pixel(&BackBuffer, x, y));
    return px;
  }
};

}  // namespace

// Before a scene has loaded the box's window picture, each frame's box is
// drawn on a cleared ground: the changing digits never lie over each other.
TEST_F(app_GameFrameSteps, TheFrameRateBoxIsClearedBeforeItsText) {
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    OpenOn(d3d, 32);
    MakeFonts();
    DDClear(&BackBuffer, 0);
    FrameSteps().DrawFpsText(1, 495, 463, true, "FPS60( 1)");
    const std::vector<uint32_t> alone = Corner(d3d);
    DDClear(&BackBuffer, 0);
    FrameSteps().DrawFpsText(1, 495, 463, true, "FPS59( 8)");
    FrameSteps().DrawFpsText(1, 495, 463, true, "FPS60( 1)");
    EXPECT_EQ(Corner(d3d), alone);
    // The plain text of ShowFps = 2 is drawn over what is there, as the Part has it.
    DDClear(&BackBuffer, 0);
    FrameSteps().DrawFpsText(0, 549, 469, false, "FPS60( 1)");
    const std::vector<uint32_t> plain = Corner(d3d);
    EXPECT_NE(plain, std::vector<uint32_t>(plain.size(), plain[0]));
    for (Font& f : g_Font) f.Release();
    DDEnd();
  }
}
