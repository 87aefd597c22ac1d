#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/large_block.h"
#include "platform/prefetch.h"

namespace laby {

// A set of maze positions, one bit per position of the grid, starting empty. Generation keeps
// its settled positions in one: positions where an attempt can no longer change anything,
// because they are open or because their neighbours can never again belong to different zones
// (zones only ever merge). Most attempts on a large maze end after reading one bit of this
// compact set instead of the cells and the zone registry.
class PositionSet {
 public:
  PositionSet() = default;

  PositionSet(const PositionSet&) = delete;
  PositionSet& operator=(const PositionSet&) = delete;

  // Obtains an empty set for `positions` positions. False when the storage cannot be had.
  bool reserve(size_t positions);

  bool contains(size_t position) const {
    return (words_[position / BITS] >> (position % BITS) & 1) != 0;
  }

  void insert(size_t position) { words_[position / BITS] |= uint64_t{1} << (position % BITS); }

  // Inserts every other position from `first` up to `end`: first, first + 2, … A word at a
  // time, so that a row of passages costs a few dozen writes rather than one per passage.
  void insertEveryOther(size_t first, size_t end);

  // Word `word` of the set: bit i tells whether position WORD_POSITIONS × word + i is in it, so
  // that a scan passes over 64 at a time; and the insertion of the positions of word `word`
  // whose bits are set in `positions`, in one operation.
  static constexpr size_t WORD_POSITIONS = 64;
  uint64_t wordAt(size_t word) const { return words_[word]; }
  void insertWord(size_t word, uint64_t positions) { words_[word] |= positions; }

  // The same for a set that several threads use at once: one may insert while others test.
  bool containsShared(size_t position) const {
    return (word(position).load(std::memory_order_relaxed) >> (position % BITS) & 1) != 0;
  }
  void insertShared(size_t position) {
    word(position).fetch_or(uint64_t{1} << (position % BITS), std::memory_order_relaxed);
  }

  uint64_t wordShared(size_t word) const {
    return std::atomic_ref<uint64_t>(words_[word]).load(std::memory_order_relaxed);
  }
  void insertWordShared(size_t word, uint64_t positions) {
    std::atomic_ref<uint64_t>(words_[word]).fetch_or(positions, std::memory_order_relaxed);
  }

  // Asks the processor to bring the bit of `position` into the cache ahead of its test.
  void prefetch(size_t position) const { prefetchForRead(&words_[position / BITS]); }
  // The same ahead of an insertion, which then need not wait for the word.
  void prefetchForInsert(size_t position) const { prefetchForWrite(&words_[position / BITS]); }

 private:
  static constexpr size_t BITS = WORD_POSITIONS;

  std::atomic_ref<uint64_t> word(size_t position) const {
    return std::atomic_ref<uint64_t>(words_[position / BITS]);
  }

  LargeBlock<uint64_t> words_;
};

}  // namespace laby
