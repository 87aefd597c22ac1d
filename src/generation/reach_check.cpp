#include "generation/reach_check.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "generation/coordinate_draw.h"
#include "generation/disjoint_sets.h"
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
#pragma omp parallel for num_threads(startableThreads(threads)) schedule(dynamic, 16)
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

// The reached set read line by line: its lines (rows, or columns when the set is kept column by
// column) split into the positions of even and of odd place along the line, one bit each. Line
// 2j holds the j-th line of passages (even places) and the walls between them (odd places);
// line 2j + 1 the walls across to the next line of passages (even) and the pillars (odd). The
// walls and pillars obey the same rules whichever way the lines run, so the areas can be worked
// out along the set's own lines, which keeps every read in order.
class SetLines {
 public:
  explicit SetLines(const ReachedSet& reached)
      : words_(reached.words()),
        wordCount_(reached.wordCount()),
        length_(static_cast<size_t>(reached.columnByColumn() ? reached.height() - 2
                                                             : reached.width() - 2)),
        lines_(reached.columnByColumn() ? reached.width() - 2 : reached.height() - 2),
        passages_(static_cast<int32_t>((length_ + 1) / 2)),
        words_per_mask_(static_cast<size_t>(passages_ + 63) / 64) {}

  // Passages per line, and lines of passages.
  int32_t passages() const { return passages_; }
  int32_t passageLines() const { return (lines_ + 1) / 2; }
  // Words of a mask of one bit per passage of a line.
  size_t maskWords() const { return words_per_mask_; }

  // The walls between the passages of passage line j, bit i for the wall between passages i
  // and i + 1.
  void along(int32_t j, uint64_t* walls) const { split(2 * j, nullptr, walls); }
  // The walls and pillars between passage lines j and j + 1: bit i of `walls` for the wall
  // between the two passages i, bit i of `pillars` for the pillar between passages i and i + 1.
  void across(int32_t j, uint64_t* walls, uint64_t* pillars) const {
    split(2 * j + 1, walls, pillars);
  }

 private:
  // Bits 0, 2, ..., 62 of x as bits 0 to 31.
  static uint64_t evenBits(uint64_t x) {
    x &= 0x5555555555555555;
    x = (x | x >> 1) & 0x3333333333333333;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0F;
    x = (x | x >> 4) & 0x00FF00FF00FF00FF;
    x = (x | x >> 8) & 0x0000FFFF0000FFFF;
    return (x | x >> 16) & 0x00000000FFFFFFFF;
  }

  // The 64 bits of `line` from place `place` on, clear past the line's end.
  uint64_t read(size_t line, size_t place) const {
    if (place >= length_) return 0;
    const size_t bit = line * length_ + place;
    const size_t word = bit / 64;
    const size_t shift = bit % 64;
    uint64_t value = words_[word] >> shift;
    if (shift != 0 && word + 1 < wordCount_) value |= words_[word + 1] << (64 - shift);
    const size_t left = length_ - place;
    return left < 64 ? value & ((uint64_t{1} << left) - 1) : value;
  }

  void split(int32_t line, uint64_t* even, uint64_t* odd) const {
    for (size_t k = 0; k < words_per_mask_; ++k) {
      const uint64_t low = read(static_cast<size_t>(line), 128 * k);
      const uint64_t high = read(static_cast<size_t>(line), 128 * k + 64);
      if (even != nullptr) even[k] = evenBits(low) | evenBits(high) << 32;
      odd[k] = evenBits(low >> 1) | evenBits(high >> 1) << 32;
    }
  }

  const uint64_t* words_;
  size_t wordCount_;
  size_t length_;
  int32_t lines_;
  int32_t passages_;
  size_t words_per_mask_;
};

// Whether `bits` has a bit set from `first` to `last`, both included.
bool anyBit(const uint64_t* bits, int32_t first, int32_t last) {
  const auto low = static_cast<size_t>(first) / 64;
  const auto high = static_cast<size_t>(last) / 64;
  const uint64_t fromFirst = ~uint64_t{0} << (first % 64);
  const uint64_t toLast = ~uint64_t{0} >> (63 - last % 64);
  if (low == high) return (bits[low] & fromFirst & toLast) != 0;
  if ((bits[low] & fromFirst) != 0) return true;
  for (size_t w = low + 1; w < high; ++w) {
    if (bits[w] != 0) return true;
  }
  return (bits[high] & toLast) != 0;
}

