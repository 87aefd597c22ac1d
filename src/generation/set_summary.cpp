/*
 * Starts with every bit set, then each refresh reads just the set words still marked and clears
 * those found full, so later refreshes read fewer.
 */
#include "generation/set_summary.h"

#include <algorithm>
#include <bit>

namespace laby {

bool SetSummary::reserve(size_t positions) {
  // Both divisions round up: 4097 positions give 65 set words and 2 view words.
  setWords_ = (positions + PositionSet::WORD_POSITIONS - 1) / PositionSet::WORD_POSITIONS;
  words_ = (setWords_ + BITS - 1) / BITS;
  bits_ = obtainLargeBlock<uint64_t>(words_);
  if (!bits_) return false;
  std::fill(bits_.get(), bits_.get() + words_, ~uint64_t{0});
  return true;
}

size_t SetSummary::refresh(const PositionSet& set, size_t first, size_t end) {
  size_t left = 0;
  for (size_t word = first; word < end; ++word) {
    uint64_t bits = bits_[word];
    for (uint64_t marked = bits; marked != 0; marked &= marked - 1) {
      const auto bit = static_cast<size_t>(std::countr_zero(marked));
      const size_t setWord = word * BITS + bit;
      // The set's last word may be partly past its positions, which are never in it.
      const bool full = setWord + 1 < setWords_ && set.wordShared(setWord) == ~uint64_t{0};
      if (full) bits &= ~(uint64_t{1} << bit);
    }
    bits_[word] = bits;
    // Bits past the last set word stay set and count too: with 4097 positions, view word 1 always
    // adds 64.
    left += static_cast<size_t>(std::popcount(bits));
  }
  return left;
}

}  // namespace laby
