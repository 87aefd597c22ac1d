#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "maze/cell.h"
#include "maze/maze.h"

namespace laby {

class ZoneMap;

// How a zone grid numbers the passages: down each column, one column after the other, as
// generation is defined, or along each row.
enum class ZoneOrder : uint8_t { DOWN_COLUMNS, ALONG_ROWS };

// The zone number of every position of a maze being generated, indexed like the cells: -1 at
// a wall, and at an open position the number of the zone it was given or opened into.
//
// The numbers need no storage of their own. Passages are numbered down each column, one
// column after the other, so the passage at (x, y) has (x / 2) * rows + y / 2, rows being
// (height - 1) / 2. An opened wall takes the number of the second neighbour of its pair,
// which is always the passage right of or below it, or for a pillar the opened wall right of
// or below it, and that wall's number is in turn the passage right of and below the pillar.
// In every case it is (x / 2) * rows + y / 2 again: one formula for every open position,
// whose cells the grid reads.
//
// Which number a passage has shows in no output, only whether two zones share a root does,
// so a grid may also number the passages along each row instead (ZoneOrder::ALONG_ROWS),
// (y / 2) * columns + x / 2, with the same property. The engine on many threads does: there
// the zones of a stretch of rows, which one thread evaluates round after round, are one
// stretch of the registry. The order is a parameter of the type, so that a number takes one
// multiplication whichever it is.
//
// The grid reads the maze it was made for and must not outlive it.
template <ZoneOrder ORDER>
class BasicZoneGrid {
 public:
  explicit BasicZoneGrid(const Maze& maze)
      : maze_(maze), step_(ORDER == ZoneOrder::DOWN_COLUMNS ? rowsOf(maze) : columnsOf(maze)) {}

  BasicZoneGrid(const BasicZoneGrid&) = delete;
  BasicZoneGrid& operator=(const BasicZoneGrid&) = delete;

  // The number of passages of the lattice, which is the number of zones: N.
  int32_t passages() const { return columnsOf(maze_) * rowsOf(maze_); }

  // The zone number the position (x, y) has or would have once open. Coordinates are never
  // negative, so halving them is a shift.
  int32_t number(int32_t x, int32_t y) const {
    if constexpr (ORDER == ZoneOrder::DOWN_COLUMNS) return (x >> 1) * step_ + (y >> 1);
    return (y >> 1) * step_ + (x >> 1);
  }

  // The zones an attempt at the interior position (x, y), other than a passage, looks up: for a
  // row or column wall its two passages (left and right, or above and below), for a pillar the
  // two passages above it, which stand for its upper side and, when it opens across, for its
  // left and right sides. By arithmetic on the kind, with no branch: whether an attempt is at a
  // pillar is as good as random.
  std::pair<int32_t, int32_t> attemptZones(int32_t x, int32_t y) const {
    const bool pillar = ((x | y) & 1) == 0;
    const bool rowWall = (x & 1) == 0;
    return {number(x - rowWall, y - !rowWall - pillar), number(x + rowWall, y + !rowWall - pillar)};
  }

  // The zones of the two passages that the pillar at (x, y) joins when it opens: the one above
  // and left of it, and the one above and right when it opens across (between its left and
  // right sides) or below and left when it opens along (between its upper and lower sides).
  // An open side is in one zone with both passages it joins, so these stand for the sides.
  std::pair<int32_t, int32_t> pillarZones(int32_t x, int32_t y, bool across) const {
    return {number(x - 1, y - 1), across ? number(x + 1, y - 1) : number(x - 1, y + 1)};
  }

  // The entry at (x, y): -1 at a wall, the zone number at an open position.
  int32_t at(int32_t x, int32_t y) const {
    return maze_.cells[static_cast<size_t>(maze_.index(x, y))] == CELL_OPEN ? number(x, y) : -1;
  }

 private:
  // The passages of a row of the lattice, and of a column.
  static int32_t columnsOf(const Maze& maze) { return (maze.width - 1) / 2; }
  static int32_t rowsOf(const Maze& maze) { return (maze.height - 1) / 2; }

  const Maze& maze_;
  // What a zone number grows by from one column of passages to the next, down each column, or
  // from one row to the next, along each row.
  const int32_t step_;
};

// The grid as generation is defined, and the one of the engine on many threads.
using ZoneGrid = BasicZoneGrid<ZoneOrder::DOWN_COLUMNS>;
using RowZoneGrid = BasicZoneGrid<ZoneOrder::ALONG_ROWS>;

// Gives every passage of the lattice its own zone: creates zones 0 … N - 1 in the registry,
// in increasing order, each its own root.
void numberZones(const ZoneGrid& zoneGrid, ZoneMap& zoneMap);

}  // namespace laby
