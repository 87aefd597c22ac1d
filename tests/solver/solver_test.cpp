#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "maze/maze.h"
#include "maze/result.h"
#include "platform/random.h"
#include "solver/solver.h"
#include "support/captured_console.h"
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

// The search as it is defined, without pruning: depth first from the start, neighbours tried
// right, left, up, down, the positions on the stack marked once the goal is on top. Answers
// the result and leaves the grid as solve must.
int32_t referenceSolve(Maze& maze) {
  const int32_t width = maze.width;
  const int32_t start = pathStart(width);
  const int32_t goal = pathGoal(width, maze.height);
  const size_t positions = size_t(width) * size_t(maze.height);
  std::vector<uint8_t> visited(maze.cells.get(), maze.cells.get() + positions);
  std::deque<int32_t> stack{start};
  while (!stack.empty() && stack.back() != goal) {
    const int32_t top = stack.back();
    visited[size_t(top)] = CELL_WALL;
    bool pushed = false;
    for (const int32_t next : {top + 1, top - 1, top - width, top + width}) {
      if (visited[size_t(next)] == CELL_OPEN) {
        stack.push_back(next);
        pushed = true;
        break;
      }
    }
    if (!pushed) stack.pop_back();
  }
  if (stack.empty()) return RESULT_NO_PATH;
  for (const int32_t position : stack) maze.cells[size_t(position)] = CELL_PATH;
  return RESULT_OK;
}

std::unique_ptr<Maze> generatedMaze(int32_t width, int32_t height, uint32_t seed) {
  seedRandom(seed);
  testing::CapturedConsole console;
  auto maze = std::make_unique<Maze>(width, height);
  EXPECT_EQ(maze->generate(console.console()), RESULT_OK);
  return maze;
}

// Opens each interior position that is a wall with probability `chance`: on a generated maze,
// cycles and rooms; on a lattice, passages that may or may not meet, and islands.
void openAtRandom(Maze& maze, double chance, uint32_t seed) {
  std::mt19937 draws(seed);
  std::bernoulli_distribution open(chance);
  for (int32_t y = 1; y < maze.height - 1; ++y) {
    for (int32_t x = 1; x < maze.width - 1; ++x) {
      if (open(draws)) maze.cells[size_t(maze.index(x, y))] = CELL_OPEN;
    }
  }
}

struct Grid {
  std::string name;
  std::unique_ptr<Maze> maze;
};

// Perfect mazes, mazes with cycles and dead ends, and random noise with a closed border, some
// without a path; one between HALF_TEAM_SOLVE_POSITIONS (2^19) and PARALLEL_SOLVE_POSITIONS
// (2^23), pruned by half the threads given, and the largest above, pruned by all of them.
std::vector<Grid> comparedGrids() {
  std::vector<Grid> grids;
  const struct {
    int32_t width;
    int32_t height;
  } sizes[] = {{3, 3},    {5, 3},     {3, 9},       {7, 7},      {21, 13},
               {61, 101}, {301, 301}, {1001, 1001}, {4097, 2049}};
  uint32_t seed = 1;
  for (const auto& size : sizes) {
    const std::string name = std::to_string(size.width) + " x " + std::to_string(size.height);
    grids.push_back({name + " perfect", generatedMaze(size.width, size.height, seed++)});
    for (const double chance : {0.02, 0.2}) {
      auto maze = generatedMaze(size.width, size.height, seed++);
      openAtRandom(*maze, chance, seed++);
      grids.push_back({name + " with cycles, " + std::to_string(chance), std::move(maze)});
    }
    for (const double chance : {0.3, 0.7}) {
      auto maze = testing::latticeMaze(size.width, size.height);
      openAtRandom(*maze, chance, seed++);
      grids.push_back({name + " noise, " + std::to_string(chance), std::move(maze)});
    }
  }
  return grids;
}

TEST(SolverTest, MarksWhatThePlainSearchMarksOnEveryThreadCount) {
  const int defaultThreads = omp_get_max_threads();
  ASSERT_GE(int64_t{4097} * 2049, PARALLEL_SOLVE_POSITIONS);
  ASSERT_GE(int64_t{1001} * 1001, HALF_TEAM_SOLVE_POSITIONS);
  ASSERT_LT(int64_t{1001} * 1001, PARALLEL_SOLVE_POSITIONS);
  std::vector<Grid> grids = comparedGrids();
  int32_t paths = 0;
  for (const Grid& grid : grids) {
    const Maze& maze = *grid.maze;
    const size_t positions = size_t(maze.width) * size_t(maze.height);
    Maze expected(maze.width, maze.height);
    std::memcpy(expected.cells.get(), maze.cells.get(), positions);
    const int32_t expectedResult = referenceSolve(expected);
    paths += expectedResult == RESULT_OK;
    for (const int threads : {1, 2, 3, 8, defaultThreads}) {
      SCOPED_TRACE(grid.name + " on " + std::to_string(threads) + " threads");
      omp_set_num_threads(threads);
      Maze solved(maze.width, maze.height);
      std::memcpy(solved.cells.get(), maze.cells.get(), positions);
      EXPECT_EQ(solved.solve(), expectedResult);
      EXPECT_EQ(std::memcmp(solved.cells.get(), expected.cells.get(), positions), 0);
    }
    // Pruned whatever the size, on teams that leave some bands a row or none.
    for (const int team : {2, 3, 8, 16}) {
      SCOPED_TRACE(grid.name + " pruned on " + std::to_string(team) + " threads");
      Maze solved(maze.width, maze.height);
      std::memcpy(solved.cells.get(), maze.cells.get(), positions);
      EXPECT_EQ(solveOnTeam(solved, team), expectedResult);
      EXPECT_EQ(std::memcmp(solved.cells.get(), expected.cells.get(), positions), 0);
    }
  }
  omp_set_num_threads(defaultThreads);
  // Both outcomes are compared: the noise without a path as well as the mazes.
  EXPECT_GT(paths, 0);
  EXPECT_LT(paths, int32_t(grids.size()));
}

}  // namespace
}  // namespace laby
