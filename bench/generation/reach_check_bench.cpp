// The reach check's two steps on the sizes it runs for, on generationThreads() threads: marking
// the positions a whole cycle of the draws reaches, and judging the marked set. The judging is
// set against a floor that only reads every word of the set once, the least any judgement of
// it must do; both figures are wall-clock time.
//
// The sizes: 32769 x 65533 and 1000001 x 1001 are refused (the set kept column by column, and
// with rows of a million positions); 32771 x 2051 and 100001 x 4001 are accepted.

#include <benchmark/benchmark.h>

#include <bit>
#include <map>
#include <memory>
#include <utility>

#include "generation/coordinate_draw.h"
#include "generation/generation.h"
#include "generation/reach_check.h"

namespace laby::bench {
namespace {

constexpr uint32_t SEED = 1767225600;

// The reached set of a whole cycle for a size, marked once and kept for every benchmark of it.
const ReachedSet& markedSet(int32_t width, int32_t height) {
  static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<ReachedSet>> known;
  auto& set = known[{width, height}];
  if (!set) {
    set = std::make_unique<ReachedSet>();
    if (!set->reserve(width, height)) return *set;
    markReached(*set, SEED, drawCycle(width, height), generationThreads());
  }
  return *set;
}

void positions(benchmark::State& state, int32_t width, int32_t height) {
  state.counters["positions"] = static_cast<double>(int64_t{width - 2} * (height - 2));
}

void BM_MarkWholeCycle(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    ReachedSet reached;
    if (!reached.reserve(width, height)) {
      state.SkipWithError("no memory for the set");
      return;
    }
    markReached(reached, SEED, drawCycle(width, height), generationThreads());
    benchmark::DoNotOptimize(reached.words());
  }
  positions(state, width, height);
}

// The marked set of the benchmark's size, or null, the benchmark skipped, without memory for it.
const ReachedSet* benchmarkSet(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const ReachedSet& reached = markedSet(width, height);
  if (reached.words() == nullptr) {
    state.SkipWithError("no memory for the set");
    return nullptr;
  }
  positions(state, width, height);
  return &reached;
}

void BM_JudgeReach(benchmark::State& state) {
  const ReachedSet* const reached = benchmarkSet(state);
  if (reached == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(judgeReach(*reached, generationThreads()));
}

// The floor: every word of the set read once, its bits counted, on the same threads.
void BM_ReadSetFloor(benchmark::State& state) {
  const ReachedSet* const reached = benchmarkSet(state);
  if (reached == nullptr) return;
  const uint64_t* const words = reached->words();
  const auto count = static_cast<int64_t>(reached->wordCount());
  for (auto _ : state) {
    int64_t bits = 0;
#pragma omp parallel for num_threads(generationThreads()) reduction(+ : bits) schedule(static)
    for (int64_t w = 0; w < count; ++w) bits += std::popcount(words[w]);
    benchmark::DoNotOptimize(bits);
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({32769, 65533})->Args({1000001, 1001})->Args({32771, 2051})->Args({100001, 4001});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_MarkWholeCycle)->Apply(sizes);
BENCHMARK(BM_JudgeReach)->Apply(sizes);
BENCHMARK(BM_ReadSetFloor)->Apply(sizes);

}  // namespace
}  // namespace laby::bench
