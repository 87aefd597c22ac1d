#include "generation/position_set.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace laby {
namespace {

// Every other position of a range, laid a word at a time, against one insertion each: ranges
// that start and end on either side of word boundaries, on either parity, and shorter than a
// word.
TEST(PositionSetTest, InsertEveryOtherInsertsExactlyEveryOtherPosition) {
  constexpr size_t SIZE = 400;
  const size_t ranges[][2] = {{1, 2},    {1, 3},    {0, 64},  {1, 64},    {63, 65},
                              {62, 129}, {1, 200},  {2, 200}, {5, 321},   {64, 128},
                              {65, 128}, {65, 129}, {7, 7},   {130, 399}, {127, 400}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(testing::Message() << range[0] << " to " << range[1]);
    PositionSet laid;
    PositionSet oneByOne;
    ASSERT_TRUE(laid.reserve(SIZE));
    ASSERT_TRUE(oneByOne.reserve(SIZE));
    laid.insertEveryOther(range[0], range[1]);
    for (size_t position = range[0]; position < range[1]; position += 2) oneByOne.insert(position);
    for (size_t position = 0; position < SIZE; ++position) {
      ASSERT_EQ(laid.contains(position), oneByOne.contains(position)) << "at " << position;
    }
  }
}

}  // namespace
}  // namespace laby
