// The console's progress output, written to /dev/null so that only the program's own cost
// shows.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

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

// The same lines as a terminal gets them: most are left out, and a thread of the console's
// own writes the latest one out every interval.
void BM_ProgressLinesOnTerminal(benchmark::State& state) {
  const auto lines = static_cast<int32_t>(state.range(0));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen("/dev/null", "wb"),
                                                               &std::fclose);
  Console console(stream.get(), true);
  for (auto _ : state) {
    for (int32_t zones = lines + 1; zones >= 2; --zones) console.progress(zones);
    // Each run of lines begins after a message, as generation's do.
    console.message("");
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

BENCHMARK(BM_ProgressLinesOnTerminal)->Arg(999999)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace laby::bench
