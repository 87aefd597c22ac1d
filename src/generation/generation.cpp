#include "generation/generation.h"

#include <algorithm>
#include <new>
#include <optional>

#include "generation/attempt_queue.h"
#include "generation/chunk_draw.h"
#include "generation/coordinate_draw.h"
#include "generation/generation_marks.h"
#include "generation/joined_sweep.h"
#include "generation/parallel_generation.h"
#include "generation/path_table.h"
#include "generation/pillar_sides.h"
#include "generation/position_set.h"
#include "generation/reach_check.h"
#include "generation/zone_grid.h"
#include "maze/maze.h"
#include "maze/result.h"
#include "maze/size_rule.h"
#include "platform/console.h"
#include "platform/fresh_pages.h"
#include "platform/random.h"
#include "platform/team_threads.h"

namespace laby {

namespace {

// Eight positions per byte.
constexpr size_t POSITIONS_PER_BYTE = 8;

size_t positionsOf(const Maze& maze) {
  return static_cast<size_t>(maze.width) * static_cast<size_t>(maze.height);
}

}  // namespace

size_t settledBytes(const Maze& maze) {
  return (positionsOf(maze) + POSITIONS_PER_BYTE - 1) / POSITIONS_PER_BYTE;
}

void settlePassagesIn(const Maze& maze, PositionSet& settled, size_t beginByte, size_t endByte) {
  const size_t positions = positionsOf(maze);
  const auto width = static_cast<size_t>(maze.width);
  const size_t begin = beginByte * POSITIONS_PER_BYTE;
  const size_t end = std::min(positions, endByte * POSITIONS_PER_BYTE);
  // The rows of passages that meet the bytes. Their passages are their even positions (odd y
  // times the odd width, plus an odd x), and the bytes begin at an even position.
  for (size_t y = (begin / width) | 1; y * width < end; y += 2) {
    const size_t row = y * width;
    settled.insertEveryOther(std::max(row + 1, begin), std::min(row + width, end));
  }
}

bool settlePassages(const Maze& maze, PositionSet& settled, int threads) {
  if (!settled.reserve(positionsOf(maze))) return false;
  layByPages(settledBytes(maze), threads, [&](size_t beginByte, size_t endByte) {
    settlePassagesIn(maze, settled, beginByte, endByte);
  });
  return true;
}

int32_t refuseSize(int32_t width, int32_t height) {
  if (!isValidSize(width, height)) return RESULT_BAD_SIZE;
  if (int64_t{width} * height > MAX_POSITIONS) return RESULT_TOO_LARGE;
  // With more interior positions than attempts in a cycle of the draws, some positions can
  // never be drawn.
  const int64_t interior = (int64_t{width} - 2) * (int64_t{height} - 2);
  if (static_cast<uint64_t>(interior) > drawCycle(width, height)) return RESULT_TOO_LARGE;
  return RESULT_OK;
}

int generationThreads() { return teamThreads(); }

PathChoice evaluationFor(int32_t width, int32_t height, int threads) {
  const int64_t zones = int64_t{(width - 1) / 2} * ((height - 1) / 2);
  PathChoice choice{Evaluation::ONE_BY_ONE, 1};
  int32_t measured = 0;
  for (const PathStep& step : PATH_STEPS) {
    if (step.threads <= threads) measured = step.threads;
  }
  for (const PathStep& step : PATH_STEPS) {
    if (step.threads != measured || step.fromZones > zones) continue;
    choice = {step.evaluation, step.team == measured ? threads : step.team};
  }
  return choice;
}

int latticeThreads(PathChoice choice) {
  return choice.evaluation == Evaluation::RESERVATIONS ? std::max(1, choice.threads) : 1;
}

// The path of one thread: the attempts one after another, each evaluated as it comes.
struct Generation::OneByOne {
  explicit OneByOne(const Maze& maze) : zoneGrid(maze), draws(maze.width, maze.height) {}

