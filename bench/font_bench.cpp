// The cost of text drawn by the font renderer (what the glyph sheets save):
// one line of mixed Japanese text into a 640 × 480 buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/internal/font.h"

namespace {

// Mixes full-width kana and kanji, half-width katakana and ASCII, so each width of glyph is looked
// up while drawing.
const char* const kLine = "ゲーム開始 表示ソフト ｹﾞｰﾑｵｰﾊﾞｰ Score 0123";

// pb points into px, which must outlive it; rows are 640 × 4 bytes of 32-bit pixels with 8-bit
// channels.
os::PixelBuffer Screen(std::vector<uint32_t>& px) {
  px.assign(640 * 480, 0);
  os::PixelBuffer pb;
  pb.pixels = px.data();
  pb.width = 640;
  pb.height = 480;
  pb.pitch = 640 * 4;
  pb.bpp = 32;
  pb.rMask = 0xFF0000;
  pb.gMask = 0xFF00;
  pb.bMask = 0xFF;
  pb.aMask = 0xFF000000;
  return pb;
}

// The height comes from the benchmark argument, and the mode picks mono or antialiased glyphs for
// the same face.
std::shared_ptr<os::Font> MakeFont(int32_t height, os::GlyphMode mode) {
  os::FontDesc d;
  d.height = height;
  d.faceName = "ＭＳ ゴシック";
  return os::Font::Create(d, mode);
}

void BM_TextOutMono(benchmark::State& state) {
  std::vector<uint32_t> px;
  os::PixelBuffer pb = Screen(px);
  auto font = MakeFont((int32_t)state.range(0), os::GlyphMode::Mono);
  for (auto _ : state) os::TextOut(pb, *font, 10, 10, kLine, 0xFFFFFF);
  benchmark::DoNotOptimize(px.data());
}
BENCHMARK(BM_TextOutMono)->Arg(16)->Arg(30);

void BM_DrawTextAntialiased(benchmark::State& state) {
  std::vector<uint32_t> px;
  os::PixelBuffer pb = Screen(px);
  auto font = MakeFont((int32_t)state.range(0), os::GlyphMode::Antialiased);
  for (auto _ : state) {
    // A rectangle of zero size with DT_NOCLIP draws the line from (10, 10) with no clipping.
    RECT rc{10, 10, 10, 10};
    os::DrawTextD3DX(pb, *font, kLine, -1, &rc, os::DT_NOCLIP, 0x80FFFFFF);
  }
  benchmark::DoNotOptimize(px.data());
}
BENCHMARK(BM_DrawTextAntialiased)->Arg(16)->Arg(30);

void BM_MeasureText(benchmark::State& state) {
  auto font = MakeFont(16, os::GlyphMode::Mono);
  // Times measuring the line alone, with nothing drawn.
  for (auto _ : state) benchmark::DoNotOptimize(font->MeasureText(kLine));
}
BENCHMARK(BM_MeasureText);

}  // namespace
