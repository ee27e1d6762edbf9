// Drawing a ranking table, the result panel and the story slot list on the
// DirectDraw back-end, checked by where the text colour and the marks land.
#include <gtest/gtest.h>

#include <cstring>

#include "media/draw_fixture.h"
#include "media/font.h"
#include "media/surface.h"
#include "play/play_settings.h"
#include "play/ranking.h"
#include "play/scene_manager.h"
#include "play/story_slots.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "stage/stage_record.h"

using namespace q4test;

namespace {

constexpr int kText = 100;  // palette numbers: the text, the mark
constexpr int kMark = 200;

class play_Drawing : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    g_Palette[0] = PALETTEENTRY{0, 0, 0, 0};
    Open(32);
    ASSERT_TRUE(DDCreateSurface(&dst_, 640, 480, 1, 0, 0, 0, 0));
    DDFillRect(&dst_, 0, 0, 640, 480, 0);
    // The mark sheet: its cell (16, 48) in the mark's colour, the rest keyed out.
    ASSERT_TRUE(DDCreateSurface(&g_SurfaceTable[49], 64, 64, 1, 0, 0, 0, 0));
    DDFillRect(&g_SurfaceTable[49], 0, 0, 64, 64, 0);
    DDFillRect(&g_SurfaceTable[49], 16, 48, 16, 16, kMark);
    FontTableEntry e{};
    std::strcpy(e.szFaceName, "ＭＳ ゴシック");
    e.nHeight = e.nSpacing = e.nPitch = 16;
    e.nColorNum = kText;
    e.nWindowPic = e.nIconPic = -1;
    ASSERT_EQ(FontInitTable(&g_Font[1], &e, 1), 1);
    g_SystemData.SetDefault();
    g_SceneMgr.m_nPlayMode = 2;
    g_Stage.vStageFlags.assign(5, 1);
  }
  void TearDown() override {
    g_Font[1].Release();
    DDReleaseSurface(&g_SurfaceTable[49]);
    DDReleaseSurface(&dst_);
    g_SystemData.SetDefault();
    g_SceneMgr.m_nPlayMode = 0;
    g_Stage = cStage();
    g_bEnglish = 0;
    DrawTest::TearDown();
  }
  // Pixels of a palette colour in a rectangle.
  int Count(int x, int y, int w, int h, int colour) {
    const uint32_t want = PalNumToRGB(uint32_t(colour));
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += Pixel(&dst_, i, j) == want;
    return n;
  }
  bool MarkAt(int x, int y) { return Count(x, y, 16, 16, kMark) == 256; }
  DDSURFACEDATA dst_;
};

}  // namespace

// Values end in one column; the highlighted row gets the mark; the page hint
// shows only when two or more totals are ranked in the play mode.
TEST_F(play_Drawing, RankingTable) {
  cRankingTable table;
  table.FixEntryCount();
  table.m_bHigherFirst = 1;
  table.Insert("ABC", 12345);
  table.Insert("abc", 7);
  const int x = 100, y = 40;
  g_SystemData.m_vRanking[2].m_vFlags = {1, 0, 0, 0, 0};
  DrawRanking(table, &dst_, x, y, 0, 1);

  // Row 0: "12345" in the five cells before x + 16 * 14; row 1: "7" in the last.
  const int row0 = y + 16, row1 = y + 32;
  EXPECT_GT(Count(x + 144, row0, 16, 16, kText), 0);
  EXPECT_GT(Count(x + 208, row0, 16, 16, kText), 0);
  EXPECT_EQ(Count(x + 144, row1, 64, 16, kText), 0);
  EXPECT_GT(Count(x + 208, row1, 16, 16, kText), 0);
  EXPECT_GT(Count(x + 16, row1, 16, 16, kText), 0);   // the rank
  EXPECT_GT(Count(x + 64, row1, 48, 16, kText), 0);   // the name
  EXPECT_EQ(Count(x + 16, y + 48, 240, 16, kText), 0);  // row 2 is unused
  EXPECT_TRUE(MarkAt(x, row1));
  EXPECT_FALSE(MarkAt(x, row0));
  const int hintY = y + 16 * 21;
  EXPECT_EQ(Count(x, hintY, 272, 16, kText), 0);

  g_SystemData.m_vRanking[2].m_vFlags = {1, 1, 0, 0, 0};
  DrawRanking(table, &dst_, x, y, 0, -1);
  EXPECT_GT(Count(x, hintY, 272, 16, kText), 0);
}

