#include "generation/reach_check.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <utility>
#include <vector>

#include "generation/coordinate_draw.h"
#include "maze/size_rule.h"
#include "platform/random.h"
#include "platform/thread_supply.h"

namespace laby {
namespace {

constexpr uint32_t VALUE_SPAN = SINGLE_DRAW_SPAN;

// Which differences v2 - RANDOM_MULTIPLIER v1 (mod 2^15) no pair of values (v1, v2) of a state
// of parity p and the state after it has, at entry p × 2^15 + difference: d(t) is bits 16 to 30
// of RANDOM_MULTIPLIER t + RANDOM_INCREMENT for the state's low half t, and the high half adds
// RANDOM_MULTIPLIER v1 to them.
constexpr std::array<bool, 2 * VALUE_SPAN> missingTable() {
  std::array<bool, 2 * VALUE_SPAN> missing{};
  missing.fill(true);
  for (uint32_t t = 0; t < (uint32_t{1} << 16); ++t) {
    missing[(t & 1) * VALUE_SPAN + static_cast<uint32_t>(randomValue(nextRandomState(t)))] = false;
  }
  return missing;
}
constexpr std::array<bool, 2 * VALUE_SPAN> MISSING_DIFFERENCES = missingTable();

// Whether every difference is drawn by the states of one parity or the other: then every pair of
// values is drawn by a state and the one after it, for any state of a cycle of three values per
// attempt.
constexpr bool everyPairDrawn() {
  for (uint32_t d = 0; d < VALUE_SPAN; ++d) {
    if (MISSING_DIFFERENCES[d] && MISSING_DIFFERENCES[VALUE_SPAN + d]) return false;
  }
  return true;
}
static_assert(everyPairDrawn());

// x mod divisor for 32-bit x and divisor, by one 64-bit multiplication and one wide one
// (Lemire's fast modulo), which is exact for every such pair.
class FastModulo {
 public:
  explicit FastModulo(uint32_t divisor) : divisor_(divisor), factor_(UINT64_MAX / divisor + 1) {}

  uint32_t operator()(uint32_t x) const {
    __extension__ using Wide = unsigned __int128;
    return static_cast<uint32_t>((static_cast<Wide>(factor_ * x) * divisor_) >> 64);
  }

 private:
  uint64_t divisor_;
  uint64_t factor_;
};

// The attempts of a grid as bit numbers of its reached set: each attempt's values are worked
// out from the state before it by jumps of one to four steps, so that no value waits on the one
// before.
class AttemptBits {
 public:
  AttemptBits(int32_t width, int32_t height, bool columnByColumn)
      : interiorX_(static_cast<uint32_t>(width - 2)),
        interiorY_(static_cast<uint32_t>(height - 2)),
        columnByColumn_(columnByColumn),
        moduloX_(interiorX_),
        moduloY_(static_cast<uint32_t>(height - 2)),
        wideX_(width - 2 > SINGLE_DRAW_SPAN),
        wideY_(height - 2 > SINGLE_DRAW_SPAN),
        values_((wideX_ ? 2 : 1) + (wideY_ ? 2 : 1)) {
    for (uint32_t step = 0; step < 4; ++step) steps_[step] = randomJump(step + 1);
  }

  uint32_t valuesPerAttempt() const { return values_; }

  // The bit of the attempt drawn from `state`.
  uint64_t bit(uint32_t state) const {
    uint32_t next = 0;
    const uint32_t x = coordinate(state, next, wideX_, moduloX_);
    const uint32_t y = coordinate(state, next, wideY_, moduloY_);
    return columnByColumn_ ? uint64_t{x} * interiorY_ + y : uint64_t{y} * interiorX_ + x;
  }

 private:
  uint32_t coordinate(uint32_t state, uint32_t& next, bool wide, const FastModulo& modulo) const {
    const auto first = static_cast<uint32_t>(randomValue(steps_[next++].apply(state)));
    if (!wide) return modulo(first);
    const auto second = static_cast<uint32_t>(randomValue(steps_[next++].apply(state)));
    return modulo(first * VALUE_SPAN + second);
  }

