// The lines that the layer lays out for the texts it draws itself (a
// dialog's static text, the message boxes): wrapped within a width, and at
// most a number of them with both ends of the text kept.
#include "platform/internal/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every byte one dot wide, so that a width is a count of bytes (a
// double-byte character two).
int Bytes(std::string_view s) { return int(s.size()); }

TEST(platform_TextWrap, LinesBreakAtABlankOrBeforeTheCharacterThatDoesNotFit) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"fits", "ab cd", 5, {"ab cd"}},
      {"line feeds; a carriage return before one is dropped", "ab\r\ncd\n", 5, {"ab", "cd", ""}},
      {"after the last blank that fits; the blanks there go", "one two  three", 8, {"one two", "three"}},
      {"a path without blanks: before the character that does not fit", "data\\stg4\\abcdefgh", 8,
       {"data\\stg", "4\\abcdef", "gh"}},
      {"a double-byte character is never split", "あいう", 3, {"あ", "い", "う"}},
      {"a character wider than the width stands alone", "あa", 1, {"あ", "a"}},
      {"a long line that starts with a blank keeps it and breaks where it must", " abcdefghij", 8,
       {" abcdefg", "hij"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(os::WrapText(c.text, c.width, Bytes), c.lines);
  }
}

TEST(platform_TextWrap, AtMostSoManyLinesKeepTheFirstAndTheLast) {
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back(std::to_string(i));
  struct Case {
    size_t rows;
    std::vector<std::string> kept;
  } cases[] = {
      {10, ten},
      {5, {"1", "2", "…", "9", "10"}},
      {4, {"1", "…", "9", "10"}},
      {2, {"…", "10"}},
      {1, {"10"}},
      {0, {"10"}},
  };
  for (const Case& c : cases) EXPECT_EQ(os::KeepEnds(ten, c.rows), c.kept) << c.rows;
  EXPECT_EQ(os::JoinLines({"a", "", "b"}), "a\n\nb");
}

}  // namespace
