/*
 * Saves the maze as a four-bit picture, a null palette meaning the default.
 */
#include "bitmap/bitmap_file.h"
#include "bitmap/palette.h"
#include "maze/maze.h"

namespace laby {

int32_t Maze::saveColour(const char* name, const uint8_t* palette) const {
  return writeBitmap<4>(name, *this, palette != nullptr ? palette : &DEFAULT_PALETTE[0][0]);
}

}  // namespace laby
