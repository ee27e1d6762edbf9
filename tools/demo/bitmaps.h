// The demo project's pictures: drawn in code on 8-bit canvases that share one
// 256-colour table, and written as uncompressed 8-bit BMP files.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "play/hbt_palette.h"

namespace demo {

// Colour numbers of the shared table. Colour 0 is black, the transparent
// colour of the project: sprites are drawn on it and use kInk for outlines.
enum Colour : uint8_t {
  kClear = 0, kWhite, kInk, kSky, kBrown, kDarkBrown, kGreen, kDarkGreen,
  kRed, kDarkRed, kYellow, kOrange, kSkin, kBlue, kDarkBlue, kLightGrey,
};

// 0..15 the named colours, 16..231 a 6x6x6 colour cube, 232..255 greys but
// for 240 and 241, white: the player's three fonts draw their text in colour
// 241 and the frames of their boxes in 240, and white stands out from the
// dark blue of the HUD bar and the text boxes and from the ground.
inline std::vector<uint32_t> ColourTable() {
  std::vector<uint32_t> t = {0x000000, 0xFFFFFF, 0x202020, 0x68A8F8, 0xA0602C, 0x603818, 0x40C040, 0x207020,
                             0xE03030, 0x801818, 0xF8E040, 0xF89830, 0xF8C8A0, 0x3050E0, 0x182870, 0xC0C0C0};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) t.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
  for (int i = 0; i < 24; ++i) {
    const uint32_t v = uint32_t(8 + i * 10);
    t.push_back(v << 16 | v << 8 | v);
  }
  t[240] = t[241] = 0xFFFFFF;
  return t;
}

// The colour of the cube nearest to r, g, b (each 0..5).
inline uint8_t Cube(int r, int g, int b) { return uint8_t(16 + r * 36 + g * 6 + b); }

// Glyphs of 5 x 7 dots, one row a byte (bit 4 the left column).
inline const uint8_t* Glyph(char c) {
  static const std::pair<char, std::vector<uint8_t>> kGlyphs[] = {
      {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},   {'2', {14, 17, 1, 2, 4, 8, 31}},
      {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},  {'5', {31, 16, 30, 1, 1, 17, 14}},
      {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},    {'8', {14, 17, 17, 14, 17, 17, 14}},
      {'9', {14, 17, 17, 15, 1, 2, 12}},   {'A', {14, 17, 17, 31, 17, 17, 17}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
      {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'G', {14, 17, 16, 23, 17, 17, 15}},
      {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},   {'K', {17, 18, 20, 24, 20, 18, 17}},
      {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 25, 21, 19, 17, 17, 17}},
      {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
      {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}}, {'T', {31, 4, 4, 4, 4, 4, 4}},
      {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}}, {'W', {17, 17, 17, 21, 21, 21, 10}},
      {'X', {17, 17, 10, 4, 10, 17, 17}},  {'Y', {17, 17, 10, 4, 4, 4, 4}},  {'!', {4, 4, 4, 4, 4, 0, 4}},
      {'-', {0, 0, 0, 31, 0, 0, 0}},       {'x', {0, 17, 10, 4, 10, 17, 0}}, {':', {0, 4, 0, 0, 0, 4, 0}},
      {'B', {30, 17, 17, 30, 17, 17, 30}}, {'F', {31, 16, 16, 30, 16, 16, 16}}, {'J', {7, 2, 2, 2, 2, 18, 12}},
      {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'(', {2, 4, 8, 8, 8, 4, 2}},     {')', {8, 4, 2, 2, 2, 4, 8}},
      {'_', {0, 0, 0, 0, 0, 0, 31}},       {'.', {0, 0, 0, 0, 0, 12, 12}},   {'a', {0, 0, 14, 1, 15, 17, 15}},
      {'b', {16, 16, 22, 25, 17, 17, 30}}, {'c', {0, 0, 14, 16, 16, 17, 14}}, {'d', {1, 1, 13, 19, 17, 17, 15}},
      {'e', {0, 0, 14, 17, 31, 16, 14}},   {'f', {6, 9, 8, 28, 8, 8, 8}},    {'g', {0, 15, 17, 17, 15, 1, 14}},
      {'h', {16, 16, 22, 25, 17, 17, 17}}, {'i', {4, 0, 12, 4, 4, 4, 14}},   {'j', {2, 0, 6, 2, 2, 18, 12}},
      {'k', {16, 16, 18, 20, 24, 20, 18}}, {'l', {12, 4, 4, 4, 4, 4, 14}},   {'m', {0, 0, 26, 21, 21, 17, 17}},
      {'n', {0, 0, 22, 25, 17, 17, 17}},   {'o', {0, 0, 14, 17, 17, 17, 14}}, {'p', {0, 0, 30, 17, 30, 16, 16}},
      {'q', {0, 0, 13, 19, 15, 1, 1}},     {'r', {0, 0, 22, 25, 16, 16, 16}}, {'s', {0, 0, 14, 16, 14, 1, 30}},
      {'t', {8, 8, 28, 8, 8, 9, 6}},       {'u', {0, 0, 17, 17, 17, 19, 13}}, {'v', {0, 0, 17, 17, 17, 10, 4}},
      {'w', {0, 0, 17, 17, 21, 21, 10}},   {'y', {0, 0, 17, 17, 15, 1, 14}}, {'z', {0, 0, 31, 2, 4, 8, 31}},
  };
  for (const auto& g : kGlyphs)
    if (g.first == c) return g.second.data();
  return nullptr;  // a blank
}

