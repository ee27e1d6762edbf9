// The BMP reader against the BMP suite (files nobody here wrote) and against
// small files written here byte by byte from the BMP layout.
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <new>

#include "bmp_writer.h"
#include "no_memory.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

std::string SuiteDir() {
  std::string root = q4test::SharedTestData();
  if (root.empty()) return "";
  fs::path p = fs::path(root) / "bmpsuite";
  return fs::is_directory(p) ? p.string() : "";
}

std::vector<fs::path> BmpFiles(const std::string& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".bmp") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The reference picture as 8-bit RGB triples, through ImageMagick.
bool ReadReference(const fs::path& png, int w, int h, std::vector<uint8_t>& rgb) {
  std::string cmd = "convert '" + png.string() + "' -depth 8 rgb:- 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  rgb.assign(size_t(w) * h * 3, 0);
  size_t got = fread(rgb.data(), 1, rgb.size(), p);
  int rc = pclose(p);
  return rc == 0 && got == rgb.size();
}

}  // namespace

TEST(platform_Bitmap, SuiteValidFilesDecodeLikeTheirReferences) {
  std::string dir = SuiteDir();
  if (dir.empty()) GTEST_SKIP() << "shared/testdata/bmpsuite is absent";
  bool haveConvert = std::system("convert -version >/dev/null 2>&1") == 0;
  // Files that draw the same picture as another file's reference.
  const std::map<std::string, std::string> ref = {
      {"pal1wb", "pal1"},       {"pal4rle", "pal4"},         {"pal8-0", "pal8"},
      {"pal8os2", "pal8"},      {"pal8rle", "pal8"},         {"pal8topdown", "pal8"},
      {"pal8v4", "pal8"},       {"pal8v5", "pal8"},          {"pal8nonsquare", "pal8nonsquare-e"},
      {"rgb16-565pal", "rgb16-565"}, {"rgb16bfdef", "rgb16"}, {"rgb24pal", "rgb24"},
      {"rgb32", "rgb24"},       {"rgb32bf", "rgb24"},        {"rgb32bfdef", "rgb24"}};
  int compared = 0;
  for (const fs::path& f : BmpFiles(dir + "/g")) {
    SCOPED_TRACE(f.filename().string());
    os::BmpImage img;
    std::string err;
    ASSERT_TRUE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(q4test::ReadFile(f).data()),
                              q4test::ReadFile(f).size(), img, &err))
        << err;
    EXPECT_EQ(img.pixels.size(), size_t(img.width) * img.height);
    std::string stem = f.stem().string();
    fs::path png = fs::path(dir) / "reference" / ((ref.count(stem) ? ref.at(stem) : stem) + ".png");
    if (!haveConvert || !fs::exists(png)) continue;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadReference(png, img.width, img.height, rgb));
    int bad = 0;
    for (size_t i = 0; i < img.pixels.size() && bad < 3; ++i) {
      uint32_t want = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
      if (img.pixels[i] != want) {
        ADD_FAILURE() << "pixel " << i % img.width << "," << i / img.width << " is " << std::hex
                      << img.pixels[i] << " want " << want;
        ++bad;
      }
    }
    ++compared;
  }
  if (haveConvert) {
    EXPECT_GE(compared, 20);
  }
}

TEST(platform_Bitmap, SuiteInvalidFilesAreRefused) {
  std::string dir = SuiteDir();
  if (dir.empty()) GTEST_SKIP() << "shared/testdata/bmpsuite is absent";
  for (const std::string sub : {"/b", "/x"}) {
    if (!fs::is_directory(dir + sub)) continue;
    for (const fs::path& f : BmpFiles(dir + sub)) {
      std::string bytes = q4test::ReadFile(f);
      os::BmpImage img;
      std::string err;
      EXPECT_FALSE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), img, &err))
          << f.filename();
      EXPECT_FALSE(err.empty()) << f.filename();
      EXPECT_TRUE(img.pixels.empty()) << f.filename();
    }
  }
}