// The areas' forests are arrays of parents; a root is its own parent.
struct ParentArray {
  int32_t* parents;
  int32_t parent(int32_t e) const { return parents[e]; }
  void pointAt(int32_t e, int32_t ancestor) const { parents[e] = ancestor; }
};

int32_t areaRoot(int32_t* parent, int32_t e) {
  ParentArray forest{parent};
  return findRoot(forest, e);
}

// Joins the sets of `a` and `b` under the smaller root, so that a set's root is its first
// element.
void joinRoots(int32_t* parent, int32_t a, int32_t b) {
  a = areaRoot(parent, a);
  b = areaRoot(parent, b);
  if (a == b) return;
  if (a > b) std::swap(a, b);
  parent[b] = a;
}

// Entries of a line's scratch, written only as they are used: a long line of a large grid
// has many more passages than its runs take entries.
using Entries = std::unique_ptr<int32_t[]>;
Entries entries(size_t count) { return std::make_unique_for_overwrite<int32_t[]>(count); }

// The areas of one band of passage lines, labelled line after line: only the areas of the line
// last labelled are held, each passage line as runs of passages joined along it. An area is
// open when it holds a passage of the band's first line (a top run) or of its last line, where
// it may join the areas of the next bands; an area that ends inside the band without a top run
// is closed: no passage outside the band can join it. Top runs of one area are joined in a
// union-find of their own, so what the band leaves for the joins across band edges is the runs
// of its first and last lines, each with the number of its area among the band's open areas.
//
// All storage is obtained at construction, for lines of `passages` passages.
class BandAreas {
 public:
  explicit BandAreas(int32_t passages)
      : passages_(passages),
        starts_(entries(static_cast<size_t>(passages) + 1)),
        nextStarts_(entries(static_cast<size_t>(passages) + 1)),
        areaOfRun_(entries(static_cast<size_t>(passages))),
        nextAreaOfRun_(entries(static_cast<size_t>(passages))),
        topOfArea_(entries(static_cast<size_t>(passages))),
        nextTopOfArea_(entries(static_cast<size_t>(passages))),
        parent_(entries(2 * static_cast<size_t>(passages))),
        labelOf_(entries(2 * static_cast<size_t>(passages))),
        endedTop_(entries(static_cast<size_t>(passages))),
        topStarts_(entries(static_cast<size_t>(passages) + 1)),
        topParent_(entries(static_cast<size_t>(passages))) {}

  // Labels the band's first line, whose passages are joined by `along`.
  void first(const uint64_t* along) {
    runs_ = runsOf(along, topStarts_.get());
    topRuns_ = runs_;
    std::copy_n(topStarts_.get(), runs_ + 1, starts_.get());
    areas_ = runs_;
    for (int32_t r = 0; r < runs_; ++r) {
      areaOfRun_[static_cast<size_t>(r)] = r;
      topOfArea_[static_cast<size_t>(r)] = r;
      topParent_[static_cast<size_t>(r)] = r;
    }
  }

  // Labels the next line, whose passages are joined by `along` and to those of the line before
  // by `across`, passage by passage.
  void next(const uint64_t* along, const uint64_t* across) {
    const int32_t runs = runsOf(along, nextStarts_.get());
    // Entries 0 to areas_ - 1 for the areas of the line before, then one for each new run.
    int32_t* const parent = parent_.get();
    const int32_t entries = areas_ + runs;
    for (int32_t e = 0; e < entries; ++e) parent[e] = e;
    int32_t before = 0;
    int32_t run = 0;
    while (before < runs_ && run < runs) {
      const int32_t endBefore = starts_[static_cast<size_t>(before) + 1];
      const int32_t endRun = nextStarts_[static_cast<size_t>(run) + 1];
      const int32_t first =
          std::max(starts_[static_cast<size_t>(before)], nextStarts_[static_cast<size_t>(run)]);
      const int32_t end = std::min(endBefore, endRun);
      if (anyBit(across, first, end - 1)) {
        joinRoots(parent, areaOfRun_[static_cast<size_t>(before)], areas_ + run);
      }
      if (endBefore <= endRun) ++before;
      if (endRun <= endBefore) ++run;
    }
    // The areas of the new line, numbered in the order of their first runs.
    int32_t* const labelOf = labelOf_.get();
    std::fill_n(labelOf, entries, -1);
    int32_t areas = 0;
    for (int32_t r = 0; r < runs; ++r) {
      const int32_t root = areaRoot(parent, areas_ + r);
      if (labelOf[root] < 0) {
        labelOf[root] = areas;
        nextTopOfArea_[static_cast<size_t>(areas)] = -1;
        ++areas;
      }
      nextAreaOfRun_[static_cast<size_t>(r)] = labelOf[root];
    }
    // The areas of the line before go on in the new areas, or end here: joined with each other
    // or not, with top runs (which are joined) or without (a closed area).
    int32_t* const endedTop = endedTop_.get();
    std::fill_n(endedTop, areas_, NOT_ENDED);
    for (int32_t a = 0; a < areas_; ++a) {
      const int32_t root = areaRoot(parent, a);
      const int32_t top = topOfArea_[static_cast<size_t>(a)];
      if (labelOf[root] >= 0) {
        mergeTop(nextTopOfArea_[static_cast<size_t>(labelOf[root])], top);
      } else if (endedTop[root] == NOT_ENDED) {
        endedTop[root] = top;
      } else {
        mergeTop(endedTop[root], top);
      }
    }
    for (int32_t a = 0; a < areas_; ++a) {
      if (parent[a] == a && labelOf[a] < 0 && endedTop[a] == -1) ++closed_;
    }
    starts_.swap(nextStarts_);
    areaOfRun_.swap(nextAreaOfRun_);
    topOfArea_.swap(nextTopOfArea_);
    runs_ = runs;
    areas_ = areas;
  }

