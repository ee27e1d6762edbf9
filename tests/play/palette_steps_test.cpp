// The colour tables of the 8-bit DirectDraw mode (LoadHbtPalette) and the
// highlight colours of the frame step (AnimateHighlightColors), worked by hand
// from their rules.
#include <gtest/gtest.h>

#include <string>

#include "bmp_writer.h"
#include "media/d3d_fixture.h"
#include "media/highlight_colors.h"
#include "media/pixel_effects.h"
#include "media/surface.h"
#include "platform/display.h"
#include "play/hbt_palette.h"
#include "play/highlight_anim.h"
#include "project/system_data.h"

namespace {

// The palette picture's colour i: a colour no other entry has.
uint32_t FileColour(int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 3 & 255); }

PALETTEENTRY Entry(uint32_t rgb) { return PALETTEENTRY{BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb), 0}; }
bool Same(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

class play_PaletteSteps : public q4test::D3DDrawTest {
  q4test::KeepGame keepGame_;

 protected:
  void SetUp() override {
    D3DDrawTest::SetUp();
    std::vector<uint32_t> colours(256);
    for (int i = 0; i < 256; ++i) colours[size_t(i)] = FileColour(i);
    Bmp("bmp/plt/Palette.bmp", q4test::WriteBmpIndexed(16, 16, 8, colours, std::vector<uint8_t>(256, 0)));
    ResetHighlightColors();
  }
  void TearDown() override {
    ResetHighlightColors();
    D3DDrawTest::TearDown();
  }
  // A blend table file whose byte k is (k * 7 + seed) & 255.
  std::string Table(int seed) {
    std::string t(65536, '\0');
    for (size_t k = 0; k < t.size(); ++k) t[k] = char((k * 7 + size_t(seed)) & 255);
    return t;
  }
  // The colour of entry i on show.
  uint32_t OnShow(int i) {
    DDFillRect(&BackBuffer, 0, 0, 1, 1, uint32_t(i));
    PrimarySD.lpDDData->lpSurface->Flip(nullptr, DDFLIP_WAIT);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    os::DisplayReadFrame(px, &w, &h);
    return px.empty() ? 0xFFFFFFFFu : px[0];
  }
};

}  // namespace

// Table n < 12 turns the twelve blocks by n blocks, n >= 12 copies block
// n - 11 into all twelve; the blend table of that number comes with it, and
// the screen's palette shows the table (its first 255 entries).
TEST_F(play_PaletteSteps, ColourTablesOfThe8BitMode) {
  struct Case {
    int n;
    int (*fileIndexOf)(int entry);  // which colour of the picture entry 16..207 shows
  } cases[] = {
      {0, [](int e) { return e; }},
      {5, [](int e) { return 16 + (e - 16 + 80) % 192; }},
      {11, [](int e) { return 16 + (e - 16 + 176) % 192; }},
      {12, [](int e) { return 16 + (e - 16) % 16; }},   // block 1 everywhere
      {23, [](int e) { return 192 + (e - 16) % 16; }},  // block 12 everywhere
  };
  Open(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    char name[32];
    std::snprintf(name, sizeof name, "bmp/hbt/hbt%02d.dat", c.n);
    Bmp(name, Table(c.n));
    ASSERT_TRUE(LoadHbtPalette(c.n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_BlendTable), 65536), Table(c.n));
    for (int e = 0; e < 256; ++e) {
      const int from = e >= 16 && e <= 207 ? c.fileIndexOf(e) : e;
      ASSERT_TRUE(Same(g_Palette[e], Entry(FileColour(from)))) << "entry " << e;
      ASSERT_TRUE(Same(g_WorkPalette[e], g_Palette[e])) << "entry " << e;
    }
    EXPECT_EQ(OnShow(100), FileColour(c.fileIndexOf(100)));
    EXPECT_EQ(OnShow(255), FileColour(255));  // entry 255 is the file's
  }
}

TEST_F(play_PaletteSteps, AMissingBlendTableFailsAndABadNumberTakesTable0) {
  Open(8);
  EXPECT_FALSE(LoadHbtPalette(7));
  const auto boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "bmp\\hbt\\hbt07.dat の読み込みに失敗！");

  Bmp("bmp/hbt/hbt00.dat", Table(0));
  for (int n : {24, -1}) {
    g_BlendTable[0] = 99;
    ASSERT_TRUE(LoadHbtPalette(n)) << n;
    EXPECT_EQ(g_BlendTable[0], 0) << n;
    EXPECT_TRUE(Same(g_Palette[100], Entry(FileColour(100)))) << n;
  }
  EXPECT_NE(Log().find("LoadHbtPalette 24 : 0\r\n"), std::string::npos) << Log();

  // A palette picture that cannot be read is said in words.
  std::filesystem::remove(dir_->path() / "bmp/plt/Palette.bmp");
  EXPECT_FALSE(LoadHbtPalette(0));
  const auto more = os::TakeMessageBoxRecords();
  ASSERT_EQ(more.size(), 1u);
  EXPECT_NE(more[0].text.find("bmp\\plt\\Palette.bmp"), std::string::npos);
}

