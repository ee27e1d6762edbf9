// Conversions of floating-point values to integers as the x86 processors the
// games were made on convert them: truncation toward zero, and NaN or a value
// outside the int32 range gives INT32_MIN (C++ leaves that undefined).
#pragma once
#include <cmath>
#include <cstdint>

inline int32_t DoubleToInt32(double v) {
  if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
