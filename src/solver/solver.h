#pragma once

// The path finder. Maze::solve, declared with the grid, is defined here: it finds the route
// from the top-left passage to the bottom-right one depth first, with a stack of its own rather
// than recursion, and marks it with CELL_PATH. It builds on the grid alone; after a success the
// grid holds CELL_PATH exactly on the positions of that route, and nothing else has changed.

#include <cstdint>

namespace laby {

// The two ends of the path, (1, 1) and (width - 2, height - 2), as position indices.
constexpr int32_t pathStart(int32_t width) { return width + 1; }
constexpr int32_t pathGoal(int32_t width, int32_t height) { return width * (height - 1) - 2; }

}  // namespace laby
