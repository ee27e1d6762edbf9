/*
 * Returns 1 or 0 for the comparison the operator code picks; cases 6 and 7 test b first, so zero
 * never reaches the modulo.
 */
#include "runtime/compare_value.h"

#include <cstdlib>

int32_t CompareValue(int32_t a, int32_t b, int32_t op) {
  switch (op) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a >= b;
    case 3: return a <= b;
    case 4: return a > b;
    case 5: return a < b;
    case 6: return b == 0 || std::llabs(int64_t(a)) % std::llabs(int64_t(b)) == 0;
    case 7: return b != 0 && std::llabs(int64_t(a)) % std::llabs(int64_t(b)) != 0;
    default: return 0;
  }
}