  uint32_t interiorX_;
  uint32_t interiorY_;
  bool columnByColumn_;
  FastModulo moduloX_;
  FastModulo moduloY_;
  bool wideX_;
  bool wideY_;
  uint32_t values_;
  std::array<RandomJump, 4> steps_;
};

void markBit(uint64_t* words, uint64_t bit) {
  uint64_t& word = words[bit / 64];
  const uint64_t mask = uint64_t{1} << (bit % 64);
  // Most positions are drawn more than once: a read that finds the bit set costs no write.
  if ((std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed) & mask) != 0) return;
  std::atomic_ref<uint64_t>(word).fetch_or(mask, std::memory_order_relaxed);
}

// Marks the attempts first to first + count - 1 of a generation whose first attempt is drawn
// from `state`.
void markRange(const AttemptBits& attempts, uint64_t* words, uint32_t state, uint64_t first,
               uint64_t count) {
  constexpr int LANES = 8;
  const uint64_t values = attempts.valuesPerAttempt();
  const RandomJump round = randomJump(LANES * values);
  std::array<uint32_t, LANES> lanes;
  for (int lane = 0; lane < LANES; ++lane) {
    lanes[static_cast<size_t>(lane)] =
        advanceRandomState(state, (first + static_cast<uint64_t>(lane)) * values);
  }
  const uint64_t rounds = count / LANES;
  for (uint64_t r = 0; r < rounds; ++r) {
    for (uint32_t& lane : lanes) {
      markBit(words, attempts.bit(lane));
      lane = round.apply(lane);
    }
  }
  for (uint64_t rest = 0; rest < count % LANES; ++rest) markBit(words, attempts.bit(lanes[rest]));
}

// Marks the attempts of a whole cycle of a grid with one coordinate of one value, from the
// state of that value (the line state: its value gives the row, or the column, of the attempt),
// grouped by that state's high half, so that the marks of a group fall in one row or column of
// the reached set and stay in the cache.
//
// What a whole cycle reaches: attempt i is drawn from the state s_(v i), v the values per
// attempt, and over a cycle (v times the cycle is 2^32) those states are every state congruent
// to the first one modulo 2 (two values), 1 (three) or 4 (four). The line state of an attempt is
// a fixed number of steps after its first state, so the line states are every state of one class
// modulo that number, and each of them gives the attempt's other values by fixed jumps forward
// and back. Bit 31 of a state shows in none of its values nor in those of the states after it,
// so the line states below 2^31 give every attempt, each twice in the cycle.
void markWholeCycle(int32_t width, int32_t height, uint64_t* words, uint32_t state, int threads) {
  const auto interiorX = static_cast<uint32_t>(width - 2);
  const auto interiorY = static_cast<uint32_t>(height - 2);
  const bool wideX = interiorX > VALUE_SPAN;
  const bool wideY = interiorY > VALUE_SPAN;
  const int valuesX = wideX ? 2 : 1;
  const uint32_t classes = wideX != wideY ? 1 : 2;
  // The line: y, the rows of the set, unless y is wide; then x, the columns of the set.
  const bool rows = !wideY;
  const int lineStep = rows ? valuesX + 1 : 1;
  const uint32_t lines = rows ? interiorY : interiorX;
  const FastModulo lineModulo(lines);
  const FastModulo otherModulo(rows ? interiorX : interiorY);
  const bool otherWide = rows ? wideX : wideY;
  const uint32_t lineLength = rows ? interiorX : interiorY;
  // The other coordinate's values, first at the state `firstStep` steps from the line state.
  const int firstStep = rows ? 1 - lineStep : 1;
  const auto jump = [](int steps) {
    return randomJump(steps >= 0 ? static_cast<uint64_t>(steps)
                                 : (uint64_t{1} << 32) - static_cast<uint64_t>(-steps));
  };
  const RandomJump toFirst = jump(firstStep);
  const RandomJump toSecond = jump(firstStep + 1);
  const uint32_t lineClass = randomJump(static_cast<uint64_t>(lineStep)).apply(state) % classes;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 16)
  for (uint32_t high = 0; high < VALUE_SPAN; ++high) {
    const uint64_t lineStart = uint64_t{lineModulo(high)} * lineLength;
    for (uint32_t low = lineClass; low < (uint32_t{1} << 16); low += classes) {
      const uint32_t lineState = high << 16 | low;
      const auto first = static_cast<uint32_t>(randomValue(toFirst.apply(lineState)));
      uint32_t other = first;
      if (otherWide) {
        other = first * VALUE_SPAN + static_cast<uint32_t>(randomValue(toSecond.apply(lineState)));
      }
      markBit(words, lineStart + otherModulo(other));
    }
  }
}

