#pragma once

// The path finder. Maze::solve, declared with the grid, is defined here: it finds the route
// from the top-left passage to the bottom-right one depth first, with a stack of its own rather
// than recursion, and marks it with CELL_PATH. It builds on the grid alone; after a success the
// grid holds CELL_PATH exactly on the positions of that route, and nothing else has changed.
//
// On a large grid, when OpenMP gives more than one thread, it first prunes the dead ends on a
// team of them (solveTeam): a passage other than the two ends with at most one neighbour left
// can only lead the search in and out again, so the route marked is the same as without
// pruning, on any number of threads. On a perfect maze only the route itself is left, and the
// search walks straight along it. A small grid, or a single thread, is searched as it is.

#include <cstdint>

namespace laby {

// The two ends of the path, (1, 1) and (width - 2, height - 2), as position indices.
constexpr int32_t pathStart(int32_t width) { return width + 1; }
constexpr int32_t pathGoal(int32_t width, int32_t height) { return width * (height - 1) - 2; }

// From this many positions on, the dead ends are pruned on every thread given.
constexpr int64_t PARALLEL_SOLVE_POSITIONS = int64_t{1} << 23;
// From this many positions on, and below PARALLEL_SOLVE_POSITIONS, on half of them when that is
// three or more. Below it, or on fewer, starting a team costs more than the search it saves.
constexpr int64_t HALF_TEAM_SOLVE_POSITIONS = int64_t{1} << 19;

// The threads the dead ends of a grid of `positions` are pruned on when `threads` are given; 1
// for none, the grid then searched as it is on the calling thread. The search alone explores
// a share of the maze that differs from maze to maze, the pruning all of it: on eight mazes
// (BM_SolveMazes), the search took 1.2 times as long as the pruning on seven of fifteen
// threads at 725 × 725 and 2.7 times at 2001 × 2001, and about as long as on three at
// 725 × 725. A team that leaves half the cores free does not wait, barrier after barrier, for
// a thread whose core another program has taken.
constexpr int solveTeam(int64_t positions, int threads) {
  if (threads < 2) return 1;
  if (positions >= PARALLEL_SOLVE_POSITIONS) return threads;
  if (positions >= HALF_TEAM_SOLVE_POSITIONS && threads / 2 >= 3) return threads / 2;
  return 1;
}

class Maze;

// Maze::solve() with the dead ends pruned on `team` threads first, or on none when `team` is 1,
// whatever the grid's size. Maze::solve() takes the team solveTeam() gives it.
int32_t solveOnTeam(Maze& maze, int team);

}  // namespace laby
