// Pixels, circles and sheet text on the DirectDraw back-end.
#include "media/pixel_access.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "draw_fixture.h"
#include "media/blit.h"

using namespace q4test;

class media_PixelAccess : public DrawTest {};

TEST_F(media_PixelAccess, PSetWritesOnePixelOnTheSurfaceOnly) {
  Open(32);
  DDSURFACEDATA& sd = table_[0];
  ASSERT_TRUE(DDCreateSurface(&sd, 3, 2, 0, 1, 0, 0, 0));
  D3DClear(&sd, 0);
  DDPSet(&sd, 1, 1, 7);  // palette entry 7: (7, 248, 3)
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) DDPSet(&sd, x, y, 7);
  DDPSet(nullptr, 0, 0, 7);
  EXPECT_EQ(Dump(&sd), (Rows{{0, 0, 0}, {0, 0x07F803, 0}}));
}

TEST_F(media_PixelAccess, CircleOutlineFollowsTheMidpointWalk) {
  Open(8);
  DDSURFACEDATA& sd = table_[0];
  ASSERT_TRUE(DDCreateSurface(&sd, 9, 9, 0, 1, 0, 0, 0));
  auto plotted = [&] {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x)
        if (Pixel(&sd, x, y) == 5) out.insert({x, y});
    return out;
  };
  D3DClear(&sd, 0);
  DDCircle(&sd, 4, 4, 1, 5);
  EXPECT_EQ(plotted(), (std::set<std::pair<int, int>>{{4, 3}, {4, 5}, {3, 4}, {5, 4}}));
  D3DClear(&sd, 0);
  DDCircle(&sd, 4, 4, 3, 5);
  EXPECT_EQ(plotted(), (std::set<std::pair<int, int>>{{4, 7}, {4, 1}, {7, 4}, {1, 4}, {5, 7}, {3, 7}, {5, 1},
                                                      {3, 1}, {7, 5}, {1, 5}, {7, 3}, {1, 3}, {6, 6}, {2, 6},
                                                      {6, 2}, {2, 2}}));
  // No radius draws nothing; a circle over the edges keeps to the surface.
  D3DClear(&sd, 0);
  DDCircle(&sd, 4, 4, 0, 5);
  DDCircle(&sd, 4, 4, -2, 5);
  EXPECT_TRUE(plotted().empty());
  DDCircle(&sd, 0, 0, 2, 5);
  EXPECT_EQ(plotted(), (std::set<std::pair<int, int>>{{0, 2}, {2, 0}, {1, 2}, {2, 1}}));
}

TEST_F(media_PixelAccess, SheetTextMapsBytesToCells) {
  Open(32);
  // A sheet of 1 x 1 cells: the cell in column c, row r has colour 0x100 * r + c + 1.
  DDSURFACEDATA& sheet = table_[0];
  ASSERT_TRUE(DDCreateSurface(&sheet, 16, 16, 1, 1, 0, 0, 0));
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) D3DFillRect(&sheet, c, r, 1, 1, 0x100u * r + c + 1);
  DDSURFACEDATA& dst = table_[1];
  ASSERT_TRUE(DDCreateSurface(&dst, 8, 3, 0, 1, 0, 0, 0));
  D3DClear(&dst, 0);
  auto cell = [](int row, int col) { return 0x100u * row + col + 1; };
  DDBltText(&dst, 1, 0, 1, 1, &sheet, "A\xB1\xC1\xDE\n\xA6\xBF\xC0\xDD");
  EXPECT_EQ(Dump(&dst)[0], (std::vector<uint32_t>{0, cell(4, 1), cell(1, 1), cell(8, 1), cell(13, 14), 0, 0, 0}));
  EXPECT_EQ(Dump(&dst)[1], (std::vector<uint32_t>{0, cell(0, 6), cell(1, 15), cell(8, 0), cell(9, 13), 0, 0, 0}));
  // A line that reaches the screen's width goes on below, from the left.
  D3DClear(&dst, 0);
  const int32_t width = g_DDWidth;
  g_DDWidth = 3;
  DDBltTextF(&dst, 0, 0, 1, 1, &sheet, "%d%s", 12, "34");
  g_DDWidth = width;
  EXPECT_EQ(Dump(&dst)[0], (std::vector<uint32_t>{cell(3, 1), cell(3, 2), cell(3, 3), 0, 0, 0, 0, 0}));
  EXPECT_EQ(Dump(&dst)[1], (std::vector<uint32_t>{cell(3, 4), 0, 0, 0, 0, 0, 0, 0}));
  // A formatted text longer than the buffer is cut, not written past it.
  D3DClear(&dst, 0);
  DDBltTextF(&dst, 0, 2, 1, 1, &sheet, "%s", std::string(400, '!').c_str());
  EXPECT_EQ(Dump(&dst)[2][0], cell(2, 1));
}
