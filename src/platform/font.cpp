// Fonts over FreeType: GDI cell metrics, measuring and drawing into pixel buffers.
#include "platform/internal/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/text.h"

namespace os {
namespace {

// Glyphs larger than this are of no use on a 640 × 480 screen and would only
// cost memory; a hostile size is held to it.
constexpr int32_t kMaxPixelsPerEm = 1024;
// The glyph cache is emptied (between two lines) once it holds this many glyphs.
constexpr size_t kMaxCachedGlyphs = 4096;

int64_t RoundDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? (a * 2 + b) / (b * 2) : -((-a * 2 + b) / (b * 2));
}

int32_t ClampPpem(int64_t v) {
  return (int32_t)std::clamp<int64_t>(v, 1, kMaxPixelsPerEm);
}

// CP932 bytes to code points. ASCII and half-width katakana, the bulk of game
// texts, are mapped directly; anything else goes through the converter.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80) out += (char32_t)c;
    else if (c >= 0xA1 && c <= 0xDF) out += (char32_t)(0xFF61 + (c - 0xA1));
    else return Cp932ToUtf32(s);
  }
  return out;
}

bool IsValid(const PixelBuffer& b) {
  if (!b.pixels || b.width <= 0 || b.height <= 0) return false;
  if (b.bpp != 8 && b.bpp != 16 && b.bpp != 32) return false;
  return b.pitch >= (int64_t)b.width * (b.bpp / 8);
}

// One colour channel of a 16- or 32-bit pixel format.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint32_t Pack(uint32_t v8) const {
    if (!mask) return 0;
    return (uint32_t)(((uint64_t)v8 * max + 127) / 255) << shift & mask;
  }
  uint32_t Expand(uint32_t pixel) const {
    if (!max) return 0;
    return (uint32_t)((((uint64_t)(pixel & mask) >> shift) * 255 + max / 2) / max);
  }
};

struct Colour {
  uint8_t r, g, b, alpha;
};

// Puts coverage (w × h bytes) with its corner at (ox, oy) into the buffer.
void Composite(const PixelBuffer& dst, int64_t ox, int64_t oy, const uint8_t* coverage, int32_t w,
               int32_t h, Colour colour, const RECT* clip) {
  if (!IsValid(dst) || w <= 0 || h <= 0 || colour.alpha == 0) return;
  const uint8_t r = colour.r, g = colour.g, b = colour.b, alpha = colour.alpha;
  int64_t cx0 = 0, cy0 = 0, cx1 = dst.width, cy1 = dst.height;
  if (clip) {
    cx0 = std::max<int64_t>(cx0, clip->left);
    cy0 = std::max<int64_t>(cy0, clip->top);
    cx1 = std::min<int64_t>(cx1, clip->right);
    cy1 = std::min<int64_t>(cy1, clip->bottom);
  }
  const int64_t sx0 = std::max(cx0, ox), sy0 = std::max(cy0, oy);
  const int64_t sx1 = std::min(cx1, ox + w), sy1 = std::min(cy1, oy + h);
  if (sx0 >= sx1 || sy0 >= sy1) return;

  const Channel cr(dst.rMask), cg(dst.gMask), cb(dst.bMask), ca(dst.aMask);
  const uint32_t colourBits = dst.rMask | dst.gMask | dst.bMask | dst.aMask;
  const uint32_t solid = cr.Pack(r) | cg.Pack(g) | cb.Pack(b) | ca.Pack(255);
  auto* base = static_cast<uint8_t*>(dst.pixels);

  for (int64_t py = sy0; py < sy1; ++py) {
    const uint8_t* cov = coverage + (size_t)(py - oy) * w;
    uint8_t* row = base + (size_t)py * dst.pitch;
    for (int64_t px = sx0; px < sx1; ++px) {
      const uint32_t c = cov[px - ox];
      if (!c) continue;
      const uint32_t a = (c * alpha + 127) / 255;
      if (!a) continue;
      if (dst.bpp == 8) {
        if (a >= 128) row[px] = dst.paletteIndex;
        continue;
      }
      uint32_t old;
      if (dst.bpp == 16) {
        uint16_t v;
        std::memcpy(&v, row + px * 2, 2);
        old = v;
      } else {
        std::memcpy(&old, row + px * 4, 4);
      }
      uint32_t out;
      if (a == 255) {
        out = solid | (old & ~colourBits);
      } else {
        auto blend = [a](uint32_t s, uint32_t d) { return (s * a + d * (255 - a) + 127) / 255; };
        // The coverage lies over what is there: the colours blend by it, and
        // the alpha becomes a + old alpha x (1 - a) (blending the alpha by
        // itself would leave a faint stroke a x a, lost in a one-bit alpha).
        const uint32_t over = a + (ca.Expand(old) * (255 - a) + 127) / 255;
        out = cr.Pack(blend(r, cr.Expand(old))) | cg.Pack(blend(g, cg.Expand(old))) |
              cb.Pack(blend(b, cb.Expand(old))) | ca.Pack(over) | (old & ~colourBits);
      }
      if (dst.bpp == 16) {
        uint16_t v = (uint16_t)out;
        std::memcpy(row + px * 2, &v, 2);
      } else {
        std::memcpy(row + px * 4, &out, 4);
      }
    }
  }
}

}  // namespace

