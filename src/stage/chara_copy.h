// What the running characters' base centring slots compute: the centre of a
// rectangle side and the move that puts it on a given point. A character's
// SetCenterX moves its stage x position by x - (screen left + width / 2) and
// then runs its AfterMoveX; SetCenterY does the same on y.
#pragma once
#include <cstdint>

// The centre of a side: its start plus half its length, halved as integers.
inline int32_t CentreOf(int32_t start, int32_t length) {
  return int32_t(int64_t(start) + length / 2);
}

// The position moved so that a side starting at `start` is centred on `centre`.
inline double CentredPosition(double position, int32_t start, int32_t length, int32_t centre) {
  return position + double(int64_t(centre) - (int64_t(start) + length / 2));
}
