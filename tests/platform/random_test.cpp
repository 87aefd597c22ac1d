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
  // Generation draws x and y as two sequences of every other value with the double step.
  uint32_t state = 987654321u;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t twice = nextRandomState(nextRandomState(state));
    ASSERT_EQ(state * RANDOM_DOUBLE_MULTIPLIER + RANDOM_DOUBLE_INCREMENT, twice);
    state = twice;
  }
}

}  // namespace
}  // namespace laby