  // Areas that ended inside the band, away from its first and last lines.
  int64_t closed() const { return closed_; }

  // Numbers the band's open areas from 0: the top runs first, each as the number of its first
  // top run joined with it, then the areas of the last line without top runs. Answers how many
  // numbers there are; a top run whose number is not its own is joined with another one.
  int32_t numberOpenAreas() {
    int32_t numbers = topRuns_;
    for (int32_t t = 0; t < topRuns_; ++t) {
      topParent_[static_cast<size_t>(t)] = areaRoot(topParent_.get(), t);
    }
    for (int32_t a = 0; a < areas_; ++a) {
      int32_t& top = topOfArea_[static_cast<size_t>(a)];
      top = top >= 0 ? topParent_[static_cast<size_t>(top)] : numbers++;
    }
    return numbers;
  }

  // After numberOpenAreas: the number of top run t, and of the area of the last line's run r.
  int32_t topNumber(int32_t t) const { return topParent_[static_cast<size_t>(t)]; }
  int32_t lastNumber(int32_t r) const {
    return topOfArea_[static_cast<size_t>(areaOfRun_[static_cast<size_t>(r)])];
  }
  int32_t topRuns() const { return topRuns_; }
  // The first passages of the runs of the band's first and last lines, and the line's end.
  const int32_t* topStarts() const { return topStarts_.get(); }
  const int32_t* lastStarts() const { return starts_.get(); }
  int32_t lastRuns() const { return runs_; }

 private:
  static constexpr int32_t NOT_ENDED = -2;

  // The runs of a line whose passages are joined by `along`: their first passages, followed by
  // the line's end.
  int32_t runsOf(const uint64_t* along, int32_t* starts) const {
    int32_t runs = 0;
    starts[runs++] = 0;
    // A run starts after every passage not joined to the next one; bit i for i < passages - 1.
    for (int32_t base = 0; base < passages_ - 1; base += 64) {
      uint64_t gaps = ~along[base / 64];
      const int32_t valid = passages_ - 1 - base;
      if (valid < 64) gaps &= (uint64_t{1} << valid) - 1;
      for (; gaps != 0; gaps &= gaps - 1) starts[runs++] = base + std::countr_zero(gaps) + 1;
    }
    starts[runs] = passages_;
    return runs;
  }

  // Joins top run `other` (or none, -1) into `top`, the top run of an area (or none).
  void mergeTop(int32_t& top, int32_t other) {
    if (other < 0) return;
    if (top < 0) {
      top = other;
    } else {
      joinRoots(topParent_.get(), top, other);
    }
  }

  int32_t passages_;
  // The line last labelled: the first passage of each run, the area of each run, and the top
  // run of each area (-1 when it has none); the same for the line being labelled.
  Entries starts_;
  Entries nextStarts_;
  Entries areaOfRun_;
  Entries nextAreaOfRun_;
  Entries topOfArea_;
  Entries nextTopOfArea_;
  int32_t runs_ = 0;
  int32_t areas_ = 0;
  // Scratch of one line: the union-find of areas and runs, the new number of each root, and the
  // top run of each area that ends.
  Entries parent_;
  Entries labelOf_;
  Entries endedTop_;
  // The runs of the band's first line and their union-find.
  Entries topStarts_;
  Entries topParent_;
  int32_t topRuns_ = 0;
  int64_t closed_ = 0;
};