// Katakana of 7 x 7 dots for the title's menu, one row a text of '#' (a
// dot) and '.', by the character's code page 932 bytes. The small ones keep
// to the lower rows.
struct KanaGlyph {
  const char* code;
  const char* rows[7];
};
inline const char* const* Kana(const char* code) {
  static const KanaGlyph kKana[] = {
      {"ス", {".#####.", ".....#.", "....#..", "...#...", "..#.#..", ".#...#.", "#.....#"}},
      {"タ", {"..#....", "..#####", ".#....#", "#.#..#.", "...##..", "..#....", "##....."}},
      {"ー", {".......", ".......", ".......", "#######", ".......", ".......", "......."}},
      {"ト", {".#.....", ".#.....", ".#.....", ".###...", ".#..#..", ".#.....", ".#....."}},
      {"コ", {"######.", ".....#.", ".....#.", ".....#.", ".....#.", ".....#.", "######."}},
      {"ン", {"#......", ".#....#", ".....#.", ".....#.", "...##..", "..#....", "##....."}},
      {"テ", {".#####.", ".......", "#######", "...#...", "...#...", "..#....", "##....."}},
      {"ィ", {".......", ".......", "....#..", "...#...", ".###...", "...#...", "...#..."}},
      {"ニ", {".......", ".#####.", ".......", ".......", ".......", "#######", "......."}},
      {"ュ", {".......", ".......", ".......", ".####..", "...#...", "...#...", "######."}},
      {"チ", {"....##.", ".###...", "...#...", "#######", "...#...", "..#....", ".#....."}},
      {"ャ", {".......", ".......", ".#.....", "######.", ".#..#..", "..#....", "..#...."}},
      {"レ", {"#......", "#......", "#......", "#....#.", "#...#..", "#.##...", "##....."}},
      {"シ", {"##.....", "......#", "##....#", ".....#.", "....#..", "...#...", "###...."}},
      {"ジ", {"##..#.#", "....#.#", "##.....", "......#", ".....#.", "...##..", "###...."}},
      {"フ", {"######.", ".....#.", ".....#.", ".....#.", "....#..", "...#...", ".##...."}},
      {"プ", {"....###", "....#.#", "....###", "#####..", "....#..", "...#...", "##....."}},
      {"リ", {"#....#.", "#....#.", "#....#.", "#....#.", ".....#.", "....#..", "..##..."}},
      {"イ", {".....#.", "....#..", "...##..", "..#.#..", "##..#..", "....#..", "....#.."}},
      {"オ", {"....#..", "#######", "...##..", "..#.#..", ".#..#..", "#...#..", "..##..."}},
      {"ョ", {".......", ".......", ".####..", "....#..", ".####..", "....#..", "#####.."}},
      {"ウ", {"...#...", "#######", "#.....#", "......#", ".....#.", "....#..", "..##..."}},
  };
  for (const KanaGlyph& g : kKana)
    if (std::string(g.code) == code) return g.rows;
  return nullptr;  // a blank
}

