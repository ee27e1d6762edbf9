#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(platform_Text, QuotedJapaneseIsCompiledToCp932) {
  // The sources are UTF-8; the program's text is code page 932.
  const std::string err = "エラー";
  EXPECT_EQ(err, std::string("\x83\x47\x83\x89\x81\x5B"));
  const std::string hyo = "表";
  EXPECT_EQ(hyo, std::string("\x95\x5C"));
}

TEST(platform_Text, ConvertsBothWays) {
  struct Case {
    std::string cp932, utf8;
  } cases[] = {
      {"abc", "abc"},
      {"\x83\x47\x83\x89\x81\x5B", "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"},  // エラー
      {"\x95\x5C", "\xE8\xA1\xA8"},                                          // 表, trail byte 0x5C
      {"\xB1", "\xEF\xBD\xB1"},                                              // half-width ｱ
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::Cp932ToUtf8(c.cp932), c.utf8);
    EXPECT_EQ(os::Utf8ToCp932(c.utf8), c.cp932);
  }
}

TEST(platform_Text, DamagedTextIsReplacedNotDropped) {
  // a lone lead byte at the end, and a character CP932 lacks
  EXPECT_EQ(os::Cp932ToUtf8("a\x83"), "a\xEF\xBF\xBD");
  EXPECT_EQ(os::Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_EQ(os::Cp932ToUtf32("a\x95\x5C"), std::u32string(U"a\u8868"));
}

TEST(platform_Text, BoundedCopyNeverSplitsACharacter) {
  char buf[4];
  EXPECT_EQ(os::SjisCopyBounded(buf, sizeof buf, "ab\x95\x5C"), 2u);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(os::SjisCopyBounded(buf, sizeof buf, "a\x95\x5C" "b"), 3u);
  EXPECT_STREQ(buf, "a\x95\x5C");
}

}  // namespace
