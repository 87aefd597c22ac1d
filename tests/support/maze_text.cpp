/*
 * Turns drawn rows into mazes and mazes back into rows, one character per cell, so that tests can
 * state grids and expected results as text. It also supplies mazes with only their lattice laid.
 */
#include "support/maze_text.h"

#include <stdexcept>

namespace laby::testing {

std::unique_ptr<Maze> mazeFromText(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and no later row may be
  // shorter.
  auto maze = std::make_unique<Maze>(static_cast<int32_t>(rows[0].size()),
                                     static_cast<int32_t>(rows.size()));
  for (int32_t y = 0; y < maze->height; ++y) {
    for (int32_t x = 0; x < maze->width; ++x) {
      const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      // Any character other than '.' and 'o' stays a wall, not just '#'.
      uint8_t code = CELL_WALL;
      if (c == '.') code = CELL_OPEN;
      if (c == 'o') code = CELL_PATH;
      maze->cells[static_cast<size_t>(maze->index(x, y))] = code;
    }
  }
  return maze;
}

std::vector<std::string> mazeToText(const Maze& maze) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < maze.height; ++y) {
    std::string row;
    for (int32_t x = 0; x < maze.width; ++x) {
      switch (maze.cells[static_cast<size_t>(maze.index(x, y))]) {
        case CELL_OPEN:
          row += '.';
          break;
        case CELL_WALL:
          row += '#';
          break;
        case CELL_PATH:
          row += 'o';
          break;
        // An unknown code still takes one character, so the columns after it stay aligned.
        default:
          row += '?';
      }
    }
    rows.push_back(row);
  }
  return rows;
}

std::unique_ptr<Maze> latticeMaze(int32_t width, int32_t height) {
  auto maze = std::make_unique<Maze>(width, height);
  if (maze->prepareLattice() != 0) throw std::invalid_argument("not a maze size");
  return maze;
}

}  // namespace laby::testing
