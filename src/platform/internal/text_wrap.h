// Texts that the layer lays out itself (a dialog's static text, the message
// boxes it draws): lines that fit a width, and at most a number of them.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The width of a text in pixels, in the font it is drawn with.
using MeasureText = std::function<int(std::string_view)>;

// `text` (CP932) as lines no wider than `width` pixels: a line ends at a line
// feed (a carriage return before it is dropped) and, where it would run over,
// after its last blank, or, with no blank, before the first character that
// does not fit; a character wider than the whole width stands on a line of
// its own. The blanks where a line is broken are dropped.
std::vector<std::string> WrapText(std::string_view text, int width, const MeasureText& measure);

// At most `rows` of `lines` (one at least): with more, the first and the last
// ones stay, and a line "…" stands for those between, so that the end of a
// text, where a message says what to do, is always in view.
std::vector<std::string> KeepEnds(std::vector<std::string> lines, size_t rows);

// The lines joined by line feeds.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace os