// The passages of a grid as a forest of areas: passage (2i + 1, 2j + 1) is entry j × columns + i.
class PassageAreas {
 public:
  explicit PassageAreas(const ReachedSet& reached)
      : reached_(reached),
        columns_((reached.width() - 1) / 2),
        rows_((reached.height() - 1) / 2),
        parent_(
            obtainLargeBlock<int32_t>(static_cast<size_t>(columns_) * static_cast<size_t>(rows_))) {
    if (parent_) {
      const int64_t passages = int64_t{columns_} * rows_;
      for (int64_t i = 0; i < passages; ++i)
        parent_[static_cast<size_t>(i)] = static_cast<int32_t>(i);
    }
  }

  bool obtained() const { return static_cast<bool>(parent_); }

  // Joins the passages through the reached row and column walls, the passage rows split in
  // bands, one per thread, and the walls between bands joined after them. From separate
  // passages only: a band's thread then touches only its own entries.
  void joinWalls(int threads) {
    forBands(
        threads, [&](int32_t firstRow, int32_t endRow) { joinBandWalls(firstRow, endRow); },
        [&](int32_t j) { joinColumnWalls(j); });
  }

  // Joins the passages through the reached walls and through the reached pillars whose two
  // opposite walls are reached: the areas of the walls left and right of it, or above and
  // below it. The walls are joined again, from separate passages, so that each band's thread
  // again touches only its own entries.
  void joinWallsAndPillars(int threads) {
    const int64_t passages = int64_t{columns_} * rows_;
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int64_t i = 0; i < passages; ++i) {
      parent_[static_cast<size_t>(i)] = static_cast<int32_t>(i);
    }
    forBands(
        threads,
        [&](int32_t firstRow, int32_t endRow) {
          joinBandWalls(firstRow, endRow);
          for (int32_t j = firstRow; j < endRow && j + 1 < rows_; ++j) {
            for (int32_t i = 0; i + 1 < columns_; ++i) {
              if (!reached_.contains(2 * i + 2, 2 * j + 2)) continue;
              if (reached_.contains(2 * i + 1, 2 * j + 2) &&
                  reached_.contains(2 * i + 3, 2 * j + 2)) {
                join(entry(i, j), entry(i + 1, j));
              }
              if (j + 1 < endRow) joinPillarAcross(i, j);
            }
          }
        },
        [&](int32_t j) {
          joinColumnWalls(j);
          for (int32_t i = 0; i + 1 < columns_; ++i) {
            if (reached_.contains(2 * i + 2, 2 * j + 2)) joinPillarAcross(i, j);
          }
        });
  }

  // The number of areas.
  int64_t count(int threads) const {
    const int64_t passages = int64_t{columns_} * rows_;
    int64_t roots = 0;
#pragma omp parallel for num_threads(threads) reduction(+ : roots) schedule(static)
    for (int64_t i = 0; i < passages; ++i) {
      roots += parent_[static_cast<size_t>(i)] == static_cast<int32_t>(i) ? 1 : 0;
    }
    return roots;
  }

 private:
  int32_t entry(int32_t i, int32_t j) const { return j * columns_ + i; }

  int32_t root(int32_t e) {
    while (parent_[static_cast<size_t>(e)] != e) {
      auto& p = parent_[static_cast<size_t>(e)];
      p = parent_[static_cast<size_t>(p)];
      e = p;
    }
    return e;
  }

  void join(int32_t a, int32_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    if (a > b) std::swap(a, b);
    parent_[static_cast<size_t>(b)] = a;
  }

  // The row walls of passage rows firstRow to endRow - 1, and the column walls between them.
  void joinBandWalls(int32_t firstRow, int32_t endRow) {
    for (int32_t j = firstRow; j < endRow; ++j) {
      for (int32_t i = 0; i + 1 < columns_; ++i) {
        if (reached_.contains(2 * i + 2, 2 * j + 1)) join(entry(i, j), entry(i + 1, j));
      }
      if (j + 1 < endRow) joinColumnWalls(j);
    }
  }

  // The column walls between passage rows j and j + 1.
  void joinColumnWalls(int32_t j) {
    for (int32_t i = 0; i < columns_; ++i) {
      if (reached_.contains(2 * i + 1, 2 * j + 2)) join(entry(i, j), entry(i, j + 1));
    }
  }

  // The pillar right of passage (i, j) and below it, through its walls above and below.
  void joinPillarAcross(int32_t i, int32_t j) {
    if (reached_.contains(2 * i + 2, 2 * j + 1) && reached_.contains(2 * i + 2, 2 * j + 3)) {
      join(entry(i, j), entry(i, j + 1));
    }
  }

  // Runs `work` on bands of passage rows, one per thread, which touch only their own entries;
  // then, on this thread, `between` for the last row of each band but the last: what joins it
  // to the next band's first row.
  template <typename Work, typename Between>
  void forBands(int threads, Work work, Between between) {
    const int32_t bands = std::max(1, std::min(threads, rows_));
    std::vector<int32_t> bounds(static_cast<size_t>(bands) + 1);
    for (int32_t b = 0; b <= bands; ++b) {
      bounds[static_cast<size_t>(b)] = static_cast<int32_t>(int64_t{rows_} * b / bands);
    }
#pragma omp parallel for num_threads(bands) schedule(static, 1)
    for (int32_t b = 0; b < bands; ++b) {
      work(bounds[static_cast<size_t>(b)], bounds[static_cast<size_t>(b) + 1]);
    }
    for (int32_t b = 1; b < bands; ++b) between(bounds[static_cast<size_t>(b)] - 1);
  }

  const ReachedSet& reached_;
  const int32_t columns_;
  const int32_t rows_;
  LargeBlock<int32_t> parent_;
};

}  // namespace

