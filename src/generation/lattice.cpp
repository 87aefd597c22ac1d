#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"

namespace laby {

int32_t Maze::prepareLattice() {
  if (!isValidSize(width, height)) return RESULT_BAD_SIZE;
  if (!cells) {
    const int64_t positions = static_cast<int64_t>(width) * height;
    return positions > MAX_POSITIONS ? RESULT_TOO_LARGE : RESULT_NO_MEMORY;
  }
  // Row by row, in memory order; each position is written once and only its own
  // coordinates decide its code, so the order cannot show in the result.
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = &cells[static_cast<size_t>(index(0, y))];
    const bool passageRow = y % 2 == 1;
    for (int32_t x = 0; x < width; ++x) {
      row[x] = passageRow && x % 2 == 1 ? CELL_OPEN : CELL_WALL;
    }
  }
  return RESULT_OK;
}

}  // namespace laby