struct Font::Impl {
  struct Glyph {
    int32_t left = 0, top = 0;  // corner relative to the pen at the cell's top
    int32_t width = 0, height = 0;
    int32_t advance = 0;
    std::vector<uint8_t> coverage;
  };

  FontDesc desc;
  GlyphMode mode = GlyphMode::Mono;
  FontFileMatch file;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int32_t ppem = 0;
  bool bold = false;
  TextMetric tm;
  mutable std::mutex mutex;  // the face and the cache
  mutable std::unordered_map<char32_t, Glyph> cache;

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  bool Open();
  const Glyph& GetGlyph(char32_t ch) const;  // with the mutex held
};

bool Font::Impl::Open() {
  if (!MatchFontFile(desc.faceName, desc.charSet, &file)) return false;
  if (FT_Init_FreeType(&library)) return false;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face)) return false;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return false;

  const int64_t upem = face->units_per_EM;
  auto* os2 = (TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
  auto* hhea = (TT_HoriHeader*)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
  // GDI's cell is the OS/2 table's Windows ascent and descent.
  int64_t winAscent = face->ascender, winDescent = -face->descender;
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  if (winAscent + winDescent <= 0) {
    winAscent = upem;
    winDescent = 0;
  }
  const int64_t avgWidth = (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
                               ? os2->xAvgCharWidth
                               : upem / 2;

  int64_t height = desc.height == 0 ? 16 : desc.height;
  ppem = height < 0 ? ClampPpem(-height) : ClampPpem(RoundDiv(height * upem, winAscent + winDescent));
  const int32_t ppemX = desc.width > 0 ? ClampPpem(RoundDiv((int64_t)desc.width * upem, avgWidth)) : ppem;
  if (FT_Set_Pixel_Sizes(face, ppemX, ppem)) return false;
  bold = desc.weight >= 600;

  tm.tmAscent = (int32_t)RoundDiv(winAscent * ppem, upem);
  tm.tmDescent = (int32_t)RoundDiv(winDescent * ppem, upem);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - ppem);
  if (hhea) {
    int64_t gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
    tm.tmExternalLeading = (int32_t)std::max<int64_t>(0, RoundDiv(gap * ppem, upem));
  }
  const int64_t maxAdvance = hhea ? hhea->advance_Width_Max : face->max_advance_width;
  tm.tmAveCharWidth = desc.width > 0 ? desc.width : (int32_t)RoundDiv(avgWidth * ppemX, upem);
  tm.tmMaxCharWidth = (int32_t)RoundDiv(maxAdvance * ppemX, upem);
  if (bold) {
    ++tm.tmAveCharWidth;
    ++tm.tmMaxCharWidth;
  }
  tm.tmWeight = desc.weight > 0 ? desc.weight : FW_NORMAL;
  return true;
}

