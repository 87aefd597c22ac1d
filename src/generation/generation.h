#pragma once

// The generation engine: Maze::prepareLattice, Maze::generate and Maze::removeRandomWall,
// declared with the grid, are defined in this folder, with Generation, which owns everything
// one generation works with (the zone registry, the settled set, the pillar sides, the draws),
// and the aids it alone uses. It builds on the grid and the platform's generator; a generated
// grid holds CELL_OPEN and CELL_WALL only, forming a perfect maze.
//
// The maze is decided by the attempts taken in draw order, one after another. They are
// evaluated one by one on one thread, or many at a time on several, each committing exactly as
// it would have in draw order (generation/parallel_generation.h). Which of the two a run takes,
// and on how many of its threads, was measured (generation/path_table.h). So the maze and the
// progress lines are the same on any number of threads, and so is where generation gives up when
// its draws come round without a wall opened (attemptsWithinCycle). The generator is left, on every
// path, after exactly the attempts that one after another would make: up to the last wall opened,
// or, when generation gives up, up to the end of the whole cycle of attempts that followed it (that
// followed the first attempt, when no wall was opened). A run that draws nothing (one zone, a size
// refused, storage refused) leaves it as it was.

#include <cstdint>
#include <memory>

#include "generation/coordinate_draw.h"

namespace laby {

class Console;
class Maze;
class PositionSet;

// The four neighbours of a position, in the order generation examines them: left, right,
// up, down. Neighbour k of (x, y) is (x + NEIGHBOUR_DX[k], y + NEIGHBOUR_DY[k]).
constexpr int32_t NEIGHBOUR_DX[4] = {-1, 1, 0, 0};
constexpr int32_t NEIGHBOUR_DY[4] = {0, 0, -1, 1};
constexpr int32_t NEIGHBOUR_LEFT = 0;
constexpr int32_t NEIGHBOUR_RIGHT = 1;
constexpr int32_t NEIGHBOUR_UP = 2;
constexpr int32_t NEIGHBOUR_DOWN = 3;

// Whether generation can take a grid `width` positions wide and `height` high, before any
// storage is obtained for it: RESULT_OK, RESULT_BAD_SIZE for a size that breaks the size rule,
// RESULT_TOO_LARGE for more positions than a position index can number or than the draws can
// reach in a cycle (both interiors wider than one value spans).
int32_t refuseSize(int32_t width, int32_t height);

// Obtains `settled` for the maze's positions with every passage of the lattice in it, laid on
// up to `threads` threads. False when the storage cannot be had.
bool settlePassages(const Maze& maze, PositionSet& settled, int threads = 1);

// How settlePassages lays the set, for a team that lays it a page at a time beside other work:
// the bytes of a set of the maze's positions, and the passages put into `settled`, obtained
// for them and empty there, among the positions of bytes [beginByte, endByte). A page holds
// whole words of the set, so no two pages share one.
size_t settledBytes(const Maze& maze);
void settlePassagesIn(const Maze& maze, PositionSet& settled, size_t beginByte, size_t endByte);

// The number of threads generation uses unless told otherwise: what OMP_NUM_THREADS says, or
// every core the system gives the process, and never more threads than those cores
// (teamThreads).
int generationThreads();

// How a generation evaluates its attempts. The maze is the same whichever it is.
enum class Evaluation : uint8_t {
  // One after another on the calling thread, which draws them too.
  ONE_BY_ONE,
  // Many at a time on every thread given (generation/parallel_generation.h).
  RESERVATIONS,
};

// A way of evaluating, and the threads it runs on.
struct PathChoice {
  Evaluation evaluation;
  int threads;
};

// The way that was measured fastest (generation/path_table.h) for a grid `width` positions wide
// and `height` high with `threads` threads to hand: on at most that many threads, on one
// below the sizes where more gain.
PathChoice evaluationFor(int32_t width, int32_t height, int threads);

// The threads that lay the lattice and the settled positions for a generation on `choice`:
// the engine's team, or one for the one-by-one path.
int latticeThreads(PathChoice choice);

// One generation of one maze, from the lattice to a single zone: the run, the tests and the
// benchmarks all generate through it. It draws from the program's generator, which nothing
// else may draw from while it runs. It keeps a reference to the maze and must not outlive it;
// its working storage is its own and is released when it is destroyed.
class Generation {
 public:
  // The generation of `maze`, whose draws come round after drawCycle of its size.
  explicit Generation(Maze& maze);
  // The same with the draws taken to come round after `cycle` attempts: tests give short
  // cycles to see generation give up.
  Generation(Maze& maze, uint64_t cycle);
  ~Generation();

  Generation(const Generation&) = delete;
  Generation& operator=(const Generation&) = delete;

  // Lays the lattice and opens randomly drawn walls between different zones until all
  // passages form one zone, writing the progress line to `console` before each wall opened
  // (N, N - 1, ..., 2), as evaluationFor chooses with `threads` threads, or on `threads`
  // threads with `evaluation` (RESERVATIONS with one thread is taken one after another).
  // RESULT_OK, or the failure of prepareLattice, or RESULT_NO_MEMORY when the working storage
  // cannot be had, or RESULT_TOO_LARGE when the draws cannot reach every position (refused at
  // once) or have come round without a wall opened (after the progress lines of the walls
  // opened). Called once.
  int32_t run(Console& console, int threads);
  int32_t run(Console& console, int threads, Evaluation evaluation);

  // After run: the zones left (1 once the maze is complete), and whether the draws came round
  // without a wall opened.
  int32_t zoneCount() const { return zoneCount_; }
  bool stalled() const { return stalled_; }

 private:
  friend class Maze;
  struct OneByOne;

  int32_t runOneByOne(Console& console);
  void evaluateOneByOne();
  int32_t runParallel(Console& console, int threads);
  // Leaves the generator where the attempts made one after another from `firstState` leave it.
  void leaveGenerator(uint32_t firstState) const;

  Maze& maze_;
  const uint64_t cycle_;
  int32_t zoneCount_ = 0;
  bool stalled_ = false;
  // The number in draw order of the last attempt that opened a wall, 0 when none did.
  uint64_t lastOpening_ = 0;
  // The attempts made one after another, with the aids of that path.
  std::unique_ptr<OneByOne> oneByOne_;
};

}  // namespace laby
