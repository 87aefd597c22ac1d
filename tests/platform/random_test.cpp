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

TEST(RandomTest, SeedingRestartsTheSequenceAndValuesStayIn15Bits) {
  const std::vector<int32_t> first = firstValues(4294967295u, 10000);
  EXPECT_EQ(firstValues(4294967295u, 10000), first);
  for (const int32_t value : first) {
    ASSERT_GE(value, 0);
    ASSERT_LE(value, RANDOM_MAX);
  }
}

}  // namespace
}  // namespace laby
