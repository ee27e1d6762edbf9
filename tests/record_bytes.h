// Builds the bytes of record files by hand, field by field, for fixtures that
// are written from the file layout rather than by the code under test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace q4test {

class RecordBytes {
 public:
  RecordBytes& I8(int8_t v) { return Raw(&v, 1); }
  RecordBytes& I16(int16_t v) { return Raw(&v, 2); }
  RecordBytes& I32(int32_t v) { return Raw(&v, 4); }
  RecordBytes& U32(uint32_t v) { return Raw(&v, 4); }
  RecordBytes& F64(double v) { return Raw(&v, 8); }
  RecordBytes& Bytes(const std::string& b) {
    bytes_ += b;
    return *this;
  }
  // A stored string: int32 length + 1, then the text and its NUL ("" is the int32 1).
  RecordBytes& Str(const std::string& text) {
    I32(int32_t(text.size() + 1));
    if (!text.empty()) bytes_.append(text.c_str(), text.size() + 1);
    return *this;
  }
  const std::string& str() const { return bytes_; }
  operator const std::string&() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  RecordBytes& Raw(const void* p, size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string bytes_;
};

}  // namespace q4test