  const ZoneGrid zoneGrid;
  const ChunkDraw draws;
  ZoneMap zoneMap;
  GenerationMarks marks;
  std::optional<AttemptQueue> attempts;
  std::unique_ptr<int32_t[]> sweepRoots;
  Console* console = nullptr;
};

Generation::Generation(Maze& maze) : Generation(maze, drawCycle(maze.width, maze.height)) {}

Generation::Generation(Maze& maze, uint64_t cycle) : maze_(maze), cycle_(cycle) {}

Generation::~Generation() = default;

int32_t Generation::run(Console& console, int threads) {
  const PathChoice choice = evaluationFor(maze_.width, maze_.height, threads);
  return run(console, choice.threads, choice.evaluation);
}

int32_t Generation::run(Console& console, int threads, Evaluation evaluation) {
  // Refused before anything is laid or obtained; checkLattice tells the rest apart.
  const int32_t refused = refuseSize(maze_.width, maze_.height);
  if (refused == RESULT_TOO_LARGE) return refused;
  // A size whose draws may leave positions out is scanned first: one that can never complete
  // is refused at once instead of after a whole cycle of attempts. The scan reads no cell, so
  // it comes before the lattice is laid, and a refused grid's storage is never touched; a grid
  // whose storage could not be had is still told by checkLattice.
  if (maze_.cells && reachCheckRuns(maze_.width, maze_.height)) {
    const Reach reach = checkReach(maze_.width, maze_.height, random_state::state, cycle_, threads);
    if (reach == Reach::NEVER) return RESULT_TOO_LARGE;
    if (reach == Reach::NO_MEMORY) return RESULT_NO_MEMORY;
  }
  const int team = latticeThreads({evaluation, threads});
  const int32_t checked = maze_.checkLattice();
  if (checked != RESULT_OK) return checked;
  zoneCount_ = ZoneGrid(maze_).passages();
  // The engine lays the lattice itself, on its team, beside the first touch of its own blocks
  // (generateInParallel).
  const bool engine = team > 1 && zoneCount_ > 1;
  if (!engine) maze_.prepareLattice(team);
  // A single zone needs no attempt, and leaves the generator as it is.
  if (zoneCount_ == 1) return RESULT_OK;
  const uint32_t firstState = random_state::state;
  const int32_t result = engine ? runParallel(console, team) : runOneByOne(console);
  // Storage refused before the first draw leaves the generator as it was.
  if (result != RESULT_NO_MEMORY) leaveGenerator(firstState);
  return result;
}

// Each path draws ahead of the attempts it evaluates, or from copies of the generator, so none
// leaves it where the attempts one after another would; it is set here, once, for all of them.
// The attempts one after another end with the last opening when the maze is complete; when
// they stall, with the whole cycle of attempts after it, the start counting as an opening. With
// the size's own cycle that whole cycle brings the generator round to the same state (drawCycle
// attempts take 2^32 values, or three times that), so only a test's short cycle tells the two
// apart.
void Generation::leaveGenerator(uint32_t firstState) const {
  const uint64_t attempts = stalled_ ? attemptsWithinCycle(lastOpening_, cycle_) : lastOpening_ + 1;
  const uint64_t values = ChunkDraw(maze_.width, maze_.height).valuesPerAttempt();
  seedRandom(advanceRandomState(firstState, attempts * values));
}

int32_t Generation::runOneByOne(Console& console) {
  oneByOne_ = std::make_unique<OneByOne>(maze_);
  OneByOne& state = *oneByOne_;
  if (!state.zoneMap.reserve(state.zoneGrid.passages())) return RESULT_NO_MEMORY;
  if (!settlePassages(maze_, state.marks.settled) ||
      !state.marks.pillarSides.reserve(maze_.width, maze_.height)) {
    return RESULT_NO_MEMORY;
  }
  state.sweepRoots.reset(new (std::nothrow) int32_t[sweepRootRoom(maze_)]);
  if (!state.sweepRoots) return RESULT_NO_MEMORY;
  numberZones(state.zoneGrid, state.zoneMap);
  zoneCount_ = static_cast<int32_t>(state.zoneMap.size());
  state.console = &console;
  state.attempts.emplace(maze_, state.zoneGrid, state.marks, state.zoneMap, state.draws, cycle_);
  evaluateOneByOne();
  // A whole cycle of the draws without a wall opened: the next cycles repeat it on the same
  // maze, so the walls still needed are among the positions the draws never reach.
  stalled_ = state.attempts->stalled();
  lastOpening_ = state.attempts->lastOpening();
  return stalled_ ? RESULT_TOO_LARGE : RESULT_OK;
}

// Each time the zones left fall by SWEEP_RATIO, the grid is swept (joined_sweep.h): near the end
// most attempts fall on walls and pillars whose zones were joined long before, which the queue
// then passes over among the settled positions instead of looking their zones up.
void Generation::evaluateOneByOne() {
  OneByOne& state = *oneByOne_;
  int64_t sweepAt = nextSweepAt(zoneCount_);
  while (zoneCount_ != 1 && !state.attempts->stalled()) {
    maze_.removeRandomWall(*this);
    if (zoneCount_ > sweepAt || zoneCount_ == 1 || state.attempts->stalled()) continue;
    PositionSet& settled = state.marks.settled;
    sweepJoined(
        maze_, state.zoneGrid, 1, maze_.height - 1, state.sweepRoots.get(),
        [&](int32_t zone) { return findZoneRoot(zone, state.zoneMap); },
        [&](size_t word) { return settled.wordAt(word); },
        [&](size_t word, uint64_t positions) { settled.insertWord(word, positions); });
    sweepAt = nextSweepAt(zoneCount_);
  }
}

int32_t Generation::runParallel(Console& console, int threads) {
  const ParallelOutcome outcome = generateInParallel(maze_, cycle_, threads, console);
  zoneCount_ = outcome.zoneCount;
  stalled_ = outcome.stalled;
  lastOpening_ = outcome.lastOpening;
  return outcome.result;
}

int32_t Maze::generate(Console& console) {
  Generation generation(*this);
  return generation.run(console, generationThreads());
}

// An attempt opens a wall when two of its neighbours are open and in different zones, and the
// only pairs that can differ are opposite ones: the two passages beside a row or column wall,
// or two opened walls on opposite sides of a pillar (two open walls that meet at a corner
// share that corner's passage, and an open pillar beside a row or column wall is in one zone
// with both its passages). So a row or column wall needs two root lookups, and a pillar needs
// looking at only once two of its sides are open. Where the evaluation can tell that the
// position will never qualify, because zones only ever merge, it settles the position.
void Maze::removeRandomWall(Generation& generation) {
  Generation::OneByOne& state = *generation.oneByOne_;
  const ZoneGrid& zoneGrid = state.zoneGrid;
  ZoneMap& zoneMap = state.zoneMap;
  GenerationMarks& marks = state.marks;
  AttemptQueue& attempts = *state.attempts;
  int32_t& zoneCount = generation.zoneCount_;
  // Attempts that change nothing follow one another in this loop rather than a call each.
  for (;;) {
    const AttemptQueue::Attempt* const attempt = attempts.next();
    if (attempt == nullptr) return;
    const int32_t x = attempt->x;
    const int32_t y = attempt->y;
    const auto position = static_cast<size_t>(attempt->position);

    // The zones of the pair to look at, i coming before j in the order left, right, up, down:
    // for a row or column wall the two passages the queue has worked out, for a pillar the two
    // passages that stand for its open sides. Their sets are joined; the opened wall takes
    // neighbour j's zone number, which the zone grid gives from its open cell. The queue has
    // asked for the pillar's sides whatever the kind.
    const bool atPillar = ((x | y) & 1) == 0;
    const size_t pillarSide = attempt->pillar;
    const PillarCase pillar = marks.pillarSides.pillarCase(pillarSide);
    // Two open sides of a pillar that meet at a corner, or three or four: all in one zone, for
    // good.
    if ((unsigned{atPillar} & unsigned{pillar == PillarCase::SETTLED}) != 0) {
      marks.settled.insert(position);
      continue;
    }
    const auto pillarZones = zoneGrid.pillarZones(x, y, pillar == PillarCase::ACROSS);
    const int32_t zoneI = atPillar ? pillarZones.first : attempt->zoneBefore;
    const int32_t zoneJ = atPillar ? pillarZones.second : attempt->zoneAfter;
    const int32_t rootI = findZoneRoot(zoneI, zoneMap);
    const int32_t rootJ = findZoneRoot(zoneJ, zoneMap);
    marks.settled.insert(position);
    if (rootI == rootJ) continue;

    attempts.noteOpening(*attempt);
    state.console->progress(zoneCount);
    cells[position] = CELL_OPEN;
    zoneMap.join(rootI, rootJ);
    --zoneCount;
    if (atPillar) return;
    // The pillars beside an opened row wall (above and below it) or column wall (left and
    // right of it) gain an open side.
    const bool rowWall = (x & 1) == 0;
    marks.pillarSides.open(pillarSide, rowWall ? NEIGHBOUR_DOWN : NEIGHBOUR_RIGHT);
    marks.pillarSides.open(pillarSide + (rowWall ? marks.pillarSides.rowStride() : 1),
                           rowWall ? NEIGHBOUR_UP : NEIGHBOUR_LEFT);
    return;
  }
}

}  // namespace laby
