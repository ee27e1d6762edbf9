// The comparison of the condition tests and the searches' variable filter:
// operator 0 a = b, 1 a != b, 2 a >= b, 3 a <= b, 4 a > b, 5 a < b, 6 |a| is a
// multiple of b (true for b 0), 7 it is not (false for b 0); any other
// operator is false. |a| is taken in 64 bits, so INT32_MIN is no special case.
#pragma once
#include <cstdint>

int32_t CompareValue(int32_t a, int32_t b, int32_t op);
