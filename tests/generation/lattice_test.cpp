/*
 * Checks the starting grid of a maze: prepareLattice() refuses sizes that break the size rule or
 * are too large, and otherwise lays an open cell wherever both coordinates are odd and walls
 * elsewhere. Small grids are compared as text; a large one is checked cell by cell, together with
 * the set that settlePassages() fills from the maze already laid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "generation/generation.h"
#include "generation/position_set.h"
#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"
#include "platform/large_block.h"
#include "support/maze_text.h"

namespace laby {
namespace {

using testing::latticeMaze;
using testing::mazeToText;
using Rows = std::vector<std::string>;

TEST(SizeRuleTest, AcceptsOnlyOddSizesOfAtLeastThree) {
  struct Case {
    int32_t width;
    int32_t height;
    bool valid;
  };
  const Case cases[] = {
      {3, 3, true},  {5, 7, true},  {3, 101, true},        {2, 5, false},
      {1, 5, false}, {0, 5, false}, {-3, 5, false},        {-5, -5, false},
      {5, 2, false}, {5, 1, false}, {5, 0, false},         {5, -3, false},
      {4, 5, false}, {5, 4, false}, {INT32_MIN, 3, false}, {INT32_MAX, 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidSize(c.width, c.height), c.valid) << c.width << " x " << c.height;
    // The product is taken in 64 bits so that INT32_MIN x 3 cannot overflow. Negative products are
    // skipped because the cast to size_t below would make them huge; -5 x -5 gives 25 and goes on.
    if (c.valid || c.width * static_cast<int64_t>(c.height) < 0) continue;
    // A refused size leaves whatever the cells held.
    Maze maze(c.width, c.height);
    const size_t positions = static_cast<size_t>(static_cast<int64_t>(c.width) * c.height);
    if (maze.cells) std::memset(maze.cells.get(), 7, positions);
    EXPECT_EQ(maze.prepareLattice(), RESULT_BAD_SIZE);
    if (maze.cells) {
      EXPECT_TRUE(std::all_of(maze.cells.get(), maze.cells.get() + positions,
                              [](uint8_t cell) { return cell == 7; }));
    }
  }
}

TEST(LatticeTest, LaysPassagesAtOddCoordinates) {
  EXPECT_EQ(mazeToText(*latticeMaze(3, 3)), (Rows{"###", "#.#", "###"}));
  EXPECT_EQ(mazeToText(*latticeMaze(3, 5)), (Rows{"###", "#.#", "###", "#.#", "###"}));
  EXPECT_EQ(mazeToText(*latticeMaze(7, 3)), (Rows{"#######", "#.#.#.#", "#######"}));
  EXPECT_EQ(mazeToText(*latticeMaze(5, 5)), (Rows{"#####", "#.#.#", "#####", "#.#.#", "#####"}));
  const auto tall = latticeMaze(5, 7);
  // 5 x 7 has odd columns 1 and 3 and odd rows 1, 3 and 5: 2 x 3 = 6 passages among 35 cells.
  EXPECT_EQ(std::count(tall->cells.get(), tall->cells.get() + 35, CELL_OPEN), 6);
}

TEST(LatticeTest, SecondCallOverwritesEveryCell) {
  auto maze = latticeMaze(5, 5);
  // Walls and passages are both overwritten, so a cell the second call skipped would differ from a
  // fresh lattice.
  std::memset(maze->cells.get(), CELL_PATH, 25);
  EXPECT_EQ(maze->prepareLattice(), RESULT_OK);
  EXPECT_EQ(mazeToText(*maze), mazeToText(*latticeMaze(5, 5)));
}

// Several threads lay the cells, and the settled set, a large page each: a size of more than
// one page of each, whose rows of walls and of passages cross the pages' ends at odd columns.
TEST(LatticeTest, LaidByManyThreadsLikeTheRuleSays) {
  constexpr int32_t WIDTH = 4099;
  constexpr int32_t HEIGHT = 4097;
  // The factor 8 is for the set, which takes one bit per position: 16,793,603 positions fill about
  // 2.1 million bytes.
  static_assert(size_t{WIDTH} * HEIGHT > 8 * TOUCH_STRETCH_BYTES);
  for (const int threads : {1, 4}) {
    Maze maze(WIDTH, HEIGHT);
    ASSERT_TRUE(maze.cells);
    ASSERT_EQ(maze.prepareLattice(threads), RESULT_OK);
    PositionSet settled;
    ASSERT_TRUE(settlePassages(maze, settled, threads));
    // Mismatches are summed so that a bad layout gives one failure per thread count, not millions.
    size_t wrong = 0;
    for (int32_t y = 0; y < HEIGHT; ++y) {
      for (int32_t x = 0; x < WIDTH; ++x) {
        const bool passage = x % 2 == 1 && y % 2 == 1;
        const auto p = static_cast<size_t>(maze.index(x, y));
        wrong += maze.cells[p] != (passage ? CELL_OPEN : CELL_WALL);
        wrong += settled.contains(p) != passage;
      }
    }
    EXPECT_EQ(wrong, 0u) << threads << " threads";
  }
}

TEST(LatticeTest, SizesWithoutStorageAreRefusedWithTheirReason) {
  Maze tooLarge(INT32_MAX, 3);
  EXPECT_EQ(tooLarge.prepareLattice(), RESULT_TOO_LARGE);
  // Both sides are odd, so the size rule accepts them, but 46341 squared is 2,147,488,281, just
  // above INT32_MAX.
  Maze square(46341, 46341);
  EXPECT_EQ(square.prepareLattice(), RESULT_TOO_LARGE);
}

}  // namespace
}  // namespace laby
