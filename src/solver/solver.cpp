#include "solver/solver.h"

#include <cstring>
#include <deque>
#include <memory>
#include <new>

#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"

namespace laby {

namespace {

// The search steps from a position to its four neighbours without bounds checks; that is
// only safe when no border position can be entered.
bool borderIsClosed(const Maze& maze) {
  const uint8_t* cells = maze.cells.get();
  for (int32_t x = 0; x < maze.width; ++x) {
    if (cells[maze.index(x, 0)] == CELL_OPEN) return false;
    if (cells[maze.index(x, maze.height - 1)] == CELL_OPEN) return false;
  }
  for (int32_t y = 0; y < maze.height; ++y) {
    if (cells[maze.index(0, y)] == CELL_OPEN) return false;
    if (cells[maze.index(maze.width - 1, y)] == CELL_OPEN) return false;
  }
  return true;
}

// The depth-first search proper. Answers true with the path on `stack`, goal on top and
// start at the bottom, or false with an empty stack when the goal cannot be reached. May
// throw std::bad_alloc while the stack grows.
bool searchPath(const Maze& maze, uint8_t* visited, int32_t start, int32_t goal,
                std::deque<int32_t>& stack) {
  const int32_t width = maze.width;
  stack.push_back(start);
  while (!stack.empty()) {
    const int32_t top = stack.back();
    if (top == goal) return true;
    visited[top] = CELL_WALL;
    // Right, left, up, down: the first neighbour that may be entered is taken.
    if (visited[top + 1] == CELL_OPEN) {
      stack.push_back(top + 1);
    } else if (visited[top - 1] == CELL_OPEN) {
      stack.push_back(top - 1);
    } else if (visited[top - width] == CELL_OPEN) {
      stack.push_back(top - width);
    } else if (visited[top + width] == CELL_OPEN) {
      stack.push_back(top + width);
    } else {
      stack.pop_back();
    }
  }
  return false;
}

}  // namespace

int32_t Maze::solve() {
  if (!isValidSize(width, height) || !cells) return RESULT_BAD_SIZE;
  const int32_t start = pathStart(width);
  const int32_t goal = pathGoal(width, height);
  if (cells[static_cast<size_t>(start)] != CELL_OPEN) return RESULT_BLOCKED_END;
  if (cells[static_cast<size_t>(goal)] != CELL_OPEN) return RESULT_BLOCKED_END;
  // Such a grid never comes from generation; refusing it keeps every step inside the grid.
  if (!borderIsClosed(*this)) return RESULT_NO_PATH;

  std::deque<int32_t> stack;
  {
    const size_t positions = static_cast<size_t>(width) * static_cast<size_t>(height);
    const std::unique_ptr<uint8_t[]> visited(new (std::nothrow) uint8_t[positions]);
    if (!visited) return RESULT_NO_MEMORY;
    // Walls and paths already block, passages can already be entered: one copy sets it up.
    std::memcpy(visited.get(), cells.get(), positions);
    try {
      if (!searchPath(*this, visited.get(), start, goal, stack)) return RESULT_NO_PATH;
    } catch (const std::bad_alloc&) {
      return RESULT_NO_MEMORY;
    }
  }

  // Marked from the goal back to the start.
  while (!stack.empty()) {
    const auto position = static_cast<size_t>(stack.back());
    if (cells[position] == CELL_OPEN) cells[position] = CELL_PATH;
    stack.pop_back();
  }
  return RESULT_OK;
}

}  // namespace laby