class Canvas {
 public:
  Canvas(int w, int h, uint8_t fill = kClear) : w_(w), h_(h), px_(size_t(w) * h, fill) {}
  int Width() const { return w_; }
  int Height() const { return h_; }

  uint8_t At(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ ? px_[size_t(y) * w_ + x] : uint8_t(kClear);
  }
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = c;
  }
  void Fill(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  void Frame(int x, int y, int w, int h, uint8_t c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
  // A box with a light top-left and a dark bottom-right edge.
  void Bevel(int x, int y, int w, int h, uint8_t face, uint8_t light, uint8_t dark) {
    Fill(x, y, w, h, face);
    Fill(x, y, w, 2, light);
    Fill(x, y, 2, h, light);
    Fill(x, y + h - 2, w, 2, dark);
    Fill(x + w - 2, y, 2, h, dark);
  }
  void Disc(int cx, int cy, int r, uint8_t c) {
    for (int j = -r; j <= r; ++j)
      for (int i = -r; i <= r; ++i)
        if (i * i + j * j <= r * r + r) Set(cx + i, cy + j, c);
  }
  // Text in the 5 x 7 glyphs, each dot `scale` pixels, 6 dots a character;
  // a katakana (two bytes of code page 932) in its 7 x 7 glyph, 8 dots.
  void Text(int x, int y, const std::string& text, uint8_t c, int scale = 1) {
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t lead = uint8_t(text[i]);
      if (((lead >= 0x81 && lead <= 0x9F) || lead >= 0xE0) && i + 1 < text.size()) {
        if (const char* const* g = Kana(text.substr(i, 2).c_str()))
          for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 7; ++col)
              if (g[row][col] == '#') Fill(x + col * scale, y + row * scale, scale, scale, c);
        x += 8 * scale;
        ++i;
        continue;
      }
      if (const uint8_t* g = Glyph(char(lead)))
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (g[row] & (16 >> col)) Fill(x + col * scale, y + row * scale, scale, scale, c);
      x += 6 * scale;
    }
  }
  // The same text with a shadow one dot down and right.
  void ShadowText(int x, int y, const std::string& text, uint8_t c, uint8_t shadow, int scale = 1) {
    Text(x + scale, y + scale, text, shadow, scale);
    Text(x, y, text, c, scale);
  }

  // An uncompressed 8-bit BMP with the shared colour table, rows bottom-up.
  std::string Bmp() const {
    const std::vector<uint32_t> table = ColourTable();
    const uint32_t stride = (uint32_t(w_) + 3) & ~3u;
    const uint32_t imageBytes = stride * uint32_t(h_);
    const uint32_t offset = 14 + 40 + uint32_t(table.size()) * 4;
    std::string s = "BM";
    PutU32(s, offset + imageBytes);
    PutU32(s, 0);
    PutU32(s, offset);
    PutU32(s, 40);
    PutU32(s, uint32_t(w_));
    PutU32(s, uint32_t(h_));
    PutU16(s, 1);
    PutU16(s, 8);
    PutU32(s, 0);
    PutU32(s, imageBytes);
    PutU32(s, 2835);
    PutU32(s, 2835);
    PutU32(s, uint32_t(table.size()));
    PutU32(s, 0);
    for (uint32_t c : table) PutU32(s, c);  // blue, green, red, 0
    for (int y = h_ - 1; y >= 0; --y) {
      s.append(reinterpret_cast<const char*>(&px_[size_t(y) * w_]), size_t(w_));
      s.append(stride - uint32_t(w_), '\0');
    }
    return s;
  }

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
};

