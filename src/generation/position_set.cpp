#include "generation/position_set.h"

#include "platform/large_block.h"

namespace laby {

bool PositionSet::reserve(size_t positions) {
  const size_t words = (positions + BITS - 1) / BITS;
  words_ = obtainLargeBlock<uint64_t>(words);
  return words_ != nullptr;
}

}  // namespace laby
