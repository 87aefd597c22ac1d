#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace laby {
namespace {

// A team backs a fresh block stretch by stretch, then reads it as the zeros a fresh block holds:
// on a block smaller than a page, one just past it, and one that ends part way into a stretch.
TEST(LargeBlockTest, TouchingEveryStretchLeavesAFreshBlockZero) {
  for (const size_t bytes : {size_t{1}, size_t{4097}, 2 * TOUCH_STRETCH_BYTES + 12345}) {
    SCOPED_TRACE(bytes);
    const LargeBlock<uint8_t> block = obtainLargeBlock<uint8_t>(bytes);
    ASSERT_NE(block, nullptr);
    const BlockBytes storage{block.get(), bytes};
    for (size_t stretch = 0; stretch < touchStretches(storage); ++stretch) {
      touchStretch(storage, stretch);
    }
    EXPECT_TRUE(std::all_of(block.get(), block.get() + bytes, [](uint8_t b) { return b == 0; }));
  }
}

}  // namespace
}  // namespace laby