// The colours of colour table n (0 .. 23) of the 8-bit mode, made from the
// palette picture's colours as the player makes them.
inline std::vector<uint32_t> ColourTableVariant(int n) {
  std::vector<uint32_t> t = ColourTable();
  PALETTEENTRY palette[256];
  for (size_t i = 0; i < 256; ++i)
    palette[i] = {uint8_t(t[i] >> 16), uint8_t(t[i] >> 8), uint8_t(t[i]), 0};
  MakeColourTable(palette, n);
  for (size_t i = 0; i < 256; ++i)
    t[i] = uint32_t(palette[i].peRed) << 16 | uint32_t(palette[i].peGreen) << 8 | palette[i].peBlue;
  return t;
}

// The half-blend table of colour table n for the 8-bit mode: the byte at
// s + 256 * d is the colour of the table nearest to the colour halfway
// between s and d. Colour 0, the transparent one, is never an answer.
inline std::string BlendTable(int n) {
  const std::vector<uint32_t> t = ColourTableVariant(n);
  auto ch = [](uint32_t c, int shift) { return int((c >> shift) & 255); };
  // The answers: each colour of the table once, by its lowest number.
  std::vector<int> answers;
  for (int i = 1; i < 256; ++i)
    if (std::find(t.begin() + 1, t.begin() + i, t[size_t(i)]) == t.begin() + i) answers.push_back(i);
  std::string table(65536, '\0');
  for (int s = 0; s < 256; ++s)
    for (int d = s; d < 256; ++d) {
      const int r = (ch(t[s], 16) + ch(t[d], 16)) / 2, g = (ch(t[s], 8) + ch(t[d], 8)) / 2,
                b = (ch(t[s], 0) + ch(t[d], 0)) / 2;
      int best = 1, bestDist = 1 << 30;
      for (int i : answers) {
        const int dr = ch(t[size_t(i)], 16) - r, dg = ch(t[size_t(i)], 8) - g, db = ch(t[size_t(i)], 0) - b;
        const int dist = dr * dr + dg * dg + db * db;
        if (dist < bestDist) best = i, bestDist = dist;
      }
      table[size_t(s + 256 * d)] = table[size_t(d + 256 * s)] = char(best);
    }
  return table;
}

// ---- the pictures ----

// Every colour of the table, one pixel each, in a 16 x 16 square whose
// top-left corner is the pixel (0, 8): at 16 and 32 bits the player reads its
// palette from that square. The eight rows above it hold the transparent
// colour 0, which the player also takes from the top-left pixel.
inline Canvas PalettePicture() {
  Canvas c(16, 24, kClear);
  for (int i = 0; i < 256; ++i) c.Set(i % 16, 8 + i / 16, uint8_t(i));
  return c;
}

// Blocks in cells of 32 dots, 15 to a column, the columns left to right (the
// player finds block n in column n / 15, row n % 15). Cell 0 stays empty.
inline Canvas BlockSheet() {
  Canvas c(64, 480);
  auto cell = [](int n) { return std::pair<int, int>{(n / 15) * 32, (n % 15) * 32}; };
  auto [gx, gy] = cell(1);  // ground with grass
  c.Fill(gx, gy, 32, 32, kBrown);
  for (int i = 0; i < 12; ++i) c.Fill(gx + (i * 11) % 29, gy + 10 + (i * 7) % 20, 3, 2, kDarkBrown);
  c.Fill(gx, gy, 32, 8, kGreen);
  c.Fill(gx, gy + 8, 32, 2, kDarkGreen);
  auto [bx, by] = cell(2);  // brick
  c.Fill(bx, by, 32, 32, kDarkRed);
  for (int row = 0; row < 4; ++row)
    for (int col = -1; col < 2; ++col) {
      const int x = bx + col * 16 + (row % 2) * 8;
      c.Fill(std::max(x + 1, bx), by + row * 8 + 1, std::min(14, bx + 32 - std::max(x + 1, bx)), 6, kRed);
    }
  auto [sx, sy] = cell(3);  // stone
  c.Bevel(sx, sy, 32, 32, 244, kLightGrey, 236);
  auto [qx, qy] = cell(4);  // prize block
  c.Bevel(qx, qy, 32, 32, kYellow, kWhite, kOrange);
  c.Text(qx + 11, qy + 9, "!", kInk, 2);
  auto [dx, dy] = cell(5);  // earth
  c.Fill(dx, dy, 32, 32, kBrown);
  for (int i = 0; i < 12; ++i) c.Fill(dx + (i * 13) % 29, dy + (i * 5) % 29, 3, 2, kDarkBrown);
  auto [kx, ky] = cell(6);  // spikes
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 16; ++j) c.Fill(kx + i * 8 + j / 4, ky + 31 - j * 2, 8 - (j / 4) * 2, 2, kLightGrey);
  auto [px, py] = cell(7);  // thin platform
  c.Bevel(px, py, 32, 10, kGreen, kWhite, kDarkGreen);
  for (int n = 8; n < 30; ++n) {  // coloured variants for the editor's palette
    auto [x, y] = cell(n);
    c.Bevel(x, y, 32, 32, Cube(n % 6, (n / 6) % 6, (n / 3) % 6), kWhite, kInk);
  }
  return c;
}

