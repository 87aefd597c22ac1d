// The program's generator against the Windows C runtime's own rand after srand, value for
// value. Built for Windows only, and run under wine.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/random.h"

int main() {
  constexpr uint32_t SEEDS[] = {0, 1, 12345, 1767225600, 4294967295u};
  constexpr int VALUES = 100000;
  int passed = 0;
  int failed = 0;
  for (const uint32_t seed : SEEDS) {
    std::srand(seed);
    laby::seedRandom(seed);
    int mismatch = -1;
    for (int i = 0; i < VALUES && mismatch < 0; ++i) {
      if (laby::drawRandom() != std::rand()) mismatch = i;
    }
    if (mismatch < 0) {
      ++passed;
    } else {
      ++failed;
      std::printf("seed %u: value %d differs from the runtime's rand\n", seed, mismatch);
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
