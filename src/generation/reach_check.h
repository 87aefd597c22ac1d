#pragma once

// Whether generation of a very large maze can ever complete, told before it starts: which
// interior positions one cycle of the draws reaches, and whether those positions can join every
// passage.
//
// The generator has period 2^32, so the attempts of a generation come round after drawCycle
// attempts and one cycle of them reaches a fixed set of interior positions: every later cycle
// draws the same ones again. A wall the draws never reach never opens, so the maze can be
// completed only when the reached walls (and the reached pillars between reached walls) join
// every passage. Generation itself would find out only after a whole cycle without an opening,
// minutes and hundreds of millions of progress lines later; the check scans one cycle of the
// draws without touching the maze, in seconds, and only for the sizes where the draws may leave
// positions out (reachCheckRuns).
//
// When the check runs. What one cycle reaches follows from the generator alone:
//  - Bit 31 of a state shows in none of its values nor in those of the states after it, so a
//    cycle makes at most 2^31 different attempts, each twice; a size whose two coordinates take
//    one value each makes 2^30, drawn from the states of one parity.
//  - The values (v1, v2) of a state with low half t and of the state after it satisfy
//    v2 = (214013 v1 + d(t)) mod 2^15, d(t) being bits 16 to 30 of 214013 t + 2531011. The
//    value pairs drawn from the states of parity p are those with v2 - 214013 v1 (mod 2^15) in
//    {d(t) : t < 2^16 of parity p}, which misses 3993 of the 32768 differences for either parity
//    but none for both (checked when the program is compiled).
// Proven, hence not checked: every size whose interior is one position across a side wider than
// one value (width or height 3), because every value pair is drawn and the wide coordinate takes
// every value below 2^30.
// Not proven, measured: sizes that take one value per coordinate do leave positions undrawn
// (2001 x 1785 misses 0.005 % of its interior, 12767 x 12125 0.5 %, 32769 x 32769 12.2 %), but
// every one measured below NARROW_CHECK_POSITIONS (2^28, just above 16385 x 16385) still joins
// every passage through its reached walls. Sizes with a wide side reached every position in all
// the 150 measured below WIDE_CHECK_POSITIONS (2^26; the smallest measured that misses some is
// 2001 x 65539, 1.3 x 10^8 positions). Below these bounds the check does not run; a size there
// that did leave a needed wall out would still end, as before, once a whole cycle has gone by
// without a wall opened.
//
// Memory: the reached set takes one bit per interior position, 0.125 bytes per position at the
// peak besides the grid's cells, which the check never reads. Judging it takes, per thread, 104
// bytes per passage of one line of the set (a row, or a column when it is kept column by
// column), written only as far as the line's runs of joined passages use them; joining the bands
// at their edges, one 32-bit entry per open area of every band, at most one per run of its
// first and last lines. All of it is released before checkReach returns.

#include <cstddef>
#include <cstdint>

#include "platform/large_block.h"

namespace laby {

// The outcome of the check. NOT_CHECKED when it does not run for the size; NEVER when the
// positions one cycle reaches cannot join every passage, even through every reached pillar
// (generation can never complete); CERTAIN when the reached row and column walls alone join
// every passage (generation completes); MAYBE when only reached pillars could join the last
// areas, which depends on the order of the openings; NO_MEMORY when the check's storage cannot
// be had.
enum class Reach { NOT_CHECKED, NEVER, CERTAIN, MAYBE, NO_MEMORY };

// Interior positions from which the check runs, for a size with a side wider than one value and
// for one without.
constexpr int64_t WIDE_CHECK_POSITIONS = int64_t{1} << 26;
constexpr int64_t NARROW_CHECK_POSITIONS = int64_t{1} << 28;

// Whether checkReach is worth its scan for a `width` × `height` grid: false where every position
// is proven reached, or the interior is below the measured bounds above. Costs nothing.
bool reachCheckRuns(int32_t width, int32_t height);

// The interior positions of one grid reached by the draws, one bit each: interior position
// (x, y) at bit (y - 1) × (width - 2) + x - 1, row after row, or, when only the height is wider
// than one value, at bit (x - 1) × (height - 2) + y - 1, column after column, so that the marks
// of one value of the narrow coordinate fall together.
class ReachedSet {
 public:
  ReachedSet() = default;

  ReachedSet(const ReachedSet&) = delete;
  ReachedSet& operator=(const ReachedSet&) = delete;

  // Obtains an empty set for the interior of a `width` × `height` grid. False when the storage
  // cannot be had.
  bool reserve(int32_t width, int32_t height);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool columnByColumn() const { return columnByColumn_; }

  // For an interior position (x, y).
  bool contains(int32_t x, int32_t y) const {
    const size_t bit = bitOf(x, y);
    return (words_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  void insert(int32_t x, int32_t y) {
    const size_t bit = bitOf(x, y);
    words_[bit / 64] |= uint64_t{1} << (bit % 64);
  }

  // The number of positions in the set.
  int64_t count() const;

  // The words of the set, bit b of the set at bit b % 64 of word b / 64; the bits past the
  // interior stay clear.
  uint64_t* words() { return words_.get(); }
  const uint64_t* words() const { return words_.get(); }
  size_t wordCount() const { return wordCount_; }

 private:
  size_t bitOf(int32_t x, int32_t y) const {
    if (columnByColumn_) {
      return static_cast<size_t>(x - 1) * static_cast<size_t>(height_ - 2) +
             static_cast<size_t>(y - 1);
    }
    return static_cast<size_t>(y - 1) * static_cast<size_t>(width_ - 2) +
           static_cast<size_t>(x - 1);
  }

  int32_t width_ = 0;
  int32_t height_ = 0;
  bool columnByColumn_ = false;
  size_t wordCount_ = 0;
  LargeBlock<uint64_t> words_;
};

// Marks in `reached` (reserved for its size) the interior positions of `cycle` attempts drawn
// as generation draws them, x then y, from the generator state `state` (the state before the
// first draw), on `threads` threads, each thread drawing its share of the attempts from its own
// copy of the generator jumped ahead. The program's generator is not touched.
void markDrawn(ReachedSet& reached, uint32_t state, uint64_t cycle, int threads);

// The same positions as markDrawn. For a whole cycle of a size with at most one wide side, the
// attempts are taken in another order in which the marks stay in the cache (the same attempts:
// a whole cycle's are known without drawing them in turn); otherwise markDrawn.
void markReached(ReachedSet& reached, uint32_t state, uint64_t cycle, int threads);

// Whether the positions of `reached` can join every passage of its grid: NEVER, CERTAIN, MAYBE
// or NO_MEMORY (as Reach says), worked out on `threads` threads in one pass over the set, each
// thread labelling the areas of a band of its lines one line after another; the same answer on
// any number of threads.
Reach judgeReach(const ReachedSet& reached, int threads);

// The check for a `width` × `height` grid whose generation draws `cycle` attempts from the
// generator state `state`: the reached set of those attempts, judged. Runs whatever the size;
// the caller asks reachCheckRuns first.
Reach checkReach(int32_t width, int32_t height, uint32_t state, uint64_t cycle, int threads);

}  // namespace laby
