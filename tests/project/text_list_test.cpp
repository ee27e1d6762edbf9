// DrawTextList draws the block it builds: the system texts in the second
// font, in a box the size of the block (its frame around it).
#include <gtest/gtest.h>

#include <cstring>

#include "global_guard.h"
#include "media/draw_fixture.h"
#include "media/font.h"
#include "media/surface.h"
#include "project/globals.h"
#include "project/system_data.h"

namespace {

class project_TextList : public q4test::DrawTest {
  q4test::KeepGame keepGame_;

 protected:
  void SetUp() override {
    DrawTest::SetUp();
    g_Palette[0] = PALETTEENTRY{0, 0, 0, 0};  // colour 0 is the transparent colour, as in a project
  }
  void TearDown() override {
    for (Font& f : g_Font) f.Release();
    DrawTest::TearDown();
  }
};

}  // namespace

TEST_F(project_TextList, TheBlockIsDrawnInItsBox) {
  Open(32);
  FontTableEntry entries[kFontCount];
  std::memcpy(entries, g_FontTable, sizeof entries);
  ASSERT_EQ(FontInitTable(g_Font, entries, kFontCount), 1);
  g_SystemData.m_vTexts[10] = "ab";
  g_SystemData.m_vTexts[11] = "ワールド";
  g_SystemData.m_vTexts[12] = "xyz";
  const uint32_t frame = 0xF00F78, ink = 0xF10E78;  // palette colours 240 and 241 of the fixture

  DDClear(&BackBuffer, 0);
  const uint32_t ground = q4test::Pixel(&BackBuffer, 0, 0);
  DrawTextList(&BackBuffer, 100, 50, 10, 0, 1);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 5) ASSERT_EQ(q4test::Pixel(&BackBuffer, x, y), ground) << "a count of 0 draws nothing";

  // Four characters and the cursor's column, 16 dots each; three lines of 16.
  DrawTextList(&BackBuffer, 100, 50, 10, 3, 1);
  const int w = 5 * 16, h = 3 * 16;
  for (int x = 99; x <= 100 + w; ++x) {
    ASSERT_EQ(q4test::Pixel(&BackBuffer, x, 49), frame) << x;
    ASSERT_EQ(q4test::Pixel(&BackBuffer, x, 50 + h), frame) << x;
  }
  for (int y = 49; y <= 50 + h; ++y) {
    ASSERT_EQ(q4test::Pixel(&BackBuffer, 99, y), frame) << y;
    ASSERT_EQ(q4test::Pixel(&BackBuffer, 100 + w, y), frame) << y;
  }
  // The text is inside, the cursor's column left blank, each line in its row.
  int inkRows[3] = {}, cursorInk = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (q4test::Pixel(&BackBuffer, x, y) != ink) continue;
      const bool inside = x >= 100 && x < 100 + w && y >= 50 && y < 50 + h;
      if (!inside) ++outside;
      else if (x < 116) ++cursorInk;
      else ++inkRows[(y - 50) / 16];
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(cursorInk, 0);
  for (int row = 0; row < 3; ++row) EXPECT_GT(inkRows[row], 5) << row;
}
