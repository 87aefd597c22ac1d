#include "solver/solver.h"

#include <omp.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <new>

#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"
#include "platform/large_block.h"
#include "platform/team_threads.h"
#include "platform/thread_supply.h"

namespace laby {

namespace {

// The visited map's codes when the dead ends are pruned. Each passage holds its count of
// passages among its four neighbours that have not been pruned; LONE marks the passages (start
// and goal aside) that had at most one such neighbour from the beginning, and those of a band's
// first and last rows that its pruning left with at most one (see pruneDeadEnds). Everything
// that is not a passage, and every position the search has stood on, holds BLOCKED.
constexpr uint8_t LONE = 0x08;
constexpr uint8_t BLOCKED = 0xFF;

// A passage still in the maze: not pruned (a pruned passage keeps a count of at most one, with
// or without LONE), not a wall, not yet visited. Start and goal may hold less; see solve().
constexpr bool isLive(uint8_t code) { return static_cast<uint8_t>(code - 2) <= 2; }

// A passage of the grid as it is, unpruned.
constexpr bool isOpen(uint8_t code) { return code == CELL_OPEN; }

// A passage with LONE: its count, at most one, can only fall to zero.
constexpr bool isLone(uint8_t code) { return (code | 1) == (LONE | 1); }

// The search steps from a position to its four neighbours without bounds checks; that is
// only safe when no border position can be entered.
bool borderIsClosed(const Maze& maze) {
  const uint8_t* cells = maze.cells.get();
  for (int32_t x = 0; x < maze.width; ++x) {
    if (cells[maze.index(x, 0)] == CELL_OPEN) return false;
    if (cells[maze.index(x, maze.height - 1)] == CELL_OPEN) return false;
  }
  for (int32_t y = 0; y < maze.height; ++y) {
    if (cells[maze.index(0, y)] == CELL_OPEN) return false;
    if (cells[maze.index(maze.width - 1, y)] == CELL_OPEN) return false;
  }
  return true;
}

// Fills one row of the visited map from the grid, which nothing writes meanwhile: each
// passage gets its count of passage neighbours. Reads the grid alone, so rows can be filled
// in any order and on any thread.
void countRow(const Maze& maze, uint8_t* visited, int32_t row, int32_t start, int32_t goal) {
  const int32_t width = maze.width;
  const int32_t first = row * width;
  uint8_t* out = visited + first;
  if (row == 0 || row == maze.height - 1) {
    std::memset(out, BLOCKED, static_cast<size_t>(width));
    return;
  }
  const uint8_t* in = maze.cells.get() + first;
  out[0] = BLOCKED;
  out[width - 1] = BLOCKED;
  for (int32_t x = 1; x < width - 1; ++x) {
    const auto count =
        static_cast<uint8_t>((in[x - 1] == CELL_OPEN) + (in[x + 1] == CELL_OPEN) +
                             (in[x - width] == CELL_OPEN) + (in[x + width] == CELL_OPEN));
    const uint8_t passage = count <= 1 ? static_cast<uint8_t>(count | LONE) : count;
    out[x] = in[x] == CELL_OPEN ? passage : BLOCKED;
  }
  // The two ends are never pruned.
  for (const int32_t end : {start, goal}) {
    if (end >= first && end < first + width) visited[end] &= static_cast<uint8_t>(~LONE);
  }
}

// Prunes `passage`, which this thread has taken, and the chain of passages it leaves with a
// single neighbour, within one band of rows that no other thread touches meanwhile: the
// passages between `first` and `end` (position indices) may be taken, those of the band's
// first and last rows, whose neighbours beyond belong to other bands, only have their counts
// lowered. Written without branches but the chain's end: which neighbours are passages is as
// good as random.
void pruneInBand(uint8_t* visited, int32_t width, int32_t passage, int32_t first, int32_t end,
                 int32_t start, int32_t goal) {
  const int32_t steps[4] = {1, -1, -width, width};
  for (;;) {
    int32_t next = -1;
    for (const int32_t step : steps) {
      const int32_t neighbour = passage + step;
      const uint8_t code = visited[neighbour];
      // A neighbour with a count of one or less is pruned or about to be, or is an end: its
      // count matters no more.
      visited[neighbour] = static_cast<uint8_t>(code - isLive(code));
      const bool taken = code == 2 && neighbour >= first && neighbour < end && neighbour != start &&
                         neighbour != goal;
      next = taken ? neighbour : next;
    }
    if (next < 0) return;
    passage = next;
  }
}

// The same across the whole grid while other threads prune too: every code is read and
// lowered through atomic operations. Each lowering is acquire-release, so that the thread that
// takes a passage sees as pruned every neighbour whose lowering came before.
void pruneShared(uint8_t* visited, int32_t width, int32_t passage, int32_t start, int32_t goal) {
  const int32_t steps[4] = {1, -1, -width, width};
  for (;;) {
    int32_t next = -1;
    for (const int32_t step : steps) {
      std::atomic_ref<uint8_t> code(visited[passage + step]);
      if (!isLive(code.load(std::memory_order_relaxed))) continue;
      // At most one neighbour can be brought to 1: the others were pruned before `passage`
      // was taken, and this lowering of their codes would see it.
      if (code.fetch_sub(1, std::memory_order_acq_rel) == 2 && passage + step != start &&
          passage + step != goal) {
        next = passage + step;
      }
    }
    if (next < 0) return;
    passage = next;
  }
}

// Fills the visited map and prunes every dead end from it on a team of at most `threads`.
//
// A passage is pruned by the one thread that takes it, and only when at most one of its
// neighbours is left: a count only falls when a neighbour has been pruned, once for each, so it
// never wraps and never holds less than the neighbours still there. Passages are taken in
// three ways, which never meet: a LONE passage by the thread that scans its row; any other by
// the one thread whose lowering brings its count from 2 to 1, LONE passages never holding 2;
// and a passage of a band's first or last row left with a count of one or less after the first
// step below, by the thread of that band, which gives it LONE between two barriers.
//
// The prunings thus follow one another in an order, that of the threads' work and of their
// acquire-release lowerings, in which each removes a passage with at most one neighbour left.
// The passages removed form trees, each hanging from one passage that is left or from none,
// and hold neither end; the search would enter such a tree, explore it and leave it again
// having changed nothing else, so it takes exactly the same steps on the pruned map. And every
// passage but the ends whose count falls to one is pruned, so those left have counts of at
// least two: the set pruned is the same on any number of threads. (The search would still be
// right if some were missed: a passage with a count of one or less that it cannot enter has
// at most one neighbour left, and could as well have been pruned.)
void pruneDeadEnds(const Maze& maze, uint8_t* visited, int32_t start, int32_t goal, int threads) {
  const int32_t width = maze.width;
  const int32_t height = maze.height;
#pragma omp parallel num_threads(threads)
  {
    // Every row is counted before any is pruned: the loop's end waits for the whole team.
#pragma omp for schedule(static)
    for (int32_t row = 0; row < height; ++row) countRow(maze, visited, row, start, goal);

    // First each thread prunes within a band of rows of its own, plainly: the passages of the
    // band's first and last rows, which other bands' passages touch, are left in place.
    const int64_t rows = height - 2;
    const int64_t team = omp_get_num_threads();
    const int64_t thread = omp_get_thread_num();
    const auto firstRow = static_cast<int32_t>(1 + rows * thread / team);
    const auto endRow = static_cast<int32_t>(1 + rows * (thread + 1) / team);
    const int32_t bandFirst = (firstRow + 1) * width;
    const int32_t bandEnd = (endRow - 1) * width;
    for (int32_t row = firstRow + 1; row < endRow - 1; ++row) {
      for (int32_t position = row * width + 1; position < (row + 1) * width - 1; ++position) {
        if (isLone(visited[position])) {
          pruneInBand(visited, width, position, bandFirst, bandEnd, start, goal);
        }
      }
    }
#pragma omp barrier
    // Then the passages of those two rows that the band left with at most one neighbour are
    // taken by its thread, and pruned with the rest, across the bands, by every thread at once.
    const int32_t edges[2] = {firstRow, endRow - 1 > firstRow ? endRow - 1 : -1};
    for (const int32_t row : edges) {
      if (row < firstRow || row >= endRow) continue;
      for (int32_t position = row * width + 1; position < (row + 1) * width - 1; ++position) {
        const uint8_t code = visited[position];
        if (code <= 1 && position != start && position != goal) {
          visited[position] = static_cast<uint8_t>(code | LONE);
        }
      }
    }
#pragma omp barrier
    for (const int32_t row : edges) {
      if (row < firstRow || row >= endRow) continue;
      for (int32_t position = row * width + 1; position < (row + 1) * width - 1; ++position) {
        // LONE was set before the barrier and never changes.
        if (isLone(std::atomic_ref<uint8_t>(visited[position]).load(std::memory_order_relaxed))) {
          pruneShared(visited, width, position, start, goal);
        }
      }
    }
  }
}

// The depth-first search proper, on a visited map whose codes `enterable` tells apart. Answers
// true with the path on `stack`, goal on top and start at the bottom, or false with an empty
// stack when the goal cannot be reached. May throw std::bad_alloc while the stack grows.
template <bool enterable(uint8_t)>
bool searchPath(const Maze& maze, uint8_t* visited, int32_t start, int32_t goal,
                std::deque<int32_t>& stack) {
  const int32_t width = maze.width;
  stack.push_back(start);
  while (!stack.empty()) {
    const int32_t top = stack.back();
    if (top == goal) return true;
    visited[top] = BLOCKED;
    // Right, left, up, down: the first neighbour that may be entered is taken.
    if (enterable(visited[top + 1])) {
      stack.push_back(top + 1);
    } else if (enterable(visited[top - 1])) {
      stack.push_back(top - 1);
    } else if (enterable(visited[top - width])) {
      stack.push_back(top - width);
    } else if (enterable(visited[top + width])) {
      stack.push_back(top + width);
    } else {
      stack.pop_back();
    }
  }
  return false;
}

}  // namespace

int32_t solveOnTeam(Maze& maze, int team) {
  const int32_t width = maze.width;
  const int32_t height = maze.height;
  uint8_t* const cells = maze.cells.get();
  if (!isValidSize(width, height) || cells == nullptr) return RESULT_BAD_SIZE;
  const int32_t start = pathStart(width);
  const int32_t goal = pathGoal(width, height);
  if (cells[static_cast<size_t>(start)] != CELL_OPEN) return RESULT_BLOCKED_END;
  if (cells[static_cast<size_t>(goal)] != CELL_OPEN) return RESULT_BLOCKED_END;
  // Such a grid never comes from generation; refusing it keeps every step inside the grid.
  if (!borderIsClosed(maze)) return RESULT_NO_PATH;

  std::deque<int32_t> stack;
  {
    const size_t positions = static_cast<size_t>(width) * static_cast<size_t>(height);
    // In a block of large pages, like the grid's: the search and the pruning read it at
    // scattered positions, which small pages would make miss the address translation cache.
    const LargeBlock<uint8_t> visited = obtainLargeBlock<uint8_t>(positions);
    if (!visited) return RESULT_NO_MEMORY;
    bool found = false;
    try {
      if (team > 1) {
        pruneDeadEnds(maze, visited.get(), start, goal, startableThreads(team));
        // The goal keeps whatever count pruning left it; the search must still be able to
        // enter it. The start is never entered: it is where the search stands first.
        visited[static_cast<size_t>(goal)] = 2;
        found = searchPath<isLive>(maze, visited.get(), start, goal, stack);
      } else {
        // Walls and paths already block, passages can already be entered: one copy sets it up.
        std::memcpy(visited.get(), cells, positions);
        found = searchPath<isOpen>(maze, visited.get(), start, goal, stack);
      }
    } catch (const std::bad_alloc&) {
      return RESULT_NO_MEMORY;
    }
    if (!found) return RESULT_NO_PATH;
  }

  // Marked from the goal back to the start.
  while (!stack.empty()) {
    const auto position = static_cast<size_t>(stack.back());
    if (cells[position] == CELL_OPEN) cells[position] = CELL_PATH;
    stack.pop_back();
  }
  return RESULT_OK;
}

int32_t Maze::solve() {
  return solveOnTeam(*this, solveTeam(int64_t{width} * height, teamThreads()));
}

}  // namespace laby