const Font::Impl::Glyph& Font::Impl::GetGlyph(char32_t ch) const {
  auto it = cache.find(ch);
  if (it != cache.end()) return it->second;
  Glyph& g = cache[ch];

  // Monochrome glyphs come from the hinted outline (or an embedded bitmap, as GDI
  // would use one); antialiased ones always from the outline.
  const FT_Int32 flags = mode == GlyphMode::Mono
                             ? (FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)
                             : (FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP);
  const FT_UInt index = FT_Get_Char_Index(face, ch);
  // A control character the face has no glyph for (a tab, a stray line end)
  // takes no room and shows nothing, rather than the face's missing-glyph box.
  if (index == 0 && (ch < 0x20 || ch == 0x7F)) return g;
  if (FT_Load_Glyph(face, index, flags)) return g;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.advance = (int32_t)((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = tm.tmAscent - slot->bitmap_top;
  g.width = (int32_t)bm.width;
  g.height = (int32_t)bm.rows;
  const bool monoBits = bm.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!monoBits && bm.pixel_mode != FT_PIXEL_MODE_GRAY) g.width = g.height = 0;
  g.coverage.assign((size_t)g.width * g.height, 0);
  const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
  for (int32_t y = 0; y < g.height; ++y) {
    const unsigned char* row =
        bm.pitch >= 0 ? bm.buffer + (size_t)y * bm.pitch : bm.buffer + (size_t)(g.height - 1 - y) * -bm.pitch;
    uint8_t* out = &g.coverage[(size_t)y * g.width];
    for (int32_t x = 0; x < g.width; ++x) {
      if (monoBits) out[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
      else out[x] = (uint8_t)(levels == 255 ? row[x] : row[x] * 255 / levels);
    }
  }

  // Bold as GDI makes it from a regular face: the glyph struck twice, one pixel
  // apart, and one pixel wider.
  if (bold) {
    std::vector<uint8_t> heavy((size_t)(g.width + 1) * g.height, 0);
    for (int32_t y = 0; y < g.height; ++y)
      for (int32_t x = 0; x <= g.width; ++x) {
        uint8_t a = x < g.width ? g.coverage[(size_t)y * g.width + x] : 0;
        uint8_t b = x > 0 ? g.coverage[(size_t)y * g.width + x - 1] : 0;
        heavy[(size_t)y * (g.width + 1) + x] = std::max(a, b);
      }
    if (g.height > 0) {
      g.coverage.swap(heavy);
      ++g.width;
    }
    ++g.advance;
  }
  return g;
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::Create(const FontDesc& desc, GlyphMode mode) {
  auto impl = std::make_unique<Impl>();
  impl->desc = desc;
  impl->mode = mode;
  if (!impl->Open()) return nullptr;
  return std::shared_ptr<Font>(new Font(std::move(impl)));
}

const FontDesc& Font::Desc() const { return impl_->desc; }
GlyphMode Font::Mode() const { return impl_->mode; }
const FontFileMatch& Font::File() const { return impl_->file; }
int32_t Font::PixelsPerEm() const { return impl_->ppem; }
const TextMetric& Font::Metrics() const { return impl_->tm; }

int32_t Font::CharAdvance(char32_t ch) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->GetGlyph(ch).advance;
}

TextSize Font::MeasureText(std::string_view cp932) const {
  TextSize size;
  size.cy = impl_->tm.tmHeight;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (char32_t ch : Decode(cp932)) size.cx += impl_->GetGlyph(ch).advance;
  return size;
}

TextImage Font::RenderLine(std::string_view cp932) const {
  TextImage img;
  const std::u32string text = Decode(cp932);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->cache.size() > kMaxCachedGlyphs) impl_->cache.clear();

  // The box of all the ink, then every glyph at its pen position. Glyphs that
  // overlap keep the stronger coverage.
  int32_t pen = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  std::vector<const Impl::Glyph*> glyphs;
  glyphs.reserve(text.size());
  for (char32_t ch : text) {
    const Impl::Glyph& g = impl_->GetGlyph(ch);
    glyphs.push_back(&g);
    if (g.width > 0 && g.height > 0) {
      const int32_t gx0 = pen + g.left, gy0 = g.top;
      const int32_t gx1 = gx0 + g.width, gy1 = gy0 + g.height;
      if (!any) {
        x0 = gx0, y0 = gy0, x1 = gx1, y1 = gy1;
        any = true;
      } else {
        x0 = std::min(x0, gx0), y0 = std::min(y0, gy0);
        x1 = std::max(x1, gx1), y1 = std::max(y1, gy1);
      }
    }
    pen += g.advance;
  }
  img.advance = pen;
  if (!any) return img;
  img.left = x0;
  img.top = y0;
  img.width = x1 - x0;
  img.height = y1 - y0;
  img.coverage.assign((size_t)img.width * img.height, 0);
  pen = 0;
  for (const Impl::Glyph* g : glyphs) {
    for (int32_t y = 0; y < g->height; ++y) {
      const uint8_t* src = &g->coverage[(size_t)y * g->width];
      uint8_t* dst = &img.coverage[(size_t)(g->top - y0 + y) * img.width + (pen + g->left - x0)];
      for (int32_t x = 0; x < g->width; ++x) dst[x] = std::max(dst[x], src[x]);
    }
    pen += g->advance;
  }
  return img;
}

void DrawTextImage(const PixelBuffer& dst, int32_t x, int32_t y, const TextImage& image, uint8_t r,
                   uint8_t g, uint8_t b, uint8_t alpha, const RECT* clip) {
  if (image.coverage.size() < (size_t)std::max(image.width, 0) * std::max(image.height, 0)) return;
  Composite(dst, (int64_t)x + image.left, (int64_t)y + image.top, image.coverage.data(), image.width,
            image.height, Colour{r, g, b, alpha}, clip);
}

void Font::DrawLine(const PixelBuffer& dst, int32_t x, int32_t y, std::string_view cp932, uint8_t r,
                    uint8_t g, uint8_t b, uint8_t alpha, const RECT* clip) const {
  if (cp932.empty() || !IsValid(dst) || alpha == 0) return;
  const std::u32string text = Decode(cp932);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->cache.size() > kMaxCachedGlyphs) impl_->cache.clear();
  // Glyph by glyph, as the sprite draws one quad per glyph; glyphs wholly
  // right of the buffer end the line.
  int64_t pen = x;
  for (char32_t ch : text) {
    if (pen - impl_->ppem * 2 > dst.width) break;
    const Impl::Glyph& gl = impl_->GetGlyph(ch);
    Composite(dst, pen + gl.left, (int64_t)y + gl.top, gl.coverage.data(), gl.width, gl.height,
              Colour{r, g, b, alpha}, clip);
    pen += gl.advance;
  }
}