// The two ways passages can be joined: through reached walls only, and through reached walls
// and through reached pillars between two reached opposite walls.
enum Joining { WALLS, PILLARS, JOININGS };

// What one band works out, for both ways, and the masks of one line it works with.
struct Band {
  Band(int32_t passages, size_t maskWords)
      : areas{BandAreas(passages), BandAreas(passages)},
        along(maskWords),
        nextAlong(maskWords),
        across(maskWords),
        pillars(maskWords),
        joined(maskWords),
        joinedAcross(maskWords) {}

  std::array<BandAreas, JOININGS> areas;
  std::vector<uint64_t> along;
  std::vector<uint64_t> nextAlong;
  std::vector<uint64_t> across;
  std::vector<uint64_t> pillars;
  std::vector<uint64_t> joined;
  std::vector<uint64_t> joinedAcross;
};

// Bit i of the masks: a pillar joins passages i and i + 1 of the line after it, through the
// walls across on both its sides; a pillar joins passage i of the line before and of the line
// after, through the walls along on both its sides.
void pillarJoins(size_t words, const uint64_t* alongBefore, const uint64_t* across,
                 const uint64_t* pillars, const uint64_t* alongAfter, uint64_t* joinsAlong,
                 uint64_t* joinsAcross) {
  for (size_t k = 0; k < words; ++k) {
    const uint64_t acrossNext = across[k] >> 1 | (k + 1 < words ? across[k + 1] << 63 : 0);
    joinsAlong[k] = pillars[k] & across[k] & acrossNext;
    joinsAcross[k] = pillars[k] & alongBefore[k] & alongAfter[k];
  }
}

// Labels passage lines first to end - 1 in both ways.
void labelBand(const SetLines& lines, Band& band, int32_t first, int32_t end) {
  const size_t words = lines.maskWords();
  lines.along(first, band.along.data());
  band.areas[WALLS].first(band.along.data());
  band.areas[PILLARS].first(band.along.data());
  for (int32_t j = first + 1; j < end; ++j) {
    lines.across(j - 1, band.across.data(), band.pillars.data());
    lines.along(j, band.nextAlong.data());
    band.areas[WALLS].next(band.nextAlong.data(), band.across.data());
    pillarJoins(words, band.along.data(), band.across.data(), band.pillars.data(),
                band.nextAlong.data(), band.joined.data(), band.joinedAcross.data());
    for (size_t k = 0; k < words; ++k) {
      band.joined[k] |= band.nextAlong[k];
      band.joinedAcross[k] |= band.across[k];
    }
    band.areas[PILLARS].next(band.joined.data(), band.joinedAcross.data());
    band.along.swap(band.nextAlong);
  }
}

