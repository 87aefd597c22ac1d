#pragma once

// Which way generation evaluates its attempts, by the threads it is given and the zones of the
// grid: data measured by bench/derive_paths.sh, which times every way at a ladder of sizes and
// writes the steps below again (between the two marks).
//
// For each thread count measured, its steps give, in increasing order, the zone counts from
// which the choice changes; below its first step a grid is generated one by one. At every size
// the choice is the way on the fewest threads whose time was within 3 % of the fastest way on
// at most that many threads, so a count's choice is never measurably slower than a smaller
// count's. A run given T threads takes the steps of the largest count measured not above T, and
// runs the engine on all T when the choice is the engine on that whole count.

#include <cstdint>

#include "generation/generation.h"

namespace laby {

struct PathStep {
  int32_t threads;
  int64_t fromZones;
  Evaluation evaluation;
  int32_t team;
};

// clang-format off
// BEGIN MEASURED
// On AMD EPYC, 15 cores, L3 32 MiB (1 instance), 2026-12-27.
// Measured with: laby_paths --runs 5 --threads 2,3,4,6,8,14,15
constexpr PathStep PATH_STEPS[] = {
    {2, 0, Evaluation::ONE_BY_ONE, 1},
    {2, 65536, Evaluation::RESERVATIONS, 2},
    {3, 0, Evaluation::ONE_BY_ONE, 1},
    {3, 65536, Evaluation::RESERVATIONS, 3},
    {4, 0, Evaluation::ONE_BY_ONE, 1},
    {4, 65536, Evaluation::RESERVATIONS, 4},
    {6, 0, Evaluation::ONE_BY_ONE, 1},
    {6, 65536, Evaluation::RESERVATIONS, 6},
    {8, 0, Evaluation::ONE_BY_ONE, 1},
    {8, 65536, Evaluation::RESERVATIONS, 8},
    {8, 92416, Evaluation::RESERVATIONS, 6},
    {8, 131044, Evaluation::RESERVATIONS, 8},
    {14, 0, Evaluation::ONE_BY_ONE, 1},
    {14, 65536, Evaluation::RESERVATIONS, 8},
    {14, 92416, Evaluation::RESERVATIONS, 6},
    {14, 131044, Evaluation::RESERVATIONS, 8},
    {14, 370881, Evaluation::RESERVATIONS, 14},
    {15, 0, Evaluation::ONE_BY_ONE, 1},
    {15, 65536, Evaluation::RESERVATIONS, 8},
    {15, 92416, Evaluation::RESERVATIONS, 6},
    {15, 131044, Evaluation::RESERVATIONS, 8},
    {15, 370881, Evaluation::RESERVATIONS, 14},
};
// END MEASURED
// clang-format on

// Steps grouped by thread count in increasing order, each group from no zones on with its zones
// increasing, each team within its count, one by one on one thread and the engine on two or more.
constexpr bool wellFormed() {
  for (size_t i = 0; i < sizeof PATH_STEPS / sizeof PATH_STEPS[0]; ++i) {
    const PathStep& step = PATH_STEPS[i];
    if (step.threads < 2 || step.team < 1 || step.team > step.threads) return false;
    if (step.evaluation == Evaluation::ONE_BY_ONE && step.team != 1) return false;
    if (step.evaluation == Evaluation::RESERVATIONS && step.team < 2) return false;
    if (i == 0) {
      if (step.fromZones != 0) return false;
      continue;
    }
    const PathStep& before = PATH_STEPS[i - 1];
    if (step.threads < before.threads) return false;
    if (step.threads == before.threads ? step.fromZones <= before.fromZones : step.fromZones != 0) {
      return false;
    }
  }
  return true;
}
static_assert(wellFormed());

}  // namespace laby
