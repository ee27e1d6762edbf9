// Writes record files and record bodies byte by byte, as the record tables
// lay them out, so that the readers are tested against bytes nobody's Save
// produced. A body is: int32 field count, the fields (each its elements,
// little-endian), int32 string count, the strings (int32 length + 1, then the
// text and its NUL unless empty), then the record's own continuation.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "record_bytes.h"

namespace q4test {

// One record body. Each field call registers one entry of the field list, so
// the field count written is the number of calls, whatever their widths.
class RecordBody {
 public:
  RecordBody& I32(int32_t v) { return Field([&] { fields_.I32(v); }); }
  RecordBody& I16(int16_t v) { return Field([&] { fields_.I16(v); }); }
  RecordBody& U8(uint8_t v) { return Field([&] { fields_.I8(int8_t(v)); }); }
  RecordBody& F64(double v) { return Field([&] { fields_.F64(v); }); }
  // One entry of several 16-bit elements.
  RecordBody& I16s(std::initializer_list<int16_t> vs) {
    return Field([&] {
      for (int16_t v : vs) fields_.I16(v);
    });
  }
  RecordBody& Str(const std::string& text) {
    strings_.Str(text);
    ++nStrings_;
    return *this;
  }
  // The continuation after the strings.
  RecordBytes& Cont() { return cont_; }
  RecordBody& Then(const std::string& bytes) {
    cont_.Bytes(bytes);
    return *this;
  }

  int32_t FieldCount() const { return nFields_; }
  std::string Bytes() const {
    RecordBytes w;
    w.I32(nFields_).Bytes(fields_.str()).I32(nStrings_).Bytes(strings_.str()).Bytes(cont_.str());
    return w.str();
  }

 private:
  template <class F>
  RecordBody& Field(F f) {
    f();
    ++nFields_;
    return *this;
  }
  RecordBytes fields_;
  RecordBytes strings_;
  RecordBytes cont_;
  int32_t nFields_ = 0;
  int32_t nStrings_ = 0;
};

// The bytes as upper-case hex pairs separated by spaces, for readable failures.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// List framing: int32 count, then the bodies.
inline std::string ListOf(const std::vector<std::string>& bodies) {
  RecordBytes w;
  w.I32(static_cast<int32_t>(bodies.size()));
  for (const auto& b : bodies) w.Bytes(b);
  return w.str();
}

// Holder framing: int32 1 and the body, or int32 0 when there is none.
inline std::string Holder(const std::string* body) {
  RecordBytes w;
  if (body) {
    w.I32(1).Bytes(*body);
  } else {
    w.I32(0);
  }
  return w.str();
}
inline std::string NoHolder() { return Holder(nullptr); }
inline std::string HolderOf(const std::string& body) { return Holder(&body); }

// A whole record file: the int32 data version, then what follows.
inline std::string RecordFile(int32_t version, const std::string& rest) {
  RecordBytes w;
  w.I32(version).Bytes(rest);
  return w.str();
}

}  // namespace q4test