// The number of areas of the whole grid in both ways, from its bands, joined across the band
// edges in a union-find of the bands' open areas.
std::array<int64_t, JOININGS> countAreas(const SetLines& lines, std::vector<Band>& bands,
                                         const std::vector<int32_t>& bounds) {
  const size_t words = lines.maskWords();
  std::vector<uint64_t> along(words);
  std::vector<uint64_t> nextAlong(words);
  std::vector<uint64_t> across(words);
  std::vector<uint64_t> pillars(words);
  std::vector<uint64_t> joinsAlong(words);
  std::vector<uint64_t> joinsAcross(words);
  std::array<int64_t, JOININGS> counts{};
  std::array<std::vector<int32_t>, JOININGS> parent;
  std::array<std::vector<int32_t>, JOININGS> base;
  for (int way = 0; way < JOININGS; ++way) {
    for (Band& band : bands) {
      BandAreas& areas = band.areas[static_cast<size_t>(way)];
      counts[static_cast<size_t>(way)] += areas.closed();
      const auto offset = static_cast<int32_t>(parent[static_cast<size_t>(way)].size());
      base[static_cast<size_t>(way)].push_back(offset);
      const int32_t numbers = areas.numberOpenAreas();
      for (int32_t n = 0; n < numbers; ++n) {
        const int32_t own = n < areas.topRuns() ? areas.topNumber(n) : n;
        parent[static_cast<size_t>(way)].push_back(offset + own);
      }
    }
  }
  for (size_t b = 0; b + 1 < bands.size(); ++b) {
    const int32_t j = bounds[b + 1] - 1;
    lines.along(j, along.data());
    lines.across(j, across.data(), pillars.data());
    lines.along(j + 1, nextAlong.data());
    pillarJoins(words, along.data(), across.data(), pillars.data(), nextAlong.data(),
                joinsAlong.data(), joinsAcross.data());
    for (int way = 0; way < JOININGS; ++way) {
      const BandAreas& above = bands[b].areas[static_cast<size_t>(way)];
      const BandAreas& below = bands[b + 1].areas[static_cast<size_t>(way)];
      const int32_t aboveBase = base[static_cast<size_t>(way)][b];
      const int32_t belowBase = base[static_cast<size_t>(way)][b + 1];
      const int32_t* const aboveStarts = above.lastStarts();
      const int32_t* const belowStarts = below.topStarts();
      // The runs of passage i in the band's last line and in the next band's first line, for
      // passages taken in order.
      int32_t aboveRun = 0;
      int32_t belowRun = 0;
      int32_t* const p = parent[static_cast<size_t>(way)].data();
      for (size_t k = 0; k < words; ++k) {
        const uint64_t joinedAcross = across[k] | (way == PILLARS ? joinsAcross[k] : 0);
        const uint64_t joinedAlong = way == PILLARS ? joinsAlong[k] : 0;
        for (uint64_t joins = joinedAcross | joinedAlong; joins != 0; joins &= joins - 1) {
          const int shift = std::countr_zero(joins);
          const auto i = static_cast<int32_t>(64 * k) + shift;
          while (aboveStarts[aboveRun + 1] <= i) ++aboveRun;
          const int32_t here = aboveBase + above.lastNumber(aboveRun);
          if ((joinedAcross >> shift & 1) != 0) {
            while (belowStarts[belowRun + 1] <= i) ++belowRun;
            joinRoots(p, here, belowBase + below.topNumber(belowRun));
          }
          // Along one run the passages are joined already.
          if ((joinedAlong >> shift & 1) != 0 && aboveStarts[aboveRun + 1] == i + 1) {
            joinRoots(p, here, aboveBase + above.lastNumber(aboveRun + 1));
          }
        }
      }
    }
  }
  for (int way = 0; way < JOININGS; ++way) {
    const std::vector<int32_t>& p = parent[static_cast<size_t>(way)];
    for (size_t e = 0; e < p.size(); ++e) {
      counts[static_cast<size_t>(way)] += p[e] == static_cast<int32_t>(e) ? 1 : 0;
    }
  }
  return counts;
}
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
#pragma omp parallel num_threads(startableThreads(threads))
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
  const SetLines lines(reached);
  const int32_t bandCount = std::clamp(threads, 1, lines.passageLines());
  std::vector<int32_t> bounds(static_cast<size_t>(bandCount) + 1);
  for (int32_t b = 0; b <= bandCount; ++b) {
    bounds[static_cast<size_t>(b)] =
        static_cast<int32_t>(int64_t{lines.passageLines()} * b / bandCount);
  }
  std::vector<Band> bands;
  try {
    bands.reserve(static_cast<size_t>(bandCount));
    for (int32_t b = 0; b < bandCount; ++b) bands.emplace_back(lines.passages(), lines.maskWords());
  } catch (const std::bad_alloc&) {
    return Reach::NO_MEMORY;
  }
#pragma omp parallel for num_threads(startableThreads(bandCount)) schedule(static, 1)
  for (int32_t b = 0; b < bandCount; ++b) {
    labelBand(lines, bands[static_cast<size_t>(b)], bounds[static_cast<size_t>(b)],
              bounds[static_cast<size_t>(b) + 1]);
  }
  std::array<int64_t, JOININGS> areas{};
  try {
    areas = countAreas(lines, bands, bounds);
  } catch (const std::bad_alloc&) {
    return Reach::NO_MEMORY;
  }
  if (areas[WALLS] == 1) return Reach::CERTAIN;
  return areas[PILLARS] == 1 ? Reach::MAYBE : Reach::NEVER;
}

Reach checkReach(int32_t width, int32_t height, uint32_t state, uint64_t cycle, int threads) {
  ReachedSet reached;
  if (!reached.reserve(width, height)) return Reach::NO_MEMORY;
  markReached(reached, state, cycle, threads);
  return judgeReach(reached, threads);
}

}  // namespace laby
