// The two picture writers, writing to /dev/null so that only the program's own cost shows.

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace laby::bench {
namespace {

// The rate flag divides the positions written by the elapsed time and the invert flag turns that
// over, so the counter reads seconds per position: 10 iterations at 2001 x 2001 write 40,040,010
// positions, and 0.2 s for them shows as about 5 ns.
void reportPositions(benchmark::State& state, int64_t positions) {
  state.counters["per_position"] =
      benchmark::Counter(static_cast<double>(positions) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SaveMonochrome(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto maze = generatedMaze(size, size, RUN_SEED);
  for (auto _ : state) benchmark::DoNotOptimize(maze->saveMonochrome("/dev/null"));
  reportPositions(state, int64_t{size} * size);
}

void BM_SaveColour(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto maze = generatedMaze(size, size, RUN_SEED);
  // Solved once before the timed loop, so the solver's time stays out of the figure and each
  // iteration writes the same solved maze.
  maze->solve();
  for (auto _ : state) benchmark::DoNotOptimize(maze->saveColour("/dev/null", nullptr));
  reportPositions(state, int64_t{size} * size);
}

BENCHMARK(BM_SaveMonochrome)->Arg(2001)->Arg(4001)->Arg(8001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveColour)->Arg(2001)->Arg(4001)->Arg(8001)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace laby::bench
