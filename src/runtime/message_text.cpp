/*
 * Replaces the "#" codes of a message text with the values of common or stage variables.
 * ExpandMessageText walks the text, stepping over the two-byte pairs IsSjisPair accepts. At each
 * "#", ParseCode reads the code, CodeVariable finds its variable and FormatValue turns the value
 * into text, which replaces the code in place. Codes that name no variable are left as they stand.
 */
#include "runtime/message_text.h"

#include <cstdint>

#include "common/util.h"
#include "runtime/play_state.h"

namespace {

// Once the number passes 1000, no more digits are added: "#C99999" reads 9999, which is out of
// range.
constexpr int64_t kMaxVarNumber = 1000;

// One parsed code: [start, end) of the text, its source and its options.
struct VarCode {
  size_t end = 0;
  char source = 0;  // 'C', 'S' or 0
  int64_t number = 0;
  bool zeros = false;
  bool plus = false;
  int32_t width = -1;  // -1: none given
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Source letters (C or S, either case) and digits come in any order. "_" switches to options: Z, P
// and one width digit, the last digit winning. "." ends the code and is consumed; any other
// character ends it unconsumed. "#C3_Z4." gives common 3, zeros, width 4.
VarCode ParseCode(const std::string& text, size_t hash) {
  VarCode code;
  size_t i = hash + 1;
  bool options = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      ++i;
      break;
    }
    if (!options) {
      if (c == 'C' || c == 'c') {
        code.source = 'C';
      } else if (c == 'S' || c == 's') {
        code.source = 'S';
      } else if (IsDigit(c)) {
        // Past the largest number the code can name it stays out of range.
        if (code.number <= kMaxVarNumber) code.number = code.number * 10 + (c - '0');
      } else if (c == '_') {
        options = true;
      } else {
        break;
      }
    } else if (c == 'Z' || c == 'z') {
      code.zeros = true;
    } else if (c == 'P' || c == 'p') {
      code.plus = true;
    } else if (IsDigit(c)) {
      code.width = c - '0';
    } else {
      break;
    }
  }
  code.end = i;
  return code;
}

// The variable a code names, or null when its list does not hold it.
const int32_t* CodeVariable(const VarCode& code) {
  // Number 0 is refused, and n indexes the list directly.
  if (code.source == 0 || code.number < 1 || code.number > kMaxVarNumber) return nullptr;
  const size_t n = size_t(code.number);
  const std::vector<int32_t>& list =
      code.source == 'C' ? g_PlayState.GetCommonVars() : g_PlayState.m_vStageVar;
  return n < list.size() ? &list[n] : nullptr;
}

std::string FormatValue(int32_t value, const VarCode& code) {
  // The magnitude is taken in 64 bits, so the lowest int32 value negates correctly.
  const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  std::string digits = std::to_string(magnitude);
  if (code.width > int32_t(digits.size())) digits.insert(0, size_t(code.width) - digits.size(), '0');
  if (!code.zeros) {
    // Without Z, leading zeros other than the last digit become spaces: value 7 at width 3 gives "
    // 7", and "007" with Z.
    for (size_t k = 0; k + 1 < digits.size() && digits[k] == '0'; ++k) digits[k] = ' ';
  }
  if (value < 0) return "-" + digits;
  // A minus sign wins over P, and 0 with P gives "+0".
  if (code.plus) return "+" + digits;
  return digits;
}

}  // namespace

void ExpandMessageText(std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '#') {
      i += IsSjisPair(text.c_str() + i) ? 2 : 1;
      continue;
    }
    const VarCode code = ParseCode(text, i);
    const int32_t* var = CodeVariable(code);
    if (!var) {
      // An unresolved code is stepped past, always by at least one character: "#X" advances by
      // one.
      i = code.end > i + 1 ? code.end : i + 1;
      continue;
    }
    const std::string digits = FormatValue(*var, code);
    text.erase(i, code.end - i);
    // When the insert fails, the expansion stops with the code already erased.
    if (!InsertText(text, i, digits.data(), digits.size())) return;
    // The inserted digits are not scanned again.
    i += digits.size();
  }
}

bool InsertText(std::string& text, size_t position, const char* chars, size_t count) {
  // Refuses a position past the end, null characters, or a length beyond max_size.
  if (position > text.size() || !chars) return false;
  if (count > text.max_size() - text.size()) return false;
  text.insert(position, chars, count);
  return true;
}
