#include "stage/chara_copy.h"

#include <gtest/gtest.h>

#include <cstdint>

// Odd lengths round the half down, so a 33-dot side centres at start + 16;
// the move keeps the fraction of the position.
TEST(stage_CharaCentre, CentreAndMove) {
  const struct {
    int32_t start, length, centre;
    double position, moved;
    int32_t centreOf;
  } cases[] = {
      {100, 33, 200, 100.25, 184.25, 116},
      {100, 32, 116, 100.0, 100.0, 116},
      {-40, 1, 0, -40.5, -0.5, -40},
      {0, 0, -7, 3.0, -4.0, 0},
      {INT32_MAX, 2, INT32_MIN, 0.0, -4294967296.0, INT32_MIN},  // wraps as 32-bit, moves in full
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(CentreOf(c.start, c.length), c.centreOf);
    EXPECT_EQ(CentredPosition(c.position, c.start, c.length, c.centre), c.moved);
  }
}
