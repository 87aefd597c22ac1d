#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/large_block.h"
#include "platform/prefetch.h"

namespace laby {

// What the open sides of a pillar leave an attempt there. CLOSED: fewer than two sides
// open, so nothing to look at yet. SETTLED: two open sides that meet at a corner, or three or
// four, all in one zone for good, so never anything. ACROSS or ALONG: exactly the left and
// right sides, or the up and down sides, are open, and the pillar opens if they are in
// different zones.
enum class PillarCase : uint8_t { CLOSED, SETTLED, ACROSS, ALONG };

// The case of each set of open sides, bit k standing for neighbour k (left, right, up, down).
constexpr std::array<PillarCase, 16> PILLAR_CASES = [] {
  std::array<PillarCase, 16> cases{};
  for (uint32_t sides = 0; sides < 16; ++sides) {
    const uint32_t open = (sides & 1) + (sides >> 1 & 1) + (sides >> 2 & 1) + (sides >> 3 & 1);
    if (open < 2) {
      cases[sides] = PillarCase::CLOSED;
    } else if (sides == 0b0011) {
      cases[sides] = PillarCase::ACROSS;
    } else if (sides == 0b1100) {
      cases[sides] = PillarCase::ALONG;
    } else {
      cases[sides] = PillarCase::SETTLED;
    }
  }
  return cases;
}();

// For each pillar of the maze (a position with both coordinates even), which of its four
// sides are open: one bit per side, bit k for neighbour k in generation's order (left, right,
// up, down). A pillar can only be opened between two open sides on opposite sides of it, and
// which sides are open decides whether it can; generation records the sides as it opens the
// walls beside pillars, instead of reading four cells on every attempt at a pillar. Sides
// only ever open. Four bits per pillar, about 1/8 byte per position.
class PillarSides {
 public:
  PillarSides() = default;

  PillarSides(const PillarSides&) = delete;
  PillarSides& operator=(const PillarSides&) = delete;

  // Obtains the sides of the pillars of a grid `width` positions wide and `height` high, and
  // of the border positions with both coordinates even, all closed. False when the storage
  // cannot be had.
  bool reserve(int32_t width, int32_t height);

  // The number of the pillar at (x, y), or of the pillar above and left of any other position:
  // what the operations below take. The pillars beside a row wall at (x, y) are pillarAt(x, y)
  // and the one a row of pillars further; those beside a column wall, pillarAt(x, y) and the
  // next one.
  size_t pillarAt(int32_t x, int32_t y) const {
    // Coordinates are never negative, so halving them is a shift.
    return static_cast<size_t>(y >> 1) * columns_ + static_cast<size_t>(x >> 1);
  }

  // How far apart the numbers of two pillars one above the other are.
  size_t rowStride() const { return columns_; }

  // The open sides of a pillar: bit k is set when neighbour k is open.
  uint32_t openSides(size_t pillar) const {
    return static_cast<uint32_t>(words_[pillar / PER_WORD] >> (pillar % PER_WORD * 4)) & 0xF;
  }
  uint32_t openSides(int32_t x, int32_t y) const { return openSides(pillarAt(x, y)); }

  // What the open sides of a pillar leave an attempt there.
  PillarCase pillarCase(size_t pillar) const { return PILLAR_CASES[openSides(pillar)]; }
  PillarCase pillarCase(int32_t x, int32_t y) const { return pillarCase(pillarAt(x, y)); }

  // Asks the processor to bring the sides of a pillar into the cache.
  void prefetch(size_t pillar) const { prefetchForRead(&words_[pillar / PER_WORD]); }
  void prefetch(int32_t x, int32_t y) const { prefetch(pillarAt(x, y)); }

  // Records that neighbour `side` of a pillar is open.
  void open(size_t pillar, int32_t side) {
    words_[pillar / PER_WORD] |= uint64_t{1} << (pillar % PER_WORD * 4 + static_cast<size_t>(side));
  }
  void open(int32_t x, int32_t y, int32_t side) { open(pillarAt(x, y), side); }

 private:
  static constexpr size_t PER_WORD = 16;

  size_t columns_ = 0;
  LargeBlock<uint64_t> words_;
};

}  // namespace laby
