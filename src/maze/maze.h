#pragma once

// The grid every subsystem works on, and what they all share: the Maze with its cell codes
// (maze/cell.h), the results of its operations (maze/result.h) and the size rule
// (maze/size_rule.h). The grid depends on the platform layer alone; generation, solving and the
// picture writers build on it, each defining its own Maze operations in its own folder.

#include <cstdint>
#include <memory>

#include "maze/cell.h"
#include "platform/large_block.h"

namespace laby {

class Console;
class Generation;

// Whether (x, y) is a passage of the initial lattice: odd x and odd y.
constexpr bool isLatticePassage(int32_t x, int32_t y) { return (x & y & 1) != 0; }

// The grid every part of the program works on: width × height positions, one cell code
// per position, stored row-major. Position (x, y), x counting columns from the left and y
// rows from the top, is cells[y * width + x]; that number is also the position's index.
//
// A run makes exactly one Maze from the two answers of the user and keeps it until the end;
// the Maze alone owns its cells, which is why it can be neither copied nor assigned. The
// dimensions and the storage are fixed at construction. Construction tests nothing and never
// fails: a size without usable storage (a negative product, more than MAX_POSITIONS
// positions, storage refused) leaves cells null, and the operations report it. The run checks
// the size before it makes its Maze, so that a size generation refuses obtains nothing.
class Maze {
 public:
  Maze(int32_t width, int32_t height);

  Maze(const Maze&) = delete;
  Maze& operator=(const Maze&) = delete;

  // Checks the size and lays the initial lattice: every position with odd x and odd y a
  // passage, every other one a wall. RESULT_BAD_SIZE (cells untouched) for a size that
  // breaks the size rule, RESULT_TOO_LARGE or RESULT_NO_MEMORY when cells is null. Laid on up
  // to `threads` threads, the cells come out the same.
  int32_t prepareLattice(int threads = 1);

  // What prepareLattice answers, without laying anything.
  int32_t checkLattice() const;

  // Lays the lattice's positions [begin, end) of a grid checkLattice accepted. Only a
  // position's own coordinates decide its code, so the lattice is the same whatever ranges it
  // is laid in, and by whichever threads.
  void layLattice(size_t begin, size_t end);

  // Lays the lattice and opens randomly drawn walls between different zones until all
  // passages form one zone, writing a progress line to the console for each wall opened, on
  // every thread generation is given (the maze is the same on any number). RESULT_OK, or the
  // failure of prepareLattice, or RESULT_NO_MEMORY when its working storage cannot be had, or
  // RESULT_TOO_LARGE when the draws cannot reach every position (refused at once) or have come
  // round without reaching the walls still needed (after the progress lines of the walls
  // opened).
  int32_t generate(Console& console);

  // Generation's attempts, one after another: each draws an interior position and opens it
  // when it is a wall between two different zones, merging them. One call makes the attempts
  // up to and including the next one that opens a wall; none once the draws have come round
  // without an opening. `generation` holds the zones and the draws (generation/generation.h).
  void removeRandomWall(Generation& generation);

  // Finds the path from (1, 1) to (width - 2, height - 2) depth first and marks it with
  // CELL_PATH. RESULT_OK; RESULT_BAD_SIZE or RESULT_NO_PATH (-1), RESULT_BLOCKED_END or
  // RESULT_NO_MEMORY, each leaving the cells as they were.
  int32_t solve();

  // Write the grid as a BMP picture with one bit (two colours) or four bits (sixteen colours)
  // per position. 0 when width or height is 0 (no file touched), a positive number once the
  // file is complete, a negative one when it could not be opened, written or closed
  // (bitmap/bitmap_file.h tells the cause).
  int32_t saveMonochrome(const char* name) const;
  // palette: 16 entries of blue, green, red, reserved; null for DEFAULT_PALETTE.
  int32_t saveColour(const char* name, const uint8_t* palette) const;

  // The index of position (x, y).
  int32_t index(int32_t x, int32_t y) const { return y * width + x; }

  const LargeBlock<uint8_t> cells;
  const int32_t width;
  const int32_t height;
};

}  // namespace laby
