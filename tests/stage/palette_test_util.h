// Reading and writing single definition records in memory for the palette
// tests, and a stage palette installed for the lifetime of an object.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "stage/palette_common.h"
#include "stage/palette_inherit.h"
#include "stage/record_writer.h"
#include "test_util.h"

namespace q4test {

struct BodyRead {
  bool damaged = true;
  size_t remaining = 0;
};

// Loads one record body from a file of the given version held in memory.
inline BodyRead ReadBody(cSaveData& record, int32_t version, const std::string& body) {
  cDataFile* file = OpenDataBytesRead(RecordFile(version, body), "palette.dat");
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  record.Load(file);
  BodyRead r{file->Damaged(), file->Remaining()};
  CloseDataFile(file);
  return r;
}

// The body a record saves, without the file's version (needs a working folder).
inline std::string WriteBody(cSaveData& record) {
  cDataFile* file = OpenDataFileWrite("saved.dat");
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  record.Save(file);
  EXPECT_TRUE(CloseDataFile(file));
  return ReadFile("saved.dat").substr(4);
}

// The numbers (1-based, in registration order) of the stored fields whose
// bytes differ between two records of one class.
inline std::vector<int> ChangedFields(cSaveData& a, cSaveData& b) {
  a.Register(g_DataVersion);
  b.Register(g_DataVersion);
  std::vector<int> changed;
  for (size_t i = 0; i < a.m_vField.size(); ++i) {
    const FieldEntry& x = a.m_vField[i];
    const FieldEntry& y = b.m_vField[i];
    if (std::memcmp(x.pointer, y.pointer, size_t(x.count) * size_t(x.width)) != 0) changed.push_back(int(i) + 1);
  }
  return changed;
}

// Installs a stage palette of the given list lengths (default entries) while
// the object lives.
class StagePalette {
 public:
  StagePalette(size_t blocks, size_t charas, size_t items)
      : blocks_(blocks), charas_(charas), items_(items), previous_(InstalledStagePalette()) {
    SetStagePalette(PaletteLists{&blocks_, &charas_, &items_});
  }
  ~StagePalette() { SetStagePalette(previous_); }
  StagePalette(const StagePalette&) = delete;
  StagePalette& operator=(const StagePalette&) = delete;

  std::vector<cBlock> blocks_;
  std::vector<cCharaDef> charas_;
  std::vector<cItem> items_;

 private:
  PaletteLists previous_;
};

// Gives g_CommonPalette the given list lengths (default entries) and puts
// back what it held when the object goes.
class CommonPaletteScope {
 public:
  CommonPaletteScope(size_t blocks, size_t charas, size_t items) : saved_(g_CommonPalette) {
    g_CommonPalette = cCommonPalette();
    g_CommonPalette.vBlock.resize(blocks);
    g_CommonPalette.vChara.resize(charas);
    g_CommonPalette.vItem.resize(items);
  }
  ~CommonPaletteScope() { g_CommonPalette = saved_; }
  CommonPaletteScope(const CommonPaletteScope&) = delete;
  CommonPaletteScope& operator=(const CommonPaletteScope&) = delete;

 private:
  cCommonPalette saved_;
};

}  // namespace q4test
