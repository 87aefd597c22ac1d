#include "maze/generation.h"

#include <memory>
#include <new>

#include "maze/maze.h"
#include "maze/result.h"
#include "platform/console.h"

namespace laby {

void numberZones(const Maze& maze, int32_t* zoneGrid, ZoneMap& zoneMap) {
  int32_t zone = 0;
  for (int32_t x = 0; x < maze.width; ++x) {
    for (int32_t y = 0; y < maze.height; ++y) {
      const int32_t position = maze.index(x, y);
      if (maze.cells[static_cast<size_t>(position)] != CELL_OPEN) {
        zoneGrid[position] = -1;
      } else {
        zoneGrid[position] = zone;
        zoneMap.create(zone);
        ++zone;
      }
    }
  }
}

int32_t Maze::generate(Console& console) {
  const int32_t lattice = prepareLattice();
  if (lattice != RESULT_OK) return lattice;

  // Declared first so that it outlives the zone grid, which is released before it.
  ZoneMap zoneMap;
  const size_t positions = static_cast<size_t>(width) * static_cast<size_t>(height);
  const std::unique_ptr<int32_t[]> zoneGrid(new (std::nothrow) int32_t[positions]);
  if (!zoneGrid) return RESULT_NO_MEMORY;
  const int32_t passages = ((width - 1) / 2) * ((height - 1) / 2);
  if (!zoneMap.reserve(passages)) return RESULT_NO_MEMORY;

  numberZones(*this, zoneGrid.get(), zoneMap);

  int32_t zoneCount = static_cast<int32_t>(zoneMap.size());
  while (zoneCount != 1) removeRandomWall(zoneGrid.get(), zoneMap, zoneCount, console);
  return RESULT_OK;
}

void Maze::removeRandomWall(int32_t* zoneGrid, ZoneMap& zoneMap, int32_t& zoneCount,
                            Console& console) {
  // Two statements: x must be drawn before y.
  const int32_t x = drawCoordinate(width - 2);
  const int32_t y = drawCoordinate(height - 2);
  const int32_t position = index(x, y);
  if (cells[position] == CELL_OPEN) return;

  int32_t id[4];
  int32_t root[4];
  for (int32_t k = 0; k < 4; ++k) {
    id[k] = zoneGrid[index(x + NEIGHBOUR_DX[k], y + NEIGHBOUR_DY[k])];
    root[k] = id[k] == -1 ? -1 : findZoneRoot(id[k], zoneMap);
  }

  // The pair kept is the one with the largest i that has any, and the smallest j for it.
  int32_t pairI = -1;
  int32_t pairJ = -1;
  for (int32_t i = 0; i < 4; ++i) {
    if (root[i] == -1) continue;
    for (int32_t j = i + 1; j < 4; ++j) {
      if (root[j] != -1 && root[j] != root[i]) {
        pairI = i;
        pairJ = j;
        break;
      }
    }
  }
  if (pairI == -1) return;

  console.progress(zoneCount);
  cells[position] = CELL_OPEN;
  zoneGrid[position] = id[pairJ];
  zoneMap.link(root[pairI], root[pairJ]);
  --zoneCount;
}

}  // namespace laby
