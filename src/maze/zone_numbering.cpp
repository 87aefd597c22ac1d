#include "maze/zone_numbering.h"

#include "maze/maze.h"
#include "maze/zone_map.h"

namespace laby {

void numberZones(const Maze& maze, int32_t* zoneGrid, ZoneMap& zoneMap) {
  const int32_t rows = (maze.height - 1) / 2;
  const int32_t columns = (maze.width - 1) / 2;
  // In memory order, with the numbers a count down each column gives.
  for (int32_t y = 0; y < maze.height; ++y) {
    int32_t* row = zoneGrid + maze.index(0, y);
    const uint8_t* cells = &maze.cells[static_cast<size_t>(maze.index(0, y))];
    for (int32_t x = 0; x < maze.width; ++x) {
      row[x] = cells[x] == CELL_OPEN ? passageZone(x, y, rows) : -1;
    }
  }
  for (int32_t zone = 0; zone < rows * columns; ++zone) zoneMap.create(zone);
}

}  // namespace laby
