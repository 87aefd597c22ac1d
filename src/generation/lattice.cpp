#include <cstring>

#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"

namespace laby {

namespace {

// From about 2048 x 2048 on; below, starting the threads costs more than they give.
constexpr int64_t PARALLEL_LATTICE_POSITIONS = int64_t{1} << 22;

}  // namespace

int32_t Maze::prepareLattice() {
  if (!isValidSize(width, height)) return RESULT_BAD_SIZE;
  if (!cells) {
    const int64_t positions = static_cast<int64_t>(width) * height;
    return positions > MAX_POSITIONS ? RESULT_TOO_LARGE : RESULT_NO_MEMORY;
  }
  // Each position is written once and only its own coordinates decide its code, so the order
  // cannot show in the result. There are two kinds of rows: all walls, and passages at odd x
  // between walls. The first row of passages is laid position by position and copied to the
  // others. A large grid is laid on every thread, which also shares out the first touch of its
  // pages, the larger part of the cost.
  const auto rowBytes = static_cast<size_t>(width);
  uint8_t* const passageRow = &cells[static_cast<size_t>(index(0, 1))];
  for (int32_t x = 0; x < width; ++x) passageRow[x] = x % 2 == 1 ? CELL_OPEN : CELL_WALL;
  const bool large = static_cast<int64_t>(width) * height >= PARALLEL_LATTICE_POSITIONS;
#pragma omp parallel for schedule(static) if (large)
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = &cells[static_cast<size_t>(index(0, y))];
    if (y % 2 == 0) {
      std::memset(row, CELL_WALL, rowBytes);
    } else if (y != 1) {
      std::memcpy(row, passageRow, rowBytes);
    }
  }
  return RESULT_OK;
}

}  // namespace laby
