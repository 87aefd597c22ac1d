// Generation against two floors, the same attempts in both. The floor does, one attempt after
// another in a plain scalar loop, only what no generator can skip: the two draws, the modulo,
// and one read of one bit in a set of one bit per position (the smallest record of which
// positions are worth looking at), asked for a few attempts ahead. The threaded floor splits
// the same attempts into one stretch per thread, each thread jumping a generator of its own to
// the start of its stretch. Both are fixed yardsticks: generation may draw in lanes or on many
// threads, the floors never change.
//
// Generation runs through Generation on one thread, on two and on generationThreads() threads;
// every figure is wall-clock time, so that the threaded ones compare with the others.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "generation/coordinate_draw.h"
#include "generation/generation.h"
#include "generation/position_set.h"

namespace laby::bench {
namespace {

void reportAttempts(benchmark::State& state, int64_t attempts) {
  state.counters["attempts"] = static_cast<double>(attempts);
  state.counters["per_attempt"] =
      benchmark::Counter(static_cast<double>(attempts) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What both floors measure: the grid's lattice and the settled set with its passages in it,
// as generation starts from them.
struct FloorGrid {
  FloorGrid(int32_t width, int32_t height)
      : maze(width, height), drawX(width - 2), drawY(height - 2) {
    maze.prepareLattice();
    settlePassages(maze, settled);
  }

  Maze maze;
  PositionSet settled;
  const CoordinateDraw drawX;
  const CoordinateDraw drawY;
};

// `count` attempts from the generator state `random`, kept in a local so that no attempt
// stores it to memory and loads it back. Answers how many landed on a settled position.
uint32_t floorStretch(const FloorGrid& grid, uint32_t random, int64_t count) {
  // Positions drawn ahead of their bit's test, so that the bit can be asked for in time.
  constexpr int64_t AHEAD = 16;
  size_t ahead[AHEAD] = {};
  uint32_t open = 0;
  for (int64_t i = 0; i < count + AHEAD; ++i) {
    size_t& slot = ahead[i % AHEAD];
    if (i >= AHEAD) open += grid.settled.contains(slot);
    if (i < count) {
      const int32_t x = grid.drawX.next(random);
      const int32_t y = grid.drawY.next(random);
      slot = static_cast<size_t>(grid.maze.index(x, y));
      grid.settled.prefetch(slot);
    }
  }
  return open;
}

void BM_Floor(benchmark::State& state, int32_t width, int32_t height) {
  const int64_t attempts = attemptsFor(width, height);
  const FloorGrid grid(width, height);
  for (auto _ : state) benchmark::DoNotOptimize(floorStretch(grid, RUN_SEED, attempts));
  reportAttempts(state, attempts);
}

void BM_FloorThreads(benchmark::State& state, int32_t width, int32_t height) {
  const int64_t attempts = attemptsFor(width, height);
  const auto threads = static_cast<int>(state.range(0));
  const int64_t values = valuesPerAttempt(width, height);
  const FloorGrid grid(width, height);
  for (auto _ : state) {
    uint32_t open = 0;
#pragma omp parallel num_threads(threads) reduction(+ : open)
    {
      const int64_t team = omp_get_num_threads();
      const int64_t thread = omp_get_thread_num();
      const int64_t begin = attempts * thread / team;
      const int64_t end = attempts * (thread + 1) / team;
      const auto skipped = static_cast<uint64_t>(begin * values);
      open += floorStretch(grid, randomJump(skipped).apply(RUN_SEED), end - begin);
    }
    benchmark::DoNotOptimize(open);
  }
  reportAttempts(state, attempts);
}

void BM_Generate(benchmark::State& state, int32_t width, int32_t height) {
  const auto threads = static_cast<int>(state.range(0));
  NullConsole output;
  for (auto _ : state) {
    seedRandom(RUN_SEED);
    Maze maze(width, height);
    Generation generation(maze);
    benchmark::DoNotOptimize(generation.run(output.console(), threads));
  }
  reportAttempts(state, attemptsFor(width, height));
}

struct SizeCase {
  const char* name;
  int32_t width;
  int32_t height;
};

constexpr SizeCase SIZES[] = {
    {"501x501", 501, 501},     {"1001x1001", 1001, 1001}, {"2001x2001", 2001, 2001},
    {"4001x4001", 4001, 4001}, {"8001x8001", 8001, 8001}, {"5x400001", 5, 400001},
    {"40001x5", 40001, 5},
};

const bool registered = [] {
  const int all = generationThreads();
  std::vector<int64_t> threadCounts = {1};
  if (all > 2) threadCounts.push_back(2);
  if (all > 1) threadCounts.push_back(all);
  for (const SizeCase& size : SIZES) {
    benchmark::RegisterBenchmark((std::string("BM_Floor/") + size.name).c_str(), BM_Floor,
                                 size.width, size.height)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_FloorThreads/") + size.name).c_str(),
                                 BM_FloorThreads, size.width, size.height)
        ->Arg(all)
        ->ArgName("threads")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_Generate/") + size.name).c_str(), BM_Generate,
                                 size.width, size.height)
        ->ArgsProduct({threadCounts})
        ->ArgName("threads")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace laby::bench
