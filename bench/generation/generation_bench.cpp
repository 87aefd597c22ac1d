// Generation against its floor: the same attempts, one after another in a plain scalar loop,
// doing only what no generator can skip: the two draws, the modulo, and one read of one bit in
// a set of one bit per position (the smallest record of which positions are worth looking at),
// asked for a few attempts ahead. The floor is a fixed yardstick: generation may draw in lanes,
// the floor never does.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench_support.h"
#include "generation/coordinate_draw.h"
#include "generation/generation.h"
#include "generation/position_set.h"

namespace laby::bench {
namespace {

constexpr uint32_t SEED = 1767225600;

// The number of attempts generation makes for a size: the generator's values it used,
// counted by stepping a copy of the generator until it reaches the state generation left.
int64_t attemptsFor(int32_t width, int32_t height) {
  static std::map<std::pair<int32_t, int32_t>, int64_t> known;
  const auto key = std::pair{width, height};
  if (const auto found = known.find(key); found != known.end()) return found->second;
  generatedMaze(width, height, SEED);
  const uint32_t target = random_state::state;
  uint32_t state = SEED;
  int64_t values = 0;
  while (state != target) {
    state = nextRandomState(state);
    ++values;
  }
  const int64_t perAttempt =
      (width - 2 > SINGLE_DRAW_SPAN ? 2 : 1) + (height - 2 > SINGLE_DRAW_SPAN ? 2 : 1);
  return known[key] = values / perAttempt;
}

void reportAttempts(benchmark::State& state, int64_t attempts) {
  state.counters["attempts"] = static_cast<double>(attempts);
  state.counters["per_attempt"] =
      benchmark::Counter(static_cast<double>(attempts) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Generate(benchmark::State& state, int32_t width, int32_t height) {
  NullConsole output;
  for (auto _ : state) {
    seedRandom(SEED);
    Maze maze(width, height);
    benchmark::DoNotOptimize(maze.generate(output.console()));
  }
  reportAttempts(state, attemptsFor(width, height));
}

void BM_Floor(benchmark::State& state, int32_t width, int32_t height) {
  const int64_t attempts = attemptsFor(width, height);
  Maze maze(width, height);
  maze.prepareLattice();
  PositionSet settled;
  settlePassages(maze, settled);
  const CoordinateDraw drawX(width - 2);
  const CoordinateDraw drawY(height - 2);
  // Positions drawn ahead of their bit's test, so that the bit can be asked for in time.
  constexpr int64_t AHEAD = 16;
  size_t ahead[AHEAD];
  for (auto _ : state) {
    seedRandom(SEED);
    uint32_t open = 0;
    for (int64_t i = 0; i < attempts + AHEAD; ++i) {
      size_t& slot = ahead[i % AHEAD];
      if (i >= AHEAD) open += settled.contains(slot);
      if (i < attempts) {
        const int32_t x = drawX.next();
        const int32_t y = drawY.next();
        slot = static_cast<size_t>(maze.index(x, y));
        settled.prefetch(slot);
      }
    }
    benchmark::DoNotOptimize(open);
  }
  reportAttempts(state, attempts);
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
  for (const SizeCase& size : SIZES) {
    benchmark::RegisterBenchmark((std::string("BM_Floor/") + size.name).c_str(), BM_Floor,
                                 size.width, size.height)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Generate/") + size.name).c_str(), BM_Generate,
                                 size.width, size.height)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace laby::bench