// A figure of 32 dots: a head, a body and two legs, `step` moves the legs.
inline void DrawFigure(Canvas& c, int x, int y, uint8_t body, int step) {
  c.Disc(x + 16, y + 8, 6, kInk);
  c.Disc(x + 16, y + 8, 5, kSkin);
  c.Set(x + 18, y + 7, kInk);
  c.Fill(x + 10, y + 14, 12, 10, kInk);
  c.Fill(x + 11, y + 15, 10, 8, body);
  const int spread = step == 0 ? 0 : (step == 1 ? 3 : -3);
  c.Fill(x + 12 - spread, y + 24, 3, 7, kInk);
  c.Fill(x + 17 + spread, y + 24, 3, 7, kInk);
}

// Characters in cells of 32 dots, 8 a row: the hero in cells 1..4, a crawler
// in 8..11, a flyer in 16..19, a flower that fires in 24..27 and a knight
// with a sword in 32..35. Cell 0 stays empty.
inline Canvas CharacterSheet() {
  Canvas c(256, 160);
  for (int i = 0; i < 4; ++i) DrawFigure(c, (1 + i) * 32, 0, kBlue, i % 3);
  for (int i = 0; i < 4; ++i) {
    const int x = i * 32, y = 32, squash = i % 2;
    c.Fill(x + 4, y + 14 + squash * 2, 24, 18 - squash * 2, kInk);
    c.Fill(x + 5, y + 15 + squash * 2, 22, 16 - squash * 2, kGreen);
    c.Fill(x + 9, y + 19, 4, 4, kWhite);
    c.Fill(x + 19, y + 19, 4, 4, kWhite);
    c.Set(x + 10, y + 20, kInk);
    c.Set(x + 20, y + 20, kInk);
  }
  for (int i = 0; i < 4; ++i) {
    const int x = i * 32, y = 64, wing = i % 2 ? 6 : -2;
    c.Disc(x + 16, y + 16, 8, kInk);
    c.Disc(x + 16, y + 16, 7, kRed);
    c.Fill(x + 2, y + 12 + wing, 8, 3, kWhite);
    c.Fill(x + 22, y + 12 + wing, 8, 3, kWhite);
    c.Fill(x + 18, y + 13, 3, 3, kYellow);
  }
  for (int i = 0; i < 4; ++i) {  // the flower: a stem and petals that open
    const int x = i * 32, y = 96, open = i % 2;
    c.Fill(x + 15, y + 16, 3, 16, kDarkGreen);
    c.Disc(x + 16, y + 12, 8 + open, kInk);
    c.Disc(x + 16, y + 12, 7 + open, kRed);
    c.Disc(x + 16, y + 12, 3, kYellow);
  }
  for (int i = 0; i < 4; ++i) {  // the knight: a figure in grey with a helmet
    const int x = i * 32, y = 128;
    DrawFigure(c, x, y, kLightGrey, i % 3);
    c.Fill(x + 10, y + 1, 12, 5, kLightGrey);
  }
  return c;
}

