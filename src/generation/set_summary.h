#pragma once

#include <cstddef>
#include <cstdint>

#include "generation/position_set.h"
#include "platform/large_block.h"

namespace laby {

// A coarse view of a PositionSet that only ever grows: one bit per word of the set, clear once
// every position of that word is in the set. Near the end of a generation almost every position
// drawn is settled, and the set's words, one cache line for every 512 positions, are read at
// random; this view is 64 times smaller (a 64-bit word for 4096 positions, 128 KiB at 8001 ×
// 8001), so it stays in a core's own cache, and most draws need nothing else.
//
// A clear bit is true for good, since the set never loses a position; a set bit only means
// "look at the set". So a view refreshed at any time, even while other threads insert into the
// set, never hides a position that is not in it. The bit of the set's last word, which may
// reach past its positions, is never cleared.
class SetSummary {
 public:
  SetSummary() = default;

  SetSummary(const SetSummary&) = delete;
  SetSummary& operator=(const SetSummary&) = delete;

  // Obtains the view of a set of `positions` positions, every bit set. False when the storage
  // cannot be had.
  bool reserve(size_t positions);

  // The view's words, one for 64 words of the set, and the set's words.
  size_t words() const { return words_; }
  size_t setWords() const { return setWords_; }

  // Clears the bits of words first … end − 1 of the view whose words of `set` are full, and
  // answers how many of their bits are left set. Only the set's words still marked are read.
  // Threads may refresh distinct stretches at once; no one may test meanwhile.
  size_t refresh(const PositionSet& set, size_t first, size_t end);

  // Whether `position` may be outside the set: false only when it is in it.
  bool mayMiss(size_t position) const {
    const size_t setWord = position / PositionSet::WORD_POSITIONS;
    return (bits_[setWord / BITS] >> (setWord % BITS) & 1) != 0;
  }

 private:
  static constexpr size_t BITS = 64;

  LargeBlock<uint64_t> bits_;
  size_t words_ = 0;
  size_t setWords_ = 0;
};

}  // namespace laby