TEST_F(play_PaletteSteps, OtherModesLoadNothing) {
  Open(32);
  EXPECT_TRUE(LoadHbtPalette(7));  // no file is asked for
  DDEnd();
  Open3D(16);
  EXPECT_TRUE(LoadHbtPalette(7));
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
}

// Speed 16: each value climbs 0, 16, .., 240, stays a frame at the top, falls
// to 16, stays a frame at the bottom (a turn) and climbs again: 30 frames a
// round. Each turn at the bottom moves the ninth colour to its next channel.
TEST_F(play_PaletteSteps, HighlightColoursBounceUnderDirect3D) {
  Open3D(32);
  g_SystemData.m_nHiliteSpeed = 16;
  auto value = [](int frame) {  // the value a frame shows, frames from 1
    const int k = frame - 1;
    if (k < 16) return 16 * k;  // 0 .. 240
    const int r = (k - 16) % 30;
    return r < 15 ? 240 - 16 * r : 16 + 16 * (r - 15);
  };
  for (int frame = 1; frame <= 95; ++frame) {
    AnimateHighlightColors();
    const uint32_t v = uint32_t(value(frame));
    const int phase = frame <= 31 ? 0 : (frame - 32) / 30 + 1;  // turns at frames 31, 61, 91
    SCOPED_TRACE(testing::Message() << "frame " << frame << " value " << v);
    ASSERT_EQ(g_HiliteColors[1].dwColor, 0xFF000000u | v << 16 | v << 8 | v);
    ASSERT_EQ(g_HiliteColors[1].nWord, 7);
    ASSERT_EQ(g_HiliteColors[2].nWord, 10);
    ASSERT_EQ(g_HiliteColors[3].dwColor, 0xFF000000u | v << 16);
    ASSERT_EQ(g_HiliteColors[6].dwColor, 0xFF000000u | v << 16 | v << 8);
    ASSERT_EQ(g_HiliteColors[7].dwColor, 0xFF000000u | v << 16 | v / 4);
    ASSERT_EQ(g_HiliteColors[8].dwColor, 0xFF000000u | (v / 4) << 16 | v);
    const uint32_t ninth[4] = {v << 16, v << 8, v, v << 16 | v << 8};
    ASSERT_EQ(g_HiliteColors[9].dwColor, 0xFF000000u | ninth[phase % 4]);
    ASSERT_EQ(g_HiliteColors[9].nWord, 7);
  }
  EXPECT_EQ(g_HiliteColors[0].dwColor, 0u);
}

// In the 8-bit mode of an older project the box colours 208 .. 239 turn in
// their groups of four every sixth frame; otherwise nothing moves.
TEST_F(play_PaletteSteps, PaletteGroupsTurnEverySixthFrameIn8Bits) {
  Open(8);
  for (int i = 0; i < 256; ++i) g_WorkPalette[i] = Entry(FileColour(i));
  lpDDPal->SetEntries(0, 0, 256, g_WorkPalette);
  g_SystemData.m_bRule289 = 0;
  for (int f = 0; f < 12; ++f) AnimateHighlightColors();
  EXPECT_TRUE(Same(g_WorkPalette[208], Entry(FileColour(208))));

  g_SystemData.m_bRule289 = 1;
  ResetHighlightColors();
  for (int f = 0; f < 5; ++f) AnimateHighlightColors();
  EXPECT_TRUE(Same(g_WorkPalette[208], Entry(FileColour(208))));
  AnimateHighlightColors();  // the sixth
  for (int group = 208; group < 240; group += 4)
    for (int k = 0; k < 4; ++k)
      ASSERT_TRUE(Same(g_WorkPalette[group + k], Entry(FileColour(group + (k + 1) % 4)))) << group + k;
  EXPECT_TRUE(Same(g_WorkPalette[207], Entry(FileColour(207))));
  EXPECT_TRUE(Same(g_WorkPalette[240], Entry(FileColour(240))));
  EXPECT_EQ(OnShow(236), FileColour(237));
  for (int f = 0; f < 6; ++f) AnimateHighlightColors();
  EXPECT_TRUE(Same(g_WorkPalette[208], Entry(FileColour(210))));
  EXPECT_EQ(g_HiliteColors[1].dwColor, 0u);  // the colours are Direct3D's
}
