#include "maze/generation.h"

#include <memory>
#include <new>

#include "maze/attempt_queue.h"
#include "maze/generation_marks.h"
#include "maze/maze.h"
#include "maze/pillar_sides.h"
#include "maze/position_set.h"
#include "maze/result.h"
#include "maze/zone_numbering.h"
#include "platform/console.h"

namespace laby {

bool settlePassages(const Maze& maze, PositionSet& settled) {
  if (!settled.reserve(static_cast<size_t>(maze.width) * static_cast<size_t>(maze.height))) {
    return false;
  }
  for (int32_t y = 1; y < maze.height; y += 2) {
    for (int32_t x = 1; x < maze.width; x += 2) {
      settled.insert(static_cast<size_t>(maze.index(x, y)));
    }
  }
  return true;
}

int32_t Maze::generate(Console& console) {
  const int32_t lattice = prepareLattice();
  if (lattice != RESULT_OK) return lattice;

  // Declared first so that it outlives the zone grid, which is released before it.
  ZoneMap zoneMap;
  const size_t positions = static_cast<size_t>(width) * static_cast<size_t>(height);
  const std::unique_ptr<int32_t[]> zoneGrid(new (std::nothrow) int32_t[positions]);
  if (!zoneGrid) return RESULT_NO_MEMORY;
  if (!zoneMap.reserve(((width - 1) / 2) * ((height - 1) / 2))) return RESULT_NO_MEMORY;
  GenerationMarks marks;
  if (!settlePassages(*this, marks.settled) || !marks.pillarSides.reserve(width, height)) {
    return RESULT_NO_MEMORY;
  }
  numberZones(*this, zoneGrid.get(), zoneMap);

  int32_t zoneCount = static_cast<int32_t>(zoneMap.size());
  if (zoneCount == 1) return RESULT_OK;
  AttemptQueue attempts(*this, marks, zoneMap);
  while (zoneCount != 1) {
    removeRandomWall(zoneGrid.get(), zoneMap, zoneCount, marks, attempts, console);
  }
  attempts.rewind();
  return RESULT_OK;
}

// An attempt opens a wall when two of its neighbours are open and in different zones, and the
// only pairs that can differ are opposite ones: the two passages beside a row or column wall,
// or two opened walls on opposite sides of a pillar (two open walls that meet at a corner
// share that corner's passage, and an open pillar beside a row or column wall is in one zone
// with both its passages). So a row or column wall needs two root lookups, and a pillar needs
// looking at only once two of its sides are open. Where the evaluation can tell that the
// position will never qualify, because zones only ever merge, it settles the position.
void Maze::removeRandomWall(int32_t* zoneGrid, ZoneMap& zoneMap, int32_t& zoneCount,
                            GenerationMarks& marks, AttemptQueue& attempts, Console& console) {
  const AttemptQueue::Attempt& attempt = attempts.next();
  const int32_t x = attempt.x;
  const int32_t y = attempt.y;
  const int32_t position = attempt.position;

  // The pair found: neighbour j's zone number goes to the opened wall, and its root is linked
  // under neighbour i's root, i coming before j in the order left, right, up, down.
  int32_t rootI = 0;
  int32_t rootJ = 0;
  int32_t idJ = 0;
  const int32_t rows = (height - 1) / 2;
  auto settle = [&] { marks.settled.insert(static_cast<size_t>(position)); };
  const bool rowWall = x % 2 == 0 && y % 2 == 1;
  const bool columnWall = x % 2 == 1;

  if (rowWall || columnWall) {
    const int32_t idI = rowWall ? passageZone(x - 1, y, rows) : passageZone(x, y - 1, rows);
    idJ = rowWall ? passageZone(x + 1, y, rows) : passageZone(x, y + 1, rows);
    rootI = findZoneRoot(idI, zoneMap);
    rootJ = findZoneRoot(idJ, zoneMap);
    if (rootI == rootJ) return settle();
  } else {
    bool sideOpen[4];
    int32_t side[4];
    for (int32_t k = 0; k < 4; ++k) {
      side[k] = index(x + NEIGHBOUR_DX[k], y + NEIGHBOUR_DY[k]);
      sideOpen[k] = cells[static_cast<size_t>(side[k])] == CELL_OPEN;
    }
    const bool across = sideOpen[0] && sideOpen[1];
    const bool along = sideOpen[2] && sideOpen[3];
    // Two open sides that meet at a corner, or three or four: all in one zone, for good.
    if (across == along || sideOpen[0] + sideOpen[1] + sideOpen[2] + sideOpen[3] > 2) {
      return settle();
    }
    // An open side is in one zone with the passages it joins: the side left of the pillar
    // with the passage above it and left, and so on. Only an opened pillar needs the zone
    // number stored for its second side.
    rootI = findZoneRoot(passageZone(x - 1, y - 1, rows), zoneMap);
    rootJ = findZoneRoot(across ? passageZone(x + 1, y - 1, rows) : passageZone(x - 1, y + 1, rows),
                         zoneMap);
    if (rootI == rootJ) return settle();
    idJ = zoneGrid[across ? side[1] : side[3]];
  }

  console.progress(zoneCount);
  cells[static_cast<size_t>(position)] = CELL_OPEN;
  zoneGrid[position] = idJ;
  zoneMap.link(rootI, rootJ);
  --zoneCount;
  settle();
  // The pillars beside an opened row or column wall gain an open side.
  if (rowWall) {
    marks.pillarSides.addOpenSide(x, y - 1);
    marks.pillarSides.addOpenSide(x, y + 1);
  } else if (columnWall) {
    marks.pillarSides.addOpenSide(x - 1, y);
    marks.pillarSides.addOpenSide(x + 1, y);
  }
}

}  // namespace laby
