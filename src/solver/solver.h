#pragma once

// The path finder. Maze::solve, declared with the grid, is defined here: it finds the route
// from the top-left passage to the bottom-right one depth first, with a stack of its own rather
// than recursion, and marks it with CELL_PATH. It builds on the grid alone; after a success the
// grid holds CELL_PATH exactly on the positions of that route, and nothing else has changed.
//
// On a large grid, when OpenMP gives more than one thread, it first prunes the dead ends on all
// of them: a passage other than the two ends with at most one neighbour left can only lead the
// search in and out again, so the route marked is the same as without pruning, on any number
// of threads. On a perfect maze only the route itself is left, and the search walks straight
// along it. A small grid, or a single thread, is searched as it is.

#include <cstdint>

namespace laby {

// The two ends of the path, (1, 1) and (width - 2, height - 2), as position indices.
constexpr int32_t pathStart(int32_t width) { return width + 1; }
constexpr int32_t pathGoal(int32_t width, int32_t height) { return width * (height - 1) - 2; }

// Grids of fewer positions are searched unpruned on the calling thread: below this, starting
// the threads costs more than they save.
constexpr int64_t PARALLEL_SOLVE_POSITIONS = int64_t{1} << 23;

}  // namespace laby
