#include "bitmap/bitmap_file.h"
#include "bitmap/palette.h"
#include "maze/maze.h"

namespace laby {

int32_t Maze::saveMonochrome(const char* name) const {
  return writeBitmap<1>(name, *this, &MONOCHROME_PALETTE[0][0]);
}

}  // namespace laby
