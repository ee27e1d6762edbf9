#include "platform/bitmap.h"

#include <cstring>

#include "platform/files.h"

namespace os {
namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// Densities beyond this many dots per metre (254000 dpi) are nonsense.
constexpr int64_t kMaxDensity = 10000000;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// One channel of a masked pixel, widened or narrowed to eight bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  uint32_t max = 0;
  bool Set(uint32_t m) {
    mask = m;
    if (!m) return false;
    shift = __builtin_ctz(m);
    uint32_t v = m >> shift;
    if (v & (v + 1)) return false;  // not one run of bits
    bits = __builtin_popcount(m);
    max = v;
    return true;
  }
  uint32_t Get(uint32_t px) const {
    uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    return (v * 255 + max / 2) / max;
  }
};

// The colours of an indexed picture by index, 0x00RRGGBB; `count` of the 256
// are in the colour table, the rest are refused.
struct Palette {
  uint32_t rgb[256] = {};
  uint32_t count = 0;
  explicit Palette(const std::vector<RGBQUAD>& colors) : count(uint32_t(colors.size())) {
    for (uint32_t i = 0; i < count && i < 256; ++i)
      rgb[i] = uint32_t(colors[i].rgbRed) << 16 | uint32_t(colors[i].rgbGreen) << 8 | colors[i].rgbBlue;
  }
};

// Run-length data drawn into both planes, which start as index 0 and its
// colour: a picture whose data ends early keeps that colour where nothing was
// drawn, and only the pixels drawn are looked at again. Without `draw` the
// data is only walked and judged, so that a file is seen whole before its
// planes are allocated.
bool DecodeRle(const uint8_t* d, size_t n, bool four, const Palette& palette, BmpImage& img, bool draw,
               std::string* error) {
  const int32_t w = img.width, h = img.height;
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  size_t p = 0;
  bool badIndex = false;
  auto put = [&](uint8_t v) {
    if (draw) {
      const size_t at = size_t(h - 1 - y) * size_t(w) + size_t(x);
      img.index[at] = v;
      img.pixels[at] = palette.rgb[v];
    }
    badIndex |= v >= palette.count;
    ++x;
  };
  while (p + 2 <= n) {
    if (badIndex) return Fail(error, "colour index beyond the colour table");
    uint8_t count = d[p], value = d[p + 1];
    p += 2;
    if (count) {
      if (y >= h || x + count > w) return Fail(error, "run-length data runs past the picture");
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 15) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (p + 2 > n) return Fail(error, "run-length data cut in a move");
      x += d[p];
      y += d[p + 1];
      p += 2;
      if (x > w || y > h) return Fail(error, "run-length move leaves the picture");
    } else {
      size_t bytes = four ? (value + 1u) / 2 : value;
      if (p + bytes > n) return Fail(error, "run-length data cut in a literal run");
      if (y >= h || x + value > w) return Fail(error, "run-length data runs past the picture");
      for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? (d[p + i / 2] & 15) : (d[p + i / 2] >> 4)) : d[p + i]);
      p += (bytes + 1) & ~size_t(1);
    }
  }
  if (badIndex) return Fail(error, "colour index beyond the colour table");
  // Data that ends without its end mark keeps what it drew.
  return true;
}

