// The variable codes of message texts. A message's text may carry "#" codes
// that stand for the current value of a common or a stage variable:
//
//   #C3.      common variable 3            #S12.   stage variable 12
//   #C3_4.    four places, leading zeros shown as blanks ("  25")
//   #C3_4Z.   four places, zeros kept ("0025")
//   #C3_P.    a plus sign before a value of 0 or more ("+25")
//
// Before "_" the code takes "C"/"c" or "S"/"s" (the source) and digits (the
// variable number); after it "Z"/"z", "P"/"p" and one digit (the width; the
// last one given counts). The code ends at "." (which belongs to it) or at the
// first other character (which does not), or at the end of the text. A code
// without a source, with a number outside 1..1000, or naming a variable its
// list does not hold stays in the text unchanged. Double-byte characters
// (CP932) are walked as one character, so a trail byte is never read as a
// code letter.
#pragma once
#include <cstdint>
#include <string>

// Replaces every code of `text` by its value, in place; the scan goes on
// after each inserted value.
void ExpandMessageText(std::string& text);

// Inserts `count` characters of `chars` at `position`; false (and nothing
// changed) when the position lies beyond the text or the result would be too
// long. Never throws.
bool InsertText(std::string& text, size_t position, const char* chars, size_t count);
