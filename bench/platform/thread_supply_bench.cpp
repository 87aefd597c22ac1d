// What trying how many threads a team can have costs before the team starts, against starting
// and ending the same number of threads plainly.

#include <benchmark/benchmark.h>
#include <pthread.h>

#include <vector>

#include "platform/thread_supply.h"

namespace laby::bench {
namespace {

void BM_StartableThreads(benchmark::State& state) {
  const auto wanted = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(startableThreads(wanted));
}

BENCHMARK(BM_StartableThreads)->Arg(4)->Arg(15)->Unit(benchmark::kMicrosecond);

void* nothing(void*) { return nullptr; }

// The threads started and joined one after another on the system's default attributes.
void BM_PlainThreads(benchmark::State& state) {
  const auto others = static_cast<size_t>(state.range(0) - 1);
  std::vector<pthread_t> threads(others);
  for (auto _ : state) {
    for (pthread_t& thread : threads) pthread_create(&thread, nullptr, nothing, nullptr);
    for (const pthread_t thread : threads) pthread_join(thread, nullptr);
  }
}

BENCHMARK(BM_PlainThreads)->Arg(4)->Arg(15)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace laby::bench
