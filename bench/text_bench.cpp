// Text drawing speed: a screen of ten Japanese lines (40 characters each) in
// a 16-dot font, on each back-end, with and without the glyph sheets.
#include <benchmark/benchmark.h>

#include <cstring>

#include "media/draw_core.h"
#include "media/draw_d3d.h"
#include "media/font.h"
#include "media/surface.h"

namespace {

// Times one screen of text on each back-end and glyph-sheet setting. The screen is set up at 640 x
// 480 in 32 bits, and a one-entry font table is built with its glyph cache switch taken from the
// second argument. Each iteration draws this line as ten rows, then flips.
const char kLine[] = "表示テスト：ソフトウェア描画の速さ ABC ｱｲｳ 0123456789";

void BM_TextScreen(benchmark::State& state) {
  const int d3d = int(state.range(0)), cache = int(state.range(1));
  DDSURFACEDATA table[1];
  BmpTableEntry descs[1];
  if (!DDInit(d3d, nullptr, 640, 480, 32, 0, 0, 1, 60, 0, table, descs, 0)) {
    state.SkipWithError("DDInit failed");
    return;
  }
  for (int i = 0; i < 256; ++i) g_Palette[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  // Entry 0 is made black; it is the colour index that g_dwTransColor names next.
  g_Palette[0] = PALETTEENTRY{0, 0, 0, 0};
  g_dwTransColor = 0;
  FontTableEntry e{};
  std::strcpy(e.szFaceName, "ＭＳ ゴシック");
  e.nHeight = 16;
  e.nSpacing = 16;
  e.nPitch = 20;
  e.nColorNum = 200;
  e.nWindowPic = e.nIconPic = -1;
  e.nGlyphCache = cache;
  {
    Font font;
    FontInitTable(&font, &e, 1);
    for (auto _ : state) {
      // Rows start at y 20 and step 24, so the tenth row starts at 236.
      for (int k = 0; k < 10; ++k) font.DrawText(&BackBuffer, 8, 20 + k * 24, kLine);
      DDFlip(0, 0, 0);
    }
    // The font is released inside the block, before DDEnd ends the back-end.
    font.Release();
  }
  DDEnd();
}
BENCHMARK(BM_TextScreen)
    ->ArgNames({"d3d", "cache"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