// Shots in cells of 16 dots: graphic g in row g, its two frames side by side
// (a ball and the same ball glowing).
inline Canvas ShotSheet() {
  Canvas c(32, 128);
  const uint8_t colours[] = {kYellow, kOrange, kRed, kWhite, kBlue, kGreen, kLightGrey, kSky};
  for (int g = 0; g < 8; ++g) {
    for (int f = 0; f < 2; ++f) {
      c.Disc(f * 16 + 8, g * 16 + 8, 5, kInk);
      c.Disc(f * 16 + 8, g * 16 + 8, 4, colours[g]);
    }
    c.Disc(16 + 8, g * 16 + 8, 2, kWhite);
  }
  return c;
}

// A sword of three steps in cells of 32 x 16 dots: the blade raised, level
// and lowered, its hilt on the side of the one who holds it (the right for
// a sword facing left).
inline Canvas SwordPicture(bool facingRight) {
  Canvas c(96, 16);
  for (int step = 0; step < 3; ++step) {
    for (int i = 0; i < 26; ++i) {
      const int along = facingRight ? 4 + i : 27 - i;  // from the hilt outward
      const int y = 8 + (step - 1) * i / 5;
      c.Fill(step * 32 + along, y - 1, 1, 3, kInk);
      c.Set(step * 32 + along, y, kWhite);
    }
    const int hilt = facingRight ? 1 : 27;
    c.Fill(step * 32 + hilt, 4, 4, 9, kBrown);
  }
  return c;
}

// Items in cells of `cell` dots: a coin, a gem, a heart, a key, a star.
inline Canvas ItemSheet(int cell) {
  Canvas c(cell * 8, cell);
  const int r = cell / 2 - 3, m = cell / 2;
  c.Disc(m, m, r + 1, kInk);
  c.Disc(m, m, r, kYellow);
  c.Fill(m - 1, m - r / 2, 2, r, kOrange);
  c.Disc(cell + m, m, r, kBlue);
  c.Disc(cell + m - r / 3, m - r / 3, r / 3, kWhite);
  c.Disc(2 * cell + m - r / 2, m - r / 4, r / 2, kRed);
  c.Disc(2 * cell + m + r / 2, m - r / 4, r / 2, kRed);
  for (int j = 0; j < r; ++j) c.Fill(2 * cell + m - r + j, m + j - r / 4, 2 * (r - j), 1, kRed);
  c.Disc(3 * cell + m - r / 2, m, r / 2, kYellow);
  c.Fill(3 * cell + m, m - 1, r, 3, kYellow);
  c.Disc(4 * cell + m, m, r, kWhite);
  c.Disc(4 * cell + m, m, r / 2, kYellow);
  return c;
}

// The item sheets as the player reads them (Item.bmp in cells of 32 dots,
// Item_Mini.bmp in cells of 16): item k in row k of the first column pair,
// its frames side by side, both the same picture.
inline Canvas ItemColumnSheet(int cell) {
  const Canvas row = ItemSheet(cell);
  Canvas c(cell * 2, cell * 15);
  for (int k = 0; k < 5; ++k)
    for (int frame = 0; frame < 2; ++frame)
      for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) c.Set(frame * cell + x, k * cell + y, row.At(k * cell + x, y));
  return c;
}

// The ground of the text boxes: a box shows the picture's top-left part of
// its own size (its frame is drawn around it in the frame colour), so the
// picture is one plain colour as large as the screen, the largest box (the
// challenge list and the option screen fill the screen).
inline Canvas WindowPicture() {
  Canvas c(640, 480);
  c.Fill(0, 0, 640, 480, kDarkBlue);
  return c;
}

inline Canvas StatusPicture() {
  Canvas c(320, 64);
  c.Bevel(0, 0, 320, 32, kDarkBlue, kBlue, kInk);
  c.Text(6, 12, "SCORE", kWhite);
  c.Text(110, 12, "HP", kWhite);
  c.Text(170, 12, "SP", kWhite);
  c.Text(230, 12, "x", kWhite);
  c.Fill(0, 40, 100, 8, kRed);
  c.Fill(0, 52, 100, 8, kGreen);
  return c;
}

