// Loads records with fields of every width, strings, an older layout and a
// list of sub-records from arbitrary bytes. Nothing may be read outside the
// bytes, and no count may lead to a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"

namespace {

struct Item : cSaveData {
  int16_t m_kind = 0;
  std::string m_label;
  void RegisterFields(int32_t version) override {
    PushInt16Field(this, &m_kind);
    if (version >= 500) PushStringField(this, &m_label);
  }
};

struct Sample : cSaveData {
  int32_t m_a = 0;
  int16_t m_b[3] = {};
  int8_t m_c = 0;
  char m_name[16] = {};
  double m_d = 0;
  std::string m_s;
  std::string m_t;
  std::vector<Item> m_items;
  void RegisterFields(int32_t version) override {
    PushInt32Field(this, &m_a);
    if (version < 750) PushInt32Field(this, nullptr);
    if (version >= 800) PushInt16Field(this, m_b, 3);
    PushInt8Field(this, &m_c);
    PushInt8Field(this, m_name, 16);
    PushDoubleField(this, &m_d);
    PushStringField(this, &m_s);
    if (version >= 800) PushStringField(this, &m_t);
  }
  // The continuation: an int32 count and that many item bodies.
  void Load(cDataFile* file) override {
    cSaveData::Load(file);
    int32_t count = 0;
    if (!file->ReadInt32(count) || !file->CheckCount(count, 8, "items")) return;
    m_items.assign(size_t(count), Item());
    for (Item& item : m_items) item.Load(file);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.dat");
  if (!file) return 0;
  Sample first;
  first.Load(file);
  Sample second;
  second.Load(file);
  CloseDataFile(file);
  // The loaded values must survive the record operations.
  Sample copy;
  copy = first;
  copy.CopyFrom(second);
  copy.StripCR();
  copy.Clear();
  return 0;
}