bool Decode(const uint8_t* d, size_t size, BmpImage& img, std::string* error) {
  if (!d || size < 14 + 12) return Fail(error, "file too short for a bitmap");
  if (d[0] != 'B' || d[1] != 'M') return Fail(error, "not a bitmap file");
  const uint32_t fileSize = U32(d + 2);
  if (fileSize > size) return Fail(error, "file size field larger than the file");
  const uint32_t offBits = U32(d + 10);
  const uint32_t hdr = U32(d + 14);
  const bool core = hdr == 12;
  const bool os2v2 = hdr == 16 || hdr == 64;
  if (!(core || os2v2 || hdr == 40 || hdr == 52 || hdr == 56 || hdr == 108 || hdr == 124))
    return Fail(error, "unknown header size");
  if (14 + uint64_t(hdr) > size) return Fail(error, "header runs past the end of the file");
  const uint8_t* h = d + 14;
  int64_t width, height;
  uint32_t planes, bits, compression = BI_RGB, sizeImage = 0, clrUsed = 0;
  if (core) {
    width = U16(h + 4);
    height = int16_t(U16(h + 6));
    planes = U16(h + 8);
    bits = U16(h + 10);
  } else {
    width = I32(h + 4);
    height = I32(h + 8);
    planes = U16(h + 12);
    bits = U16(h + 14);
    if (hdr >= 40) {
      compression = U32(h + 16);
      sizeImage = U32(h + 20);
      int64_t xd = I32(h + 24), yd = I32(h + 28);
      if (xd > kMaxDensity || yd > kMaxDensity || xd < -kMaxDensity || yd < -kMaxDensity)
        return Fail(error, "impossible density");
      clrUsed = U32(h + 32);
    }
  }
  if (planes != 1) return Fail(error, "plane count is not 1");
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
    return Fail(error, "unsupported bit count");
  if (os2v2 && compression != BI_RGB && compression != BI_RLE8 && compression != BI_RLE4)
    return Fail(error, "unsupported OS/2 compression");
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  if (compression == BI_RLE8 && bits != 8) return Fail(error, "RLE8 needs 8 bits");
  if (compression == BI_RLE4 && bits != 4) return Fail(error, "RLE4 needs 4 bits");
  const bool masked = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  if (masked && bits != 16 && bits != 32) return Fail(error, "channel masks need 16 or 32 bits");
  if (!(compression == BI_RGB || rle || masked)) return Fail(error, "unsupported compression");
  if (width <= 0) return Fail(error, "width is not positive");
  if (height == 0 || height == INT32_MIN) return Fail(error, "height is zero");
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (topDown && rle) return Fail(error, "run-length pictures cannot be top-down");
  if (width > kBmpMaxSide || height > kBmpMaxSide || width * height > kBmpMaxPixels)
    return Fail(error, "picture too large");

  // Channel masks: in the larger headers, or after a 40-byte header.
  uint64_t tableOff = 14 + uint64_t(hdr);
  Channel ch[3];
  if (bits == 16 || bits == 32) {
    uint32_t m[3];
    if (masked) {
      const uint8_t* mp = h + 40;
      if (hdr == 40) {
        uint64_t maskBytes = compression == BI_ALPHABITFIELDS ? 16 : 12;
        if (tableOff + maskBytes > size) return Fail(error, "channel masks run past the end of the file");
        mp = d + tableOff;
        tableOff += maskBytes;
      } else if (hdr < 52) {
        return Fail(error, "channel masks missing");
      }
      m[0] = U32(mp);
      m[1] = U32(mp + 4);
      m[2] = U32(mp + 8);
    } else if (bits == 16) {
      m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F;
    } else {
      m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
    }
    for (int i = 0; i < 3; ++i) {
      if (!ch[i].Set(m[i])) return Fail(error, "bad channel mask");
      if (bits == 16 && (m[i] >> 16)) return Fail(error, "channel mask wider than the pixel");
    }
    if ((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2])) return Fail(error, "channel masks overlap");
  }

  // Colour table.
  if (bits <= 8) {
    uint32_t maxColors = 1u << bits;
    if (clrUsed > maxColors) return Fail(error, "colour table larger than the bit count allows");
    uint32_t n = clrUsed ? clrUsed : maxColors;
    uint32_t entry = core ? 3 : 4;
    if (tableOff + uint64_t(n) * entry > size) return Fail(error, "colour table runs past the end of the file");
    img.colors.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = d + tableOff + uint64_t(i) * entry;
      img.colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
  }

  if (offBits < 14 + hdr || offBits >= size) return Fail(error, "pixel data offset outside the file");
  const uint8_t* px = d + offBits;
  const size_t avail = size - offBits;
  if (sizeImage > avail && (rle || compression == BI_RGB || masked))
    return Fail(error, "image size field larger than the file holds");

  img.width = int32_t(width);
  img.height = int32_t(height);
  img.bitCount = int32_t(bits);
  const size_t W = size_t(width), H = size_t(height);
  const Palette palette(img.colors);

  // The pixels are allocated only once the file is seen to hold them: a
  // header of a few bytes may claim a picture of hundreds of megabytes.
  if (rle) {
    // Only run-length data can describe more pixels than the file has bytes.
    // It is judged whole first; then both planes are filled once, and the
    // data draws into them.
    const size_t n = sizeImage ? sizeImage : avail;
    const bool four = compression == BI_RLE4;
    if (!DecodeRle(px, n, four, palette, img, false, error)) return false;
    img.index.assign(W * H, 0);
    img.pixels.assign(W * H, palette.rgb[0]);
    if (!DecodeRle(px, n, four, palette, img, true, error)) return false;
  } else {
    const uint64_t stride = ((uint64_t(W) * bits + 31) / 32) * 4;
    if (stride * H > avail) return Fail(error, "pixel data runs past the end of the file");
    img.pixels.resize(W * H);
    if (bits <= 8) img.index.resize(W * H);
    for (size_t row = 0; row < H; ++row) {
      const uint8_t* s = px + stride * (topDown ? row : H - 1 - row);
      uint32_t* out = &img.pixels[row * W];
      if (bits <= 8) {
        uint8_t* idx = &img.index[row * W];
        const int per = 8 / int(bits);
        const uint8_t mask = uint8_t((1u << bits) - 1);
        uint8_t highest = 0;
        for (size_t x = 0; x < W; ++x) {
          int sh = 8 - int(bits) * (int(x % per) + 1);
          const uint8_t v = uint8_t((s[x / per] >> sh) & mask);
          idx[x] = v;
          out[x] = palette.rgb[v];
          highest = v > highest ? v : highest;
        }
        if (highest >= palette.count) return Fail(error, "colour index beyond the colour table");
      } else if (bits == 24) {
        for (size_t x = 0; x < W; ++x, s += 3) out[x] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
      } else {
        for (size_t x = 0; x < W; ++x) {
          uint32_t v = bits == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
          out[x] = ch[0].Get(v) << 16 | ch[1].Get(v) << 8 | ch[2].Get(v);
        }
      }
    }
  }
  return true;
}

}  // namespace

bool DecodeBmp(const uint8_t* d, size_t size, BmpImage& img, std::string* error) {
  img = BmpImage{};
  if (Decode(d, size, img, error)) return true;
  img = BmpImage{};  // a refused file leaves nothing half made
  return false;
}

bool LoadBmpFile(std::string_view path, BmpImage& out, std::string* error) {
  std::string bytes;
  std::string why;
  if (!ReadWholeFile(path, bytes, kMaxPictureFileBytes, &why)) return Fail(error, why.c_str());
  return DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error);
}

}  // namespace os