bool reachCheckRuns(int32_t width, int32_t height) {
  if (!isValidSize(width, height)) return false;
  const int32_t interiorX = width - 2;
  const int32_t interiorY = height - 2;
  const bool wideX = interiorX > SINGLE_DRAW_SPAN;
  const bool wideY = interiorY > SINGLE_DRAW_SPAN;
  const int64_t interior = int64_t{interiorX} * interiorY;
  if (!wideX && !wideY) return interior >= NARROW_CHECK_POSITIONS;
  // One interior position across the wide side: every value pair is drawn (everyPairDrawn), so
  // the wide coordinate takes every value below 2^30, more than any such interior.
  if (!(wideX && wideY) && (wideX ? interiorY : interiorX) == 1) return false;
  return interior >= WIDE_CHECK_POSITIONS;
}

bool ReachedSet::reserve(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  columnByColumn_ = width - 2 <= SINGLE_DRAW_SPAN && height - 2 > SINGLE_DRAW_SPAN;
  const auto bits = static_cast<size_t>(width - 2) * static_cast<size_t>(height - 2);
  wordCount_ = (bits + 63) / 64;
  words_ = obtainLargeBlock<uint64_t>(wordCount_);
  return static_cast<bool>(words_);
}

int64_t ReachedSet::count() const {
  int64_t total = 0;
  for (size_t w = 0; w < wordCount_; ++w) total += std::popcount(words_[w]);
  return total;
}

void markDrawn(ReachedSet& reached, uint32_t state, uint64_t cycle, int threads) {
  const AttemptBits attempts(reached.width(), reached.height(), reached.columnByColumn());
  uint64_t* const words = reached.words();
#pragma omp parallel num_threads(std::max(1, threads))
  {
    const auto team = static_cast<uint64_t>(omp_get_num_threads());
    const auto self = static_cast<uint64_t>(omp_get_thread_num());
    const uint64_t first = cycle * self / team;
    const uint64_t end = cycle * (self + 1) / team;
    markRange(attempts, words, state, first, end - first);
  }
}

void markReached(ReachedSet& reached, uint32_t state, uint64_t cycle, int threads) {
  const int32_t width = reached.width();
  const int32_t height = reached.height();
  const bool bothWide = width - 2 > SINGLE_DRAW_SPAN && height - 2 > SINGLE_DRAW_SPAN;
  if (cycle == drawCycle(width, height) && !bothWide) {
    markWholeCycle(width, height, reached.words(), state, std::max(1, threads));
  } else {
    markDrawn(reached, state, cycle, threads);
  }
}

Reach judgeReach(const ReachedSet& reached, int threads) {
  threads = std::max(1, threads);
  PassageAreas areas(reached);
  if (!areas.obtained()) return Reach::NO_MEMORY;
  threads = startableThreads(threads);
  areas.joinWalls(threads);
  if (areas.count(threads) == 1) return Reach::CERTAIN;
  areas.joinWallsAndPillars(threads);
  return areas.count(threads) == 1 ? Reach::MAYBE : Reach::NEVER;
}

Reach checkReach(int32_t width, int32_t height, uint32_t state, uint64_t cycle, int threads) {
  ReachedSet reached;
  if (!reached.reserve(width, height)) return Reach::NO_MEMORY;
  markReached(reached, state, cycle, startableThreads(threads));
  return judgeReach(reached, threads);
}

}  // namespace laby
