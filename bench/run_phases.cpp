// The time of each step of a complete run, so that the step that costs most shows: the lattice
// (the cells' first touch), generation, the first picture, the solver and the second picture,
// each timed with the steady clock around the call the run makes, on the same maze as a run
// whose clock says 2026-01-01 00:00:00 UTC. The pictures and the progress lines go to files in
// a temporary directory of its own, removed at the end.
//
//   laby_phases [--threads LIST] [--runs N] [SIZE ...]
//
// SIZE is N (an N x N maze) or WxH, 2001 4001 8001 by default; LIST is thread counts separated
// by commas, "all" for generationThreads() ("1,all" by default). With several runs each
// figure is the median of the runs, with their minimum and maximum.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "generation/generation.h"
#include "maze/maze.h"
#include "maze/result.h"
#include "platform/console.h"
#include "platform/random.h"

namespace laby::bench {
namespace {

// The phases in the order of a run; PROGRESS is part of GENERATION, shown on a line of its own.
enum Phase : size_t { LATTICE, GENERATION, PROGRESS, UNSOLVED, SOLVE, SOLVED, PHASES };
constexpr const char* PHASE_NAMES[PHASES] = {
    "lattice (first touch of the cells)", "generation", "  of which progress lines",
    "first picture (saveMonochrome)",     "solve",      "second picture (saveColour)",
};

// One complete run of a `width` x `height` maze on `threads` threads, phase by phase, in
// seconds. False, having said why, when a step fails.
bool timeRun(int32_t width, int32_t height, int threads, double (&seconds)[PHASES]) {
  const TemporaryDirectory directory("laby_phases");
  if (!directory.made()) {
    std::fprintf(stderr, "laby_phases: no temporary directory\n");
    return false;
  }
  const File output = openFile(directory.file("stdout.txt"));
  const File replay = openFile(directory.file("progress.txt"));
  if (!output || !replay) {
    std::fprintf(stderr, "laby_phases: cannot write in the temporary directory\n");
    return false;
  }
  Console console(output.get(), false);
  Maze maze(width, height);
  int32_t lattice = RESULT_OK;
  int32_t latticeAgain = RESULT_OK;
  int32_t generated = RESULT_OK;

  // On the threads generation lays it on.
  const int latticeTeam = latticeThreads(evaluationFor(width, height, threads));
  seconds[LATTICE] = secondsOf([&] { lattice = maze.prepareLattice(latticeTeam); });
  // Generation lays the lattice again, on cells already touched: that second lattice is timed
  // alone and left out of generation's figure, so that the phases add up to one run.
  const double relaid = secondsOf([&] { latticeAgain = maze.prepareLattice(latticeTeam); });
  seedRandom(RUN_SEED);
  Generation generation(maze);
  seconds[GENERATION] = secondsOf([&] { generated = generation.run(console, threads); }) - relaid;
  if (lattice != RESULT_OK || latticeAgain != RESULT_OK || generated != RESULT_OK) {
    std::fprintf(stderr, "laby_phases: generation of %dx%d failed (%d)\n", width, height,
                 generated);
    return false;
  }
  // The progress lines generation wrote (one per wall opened, from the number of passages down
  // to 2), written again alone to a file of their own.
  const auto passages = static_cast<int32_t>(int64_t{width / 2} * (height / 2));
  seconds[PROGRESS] = secondsOf([&] {
    Console lines(replay.get(), false);
    for (int32_t zones = passages; zones >= 2; --zones) lines.progress(zones);
  });

  const std::string unsolved = directory.file("nosol.bmp");
  const std::string solved = directory.file("sol.bmp");
  int32_t written = 0;
  int32_t result = RESULT_OK;
  seconds[UNSOLVED] = secondsOf([&] { written = maze.saveMonochrome(unsolved.c_str()); });
  seconds[SOLVE] = secondsOf([&] { result = maze.solve(); });
  int32_t writtenSolved = 0;
  seconds[SOLVED] = secondsOf([&] { writtenSolved = maze.saveColour(solved.c_str(), nullptr); });
  console.flush();
  if (written <= 0 || writtenSolved <= 0 || result != RESULT_OK || console.failed()) {
    std::fprintf(stderr, "laby_phases: a picture, the solver or the output of %dx%d failed\n",
                 width, height);
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  ToolArguments arguments{{{2001, 2001}, {4001, 4001}, {8001, 8001}}, {}, 1};
  parseThreads("1,all", arguments.threads);
  if (!parseToolArguments(argc, argv, "laby_phases", arguments)) return 2;
  std::vector<Size>& sizes = arguments.sizes;
  std::vector<int>& threads = arguments.threads;
  const int runs = arguments.runs;
  threads.erase(std::unique(threads.begin(), threads.end()), threads.end());

  std::printf("%-11s %7s  %-34s %9s %17s %12s %6s\n", "size", "threads", "phase", "seconds",
              "(min-max)", "ns/position", "share");
  for (const Size& size : sizes) {
    const double positions = static_cast<double>(size.width) * static_cast<double>(size.height);
    for (const int count : threads) {
      std::vector<double> times[PHASES];
      for (int r = 0; r < runs; ++r) {
        double seconds[PHASES] = {};
        if (!timeRun(size.width, size.height, count, seconds)) return 1;
        for (size_t phase = 0; phase < PHASES; ++phase) times[phase].push_back(seconds[phase]);
      }
      double medians[PHASES] = {};
      double total = 0;
      for (size_t phase = 0; phase < PHASES; ++phase) {
        medians[phase] = median(times[phase]);
        if (phase != PROGRESS) total += medians[phase];
      }
      const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
      for (size_t phase = 0; phase < PHASES; ++phase) {
        const auto [low, high] = std::minmax_element(times[phase].begin(), times[phase].end());
        char range[40];
        std::snprintf(range, sizeof range, "(%.4f-%.4f)", *low, *high);
        std::printf("%-11s %7d  %-34s %9.4f %17s %12.2f %5.1f%%\n", name.c_str(), count,
                    PHASE_NAMES[phase], medians[phase], range, medians[phase] * 1e9 / positions,
                    100 * medians[phase] / total);
      }
      std::printf("%-11s %7d  %-34s %9.4f %17s %12.2f %5.1f%%\n", name.c_str(), count, "total",
                  total, "", total * 1e9 / positions, 100.0);
    }
  }
  return 0;
}

}  // namespace
}  // namespace laby::bench

int main(int argc, char** argv) { return laby::bench::run(argc, argv); }
