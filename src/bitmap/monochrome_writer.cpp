/*
 * Writes one-bit pictures of the maze, handed back still to finish or finished on the spot.
 */
#include "bitmap/bitmap_file.h"
#include "bitmap/palette.h"
#include "maze/maze.h"

namespace laby {

BegunPicture beginMonochrome(const char* name, const Maze& maze) {
  return beginBitmap<1>(name, maze, &MONOCHROME_PALETTE[0][0]);
}

int32_t Maze::saveMonochrome(const char* name) const {
  return beginMonochrome(name, *this).finish();
}

}  // namespace laby
