#pragma once

#include <cstdint>

namespace laby {

// The codes a maze position can hold, one byte each. The bitmap writers use a code
// unchanged as the palette index of its pixel.
constexpr uint8_t CELL_OPEN = 0;  // passage
constexpr uint8_t CELL_WALL = 1;  // wall
constexpr uint8_t CELL_PATH = 2;  // passage on the solution path

}  // namespace laby
