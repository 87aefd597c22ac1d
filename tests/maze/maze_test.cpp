/*
 * Checks that cell numbers run along the rows, and that cell storage depends on the product of the
 * sides while the sides are kept as given.
 */
#include "maze/maze.h"

#include <gtest/gtest.h>

namespace laby {
namespace {

TEST(MazeTest, IndexIsRowMajor) {
  const Maze small(3, 3);
  EXPECT_EQ(small.index(1, 1), 4);
  EXPECT_EQ(small.index(2, 2), 8);
  // Unequal sides show that the width is the stride: 2 * 5 + 3 = 13, where the height would give
  // 17.
  const Maze tall(5, 7);
  EXPECT_EQ(tall.index(3, 2), 13);
  EXPECT_EQ(tall.index(4, 6), 34);
}

TEST(MazeTest, ConstructionObtainsStorageOnlyForUsableProducts) {
  struct Case {
    int32_t width;
    int32_t height;
    bool storage;
  };
  // Signs alone don't decide: -3 x -5 makes 15, but 46341 x 46341 = 2147488281 passes INT32_MAX.
  const Case cases[] = {
      {3, 3, true},          {4, 5, true},
      {-3, -5, true},        {0, 0, true},
      {0, 7, true},          {-3, 5, false},
      {5, -3, false},        {INT32_MAX, 3, false},
      {46341, 46341, false}, {INT32_MIN, INT32_MIN, false},
  };
  for (const Case& c : cases) {
    const Maze maze(c.width, c.height);
    EXPECT_EQ(maze.cells != nullptr, c.storage) << c.width << " x " << c.height;
    EXPECT_EQ(maze.width, c.width);
    EXPECT_EQ(maze.height, c.height);
  }
}

}  // namespace
}  // namespace laby