// Only the totals that the stage and the play mode rank are shown; each
// total that took a row has its mark on its own line (here the second and
// third of three lines, not the first two).
TEST_F(play_Drawing, ResultPanelMarksTheRankedTotalsOnTheirOwnLines) {
  g_Stage.vStageFlags = {1, 1, 1, 0, 1};
  g_SystemData.m_vRanking[2].m_vFlags = {1, 1, 1, 1, 0};  // total 4 is not ranked in free play
  const int32_t totals[5] = {500, 30, 12345, 9, 8};
  const int32_t rows[5] = {-1, 3, 0, -1, -1};
  const int x = 200, y = 100;
  DrawResultPanel(&dst_, x, y, totals, rows);
  EXPECT_FALSE(MarkAt(x, y));
  EXPECT_TRUE(MarkAt(x, y + 16));
  EXPECT_TRUE(MarkAt(x, y + 32));
  EXPECT_FALSE(MarkAt(x, y + 48));
  EXPECT_GT(Count(x + 16, y + 32, 64, 16, kText), 0);  // the third label
  EXPECT_EQ(Count(x, y + 48, 400, 32, kText), 0);       // three lines only

  // A FreeStage start shows what the stage ranks, whatever the mode's switches.
  DDFillRect(&dst_, 0, 0, 640, 480, 0);
  g_bFreeStage = 1;
  DrawResultPanel(&dst_, x, y, totals, rows);
  EXPECT_GT(Count(x + 16, y + 48, 64, 16, kText), 0);  // the fourth line: SP left
  g_bFreeStage = 0;

  DDFillRect(&dst_, 0, 0, 640, 480, 0);
  g_Stage.vStageFlags = {0, 0, 0, 0, 0};
  DrawResultPanel(&dst_, x, y, totals, rows);
  EXPECT_EQ(Count(0, 0, 640, 480, kText), 0);
  EXPECT_FALSE(MarkAt(x, y + 16));
}

// The slot list: one 16-dot line per slot with its number, the date of a used
// slot, dashes for an unreadable one, and a separator in colour 240 under
// every line but the last.
TEST_F(play_Drawing, SlotList) {
  std::vector<cStorySlot> slots(12);
  slots[10].m_nState = kFileLoaded;
  slots[10].m_Time = os::SYSTEMTIME{2024, 5, 1, 6, 13, 45, 0, 0};
  slots[11].m_nState = kFileDamaged;
  const int x = 160, y = 160;
  DrawSlotList(&dst_, x, y, slots, 9, 3);
  EXPECT_GT(Count(x + 16, y, 32, 16, kText), 0);        // "10"
  EXPECT_EQ(Count(x + 64, y, 256, 15, kText), 0);       // slot 10 is free
  EXPECT_GT(Count(x + 64, y + 16, 256, 15, kText), 0);  // slot 11's date
  EXPECT_GT(Count(x + 64, y + 32, 256, 16, kText), 0);  // slot 12 unreadable
  EXPECT_EQ(Count(x, y + 15, 320, 1, 240), 320);
  EXPECT_EQ(Count(x, y + 31, 320, 1, 240), 320);
  EXPECT_EQ(Count(x, y + 47, 320, 1, 240), 0);
  EXPECT_EQ(Count(0, y + 48, 640, 480 - y - 48, kText), 0);
}
