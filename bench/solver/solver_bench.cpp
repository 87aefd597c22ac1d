// The depth-first solver on generated mazes; each iteration solves a fresh copy of the cells.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "solver/solver.h"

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

// Eight mazes of one size solved one after the other, the dead ends pruned first on `team`
// threads, or not at all for a team of 1, whatever the size (solveOnTeam). The search alone
// explores a share of a maze that differs from maze to maze, the pruning all of it, so only
// several mazes tell the two apart; solveTeam's sizes and teams come from these figures.
constexpr uint32_t SOLVED_MAZES = 8;

void BM_SolveMazes(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  const auto team = static_cast<int>(state.range(1));
  const size_t positions = static_cast<size_t>(size) * static_cast<size_t>(size);
  std::vector<std::unique_ptr<Maze>> mazes;
  std::vector<std::vector<uint8_t>> generated;
  for (uint32_t i = 0; i < SOLVED_MAZES; ++i) {
    mazes.push_back(generatedMaze(size, size, RUN_SEED + i));
    generated.emplace_back(mazes.back()->cells.get(), mazes.back()->cells.get() + positions);
  }
  for (auto _ : state) {
    for (uint32_t i = 0; i < SOLVED_MAZES; ++i) {
      state.PauseTiming();
      std::memcpy(mazes[i]->cells.get(), generated[i].data(), positions);
      state.ResumeTiming();
      benchmark::DoNotOptimize(solveOnTeam(*mazes[i], team));
    }
  }
  state.counters["per_maze"] = benchmark::Counter(
      static_cast<double>(SOLVED_MAZES) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
  const int all = generationThreads();
  std::vector<int64_t> teams = {1};
  for (const int team : {3, all / 2, all}) {
    if (team > teams.back()) teams.push_back(team);
  }
  benchmark::RegisterBenchmark("BM_SolveMazes", BM_SolveMazes)
      ->ArgsProduct({{725, 1001, 2001}, teams})
      ->ArgNames({"size", "team"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace laby::bench
