// The play-state digest's hash: every value, its width and its place count.
#include "common/state_digest.h"

#include <gtest/gtest.h>

TEST(common_StateDigest, EveryValueAndItsPlaceCount) {
  auto hash = [](auto fill) {
    cStateDigest d;
    fill(d);
    return d.Value();
  };
  const uint64_t empty = hash([](cStateDigest&) {});
  EXPECT_EQ(empty, 0xCBF29CE484222325ull);  // the FNV-1a offset basis
  EXPECT_NE(hash([](cStateDigest& d) { d.Add(int32_t(1)); }), hash([](cStateDigest& d) { d.Add(int32_t(2)); }));
  EXPECT_NE(hash([](cStateDigest& d) { d.Add(0.0); }), hash([](cStateDigest& d) { d.Add(-0.0); }));
  EXPECT_NE(hash([](cStateDigest& d) { d.AddText("ab"), d.AddText("c"); }),
            hash([](cStateDigest& d) { d.AddText("a"), d.AddText("bc"); }));
  EXPECT_NE(hash([](cStateDigest& d) { d.Add(int16_t(1)), d.Add(int16_t(2)); }),
            hash([](cStateDigest& d) { d.Add(int16_t(2)), d.Add(int16_t(1)); }));
  // Known value: FNV-1a 64 of the byte 'a'.
  EXPECT_EQ(hash([](cStateDigest& d) { d.AddBytes("a", 1); }), 0xAF63DC4C8601EC8Cull);
}
