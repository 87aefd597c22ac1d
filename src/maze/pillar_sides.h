#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace laby {

// For each pillar of the maze (a position with both coordinates even), how many of its four
// sides are open, counted up to two. A pillar can only be opened between two open sides on
// opposite sides of it, so while fewer than two are open an attempt there has nothing to look
// at; generation counts the sides as it opens walls instead of reading four cells on every
// attempt at a pillar. Counts only grow. Two bits per pillar, about 1/16 byte per position.
class PillarSides {
 public:
  PillarSides() = default;

  PillarSides(const PillarSides&) = delete;
  PillarSides& operator=(const PillarSides&) = delete;

  // Obtains zero counts for the pillars of a grid `width` positions wide and `height` high.
  // False when the storage cannot be had.
  bool reserve(int32_t width, int32_t height);

  // Whether at least two sides of the pillar at (x, y) are open.
  bool twoOpen(int32_t x, int32_t y) const {
    const size_t pillar = index(x, y);
    return (words_[pillar / PER_WORD] >> (pillar % PER_WORD * 2) & 2) != 0;
  }

  // Counts one more open side of the pillar at (x, y).
  void addOpenSide(int32_t x, int32_t y) {
    const size_t pillar = index(x, y);
    uint64_t& word = words_[pillar / PER_WORD];
    const unsigned shift = static_cast<unsigned>(pillar % PER_WORD * 2);
    // 0 becomes 1, and 1 becomes 2 or 3: from then on the pillar has two open sides.
    word |= ((word >> shift & 1) + 1) << shift;
  }

 private:
  static constexpr size_t PER_WORD = 32;

  size_t index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y / 2) * columns_ + static_cast<size_t>(x / 2);
  }

  size_t columns_ = 0;
  std::unique_ptr<uint64_t[]> words_;
};

}  // namespace laby
