#pragma once

// The picture writers: Maze::saveMonochrome and Maze::saveColour, declared with the grid, are
// defined in this folder, with writeByte and the palettes. They build on the grid alone, only
// read it, and write each position's cell code unchanged as its pixel's palette index.

#include <cstdint>

namespace laby {

class Maze;

// Results of the picture writers.
constexpr int32_t SAVE_EMPTY = 0;    // width or height 0: no file opened, created or changed
constexpr int32_t SAVE_WRITTEN = 1;  // the whole picture was written and the file closed
constexpr int32_t SAVE_FAILED = -1;  // the file could not be opened, written or closed

// The size of the BMP file and information headers, before the palette.
constexpr uint32_t BITMAP_HEADER_BYTES = 54;

// Writes the maze as an uncompressed bottom-up BMP picture with BITS_PER_PIXEL (1 or 4) bits
// per position and the given palette of 2^BITS_PER_PIXEL entries, each cell code being its
// pixel's palette index. Pixel data is streamed byte by byte through writeByte; nothing is
// buffered but the headers and one pending byte.
template <int BITS_PER_PIXEL>
int32_t writeBitmap(const char* name, const Maze& maze, const uint8_t* palette);

}  // namespace laby
