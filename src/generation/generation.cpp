#include "generation/generation.h"

#include "generation/attempt_queue.h"
#include "generation/coordinate_draw.h"
#include "generation/generation_marks.h"
#include "generation/pillar_sides.h"
#include "generation/position_set.h"
#include "generation/zone_grid.h"
#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"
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

int32_t refuseSize(int32_t width, int32_t height) {
  if (!isValidSize(width, height)) return RESULT_BAD_SIZE;
  if (int64_t{width} * height > MAX_POSITIONS) return RESULT_TOO_LARGE;
  // With more interior positions than attempts in a cycle of the draws, some positions can
  // never be drawn.
  const int64_t interior = (int64_t{width} - 2) * (int64_t{height} - 2);
  if (static_cast<uint64_t>(interior) > drawCycle(width, height)) return RESULT_TOO_LARGE;
  return RESULT_OK;
}

int32_t Maze::generate(Console& console) {
  // Refused before anything is laid or obtained; prepareLattice tells the rest apart.
  const int32_t refused = refuseSize(width, height);
  if (refused == RESULT_TOO_LARGE) return refused;
  const uint64_t cycle = drawCycle(width, height);
  const int32_t lattice = prepareLattice();
  if (lattice != RESULT_OK) return lattice;

  const ZoneGrid zoneGrid(*this);
  ZoneMap zoneMap;
  if (!zoneMap.reserve(zoneGrid.passages())) return RESULT_NO_MEMORY;
  GenerationMarks marks;
  if (!settlePassages(*this, marks.settled) || !marks.pillarSides.reserve(width, height)) {
    return RESULT_NO_MEMORY;
  }
  numberZones(zoneGrid, zoneMap);

  int32_t zoneCount = static_cast<int32_t>(zoneMap.size());
  if (zoneCount == 1) return RESULT_OK;
  AttemptQueue attempts(*this, zoneGrid, marks, zoneMap, cycle);
  while (zoneCount != 1 && !attempts.stalled()) {
    removeRandomWall(zoneGrid, zoneMap, zoneCount, marks, attempts, console);
  }
  // A whole cycle of the draws without a wall opened: the next cycles repeat it on the same
  // maze, so the walls still needed are among the positions the draws never reach.
  if (attempts.stalled()) return RESULT_TOO_LARGE;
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
void Maze::removeRandomWall(const ZoneGrid& zoneGrid, ZoneMap& zoneMap, int32_t& zoneCount,
                            GenerationMarks& marks, AttemptQueue& attempts, Console& console) {
  const AttemptQueue::Attempt* const attempt = attempts.next();
  if (attempt == nullptr) return;
  const int32_t x = attempt->x;
  const int32_t y = attempt->y;
  const int32_t position = attempt->position;

  // The roots of the pair found, i coming before j in the order left, right, up, down; their
  // sets are joined. The opened wall takes neighbour j's zone number, which the zone grid
  // gives from its open cell.
  int32_t rootI = 0;
  int32_t rootJ = 0;
  auto settle = [&] { marks.settled.insert(static_cast<size_t>(position)); };
  const bool rowWall = (x & 1) == 0 && (y & 1) == 1;
  const bool columnWall = (x & 1) == 1;

  if (rowWall || columnWall) {
    // The queue has worked out the two passages' zones.
    rootI = findZoneRoot(attempt->zoneBefore, zoneMap);
    rootJ = findZoneRoot(attempt->zoneAfter, zoneMap);
    if (rootI == rootJ) return settle();
  } else {
    const PillarCase pillar = marks.pillarSides.pillarCase(x, y);
    // Two open sides that meet at a corner, or three or four: all in one zone, for good.
    if (pillar == PillarCase::SETTLED) return settle();
    const auto [first, second] = zoneGrid.pillarZones(x, y, pillar == PillarCase::ACROSS);
    rootI = findZoneRoot(first, zoneMap);
    rootJ = findZoneRoot(second, zoneMap);
    if (rootI == rootJ) return settle();
  }

  attempts.noteOpening(*attempt);
  console.progress(zoneCount);
  cells[static_cast<size_t>(position)] = CELL_OPEN;
  zoneMap.join(rootI, rootJ);
  --zoneCount;
  settle();
  // The pillars beside an opened row or column wall gain an open side.
  if (rowWall) {
    marks.pillarSides.open(x, y - 1, NEIGHBOUR_DOWN);
    marks.pillarSides.open(x, y + 1, NEIGHBOUR_UP);
  } else if (columnWall) {
    marks.pillarSides.open(x - 1, y, NEIGHBOUR_RIGHT);
    marks.pillarSides.open(x + 1, y, NEIGHBOUR_LEFT);
  }
}

}  // namespace laby
