/*
 * Obtains the set's words, zeroed so that it starts empty.
 */
#include "maze/position_set.h"

#include <algorithm>

#include "platform/large_block.h"

namespace laby {

bool PositionSet::reserve(size_t positions) {
  // Rounds up, so that a partly used last word is counted.
  const size_t words = (positions + BITS - 1) / BITS;
  words_ = obtainLargeBlock<uint64_t>(words);
  if (!words_) return false;
  std::fill_n(words_.get(), words, uint64_t{0});
  return true;
}

}  // namespace laby
