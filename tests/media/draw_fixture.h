// The drawing layer opened in a temporary game folder, for the media tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/log.h"
#include "common/util.h"
#include "bmp_writer.h"
#include "global_guard.h"
#include "media/draw_core.h"
#include "media/surface.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "test_util.h"

namespace q4test {

using Rows = std::vector<std::vector<uint32_t>>;

// The 4 x 2 picture of the fixtures, top row first.
inline const std::vector<uint32_t> kPicture = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080,
                                        0xFFFFFF, 0x000000, 0x102030, 0xF0E0D0};
inline const std::vector<uint32_t> kTwoColours = {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000,
                                           0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF};

// The picture with its cells mirrored: cells of w dots flip left to right,
// of h dots top to bottom, each in its own place (0x00RRGGBB).
struct MirrorCase {
  int w, h;
  Rows want32;
};
inline const MirrorCase kMirrorCases[] = {
    {2, 0, {{0x00FF00, 0xFF0000, 0x808080, 0x0000FF}, {0x000000, 0xFFFFFF, 0xF0E0D0, 0x102030}}},
    {0, 2, {{0xFFFFFF, 0x000000, 0x102030, 0xF0E0D0}, {0xFF0000, 0x00FF00, 0x0000FF, 0x808080}}},
    {2, 2, {{0x000000, 0xFFFFFF, 0xF0E0D0, 0x102030}, {0x00FF00, 0xFF0000, 0x808080, 0x0000FF}}},
    {4, 0, {{0x808080, 0x0000FF, 0x00FF00, 0xFF0000}, {0xF0E0D0, 0x102030, 0x000000, 0xFFFFFF}}},
};

// Opens the drawing layer in a temporary game folder and closes it after,
// checking that nothing was left unreleased; the drawing layer's globals and
// the log's are put back after each test.
class DrawTest : public testing::Test {
 private:
  KeepLog keepLog_;
  KeepDrawing keepDrawing_;

 protected:
  void SetUp() override {
    dir_ = std::make_unique<q4test::TempDir>(true);
    char path[MAX_PATH] = "Report_Game.txt";
    ToFullPath(path);
    ASSERT_EQ(OpenLogFile(path), 1);
    SetTraceFile(1, "DU_Vadi.txt");
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    for (int i = 0; i < 256; ++i) g_Palette[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    g_dwTransColor = 0;
  }
  void TearDown() override {
    for (DDSURFACEDATA& sd : table_) DDReleaseSurface(&sd);
    DDEnd();
    for (const auto& r : os::TakeMessageBoxRecords()) EXPECT_NE(r.text, "解放漏れがあります") << "a surface leaked";
    os::SetMessageBoxResponder(nullptr);
    dir_.reset();
  }
  // Full screen at any depth; in a window at the desktop's depth.
  void Open(int bpp, bool window = false) {
    if (window) os::SetTestDesktopBpp(bpp);
    ASSERT_TRUE(DDInit(0, nullptr, 640, 480, bpp, 0, window ? 1 : 0, 1, 60, 0, table_.data(), descs_.data(),
                       int32_t(table_.size())));
  }
  std::string Trace() { return q4test::ReadFile(dir_->path() / "DU_Vadi.txt"); }
  std::string Log() { return q4test::ReadFile(dir_->path() / "Report_Game.txt"); }
  void Bmp(const std::string& name, const std::string& bytes) { q4test::WriteFile(dir_->path() / name, bytes); }

  std::unique_ptr<q4test::TempDir> dir_;
  std::vector<DDSURFACEDATA> table_ = std::vector<DDSURFACEDATA>(4);
  std::vector<BmpTableEntry> descs_ = std::vector<BmpTableEntry>(4);
};

inline uint32_t Pixel(DDSURFACEDATA* sd, int x, int y) {
  os::DirectDrawSurface* s = sd->lpDDData->lpSurface;
  const uint8_t* row = s->Bits() + size_t(y) * s->Pitch();
  switch (s->Bpp()) {
    case 32: return reinterpret_cast<const uint32_t*>(row)[x];
    case 16: return reinterpret_cast<const uint16_t*>(row)[x];
    default: return row[x];
  }
}

inline Rows Dump(DDSURFACEDATA* sd) {
  Rows out(sd->nHeight, std::vector<uint32_t>(sd->nWidth));
  for (int y = 0; y < sd->nHeight; ++y)
    for (int x = 0; x < sd->nWidth; ++x) out[y][x] = Pixel(sd, x, y);
  return out;
}

}  // namespace q4test
