#include "generation/set_summary.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "generation/position_set.h"

namespace laby {
namespace {

constexpr size_t WORD = PositionSet::WORD_POSITIONS;

// A set of three summary words' worth of set words and a little more, with every position of
// set word w in it except where `missing` says: one position missing from some words, none from
// others, the positions past the end never in it.
struct Case {
  size_t positions;
  // Set words with one position left out, at that word's offset (w × 7) % 64.
  bool (*missing)(size_t word);
};

TEST(SetSummaryTest, ClearsExactlyTheFullWordsOfTheStretchRefreshed) {
  const Case cases[] = {
      {3 * 64 * WORD + 5 * WORD + 17, [](size_t w) { return w % 3 == 0; }},
      {2 * 64 * WORD, [](size_t w) { return w % 64 == 63; }},
      {64 * WORD - 1, [](size_t) { return false; }},
      {WORD, [](size_t) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.positions << " positions");
    PositionSet set;
    SetSummary summary;
    ASSERT_TRUE(set.reserve(c.positions));
    ASSERT_TRUE(summary.reserve(c.positions));
    const size_t setWords = (c.positions + WORD - 1) / WORD;
    ASSERT_EQ(summary.setWords(), setWords);
    for (size_t p = 0; p < c.positions; ++p) {
      const size_t w = p / WORD;
      if (!(c.missing(w) && p % WORD == (w * 7) % WORD)) set.insert(p);
    }
    // Before any refresh every position is marked.
    for (size_t p = 0; p < c.positions; p += 61) ASSERT_TRUE(summary.mayMiss(p));

    // The first word of the summary alone, then the rest.
    const size_t firstMarked = summary.refresh(set, 0, 1);
    for (size_t p = 64 * WORD; p < c.positions; p += WORD) ASSERT_TRUE(summary.mayMiss(p));
    const size_t restMarked = summary.refresh(set, 1, summary.words());

    size_t marked = 0;
    for (size_t w = 0; w < setWords; ++w) {
      // A word is cleared when it is full and not the last; its positions all agree.
      const bool full = w + 1 < setWords && !c.missing(w);
      marked += full ? 0 : 1;
      for (size_t p = w * WORD; p < std::min(c.positions, (w + 1) * WORD); ++p) {
        ASSERT_EQ(summary.mayMiss(p), !full) << "at " << p;
      }
    }
    // The bits past the set's last word, in the summary's last word, stay marked.
    const size_t past = summary.words() * 64 - setWords;
    EXPECT_EQ(firstMarked + restMarked, marked + past);

    // A refresh after more insertions clears what they filled and nothing else.
    for (size_t p = 0; p < c.positions; ++p) set.insert(p);
    EXPECT_EQ(summary.refresh(set, 0, summary.words()), 1 + past);
    EXPECT_TRUE(summary.mayMiss(c.positions - 1));
    if (setWords > 1) {
      EXPECT_FALSE(summary.mayMiss(0));
    }
  }
}

}  // namespace
}  // namespace laby
