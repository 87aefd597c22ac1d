#pragma once

// The picture writers: Maze::saveMonochrome and Maze::saveColour, declared with the grid, are
// defined in this folder, with writeByte and the palettes. They build on the grid alone, only
// read it, and write each position's cell code unchanged as its pixel's palette index.

#include <cstdint>

namespace laby {

class Maze;

// Results of the picture writers. A failure answers the errno of its cause, negated, so that
// the run can tell the user why (saveFailureCause); it leaves the earlier file of that name, if
// any, as it was.
constexpr int32_t SAVE_EMPTY = 0;    // width or height 0: no file opened, created or changed
constexpr int32_t SAVE_WRITTEN = 1;  // the whole picture was written and stands under its name

// The errno of the cause of a failed save (a negative result).
constexpr int saveFailureCause(int32_t result) { return -result; }

// The size of the BMP file and information headers, before the palette.
constexpr uint32_t BITMAP_HEADER_BYTES = 54;

// Pictures with at least this many bytes of pixel data are encoded on several threads, when
// OpenMP gives more than one; below it, starting them costs more than they save. The bytes are
// the same on any number of threads.
constexpr int64_t PARALLEL_PIXEL_BYTES = int64_t{1} << 18;

// Writes the maze as an uncompressed bottom-up BMP picture with BITS_PER_PIXEL (1 or 4) bits
// per position and the given palette of 2^BITS_PER_PIXEL entries, each cell code being its
// pixel's palette index. The pixel data is packed straight into the picture file's own block:
// for small pictures the whole bytes a row at a time, each row's partial last byte and its
// zero padding through writeByte; for large ones a block at a time on several threads. The
// headers and the palette go in as one block write.
template <int BITS_PER_PIXEL>
int32_t writeBitmap(const char* name, const Maze& maze, const uint8_t* palette);

}  // namespace laby
