#include <algorithm>
#include <array>
#include <cstring>

#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"
#include "platform/fresh_pages.h"

namespace laby {

namespace {

// Lays positions [begin, end) of the lattice: rows of walls, and rows of passages at odd x
// between walls. Only a position's own coordinates decide its code, so the lattice is the same
// whatever ranges it is laid in.
void layPositions(const Maze& maze, size_t begin, size_t end) {
  // A row of passages, from any even column, is this pattern over and over.
  constexpr size_t PATTERN_BYTES = 4096;
  static constexpr std::array<uint8_t, PATTERN_BYTES + 1> PATTERN = [] {
    std::array<uint8_t, PATTERN_BYTES + 1> pattern{};
    for (size_t x = 0; x < pattern.size(); ++x) pattern[x] = x % 2 == 1 ? CELL_OPEN : CELL_WALL;
    return pattern;
  }();
  const auto width = static_cast<size_t>(maze.width);
  uint8_t* const cells = maze.cells.get();
  while (begin < end) {
    const size_t x = begin % width;
    const size_t rowEnd = std::min(end, begin + (width - x));
    if (begin / width % 2 == 0) {
      std::memset(cells + begin, CELL_WALL, rowEnd - begin);
      begin = rowEnd;
      continue;
    }
    for (size_t column = x; begin < rowEnd;) {
      const size_t bytes = std::min(rowEnd - begin, PATTERN_BYTES);
      std::memcpy(cells + begin, PATTERN.data() + column % 2, bytes);
      begin += bytes;
      column += bytes;
    }
  }
}

}  // namespace

int32_t Maze::prepareLattice(int threads) {
  if (!isValidSize(width, height)) return RESULT_BAD_SIZE;
  const int64_t positions = static_cast<int64_t>(width) * height;
  if (!cells) return positions > MAX_POSITIONS ? RESULT_TOO_LARGE : RESULT_NO_MEMORY;
  // One byte per position: a page of the cells is a page of positions.
  layByPages(static_cast<size_t>(positions), threads,
             [&](size_t begin, size_t end) { layPositions(*this, begin, end); });
  return RESULT_OK;
}

}  // namespace laby
