/*
 * WrapText splits a CP932 text at line feeds and breaks each line that runs over the width one
 * SJIS character at a time, KeepEnds trims the lines to a row count, and JoinLines rejoins them.
 */
#include "platform/internal/text_wrap.h"

#include <algorithm>

#include "platform/text.h"

namespace os {

std::vector<std::string> WrapText(std::string_view text, int width, const MeasureText& measure) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view rest = text.substr(pos, end - pos);
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    // Each pass grows a prefix one character at a time until it measures over the width. For "ab
    // cd", where "ab c" fits, the blank at 2 is the cut, giving "ab" with "cd" left.
    while (!rest.empty() && measure(rest) > width) {
      size_t fit = 0, blank = std::string_view::npos;
      for (size_t i = 0; i < rest.size();) {
        const size_t next = SjisNextChar(rest, i);
        if (measure(rest.substr(0, next)) > width) break;
        if (rest[i] == ' ') blank = i;
        fit = i = next;
      }
      // A blank at 0 would cut an empty line, and at least one character is taken, so every pass
      // shortens `rest`.
      const size_t cut = blank != std::string_view::npos && blank > 0 ? blank : std::max(fit, SjisNextChar(rest, 0));
      lines.emplace_back(rest.substr(0, cut));
      size_t from = cut;
      while (from < rest.size() && rest[from] == ' ') ++from;
      rest.remove_prefix(from);
    }
    lines.emplace_back(rest);
    // A text ending in a line feed, or an empty text, ends with one empty line.
    if (end >= text.size()) break;
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string> KeepEnds(std::vector<std::string> lines, size_t rows) {
  rows = std::max<size_t>(rows, 1);
  if (lines.size() <= rows) return lines;
  if (rows == 1) return {lines.back()};
  // For rows = 4, head = 1 and tail = 2, so with "…" four lines are kept.
  const size_t head = (rows - 1) / 2, tail = rows - 1 - head;
  std::vector<std::string> kept(lines.begin(), lines.begin() + std::ptrdiff_t(head));
  kept.emplace_back("…");
  kept.insert(kept.end(), lines.end() - std::ptrdiff_t(tail), lines.end());
  return kept;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace os
