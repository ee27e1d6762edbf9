// Code page 932 (Shift-JIS) is the text of the whole program. Only the platform
// layer converts: to UTF-8 for file names, fonts, titles and message boxes.
#pragma once
#include <string>
#include <string_view>

namespace os {

// CP932 bytes to UTF-8. Bytes that do not form a CP932 character become U+FFFD,
// so a damaged name never stops a conversion.
std::string Cp932ToUtf8(std::string_view cp932);
// UTF-8 to CP932. Characters that CP932 lacks become '?'.
std::string Utf8ToCp932(std::string_view utf8);
// CP932 to UTF-32 code points (for glyph lookup).
std::u32string Cp932ToUtf32(std::string_view cp932);

// The byte classes of code page 932.
inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsSjisTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
// The offset after the character at byte `pos`: a lead byte takes the byte
// after it along; at or past the end, the end.
inline size_t SjisNextChar(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  return pos + ((IsSjisLead((unsigned char)s[pos]) && pos + 1 < s.size()) ? 2 : 1);
}

// Copies src into a buffer of dstSize bytes, NUL-terminated, cut so that no
// double-byte character is split. Returns the number of bytes copied.
size_t SjisCopyBounded(char* dst, size_t dstSize, std::string_view src);

}  // namespace os
