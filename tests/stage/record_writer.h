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

namespace q4test {

// Little-endian bytes.
class ByteWriter {
 public:
  ByteWriter& I32(int32_t v) { return Put(&v, 4); }
  ByteWriter& U32(uint32_t v) { return Put(&v, 4); }
  ByteWriter& I16(int16_t v) { return Put(&v, 2); }
  ByteWriter& U8(uint8_t v) { return Put(&v, 1); }
  ByteWriter& F64(double v) { return Put(&v, 8); }
  ByteWriter& Raw(const std::string& bytes) {
    out_ += bytes;
    return *this;
  }
  // A stored string: int32 length + 1, then the text and its NUL when not empty.
  ByteWriter& Str(const std::string& text) {
    I32(static_cast<int32_t>(text.size()) + 1);
    if (!text.empty()) {
      out_ += text;
      out_.push_back('\0');
    }
    return *this;
  }
  const std::string& str() const { return out_; }
  size_t size() const { return out_.size(); }

 private:
  ByteWriter& Put(const void* p, size_t n) {
    // The build machines are little-endian, as the files are.
    out_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string out_;
};

// One record body. Each field call registers one entry of the field list, so
// the field count written is the number of calls, whatever their widths.
class RecordBody {
 public:
  RecordBody& I32(int32_t v) { return Field([&] { fields_.I32(v); }); }
  RecordBody& I16(int16_t v) { return Field([&] { fields_.I16(v); }); }
  RecordBody& U8(uint8_t v) { return Field([&] { fields_.U8(v); }); }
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
  ByteWriter& Cont() { return cont_; }
  RecordBody& Then(const std::string& bytes) {
    cont_.Raw(bytes);
    return *this;
  }

  int32_t FieldCount() const { return nFields_; }
  std::string Bytes() const {
    ByteWriter w;
    w.I32(nFields_).Raw(fields_.str()).I32(nStrings_).Raw(strings_.str()).Raw(cont_.str());
    return w.str();
  }

 private:
  template <class F>
  RecordBody& Field(F f) {
    f();
    ++nFields_;
    return *this;
  }
  ByteWriter fields_;
  ByteWriter strings_;
  ByteWriter cont_;
  int32_t nFields_ = 0;
  int32_t nStrings_ = 0;
};

// List framing: int32 count, then the bodies.
inline std::string ListOf(const std::vector<std::string>& bodies) {
  ByteWriter w;
  w.I32(static_cast<int32_t>(bodies.size()));
  for (const auto& b : bodies) w.Raw(b);
  return w.str();
}

// Holder framing: int32 1 and the body, or int32 0 when there is none.
inline std::string Holder(const std::string* body) {
  ByteWriter w;
  if (body) {
    w.I32(1).Raw(*body);
  } else {
    w.I32(0);
  }
  return w.str();
}
inline std::string NoHolder() { return Holder(nullptr); }
inline std::string HolderOf(const std::string& body) { return Holder(&body); }

// A whole record file: the int32 data version, then what follows.
inline std::string RecordFile(int32_t version, const std::string& rest) {
  ByteWriter w;
  w.I32(version).Raw(rest);
  return w.str();
}

}  // namespace q4test
