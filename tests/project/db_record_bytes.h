// Byte fixtures of the database records, written field by field from the
// record layouts (fields of a version that lacks them are left out), and of
// whole database files: int32 version, uint32 count, the record bodies.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "record_bytes.h"

namespace q4test {

// A record body: int32 field count, the fields, int32 string count, the
// strings, then what follows (a nested list).
inline std::string DbBody(int32_t nFields, const RecordBytes& fields, const std::vector<std::string>& strings,
                          const std::string& rest = "") {
  RecordBytes w;
  w.I32(nFields).Bytes(fields.str()).I32(int32_t(strings.size()));
  for (const std::string& s : strings) w.Str(s);
  w.Bytes(rest);
  return w.str();
}

// A nested list or a file's record list: uint32 count and the bodies.
inline std::string DbList(const std::vector<std::string>& bodies) {
  RecordBytes w;
  w.U32(uint32_t(bodies.size()));
  for (const std::string& b : bodies) w.Bytes(b);
  return w.str();
}

inline std::string DbFile(int32_t version, const std::vector<std::string>& bodies) {
  RecordBytes w;
  w.I32(version).Bytes(DbList(bodies));
  return w.str();
}

inline std::string FrameBody(int32_t pattern, int32_t time, int32_t lock) {
  RecordBytes f;
  f.I32(pattern).I32(time).I32(lock);
  return DbBody(3, f, {});
}

// u16 value1, u8 value2, u16 value3 from 55; name; frames.
inline std::string AnimeBody(int32_t version, uint16_t v1, uint8_t v2, uint16_t v3, const std::string& name,
                             const std::vector<std::string>& frames) {
  RecordBytes f;
  int32_t n = 0;
  if (version >= 55) {
    f.I16(int16_t(v1)).I8(int8_t(v2)).I16(int16_t(v3));
    n = 3;
  }
  return DbBody(n, f, {name}, DbList(frames));
}

// int offset1, offset2, offset3 from 119; name; slots.
inline std::string AnimeSetBody(int32_t version, int32_t o1, int32_t o2, int32_t o3, const std::string& name,
                                const std::vector<std::string>& slots) {
  RecordBytes f;
  f.I32(o1).I32(o2);
  int32_t n = 2;
  if (version >= 119) {
    f.I32(o3);
    ++n;
  }
  return DbBody(n, f, {name}, DbList(slots));
}

// int extra from 152, bigCell and cellBlocks from 172; name, file.
inline std::string BmpCharaExcBody(int32_t version, int32_t extra, int32_t big, int32_t blocks,
                                   const std::string& name, const std::string& file) {
  RecordBytes f;
  int32_t n = 0;
  if (version >= 152) {
    f.I32(extra);
    ++n;
  }
  if (version >= 172) {
    f.I32(big).I32(blocks);
    n += 2;
  }
  return DbBody(n, f, {name, file});
}

// offsetX, offsetY, mirrorX, mirrorY, place, srcX, srcY, sizeX, sizeY, time;
// the mirror pair only from 138.
using SwordElemValues = std::array<int32_t, 10>;
inline std::string SwordElemBody(int32_t version, const SwordElemValues& v) {
  RecordBytes f;
  int32_t n = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if ((i == 2 || i == 3) && version < 138) continue;
    f.I32(v[i]);
    ++n;
  }
  return DbBody(n, f, {});
}

// int extra from 151; name, fileA, fileB; elements.
inline std::string SwordTypeBody(int32_t version, int32_t extra, const std::string& name, const std::string& a,
                                 const std::string& b, const std::vector<std::string>& elems) {
  RecordBytes f;
  int32_t n = 0;
  if (version >= 151) {
    f.I32(extra);
    n = 1;
  }
  return DbBody(n, f, {name, a, b}, DbList(elems));
}

inline std::string EffectElemBody(int32_t pattern, int32_t time) {
  RecordBytes f;
  f.I32(pattern).I32(time);
  return DbBody(2, f, {});
}

// int extra from 151, cellWidth, cellHeight, scale; name, file; elements.
inline std::string EffectBody(int32_t version, int32_t extra, int32_t w, int32_t h, int32_t scale,
                              const std::string& name, const std::string& file, const std::vector<std::string>& elems) {
  RecordBytes f;
  int32_t n = 3;
  if (version >= 151) {
    f.I32(extra);
    ++n;
  }
  f.I32(w).I32(h).I32(scale);
  return DbBody(n, f, {name, file}, DbList(elems));
}

// int kind, then the five parameters as one field; name. Every version.
inline std::string EffectKindBody(int32_t kind, const std::array<int32_t, 5>& params, const std::string& name) {
  RecordBytes f;
  f.I32(kind);
  for (int32_t p : params) f.I32(p);
  return DbBody(2, f, {name});
}

// Picture and Sound: int extra from 151; name, file.
inline std::string NamedFileBody(int32_t version, int32_t extra, const std::string& name, const std::string& file) {
  RecordBytes f;
  int32_t n = 0;
  if (version >= 151) {
    f.I32(extra);
    n = 1;
  }
  return DbBody(n, f, {name, file});
}

// int extra from 151, volume from 814; name, file.
inline std::string BgmBody(int32_t version, int32_t extra, int32_t volume, const std::string& name,
                           const std::string& file) {
  RecordBytes f;
  int32_t n = 0;
  if (version >= 151) {
    f.I32(extra);
    ++n;
  }
  if (version >= 814) {
    f.I32(volume);
    ++n;
  }
  return DbBody(n, f, {name, file});
}

}  // namespace q4test