TEST(platform_Bitmap, SuiteQuestionableFilesDecodeOrRefuseWhole) {
  std::string dir = SuiteDir();
  if (dir.empty()) GTEST_SKIP() << "shared/testdata/bmpsuite is absent";
  for (const fs::path& f : BmpFiles(dir + "/q")) {
    std::string bytes = q4test::ReadFile(f);
    os::BmpImage img;
    if (os::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), img)) {
      EXPECT_EQ(img.pixels.size(), size_t(img.width) * img.height) << f.filename();
      if (img.Indexed()) {
        EXPECT_EQ(img.index.size(), img.pixels.size()) << f.filename();
      }
    } else {
      EXPECT_TRUE(img.pixels.empty()) << f.filename();
    }
  }
}

// Small files written here, each showing one rule of the layout.
TEST(platform_Bitmap, DecodesEachDepthFromWrittenBytes) {
  // 3 x 2 pictures, bottom-up rows in the file.
  struct Case {
    int bits;
    std::vector<uint32_t> topRowFirst;  // 0xRRGGBB
  };
  const std::vector<uint32_t> pic = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF, 0x000000};
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    std::vector<uint32_t> want = pic;
    if (bits == 1) {  // two colours only
      want = {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF};
    }
    std::string file = q4test::WriteBmp(3, 2, bits, want);
    os::BmpImage img;
    std::string err;
    ASSERT_TRUE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &err)) << err;
    EXPECT_EQ(img.bitCount, bits);
    EXPECT_EQ(img.pixels, want);
    if (bits <= 8) {
      EXPECT_FALSE(img.colors.empty());
    }
  }
}

TEST(platform_Bitmap, RefusesFilesThatPromiseMoreThanTheyHold) {
  std::string good = q4test::WriteBmp(4, 4, 24, std::vector<uint32_t>(16, 0x123456));
  os::BmpImage img;
  ASSERT_TRUE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(good.data()), good.size(), img));
  struct Cut {
    const char* what;
    std::string bytes;
  };
  std::string tall = good;  // height 5: one row more than the data holds
  tall[22] = 5;
  std::string noPixels = good.substr(0, good.size() - 1);
  std::string bigOffset = good;
  bigOffset[10] = char(0xF0), bigOffset[11] = 0x7F;
  std::string huge = good;  // 30000 x 30000 (within the side limit, beyond the file)
  huge[18] = 0x30, huge[19] = 0x75, huge[22] = 0x30, huge[23] = 0x75;
  std::string header = good.substr(0, 30);
  for (const Cut& c : {Cut{"taller than the data", tall}, Cut{"last byte missing", noPixels},
                       Cut{"offset past the end", bigOffset}, Cut{"huge", huge},
                       Cut{"header only", header}, Cut{"empty", ""}}) {
    std::string err;
    EXPECT_FALSE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), img, &err))
        << c.what;
    EXPECT_TRUE(img.pixels.empty()) << c.what;
  }
}

