/*
 * Pins the random generator to a known sequence and checks its jumps against plain stepping, so
 * that draws made many steps ahead agree with draws made one by one.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace laby {
namespace {

std::vector<int32_t> firstValues(uint32_t seed, size_t count) {
  seedRandom(seed);
  std::vector<int32_t> values;
  for (size_t i = 0; i < count; ++i) values.push_back(drawRandom());
  return values;
}

TEST(RandomTest, ReproducesTheWindowsRuntimeSequence) {
  EXPECT_EQ(firstValues(1, 5), (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  EXPECT_EQ(firstValues(12345, 2), (std::vector<int32_t>{7584, 19164}));
}

TEST(RandomTest, StepsCombineIntoTheDoubleStep) {
  // Generation's lanes draw with jumps of several steps at once.
  uint32_t state = 987654321u;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t twice = nextRandomState(nextRandomState(state));
    ASSERT_EQ(randomJump(2).apply(state), twice);
    state = twice;
  }
}

TEST(RandomTest, JumpingAheadLandsWhereSteppingDoes) {
  for (const uint32_t start : {0u, 1u, 1767225600u, 4294967295u}) {
    uint32_t stepped = start;
    uint64_t steps = 0;
    // The targets must ascend, because stepped and steps carry over between them: going from 64 to
    // 1000 takes 936 more steps.
    for (const uint64_t target : {0ull, 1ull, 2ull, 3ull, 64ull, 1000ull, 123457ull}) {
      for (; steps < target; ++steps) stepped = nextRandomState(stepped);
      ASSERT_EQ(advanceRandomState(start, target), stepped) << start << " " << target;
    }
  }
  // The generator runs through all its 2^32 states in one cycle.
  EXPECT_EQ(advanceRandomState(12345u, uint64_t{1} << 32), 12345u);
  // Returning after 2^32 steps only shows that the cycle length divides 2^32. As every smaller
  // divisor also divides 2^31, not returning here proves the full length.
  EXPECT_NE(advanceRandomState(12345u, uint64_t{1} << 31), 12345u);
}

}  // namespace
}  // namespace laby
