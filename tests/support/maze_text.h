#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maze/maze.h"

namespace laby::testing {

// Mazes drawn as text, one string per row: '#' wall, '.' passage, 'o' path.
std::unique_ptr<Maze> mazeFromText(const std::vector<std::string>& rows);
std::vector<std::string> mazeToText(const Maze& maze);

// The 11 x 7 maze that generation makes from seed 12345.
inline const std::vector<std::string> REFERENCE_MAZE = {
    "###########", "#.........#", "#.#####.###", "#...#.....#",
    "#.#####.#.#", "#.#.....#.#", "###########",
};

// A maze of the given size with its lattice laid.
std::unique_ptr<Maze> latticeMaze(int32_t width, int32_t height);

}  // namespace laby::testing
