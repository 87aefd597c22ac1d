#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maze/maze.h"
#include "maze/result.h"
#include "support/maze_text.h"

namespace laby {
namespace {

using testing::mazeFromText;
using testing::mazeToText;
using Rows = std::vector<std::string>;

struct SolveCase {
  const char* name;
  Rows grid;
  int32_t result;
  Rows after;  // empty: the grid must be unchanged
};

TEST(SolverTest, MarksTheDepthFirstPathOrLeavesTheGrid) {
  const SolveCase cases[] = {
      {"start is the goal", {"###", "#.#", "###"}, RESULT_OK, {"###", "#o#", "###"}},
      {"straight down",
       {"###", "#.#", "#.#", "#.#", "###"},
       RESULT_OK,
       {"###", "#o#", "#o#", "#o#", "###"}},
      {"dead end on the right is abandoned",
       {"#####", "#...#", "#.###", "#...#", "#####"},
       RESULT_OK,
       {"#####", "#o..#", "#o###", "#ooo#", "#####"}},
      {"open room takes the first way each time",
       {"#####", "#...#", "#...#", "#...#", "#####"},
       RESULT_OK,
       {"#####", "#ooo#", "#ooo#", "#ooo#", "#####"}},
      {"no path", {"#####", "#...#", "#####", "###.#", "#####"}, RESULT_NO_PATH, {}},
      {"walled start", {"#####", "##..#", "#.#.#", "#...#", "#####"}, RESULT_BLOCKED_END, {}},
      {"walled goal", {"#####", "#...#", "#.#.#", "#..##", "#####"}, RESULT_BLOCKED_END, {}},
      {"already solved", {"###", "#o#", "###"}, RESULT_BLOCKED_END, {}},
      {"even width", {"####", "#..#", "####", "#..#", "####"}, RESULT_BAD_SIZE, {}},
      {"even height", {"#####", "#...#", "#...#", "#####"}, RESULT_BAD_SIZE, {}},
      {"one column", {"#", ".", ".", ".", "#"}, RESULT_BAD_SIZE, {}},
      {"one row", {"#.#.#"}, RESULT_BAD_SIZE, {}},
      // Never made by generation: an open border must not lead the search out of the grid.
      {"open border", {"#####", "#....", "#.###", "#...#", "#####"}, RESULT_NO_PATH, {}},
  };
  for (const SolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto maze = mazeFromText(c.grid);
    EXPECT_EQ(maze->solve(), c.result);
    EXPECT_EQ(mazeToText(*maze), c.after.empty() ? c.grid : c.after);
  }
}

TEST(SolverTest, SecondCallFindsTheStartTaken) {
  auto maze = mazeFromText({"#####", "#...#", "###.#", "#...#", "#####"});
  EXPECT_EQ(maze->solve(), RESULT_OK);
  EXPECT_EQ(maze->solve(), RESULT_BLOCKED_END);
}

TEST(SolverTest, SolvesTheReferenceMaze) {
  auto maze = mazeFromText(testing::REFERENCE_MAZE);
  EXPECT_EQ(maze->solve(), RESULT_OK);
  EXPECT_EQ(mazeToText(*maze), (Rows{
                                   "###########",
                                   "#ooooooo..#",
                                   "#.#####o###",
                                   "#...#..ooo#",
                                   "#.#####.#o#",
                                   "#.#.....#o#",
                                   "###########",
                               }));
}

TEST(SolverTest, LongPathsNeedNoRecursion) {
  // A serpentine through a 2001 x 2001 grid: a path of about two million positions.
  constexpr int32_t SIZE = 2001;
  Maze maze(SIZE, SIZE);
  ASSERT_EQ(maze.prepareLattice(), RESULT_OK);
  for (int32_t y = 1; y < SIZE - 1; y += 2) {
    for (int32_t x = 1; x < SIZE - 1; ++x) maze.cells[size_t(maze.index(x, y))] = CELL_OPEN;
    if (y + 2 < SIZE) {
      const int32_t link = (y / 2) % 2 == 0 ? SIZE - 2 : 1;
      maze.cells[size_t(maze.index(link, y + 1))] = CELL_OPEN;
    }
  }
  ASSERT_EQ(maze.solve(), RESULT_OK);
  EXPECT_EQ(maze.cells[size_t(maze.index(SIZE - 2, SIZE - 2))], CELL_PATH);
  EXPECT_EQ(maze.cells[size_t(maze.index(1, 2))], CELL_WALL);
}

}  // namespace
}  // namespace laby
