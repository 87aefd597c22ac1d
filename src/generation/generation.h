#pragma once

// The generation engine: Maze::prepareLattice, Maze::generate and Maze::removeRandomWall,
// declared with the grid, are defined in this folder, with the aids they alone use (the zone
// registry, the zone grid, the settled set, the pillar sides, the coordinate draws and the
// attempt queue). It builds on the grid and the platform's generator; a generated grid holds
// CELL_OPEN and CELL_WALL only, forming a perfect maze, and the generator is left where the
// attempts made one after another would have left it.

#include <cstdint>

namespace laby {

class Maze;
class PositionSet;

// The four neighbours of a position, in the order generation examines them: left, right,
// up, down. Neighbour k of (x, y) is (x + NEIGHBOUR_DX[k], y + NEIGHBOUR_DY[k]).
constexpr int32_t NEIGHBOUR_DX[4] = {-1, 1, 0, 0};
constexpr int32_t NEIGHBOUR_DY[4] = {0, 0, -1, 1};
constexpr int32_t NEIGHBOUR_LEFT = 0;
constexpr int32_t NEIGHBOUR_RIGHT = 1;
constexpr int32_t NEIGHBOUR_UP = 2;
constexpr int32_t NEIGHBOUR_DOWN = 3;

// Whether generation can take a grid `width` positions wide and `height` high, before any
// storage is obtained for it: RESULT_OK, RESULT_BAD_SIZE for a size that breaks the size rule,
// RESULT_TOO_LARGE for more positions than a position index can number or than the draws can
// reach in a cycle (both interiors wider than one value spans).
int32_t refuseSize(int32_t width, int32_t height);

// Obtains `settled` for the maze's positions with every passage of the lattice in it.
// False when the storage cannot be had.
bool settlePassages(const Maze& maze, PositionSet& settled);

}  // namespace laby