TEST(platform_Bitmap, RunLengthCodes) {
  // 4 x 2 RLE8: bottom row "run of 3 x index 1, one literal index 2", top row
  // moved over by a delta and one pixel drawn.
  std::vector<uint8_t> rle = {3, 1, 1, 2,  // run 3 x 1, run 1 x 2
                              0, 0,        // end of line
                              0, 2, 3, 0,  // move right 3
                              1, 2,        // one pixel of 2
                              0, 1};       // end of picture
  std::string file = q4test::WriteIndexedRaw(4, 2, 8, 1, {0x000000, 0xFF0000, 0x00FF00}, rle);
  os::BmpImage img;
  std::string err;
  ASSERT_TRUE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &err)) << err;
  EXPECT_EQ(img.index, (std::vector<uint8_t>{0, 0, 0, 2, 1, 1, 1, 2}));
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0, 0, 0, 0x00FF00, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00}));
  // Pixels the data never draws take colour 0, whatever it is.
  file = q4test::WriteIndexedRaw(4, 2, 8, 1, {0x123456, 0xFF0000, 0x00FF00}, rle);
  ASSERT_TRUE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &err)) << err;
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0x123456, 0x123456, 0x123456, 0x00FF00, 0xFF0000, 0xFF0000, 0xFF0000,
                                               0x00FF00}));
  // An index beyond the colour table is refused, in any run, as it is in
  // rows that are not run-length coded.
  for (size_t at : {size_t(1), size_t(11)}) {
    std::vector<uint8_t> bad = rle;
    bad[at] = 3;
    file = q4test::WriteIndexedRaw(4, 2, 8, 1, {0x000000, 0xFF0000, 0x00FF00}, bad);
    EXPECT_FALSE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &err)) << at;
    EXPECT_EQ(err, "colour index beyond the colour table");
    EXPECT_TRUE(img.pixels.empty());
  }
  file = q4test::WriteIndexedRaw(4, 2, 8, 0, {0x000000, 0xFF0000, 0x00FF00}, {0, 1, 2, 1, 2, 1, 3, 0});
  EXPECT_FALSE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &err));
  EXPECT_EQ(err, "colour index beyond the colour table");
  // A run that leaves its row is refused.
  rle[0] = 5;
  file = q4test::WriteIndexedRaw(4, 2, 8, 1, {0x000000, 0xFF0000, 0x00FF00}, rle);
  EXPECT_FALSE(os::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &err));
}

// A header that claims a large picture (8192 x 8192, within the limits) over
// a few bytes of data that cannot be it: refused before anything is
// allocated for its pixels, at every depth, and for run-length data that is
// refused part way. Run in a process of its own, its address space capped a
// little above what it holds: under the old code the pixels (256 MB, and the
// indices beside them) were allocated before the file was seen not to hold
// them.
TEST(platform_Bitmap, DISABLED_APictureIsSeenInTheFileBeforeItsPixelsAreAllocated) {
  struct Case {
    int bits;
    uint32_t compression;
    std::vector<uint8_t> data;
    const char* error;
  };
  const char* const kShort = "pixel data runs past the end of the file";
  const Case cases[] = {
      {1, 0, std::vector<uint8_t>(64, 0), kShort},
      {8, 0, std::vector<uint8_t>(64, 0), kShort},
      {24, 0, std::vector<uint8_t>(64, 0), kShort},
      {32, 0, std::vector<uint8_t>(64, 0), kShort},
      // One pixel of an index beyond the two colours, then the end.
      {8, 1, {1, 5, 0, 1}, "colour index beyond the colour table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.compression ? " bits, run-length" : " bits"));
    const std::vector<uint32_t> palette =
        c.bits <= 8 ? std::vector<uint32_t>{0x000000, 0xFFFFFF} : std::vector<uint32_t>{};
    const std::string file = q4test::WriteIndexedRaw(8192, 8192, c.bits, c.compression, palette, c.data);
    ASSERT_LT(file.size(), 200u);
    os::BmpImage img;
    std::string err;
    bool decoded = true, allocated = false;
    {
      const q4test::AddressSpaceCap cap(size_t(32) << 20);
      ASSERT_TRUE(cap.Holds());
      try {
        decoded = os::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &err);
      } catch (const std::bad_alloc&) {
        allocated = true;
      }
    }
    EXPECT_FALSE(allocated) << "the pixels were allocated before the file was seen to hold them";
    EXPECT_FALSE(decoded);
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(img.pixels.empty());
  }
}

TEST(platform_Bitmap, APictureIsSeenInTheFileBeforeItsPixelsAreAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  std::string output;
  EXPECT_TRUE(
      q4test::RunTestInChild("platform_Bitmap.DISABLED_APictureIsSeenInTheFileBeforeItsPixelsAreAllocated", &output))
      << output;
}
