// Bodies of the definition records (blocks, characters, items) and common
// palette files, written from the records' field tables at any data version.
// Every value starts at the record's default, so a default-built struct
// writes the bytes of a new record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stage/record_writer.h"

namespace q4test {

// Fields are listed in the order BlockBody writes them, and each field's width is its wire width;
// b12 starts at 1, b13 at -1 and the mask at 11 zero bytes, so a default-built value gives the
// bytes of a new block.
struct BlockBytes {
  std::string str;
  int8_t b1 = 0;
  int16_t b2 = 0;
  int8_t b3 = 0, b4 = 0;
  int16_t b5 = 0;
  int8_t b6 = 0;
  int16_t b7 = 0;
  int8_t b8 = 0, b9 = 0, b10 = 0;
  int16_t b11 = 0;
  int8_t b12 = 1, b13 = -1, b14 = 0;
  int32_t b15 = 0;
  int8_t b16 = 0;
  int16_t b17 = 0;
  int8_t b18 = 0;
  int16_t x = 0, y = 0;
  std::vector<uint8_t> mask = std::vector<uint8_t>(11, 0);
  std::vector<std::string> conds;
};

// The length goes first as an int32 and each byte follows, so a mask longer or shorter than its
// default comes back with its own length.
inline void PutMask(RecordBody& b, const std::vector<uint8_t>& mask) {
  b.Cont().I32(int32_t(mask.size()));
  for (uint8_t m : mask) b.Cont().I8(int8_t(m));
}

// The eighteen b-fields go in declaration order. Moving a call or changing its width shifts every
// later offset and the field count that readers check, which is 18 here.
inline std::string BlockBody(const BlockBytes& k) {
  RecordBody b;
  b.Str(k.str);
  // Signed bytes are cast to uint8_t, so b13's default of -1 is written as 0xFF.
  b.U8(uint8_t(k.b1)).I16(k.b2).U8(uint8_t(k.b3)).U8(uint8_t(k.b4)).I16(k.b5).U8(uint8_t(k.b6)).I16(k.b7);
  b.U8(uint8_t(k.b8)).U8(uint8_t(k.b9)).U8(uint8_t(k.b10)).I16(k.b11);
  b.U8(uint8_t(k.b12)).U8(uint8_t(k.b13)).U8(uint8_t(k.b14)).I32(k.b15);
  b.U8(uint8_t(k.b16)).I16(k.b17).U8(uint8_t(k.b18));
  b.Cont().I16(k.x).I16(k.y);
  PutMask(b, k.mask);
  b.Then(ListOf(k.conds));
  return b.Bytes();
}

struct CharaBytes {
  std::string str;
  int8_t c1 = 0;
  int16_t c2 = 0;
  int8_t c3 = 0, c4 = 0, c5 = 0, c6 = 0;
  int16_t c7 = 0, c8 = 0, c9 = 0, c10 = 0;
  int8_t c11 = 0, c12 = 0;
  int16_t c13 = 0;
  int8_t c14 = 1;
  int16_t c15 = 0, c16 = 0;
  // c17 starts at 3, and c39 and c41 start at 10; a default-built character depends on these
  // values to match a new record.
  int8_t c17 = 3, c18 = 0;
  int16_t c19 = 0;
  int8_t c20 = 0, c21 = 1;
  int16_t c22 = 0;
  int8_t c23 = 0, c24 = 0;
  int16_t c25 = 0;
  int8_t c26 = 1, c27 = 0, c28 = 1, c29 = 0, c30 = 0, c31 = 1, c32 = 0, c33 = 0, c34 = 0, c35 = 1, c36 = 0;
  int8_t c37 = 0, c38 = 0;
  int32_t c39 = 10, c40 = 0;
  int16_t c41 = 10;
  int8_t c42 = 0;
  int32_t c43 = 0;
  int8_t c44 = 0;
  int16_t c45 = 0;
  int32_t c46 = 0;
  int8_t c47 = 0;
  int32_t c48 = 0;
  int8_t c49 = 1, c50 = 0;
  int16_t c51 = 0;
  int8_t c52 = 0, c53 = 0;
  int16_t x = 0, y = 0;
  int32_t placeValue = 0;
  std::vector<uint8_t> mask = std::vector<uint8_t>(37, 0);
  std::vector<std::string> conds, flows;
};

// Fields C20 and C23 are stored from 196, C33 from 285, C36 from 210, C42
// from 201 and C46 from 168.
inline std::string CharaBody(int32_t version, const CharaBytes& k) {
  // Each version gate removes its field completely. At version 167 the five gated bytes and the
  // c46 int32 are missing, so there are 47 fields and 9 fewer bytes, while at 285 and above all 53
  // are written.
  RecordBody b;
  b.Str(k.str);
  b.U8(uint8_t(k.c1)).I16(k.c2).U8(uint8_t(k.c3)).U8(uint8_t(k.c4)).U8(uint8_t(k.c5)).U8(uint8_t(k.c6));
  b.I16(k.c7).I16(k.c8).I16(k.c9).I16(k.c10).U8(uint8_t(k.c11)).U8(uint8_t(k.c12));
  b.I16(k.c13).U8(uint8_t(k.c14)).I16(k.c15).I16(k.c16).U8(uint8_t(k.c17)).U8(uint8_t(k.c18)).I16(k.c19);
  if (version >= 196) b.U8(uint8_t(k.c20));
  b.U8(uint8_t(k.c21)).I16(k.c22);
  if (version >= 196) b.U8(uint8_t(k.c23));
  b.U8(uint8_t(k.c24)).I16(k.c25);
  b.U8(uint8_t(k.c26)).U8(uint8_t(k.c27)).U8(uint8_t(k.c28)).U8(uint8_t(k.c29)).U8(uint8_t(k.c30));
  b.U8(uint8_t(k.c31)).U8(uint8_t(k.c32));
  if (version >= 285) b.U8(uint8_t(k.c33));
  b.U8(uint8_t(k.c34)).U8(uint8_t(k.c35));
  if (version >= 210) b.U8(uint8_t(k.c36));
  b.U8(uint8_t(k.c37)).U8(uint8_t(k.c38)).I32(k.c39).I32(k.c40).I16(k.c41);
  if (version >= 201) b.U8(uint8_t(k.c42));
  b.I32(k.c43).U8(uint8_t(k.c44)).I16(k.c45);
  // c46 is the only gated int32, so it accounts for four of the nine bytes that an old file lacks.
  if (version >= 168) b.I32(k.c46);
  b.U8(uint8_t(k.c47)).I32(k.c48).U8(uint8_t(k.c49)).U8(uint8_t(k.c50)).I16(k.c51);
  b.U8(uint8_t(k.c52)).U8(uint8_t(k.c53));
  // placeValue comes after the position and before the mask; a reader that skips it would take its
  // four bytes as the mask count.
  b.Cont().I16(k.x).I16(k.y).I32(k.placeValue);
  PutMask(b, k.mask);
  b.Then(ListOf(k.conds)).Then(ListOf(k.flows));
  return b.Bytes();
}

// i8 starts at 2, i10 at 6, and i14 and i16 at 1, with a 13-byte mask.
struct ItemBytes {
  std::string str;
  int8_t i1 = 0;
  int16_t i2 = 0;
  int8_t i3 = 0, i4 = 0;
  int16_t i5 = 0, i6 = 0, i7 = 0;
  int8_t i8 = 2;
  int16_t i9 = 0;
  int8_t i10 = 6, i11 = 0, i12 = 0;
  int16_t i13 = 0;
  int8_t i14 = 1, i15 = 0, i16 = 1;
  int16_t i17 = 0;
  int16_t x = 0, y = 0;
  std::vector<uint8_t> mask = std::vector<uint8_t>(13, 0);
  std::vector<std::string> conds, cmds;
};

inline std::string ItemBody(const ItemBytes& k) {
  RecordBody b;
  b.Str(k.str);
  b.U8(uint8_t(k.i1)).I16(k.i2).U8(uint8_t(k.i3)).U8(uint8_t(k.i4)).I16(k.i5).I16(k.i6).I16(k.i7);
  b.U8(uint8_t(k.i8)).I16(k.i9).U8(uint8_t(k.i10)).U8(uint8_t(k.i11)).U8(uint8_t(k.i12)).I16(k.i13);
  b.U8(uint8_t(k.i14)).U8(uint8_t(k.i15)).U8(uint8_t(k.i16)).I16(k.i17);
  b.Cont().I16(k.x).I16(k.y);
  PutMask(b, k.mask);
  // Conditions come before commands, and each list is written by ListOf.
  b.Then(ListOf(k.conds)).Then(ListOf(k.cmds));
  return b.Bytes();
}

// A common palette file: the version, no fields, no strings, then the block,
// character and item lists.
inline std::string CommonPaletteFile(int32_t version, const std::vector<std::string>& blocks,
                                     const std::vector<std::string>& charas, const std::vector<std::string>& items) {
  RecordBytes w;
  // The two zeros are the empty field and string counts, and the three palette lists follow in
  // block, character, item order.
  w.I32(0).I32(0).Bytes(ListOf(blocks)).Bytes(ListOf(charas)).Bytes(ListOf(items));
  return RecordFile(version, w.str());
}

}  // namespace q4test
