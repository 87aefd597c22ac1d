/*
 * Sizes the packed side counts and starts them all at zero.
 */
#include "maze/pillar_sides.h"

#include <algorithm>

#include "platform/large_block.h"

namespace laby {

bool PillarSides::reserve(int32_t width, int32_t height) {
  // Pillars stand at even coordinates: width 7 gives 4 columns, x = 0, 2, 4, 6.
  columns_ = static_cast<size_t>(width) / 2 + 1;
  const size_t pillars = columns_ * (static_cast<size_t>(height) / 2 + 1);
  const size_t words = (pillars + PER_WORD - 1) / PER_WORD;
  words_ = obtainLargeBlock<uint64_t>(words);
  if (!words_) return false;
  std::fill_n(words_.get(), words, uint64_t{0});
  return true;
}

}  // namespace laby
