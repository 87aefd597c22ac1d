// The number of attempts generation makes for each size given, from the seed every benchmark
// and every complete run of bench/run.sh generates from (a clock at 2026-01-01 00:00:00 UTC):
// the divisor that turns a run's counts into counts per attempt (bench/misses.sh).
//
//   laby_attempts SIZE ...
//
// SIZE is N (an N x N maze) or WxH. Prints one line per size: "WxH attempts".

#include <cstdio>

#include "bench_support.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: laby_attempts SIZE ...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    laby::bench::Size size{};
    if (!laby::bench::parseSize(argv[i], size)) {
      std::fprintf(stderr, "laby_attempts: not a size: %s\n", argv[i]);
      return 2;
    }
    std::printf("%dx%d %lld\n", size.width, size.height,
                static_cast<long long>(laby::bench::attemptsFor(size.width, size.height)));
  }
  return 0;
}
