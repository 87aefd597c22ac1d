#include <cstring>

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
  // coordinates decide its code, so the order cannot show in the result. There are two kinds
  // of rows: all walls, and passages at odd x between walls. The first row of a passage is laid
  // position by position and copied to the others.
  const auto rowBytes = static_cast<size_t>(width);
  const uint8_t* passageRow = nullptr;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = &cells[static_cast<size_t>(index(0, y))];
    if (y % 2 == 0) {
      std::memset(row, CELL_WALL, rowBytes);
    } else if (passageRow != nullptr) {
      std::memcpy(row, passageRow, rowBytes);
    } else {
      for (int32_t x = 0; x < width; ++x) row[x] = x % 2 == 1 ? CELL_OPEN : CELL_WALL;
      passageRow = row;
    }
  }
  return RESULT_OK;
}

}  // namespace laby
