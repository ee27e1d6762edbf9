// The expected pictures of the end-to-end runs: tests/fixtures/<name>, and
// how close a snapshot must come to one.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"

namespace q4test {

inline std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(Q4_SOURCE_DIR) / "tests" / "fixtures" / name;
}

// At most 0.5% of the pixels off by more than 8 in a channel.
inline ::testing::AssertionResult PicturesMatch(const std::filesystem::path& got, const std::filesystem::path& want) {
  std::vector<uint32_t> a, b;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  std::string error;
  if (!os::ReadPngFile(got.string(), a, &aw, &ah, &error))
    return ::testing::AssertionFailure() << got << ": " << error;
  if (!os::ReadPngFile(want.string(), b, &bw, &bh, &error))
    return ::testing::AssertionFailure() << want << ": " << error;
  if (aw != bw || ah != bh) return ::testing::AssertionFailure() << "sizes differ";
  size_t off = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int d = int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255);
      if (d > 8 || d < -8) {
        ++off;
        break;
      }
    }
  if (off * 200 > a.size()) return ::testing::AssertionFailure() << off << " pixels differ from " << want;
  return ::testing::AssertionSuccess();
}

// The snapshot `got` against fixture `name`; Q4_UPDATE_FIXTURES=1 writes the
// fixture anew from it first.
inline void ExpectFixturePicture(const std::filesystem::path& got, const std::string& name) {
  ASSERT_TRUE(std::filesystem::exists(got)) << got;
  const char* update = std::getenv("Q4_UPDATE_FIXTURES");
  if (update && std::string(update) == "1")
    std::filesystem::copy_file(got, Fixture(name), std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(PicturesMatch(got, Fixture(name)));
}

}  // namespace q4test
