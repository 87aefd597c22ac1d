// The console's progress output, written to /dev/null so that only the program's own cost
// shows.

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace laby::bench {
namespace {

// The progress lines of one 2001 x 2001 generation: a million of them, counting down.
void BM_ProgressLines(benchmark::State& state) {
  const auto lines = static_cast<int32_t>(state.range(0));
  NullConsole output;
  for (auto _ : state) {
    for (int32_t zones = lines + 1; zones >= 2; --zones) output.console().progress(zones);
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

BENCHMARK(BM_ProgressLines)->Arg(999999)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace laby::bench
