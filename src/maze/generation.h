#pragma once

#include <cstdint>

#include "platform/random.h"

namespace laby {

class Maze;
class ZoneMap;

// The four neighbours of a position, in the order generation examines them: left, right,
// up, down. Neighbour k of (x, y) is (x + NEIGHBOUR_DX[k], y + NEIGHBOUR_DY[k]).
constexpr int32_t NEIGHBOUR_DX[4] = {-1, 1, 0, 0};
constexpr int32_t NEIGHBOUR_DY[4] = {0, 0, -1, 1};

// The widest interior that one value of the generator covers: values 0 … RANDOM_MAX.
constexpr int32_t SINGLE_DRAW_SPAN = RANDOM_MAX + 1;

// Draws a coordinate in 1 … interior. Up to SINGLE_DRAW_SPAN one value of the generator is
// enough; a wider interior takes two, high part first, so that every interior position of
// every accepted size can be drawn.
inline int32_t drawCoordinate(int32_t interior) {
  int32_t value = drawRandom();
  if (interior > SINGLE_DRAW_SPAN) value = value * SINGLE_DRAW_SPAN + drawRandom();
  return value % interior + 1;
}

// Gives every passage of a freshly laid lattice its own zone, numbered down each column, one
// column after the other, and -1 to every wall in `zoneGrid` (indexed like the cells).
void numberZones(const Maze& maze, int32_t* zoneGrid, ZoneMap& zoneMap);

}  // namespace laby
