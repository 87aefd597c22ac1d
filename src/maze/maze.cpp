#include "maze/maze.h"

#include "maze/size_rule.h"
#include "platform/large_block.h"

namespace laby {

namespace {

LargeBlock<uint8_t> obtainCells(int32_t width, int32_t height) {
  // Formed in 64 bits: the product of two 32-bit numbers overflows 32 bits.
  const int64_t positions = static_cast<int64_t>(width) * height;
  if (positions < 0 || positions > MAX_POSITIONS) return nullptr;
  return obtainLargeBlock<uint8_t>(static_cast<size_t>(positions));
}

}  // namespace

Maze::Maze(int32_t columns, int32_t rows)
    : cells(obtainCells(columns, rows)), width(columns), height(rows) {}

}  // namespace laby
