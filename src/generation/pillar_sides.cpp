/*
 * Sizes and obtains the packed words holding every pillar's four side bits.
 */
#include "generation/pillar_sides.h"

#include "platform/large_block.h"

namespace laby {

bool PillarSides::reserve(int32_t width, int32_t height) {
  columns_ = static_cast<size_t>(width) / 2 + 1;
  const size_t pillars = columns_ * (static_cast<size_t>(height) / 2 + 1);
  // Rounds up, so 17 pillars take 2 words.
  const size_t words = (pillars + PER_WORD - 1) / PER_WORD;
  words_ = obtainLargeBlock<uint64_t>(words);
  return words_ != nullptr;
}

}  // namespace laby
