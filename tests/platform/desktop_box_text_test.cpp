// The text that the desktop's own message box is handed: that box does not
// break lines and loses what runs past the screen, so the program breaks the
// text itself and keeps it to a number of lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace {

// Lines joined by line feeds, as the box takes them.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Words of nine letters, the k-th of letter 'a' + k, from `first` to `last`
// with a blank between each.
std::string Words(int first, int last) {
  std::string out;
  for (int k = first; k <= last; ++k) out += (k > first ? " " : "") + std::string(9, char('a' + k));
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Numbered(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back(std::to_string(i));
  return Joined(lines);
}

TEST(platform_DesktopBoxText, LinesOfAtMost72ColumnsAndAtMost30Lines) {
  const std::string exactly72 = Repeat("abcdefghijk ", 5) + "abcdefghijkl";  // 5 x 12 + 12
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      // 20 words and a full stop, 200 columns: seven words (69 columns) a
      // line, since an eighth would end at column 79.
      {"a line of 200 columns breaks at blanks", Words(0, 19) + ".", {Words(0, 6), Words(7, 13), Words(14, 19) + "."}},
      {"a line of exactly 72 columns stays whole", exactly72, {exactly72}},
      {"one of 73 breaks at its last blank", exactly72 + "m", {Repeat("abcdefghijk ", 4) + "abcdefghijk", "abcdefghijklm"}},
      // 81 columns: "a" and 35 double-byte characters make 71; the 36th
      // would end at column 73 and is not split to fill the 72nd.
      {"a double-byte character counts 2 and is never split", "a" + Repeat("あ", 40),
       {"a" + Repeat("あ", 35), Repeat("あ", 5)}},
      // Five words of 16 columns: four make 67 columns, the fifth would end at 84.
      {"double-byte words break at their blanks", Repeat("ステージファイル ", 4) + "ステージファイル",
       {Repeat("ステージファイル ", 3) + "ステージファイル", "ステージファイル"}},
      {"the lines of the text are kept", "one\r\ntwo\n\nthree", {"one", "two", "", "three"}},
      // 40 lines: the first 14, "…" and the last 15.
      {"40 lines give 30", Numbered(1, 40), {Numbered(1, 14), "…", Numbered(26, 40)}},
      {"30 lines stay as they are", Numbered(1, 30), {Numbered(1, 30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(os::DesktopBoxText(c.text), Joined(c.lines));
  }
}

}  // namespace
