// Draws a sample of Japanese text with the game's three font sizes (cell heights
// 9, 16 and 30) and the face name of its data, monochrome as on the DirectDraw
// surfaces, plus one antialiased line as the Direct3D font draws it, and writes
// the picture as a binary PPM file.
//   font_sample [out.ppm] [face name in UTF-8]
#include <cstdio>
#include <string>
#include <vector>

#include "platform/internal/font.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "font_sample.ppm";
  const std::string face = argc > 2 ? os::Utf8ToCp932(argv[2]) : std::string("ＭＳ ゴシック");
  const int W = 640, H = 150;
  std::vector<uint32_t> px((size_t)W * H, 0xFF102040);
  os::PixelBuffer pb;
  pb.pixels = px.data();
  pb.width = W;
  pb.height = H;
  pb.pitch = W * 4;
  pb.bpp = 32;
  pb.rMask = 0xFF0000;
  pb.gMask = 0xFF00;
  pb.bMask = 0xFF;
  pb.aMask = 0xFF000000;

  const char* text = "ゲーム開始 表示ソフト ｹﾞｰﾑｵｰﾊﾞｰ Score 0123";
  struct Line {
    int32_t height;
    os::GlyphMode mode;
    COLORREF colour;
  } lines[] = {
      {9, os::GlyphMode::Mono, os::MakeColorRef(255, 255, 255)},
      {16, os::GlyphMode::Mono, os::MakeColorRef(255, 255, 0)},
      {30, os::GlyphMode::Mono, os::MakeColorRef(255, 255, 255)},
      {30, os::GlyphMode::Antialiased, os::MakeColorRef(128, 255, 128)},
  };
  int y = 8;
  for (const Line& l : lines) {
    os::FontDesc d;
    d.height = l.height;
    d.faceName = face;
    auto font = os::Font::Create(d, l.mode);
    if (!font) {
      std::fprintf(stderr, "font_sample: no face for the name\n");
      return 1;
    }
    if (l.mode == os::GlyphMode::Mono) {
      os::TextOut(pb, *font, 8, y, text, l.colour);
    } else {
      RECT rc{8, y, 8, y};
      D3DCOLOR c = 0xFF000000 | (l.colour & 0xFF) << 16 | (l.colour & 0xFF00) | (l.colour >> 16 & 0xFF);
      os::DrawTextD3DX(pb, *font, text, -1, &rc, os::DT_NOCLIP, c);
    }
    std::printf("height %d: %s, em %d, cell %d\n", l.height, font->File().path.c_str(), font->PixelsPerEm(),
                font->Metrics().tmHeight);
    y += font->Metrics().tmHeight + 8;
  }

  FILE* f = std::fopen(out, "wb");
  if (!f) {
    std::perror(out);
    return 1;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", W, H);
  for (uint32_t p : px) {
    unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
  return 0;
}
