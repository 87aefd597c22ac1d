#include "generation/reach_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <map>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "generation/coordinate_draw.h"
#include "generation/generation.h"
#include "platform/random.h"

namespace laby {
namespace {

using Positions = std::set<std::pair<int32_t, int32_t>>;

// The positions of `cycle` attempts drawn one after another as generation draws them.
Positions drawnOneByOne(int32_t width, int32_t height, uint32_t state, uint64_t cycle) {
  const CoordinateDraw drawX(width - 2);
  const CoordinateDraw drawY(height - 2);
  Positions drawn;
  for (uint64_t i = 0; i < cycle; ++i) {
    const int32_t x = drawX.next(state);
    const int32_t y = drawY.next(state);
    drawn.insert({x, y});
  }
  return drawn;
}

Positions contents(const ReachedSet& reached) {
  Positions in;
  for (int32_t y = 1; y < reached.height() - 1; ++y) {
    for (int32_t x = 1; x < reached.width() - 1; ++x) {
      if (reached.contains(x, y)) in.insert({x, y});
    }
  }
  return in;
}

// The verdict worked out plainly: the passages joined through the reached walls between
// passages, then through the reached pillars between two reached opposite walls.
Reach plainVerdict(int32_t width, int32_t height, const Positions& reached) {
  const int32_t columns = (width - 1) / 2;
  const int32_t rows = (height - 1) / 2;
  std::vector<int32_t> parent(static_cast<size_t>(columns * rows));
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&](int32_t e) {
    while (parent[static_cast<size_t>(e)] != e) {
      e = parent[static_cast<size_t>(e)] =
          parent[static_cast<size_t>(parent[static_cast<size_t>(e)])];
    }
    return e;
  };
  // The passage at (x, y), both odd.
  const auto passage = [&](int32_t x, int32_t y) { return (y / 2) * columns + x / 2; };
  const auto join = [&](int32_t a, int32_t b) { parent[static_cast<size_t>(root(a))] = root(b); };
  const auto has = [&](int32_t x, int32_t y) { return reached.contains({x, y}); };
  const auto areas = [&] {
    int32_t count = 0;
    for (int32_t e = 0; e < columns * rows; ++e) count += root(e) == e ? 1 : 0;
    return count;
  };
  for (const auto& [x, y] : reached) {
    if (x % 2 == 0 && y % 2 == 1) join(passage(x - 1, y), passage(x + 1, y));
    if (x % 2 == 1 && y % 2 == 0) join(passage(x, y - 1), passage(x, y + 1));
  }
  if (areas() == 1) return Reach::CERTAIN;
  for (const auto& [x, y] : reached) {
    if (x % 2 != 0 || y % 2 != 0) continue;
    if (has(x - 1, y) && has(x + 1, y)) join(passage(x - 1, y - 1), passage(x + 1, y - 1));
    if (has(x, y - 1) && has(x, y + 1)) join(passage(x - 1, y - 1), passage(x - 1, y + 1));
  }
  return areas() == 1 ? Reach::MAYBE : Reach::NEVER;
}

struct DrawnCase {
  int32_t width;
  int32_t height;
  uint32_t state;
  uint64_t cycle;
  Reach verdict;
};

void PrintTo(const DrawnCase& c, std::ostream* out) {
  *out << c.width << " x " << c.height << " from " << c.state << ", " << c.cycle << " attempts";
}

class ReachDrawnTest : public ::testing::TestWithParam<DrawnCase> {};

// The reached set and the verdict of short cycles match the plain computation on any number of
// threads, for sizes with no wide side, a wide width and a wide height (column by column).
TEST_P(ReachDrawnTest, MatchesOneByOneOnAnyNumberOfThreads) {
  const DrawnCase& c = GetParam();
  const Positions expected = drawnOneByOne(c.width, c.height, c.state, c.cycle);
  ASSERT_EQ(plainVerdict(c.width, c.height, expected), c.verdict);
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    const uint32_t before = random_state::state;
    ReachedSet reached;
    ASSERT_TRUE(reached.reserve(c.width, c.height));
    markReached(reached, c.state, c.cycle, threads);
    EXPECT_EQ(random_state::state, before);
    EXPECT_EQ(reached.count(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(contents(reached), expected);
    EXPECT_EQ(judgeReach(reached, threads), c.verdict);
    EXPECT_EQ(checkReach(c.width, c.height, c.state, c.cycle, threads), c.verdict);
  }
}

INSTANTIATE_TEST_SUITE_P(ShortCycles, ReachDrawnTest,
                         ::testing::Values(DrawnCase{41, 37, 7, 20000, Reach::CERTAIN},
                                           DrawnCase{41, 37, 7, 1500, Reach::NEVER},
                                           DrawnCase{21, 201, 1767225600, 2001, Reach::NEVER},
                                           DrawnCase{21, 201, 1767225600, 90001, Reach::CERTAIN},
                                           DrawnCase{32775, 5, 3, 40001, Reach::NEVER},
                                           DrawnCase{5, 32775, 4, 40003, Reach::NEVER},
                                           DrawnCase{5, 32771, 4, 1200001, Reach::CERTAIN}));

// A large size is told at once when a short cycle leaves walls out.
TEST(ReachCheckTest, ShortCycleOfLargeSizeIsNever) {
  EXPECT_EQ(checkReach(100001, 201, 0, 100000, 8), Reach::NEVER);
}

struct MadeCase {
  Positions reached;
  Reach verdict;
};

void PrintTo(const MadeCase& c, std::ostream* out) {
  for (const auto& [x, y] : c.reached) *out << "(" << x << ", " << y << ") ";
}

class ReachMadeTest : public ::testing::TestWithParam<MadeCase> {};

// Sets made by hand on 5 × 5, whose passages (1, 1), (3, 1), (1, 3), (3, 3) are joined by the
// row walls (2, 1), (2, 3), the column walls (1, 2), (3, 2) and the pillar (2, 2).
TEST_P(ReachMadeTest, JudgesWallsThenPillars) {
  const MadeCase& c = GetParam();
  ASSERT_EQ(plainVerdict(5, 5, c.reached), c.verdict);
  ReachedSet reached;
  ASSERT_TRUE(reached.reserve(5, 5));
  for (const auto& [x, y] : c.reached) reached.insert(x, y);
  for (const int threads : {1, 2}) EXPECT_EQ(judgeReach(reached, threads), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    FiveByFive, ReachMadeTest,
    ::testing::Values(
        // The two row walls join the rows; only the pillar between them joins the two.
        MadeCase{{{2, 1}, {2, 3}, {2, 2}}, Reach::MAYBE},
        MadeCase{{{1, 2}, {3, 2}, {2, 2}, {1, 1}}, Reach::MAYBE},
        // Without the pillar, or with one of its walls missing, never.
        MadeCase{{{2, 1}, {2, 3}}, Reach::NEVER}, MadeCase{{{2, 1}, {2, 2}, {1, 2}}, Reach::NEVER},
        // A column wall joins them without the pillar.
        MadeCase{{{2, 1}, {2, 3}, {1, 2}}, Reach::CERTAIN},
        MadeCase{{{2, 1}, {1, 2}, {3, 2}, {2, 2}}, Reach::CERTAIN}));

// Sets drawn at random, from sparse to dense, judged as the plain computation judges them on
// any number of threads: grids of one passage line and of many, lines of one and of several
// words of 64 passages, kept row by row and column by column, bands of one line and of many.
TEST(ReachCheckTest, RandomSetsJudgedAsPlainly) {
  std::mt19937 random(20261226);
  std::map<Reach, int> verdicts;
  for (const auto& [width, height] : {std::pair{5, 3},
                                      {3, 9},
                                      {5, 5},
                                      {7, 9},
                                      {9, 7},
                                      {13, 21},
                                      {261, 15},
                                      {15, 261},
                                      {5, 32771},
                                      {32771, 5}}) {
    for (const double density : {0.6, 0.8, 0.9, 0.97}) {
      for (int draw = 0; draw < (width * height < 1000 ? 8 : 1); ++draw) {
        SCOPED_TRACE(testing::Message()
                     << width << " x " << height << ", " << density << ", " << draw);
        std::bernoulli_distribution reachedHere(density);
        ReachedSet reached;
        ASSERT_TRUE(reached.reserve(width, height));
        Positions in;
        for (int32_t y = 1; y < height - 1; ++y) {
          for (int32_t x = 1; x < width - 1; ++x) {
            if (!reachedHere(random)) continue;
            reached.insert(x, y);
            in.insert({x, y});
          }
        }
        const Reach verdict = plainVerdict(width, height, in);
        ++verdicts[verdict];
        for (const int threads : {1, 2, 3, 8, 15}) {
          EXPECT_EQ(judgeReach(reached, threads), verdict) << threads << " threads";
        }
      }
    }
  }
  // Each verdict is met, so that each is compared.
  for (const Reach verdict : {Reach::NEVER, Reach::CERTAIN, Reach::MAYBE}) {
    EXPECT_GE(verdicts[verdict], 3) << static_cast<int>(verdict);
  }
}

// The interior positions of a whole cycle of attempts drawn one after another as generation
// draws them, at bit (y - 1) × (width - 2) + x - 1: the cycle is cut in one piece per thread,
// each drawn from the generator state where it begins.
std::vector<uint64_t> wholeCycleDrawn(int32_t width, int32_t height, uint32_t state) {
  const CoordinateDraw drawX(width - 2);
  const CoordinateDraw drawY(height - 2);
  const uint64_t values = (drawX.wide() ? 2 : 1) + (drawY.wide() ? 2 : 1);
  const uint64_t cycle = drawCycle(width, height);
  const auto interior = static_cast<uint64_t>(width - 2) * static_cast<uint64_t>(height - 2);
  std::vector<uint64_t> drawn((interior + 63) / 64);
  const int pieces = generationThreads();
#pragma omp parallel for num_threads(pieces) schedule(static, 1)
  for (int piece = 0; piece < pieces; ++piece) {
    const uint64_t first = cycle * static_cast<uint64_t>(piece) / static_cast<uint64_t>(pieces);
    const uint64_t end = cycle * static_cast<uint64_t>(piece + 1) / static_cast<uint64_t>(pieces);
    uint32_t at = advanceRandomState(state, first * values);
    for (uint64_t i = first; i < end; ++i) {
      const int32_t x = drawX.next(at);
      const int32_t y = drawY.next(at);
      const uint64_t bit = static_cast<uint64_t>(y - 1) * static_cast<uint64_t>(width - 2) +
                           static_cast<uint64_t>(x - 1);
      // Read first: most positions are drawn many times, and a write would take the word
      // from the other threads' caches each time.
      std::atomic_ref<uint64_t> word(drawn[bit / 64]);
      const uint64_t mask = uint64_t{1} << (bit % 64);
      if ((word.load(std::memory_order_relaxed) & mask) == 0) {
        word.fetch_or(mask, std::memory_order_relaxed);
      }
    }
  }
  return drawn;
}

// A whole cycle taken in the cache-friendly order reaches exactly what drawing the whole cycle
// attempt after attempt does: for a size without a wide side from two states of different
// parity, where some positions are missed, and for a wide width and a wide height (kept column
// by column), where every position is reached. Larger sizes with a wide side, which miss
// positions, reach the counts that drawing their whole cycle attempt after attempt gives
// (markDrawn, the same set word for word, 45 s each on 15 cores).
TEST(ReachCheckTest, WholeCycleMatchesDrawnCycle) {
  for (const auto& [width, height, state, all] : {std::tuple{2001, 1785, 0U, false},
                                                  {2001, 1785, 1U, false},
                                                  {32771, 101, 0U, true},
                                                  {101, 32771, 0U, true}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height << " from " << state);
    ReachedSet reached;
    ASSERT_TRUE(reached.reserve(width, height));
    markReached(reached, state, drawCycle(width, height), generationThreads());
    const std::vector<uint64_t> drawn = wholeCycleDrawn(width, height, state);
    int64_t drawnCount = 0;
    for (const uint64_t word : drawn) drawnCount += std::popcount(word);
    EXPECT_EQ(drawnCount == int64_t{width - 2} * (height - 2), all);
    EXPECT_EQ(reached.count(), drawnCount);
    int64_t differences = 0;
    for (int32_t y = 1; y < height - 1; ++y) {
      for (int32_t x = 1; x < width - 1; ++x) {
        const uint64_t bit = static_cast<uint64_t>(y - 1) * static_cast<uint64_t>(width - 2) +
                             static_cast<uint64_t>(x - 1);
        const bool wasDrawn = (drawn[bit / 64] >> (bit % 64) & 1) != 0;
        differences += reached.contains(x, y) != wasDrawn ? 1 : 0;
      }
    }
    EXPECT_EQ(differences, 0);
  }
  for (const auto& [width, height, count] :
       {std::tuple{65539, 4001, int64_t{260576376}}, {2001, 65539, int64_t{131007280}}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    ReachedSet reached;
    ASSERT_TRUE(reached.reserve(width, height));
    markReached(reached, 0, drawCycle(width, height), generationThreads());
    EXPECT_EQ(reached.count(), count);
  }
}

struct RunsCase {
  int32_t width;
  int32_t height;
  bool runs;
};

void PrintTo(const RunsCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class ReachRunsTest : public ::testing::TestWithParam<RunsCase> {};

TEST_P(ReachRunsTest, RunsOnlyWherePositionsMayBeMissed) {
  const RunsCase& c = GetParam();
  EXPECT_EQ(reachCheckRuns(c.width, c.height), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReachRunsTest,
    ::testing::Values(RunsCase{3, 3, false}, RunsCase{4, 5, false}, RunsCase{16001, 16001, false},
                      RunsCase{16385, 16385, false}, RunsCase{32769, 32769, true},
                      RunsCase{5, 400001, false}, RunsCase{40001, 3, false},
                      RunsCase{3, 700000001, false}, RunsCase{1000001, 1001, true},
                      RunsCase{32769, 65533, true}, RunsCase{100001, 4001, true}));

// Where the check does not run because every position is proven reached, a whole cycle does
// reach every one; below the measured bound a size may miss positions and still be certain.
TEST(ReachCheckTest, BoundHoldsOnBothSides) {
  for (const auto& [width, height, all] :
       {std::tuple{32773, 3, true}, {3, 32775, true}, {2001, 1785, false}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    ASSERT_FALSE(reachCheckRuns(width, height));
    // The states of a wide size's attempts are all the states, whatever the first.
    for (const uint32_t state : {0U, 1U}) {
      if (state == 1 && width != 2001) continue;
      ReachedSet reached;
      ASSERT_TRUE(reached.reserve(width, height));
      markReached(reached, state, drawCycle(width, height), generationThreads());
      const int64_t interior = int64_t{width - 2} * (height - 2);
      EXPECT_EQ(reached.count() == interior, all);
      EXPECT_EQ(judgeReach(reached, generationThreads()), Reach::CERTAIN);
    }
  }
}

}  // namespace
}  // namespace laby
