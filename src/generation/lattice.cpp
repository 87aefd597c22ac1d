#include <algorithm>
#include <array>
#include <cstring>

#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"
#include "platform/fresh_pages.h"

namespace laby {

// Rows of walls, and rows of passages at odd x between walls.
void Maze::layLattice(size_t begin, size_t end) {
  // A row of passages, from any even column, is this pattern over and over.
  constexpr size_t PATTERN_BYTES = 4096;
  static constexpr std::array<uint8_t, PATTERN_BYTES + 1> PATTERN = [] {
    std::array<uint8_t, PATTERN_BYTES + 1> pattern{};
    for (size_t x = 0; x < pattern.size(); ++x) pattern[x] = x % 2 == 1 ? CELL_OPEN : CELL_WALL;
    return pattern;
  }();
  const auto rowBytes = static_cast<size_t>(width);
  uint8_t* const codes = cells.get();
  while (begin < end) {
    const size_t x = begin % rowBytes;
    const size_t rowEnd = std::min(end, begin + (rowBytes - x));
    if (begin / rowBytes % 2 == 0) {
      std::memset(codes + begin, CELL_WALL, rowEnd - begin);
      begin = rowEnd;
      continue;
    }
    for (size_t column = x; begin < rowEnd;) {
      const size_t bytes = std::min(rowEnd - begin, PATTERN_BYTES);
      std::memcpy(codes + begin, PATTERN.data() + column % 2, bytes);
      begin += bytes;
      column += bytes;
    }
  }
}

int32_t Maze::checkLattice() const {
  if (!isValidSize(width, height)) return RESULT_BAD_SIZE;
  if (!cells) {
    return static_cast<int64_t>(width) * height > MAX_POSITIONS ? RESULT_TOO_LARGE
                                                                : RESULT_NO_MEMORY;
  }
  return RESULT_OK;
}

int32_t Maze::prepareLattice(int threads) {
  const int32_t checked = checkLattice();
  if (checked != RESULT_OK) return checked;
  // One byte per position: a page of the cells is a page of positions.
  layByPages(static_cast<size_t>(width) * static_cast<size_t>(height), threads,
             [&](size_t begin, size_t end) { layLattice(begin, end); });
  return RESULT_OK;
}

}  // namespace laby
