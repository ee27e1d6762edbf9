// The bouncing highlight colours of menu items and of the invincibility
// flash: written once a frame by the frame step's AnimateHighlightColors
// (play/highlight_anim.h), read by whoever draws a highlight.
#pragma once
#include <cstdint>

struct HiliteColor {
  uint32_t dwColor;  // 0xAARRGGBB
  int32_t nWord;     // the word drawn with it (7, or 10 for entry 2)
};
// Entries 1 .. 9 are used; entry 0 stays zero.
constexpr int32_t kHiliteColorCount = 10;
extern HiliteColor g_HiliteColors[kHiliteColorCount];
