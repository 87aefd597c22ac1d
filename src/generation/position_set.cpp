#include "generation/position_set.h"

#include "platform/large_block.h"

namespace laby {

bool PositionSet::reserve(size_t positions) {
  const size_t words = (positions + BITS - 1) / BITS;
  words_ = obtainLargeBlock<uint64_t>(words);
  return words_ != nullptr;
}

void PositionSet::insertEveryOther(size_t first, size_t end) {
  // One by one up to the first whole word, then whole words, then one by one again. Words
  // start at even positions, so a whole word takes its even bits or its odd ones.
  const size_t wordsFrom = (first + BITS - 1) / BITS * BITS;
  size_t position = first;
  for (; position < end && position < wordsFrom; position += 2) insert(position);
  constexpr uint64_t EVEN = 0x5555555555555555u;
  const uint64_t pattern = position % 2 == 0 ? EVEN : EVEN << 1;
  for (; position + BITS <= end; position += BITS) words_[position / BITS] |= pattern;
  for (; position < end; position += 2) insert(position);
}

}  // namespace laby
