// Writes small BMP files byte by byte from the file layout (BITMAPFILEHEADER,
// BITMAPINFOHEADER, colour table, bottom-up rows padded to four bytes), for
// fixtures whose every pixel a test knows.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace q4test {

inline void PutU16(std::string& s, uint32_t v) {
  s += char(v & 255);
  s += char((v >> 8) & 255);
}
inline void PutU32(std::string& s, uint32_t v) {
  PutU16(s, v & 0xFFFF);
  PutU16(s, v >> 16);
}

// Headers and colour table, then `data` as the pixel bytes.
inline std::string WriteIndexedRaw(int w, int h, int bits, uint32_t compression,
                                   const std::vector<uint32_t>& palette, const std::vector<uint8_t>& data,
                                   uint32_t clrUsed = 0) {
  std::string s = "BM";
  uint32_t table = uint32_t(palette.size()) * 4;
  uint32_t off = 14 + 40 + table;
  PutU32(s, off + uint32_t(data.size()));
  PutU32(s, 0);
  PutU32(s, off);
  PutU32(s, 40);
  PutU32(s, uint32_t(w));
  PutU32(s, uint32_t(h));
  PutU16(s, 1);
  PutU16(s, uint32_t(bits));
  PutU32(s, compression);
  PutU32(s, uint32_t(data.size()));
  PutU32(s, 2835);
  PutU32(s, 2835);
  PutU32(s, clrUsed ? clrUsed : (bits <= 8 ? uint32_t(palette.size()) : 0));
  PutU32(s, 0);
  for (uint32_t c : palette) PutU32(s, c & 0xFFFFFF);  // B, G, R, 0
  s.append(reinterpret_cast<const char*>(data.data()), data.size());
  return s;
}

// An indexed picture (1, 4 or 8 bits) from its colour table and its indices,
// top row first. A negative height writes the rows top-down.
inline std::string WriteBmpIndexed(int w, int h, int bits, const std::vector<uint32_t>& palette,
                                   const std::vector<uint8_t>& index) {
  int rows = h < 0 ? -h : h;
  size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  std::vector<uint8_t> data(stride * rows, 0);
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = &data[stride * (h < 0 ? y : rows - 1 - y)];
    for (int x = 0; x < w; ++x) {
      uint8_t v = index[size_t(y) * w + x];
      int per = 8 / bits;
      int sh = 8 - bits * (x % per + 1);
      row[x / per] |= uint8_t(v << sh);
    }
  }
  return WriteIndexedRaw(w, h, bits, 0, palette, data);
}

// Any depth from 0xRRGGBB pixels, top row first. Indexed depths get a colour
// table of the colours in order of first appearance.
inline std::string WriteBmp(int w, int h, int bits, const std::vector<uint32_t>& pixels) {
  if (bits <= 8) {
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint8_t> seen;
    std::vector<uint8_t> index;
    for (uint32_t p : pixels) {
      auto it = seen.find(p);
      if (it == seen.end()) {
        it = seen.emplace(p, uint8_t(palette.size())).first;
        palette.push_back(p);
      }
      index.push_back(it->second);
    }
    while (palette.size() < 2) palette.push_back(0);
    return WriteBmpIndexed(w, h, bits, palette, index);
  }
  size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  std::vector<uint8_t> data(stride * h, 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &data[stride * (h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[size_t(y) * w + x];
      if (bits == 24) {
        row[3 * x] = p & 255, row[3 * x + 1] = (p >> 8) & 255, row[3 * x + 2] = (p >> 16) & 255;
      } else if (bits == 32) {
        row[4 * x] = p & 255, row[4 * x + 1] = (p >> 8) & 255, row[4 * x + 2] = (p >> 16) & 255;
        row[4 * x + 3] = 0;
      } else {  // 16 bits, 5-5-5
        uint32_t v = ((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31);
        row[2 * x] = v & 255, row[2 * x + 1] = v >> 8;
      }
    }
  }
  return WriteIndexedRaw(w, h, bits, 0, {}, data);
}

}  // namespace q4test
