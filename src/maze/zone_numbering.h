#pragma once

#include <cstdint>

namespace laby {

class Maze;
class ZoneMap;

// The zone number of the lattice passage at (x, y), both odd: passages are numbered down
// each column, one column after the other, `rows` = (height - 1) / 2 to a column.
constexpr int32_t passageZone(int32_t x, int32_t y, int32_t rows) { return (x / 2) * rows + y / 2; }

// Gives every passage of a freshly laid lattice its own zone, created in the registry in
// increasing order, and -1 to every wall in `zoneGrid` (indexed like the cells).
void numberZones(const Maze& maze, int32_t* zoneGrid, ZoneMap& zoneMap);

}  // namespace laby
