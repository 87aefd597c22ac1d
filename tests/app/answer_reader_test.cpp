/*
 * Calls readAnswer twice on one stream for each input, so that the second result shows where the
 * first read stopped. A failed read must answer false and store 0.
 */
#include "app/answer_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace laby {
namespace {

struct ReadCase {
  // A std::string, since the last case holds a zero byte between its two digits.
  std::string input;
  bool ok1;
  int32_t value1;
  bool ok2;
  int32_t value2;
};

TEST(AnswerReaderTest, ReadsLikePercentDWithoutItsUndefinedCases) {
  const ReadCase cases[] = {
      {"5\n5\n", true, 5, true, 5},
      {"  11 7", true, 11, true, 7},
      {"\t\n\n  9\r\n7\r\n", true, 9, true, 7},
      {"+5\n-3\n", true, 5, true, -3},
      {"abc\n5\n", false, 0, false, 0},  // the word stays in the way of the second read
      {"", false, 0, false, 0},
      {"5abc", true, 5, false, 0},
      {"0x5", true, 0, false, 0},
      {"7.0", true, 7, false, 0},
      {"- 5", false, 0, true, 5},
      {"2147483647 -2147483648", true, INT32_MAX, true, INT32_MIN},
      {"2147483648 3", false, 0, true, 3},  // out of range: its digits are used up
      {"-2147483649 3", false, 0, true, 3},
      {"99999999999999999999999 5", false, 0, true, 5},
      {std::string(100000, '9') + "\n5\n", false, 0, true, 5},
      {std::string("5\0"
                   "5",
                   3),
       true, 5, false, 0},
  };
  for (const ReadCase& c : cases) {
    // Cut short because one input runs to 100000 digits.
    SCOPED_TRACE(c.input.substr(0, 40));
    const testing::Stream input = testing::streamWith(c.input);
    // No case expects 42, so a read that stores nothing is caught.
    int32_t value = 42;
    EXPECT_EQ(readAnswer(input.get(), value), c.ok1);
    EXPECT_EQ(value, c.value1);
    // Without this reset, a second read storing nothing would pass on "5\n5\n" with the first 5.
    value = 42;
    EXPECT_EQ(readAnswer(input.get(), value), c.ok2);
    EXPECT_EQ(value, c.value2);
  }
}

}  // namespace
}  // namespace laby
