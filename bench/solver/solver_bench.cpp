// The depth-first solver on generated mazes; each iteration solves a fresh copy of the cells.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.h"

namespace laby::bench {
namespace {

void BM_Solve(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto maze = generatedMaze(size, size, 1767225600);
  const size_t positions = static_cast<size_t>(size) * static_cast<size_t>(size);
  const std::vector<uint8_t> generated(maze->cells.get(), maze->cells.get() + positions);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(maze->cells.get(), generated.data(), positions);
    state.ResumeTiming();
    benchmark::DoNotOptimize(maze->solve());
  }
  state.counters["per_position"] =
      benchmark::Counter(static_cast<double>(positions) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Solve)->Arg(1001)->Arg(2001)->Arg(4001)->Arg(8001)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace laby::bench