inline Canvas TitlePicture() {
  Canvas c(640, 480);
  for (int y = 0; y < 360; ++y) c.Fill(0, y, 640, 1, Cube(1 + y / 120, 2 + y / 120, 5));
  for (int i = 0; i < 6; ++i) {  // hills
    const int cx = 40 + i * 120, r = 70 + (i * 37) % 50;
    c.Disc(cx, 360, r, kDarkGreen);
  }
  c.Fill(0, 360, 640, 120, kBrown);
  c.Fill(0, 360, 640, 12, kGreen);
  for (int x = 0; x < 640; x += 32) c.Frame(x, 372, 32, 108, kDarkBrown);
  // The name and the subtitle in one box above y 240, where the title
  // menu's first row starts.
  c.Bevel(90, 40, 460, 176, kDarkBlue, kBlue, kInk);
  c.ShadowText(118, 62, "QUORVEL", kYellow, kInk, 10);
  c.ShadowText(214, 166, "DEMO PROJECT", kWhite, kInk, 3);
  DrawFigure(c, 160, 328, kBlue, 1);
  return c;
}

// Text pictures: each word on its own row of 16 dots.
inline Canvas WordPicture(const std::vector<std::string>& words, int width) {
  Canvas c(width, int(words.size()) * 16);
  for (size_t i = 0; i < words.size(); ++i) c.ShadowText(2, int(i) * 16 + 4, words[i], kWhite, kInk);
  return c;
}

// Chips of 32 dots, 5 a row: open ground, path, water, wood, rock, and the
// blocked ones.
inline Canvas WorldChipPicture() {
  Canvas c(160, 64);
  const uint8_t faces[10] = {kGreen, kYellow, kBlue, kDarkGreen, 244, kSky, kOrange, kDarkBlue, kDarkBrown, 236};
  for (int n = 0; n < 10; ++n) {
    const int x = (n % 5) * 32, y = (n / 5) * 32;
    c.Fill(x, y, 32, 32, faces[n]);
    for (int i = 0; i < 6; ++i) c.Set(x + (i * 13 + n * 5) % 32, y + (i * 7 + n * 3) % 32, kInk);
  }
  return c;
}

inline Canvas WorldEventPicture() {
  Canvas c(128, 32);
  const uint8_t colours[] = {kRed, kYellow, kWhite, kBlue};
  for (int i = 0; i < 4; ++i) {
    c.Disc(i * 32 + 16, 16, 10, kInk);
    c.Disc(i * 32 + 16, 16, 9, colours[i]);
  }
  return c;
}

// An explosion in four cells of 32 dots, growing and fading.
inline Canvas ExplosionPicture() {
  Canvas c(128, 32);
  const uint8_t colours[4] = {kWhite, kYellow, kOrange, kDarkRed};
  for (int i = 0; i < 4; ++i) {
    c.Disc(i * 32 + 16, 16, 5 + i * 3, colours[i]);
    c.Disc(i * 32 + 16, 16, 2 + i * 2, i < 2 ? kWhite : kYellow);
  }
  return c;
}

// The debug sheet: 16 columns of 8 x 16 cells, the cell of a byte in
// column b & 15 and row b >> 4, with the printable ASCII characters; the
// debug texts (the frame limiter's, while tracing) are drawn from it. Its
// cells are opaque, so that a text drawn again over the last frame's (with
// no scene to clear the screen) stays readable.
inline Canvas DebugSheet() {
  Canvas c(128, 256);
  for (int b = 0x20; b < 0x7F; ++b) {
    c.Fill((b & 15) * 8, (b >> 4) * 16, 8, 16, kInk);
    c.Text((b & 15) * 8 + 1, (b >> 4) * 16 + 4, std::string(1, char(b)), kWhite);
  }
  return c;
}

// Marks in cells of 16 dots: arrows, a check and a cross.
inline Canvas MarkPicture() {
  Canvas c(128, 16);
  for (int i = 0; i < 6; ++i) {
    c.Fill(4, 2 + i, 2 + i, 1, kWhite);  // right arrow
    c.Fill(4, 13 - i, 2 + i, 1, kWhite);
  }
  c.Text(18, 4, "x", kRed);
  c.Text(34, 4, "!", kYellow);
  c.Disc(56, 8, 5, kGreen);
  return c;
}

}  // namespace demo