void TextOut(const PixelBuffer& dst, const Font& font, int32_t x, int32_t y, std::string_view cp932,
             COLORREF colour) {
  if (cp932.empty() || !IsValid(dst)) return;
  font.DrawLine(dst, x, y, cp932, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 255);
}

int32_t DrawTextD3DX(const PixelBuffer& dst, const Font& font, const char* text, int32_t count,
                     RECT* rect, DWORD format, D3DCOLOR colour) {
  if (!text || !rect) return 0;
  const std::string_view all(text, count < 0 ? std::strlen(text) : (size_t)count);
  if (all.empty()) return 0;
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(all.substr(start));
      break;
    }
    lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  const int32_t lineHeight = font.Metrics().tmHeight;
  const int32_t height = (int32_t)lines.size() * lineHeight;
  if (format & DT_CALCRECT) {
    int32_t width = 0;
    for (std::string_view line : lines) width = std::max(width, font.MeasureText(line).cx);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  const RECT clip = *rect;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    font.DrawLine(dst, rect->left, rect->top + (int32_t)i * lineHeight, lines[i], (colour >> 16) & 0xFF,
                  (colour >> 8) & 0xFF, colour & 0xFF, colour >> 24, (format & DT_NOCLIP) ? nullptr : &clip);
  }
  return height;
}

}  // namespace os
