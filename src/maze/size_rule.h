#pragma once

#include <cstdint>

namespace laby {

// A maze needs odd dimensions of at least 3: a border of walls round a lattice of passages.
// Signed, so that every negative dimension fails.
constexpr bool isValidSize(int32_t width, int32_t height) {
  return width >= 3 && height >= 3 && width % 2 == 1 && height % 2 == 1;
}

// The largest number of positions a grid may have: every position index is a signed 32-bit
// number.
constexpr int64_t MAX_POSITIONS = INT32_MAX;

}  // namespace laby
