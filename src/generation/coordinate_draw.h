#pragma once

#include <bit>
#include <cstdint>

#include "platform/random.h"

namespace laby {

// The widest interior that one value of the generator covers: values 0 … RANDOM_MAX.
constexpr int32_t SINGLE_DRAW_SPAN = RANDOM_MAX + 1;

// Turns values of the generator into coordinates in 1 … interior: the value modulo the
// interior, plus one. Up to SINGLE_DRAW_SPAN one value is enough; a wider interior takes two,
// high part first, so that every interior position of every accepted size can be drawn.
//
// The modulo of a single value is worked out by multiplying with a reciprocal fixed at
// construction, which is exact for numerators and divisors up to 2^15 and much cheaper than
// a division on generation's hot path.
class CoordinateDraw {
 public:
  explicit CoordinateDraw(int32_t interior)
      : interior_(static_cast<uint32_t>(interior)),
        reciprocal_(((uint64_t{1} << 32) + interior_ - 1) / interior_),
        wide_(interior > SINGLE_DRAW_SPAN) {}

  // Whether a coordinate takes two values of the generator.
  bool wide() const { return wide_; }

  // The coordinate of one value, for an interior that is not wide.
  int32_t fromValue(int32_t value) const {
    const auto numerator = static_cast<uint32_t>(value);
    const auto quotient = static_cast<uint32_t>((numerator * reciprocal_) >> 32);
    return static_cast<int32_t>(numerator - quotient * interior_) + 1;
  }

  // Draws the next coordinate from the generator whose state is `state`.
  int32_t next(uint32_t& state) const {
    state = nextRandomState(state);
    if (!wide_) return fromValue(randomValue(state));
    const auto high = static_cast<uint32_t>(randomValue(state));
    state = nextRandomState(state);
    const uint32_t value = high * SINGLE_DRAW_SPAN + static_cast<uint32_t>(randomValue(state));
    return static_cast<int32_t>(value % interior_) + 1;
  }

  // Draws the next coordinate from the program's generator.
  int32_t next() const { return next(random_state::state); }

 private:
  uint32_t interior_;
  uint64_t reciprocal_;
  bool wide_;
};

// How many attempts generation makes before its draws come round again, for a grid `width`
// positions wide and `height` high. The generator runs through all its 2^32 states in one
// cycle, and an attempt takes one value for a coordinate whose interior one value spans and
// two for a wider one: 2, 3 or 4 values, so the attempts repeat after 2^31, 2^32 or 2^30.
// The draws can therefore never reach more interior positions than that.
constexpr uint64_t drawCycle(int32_t width, int32_t height) {
  const unsigned values =
      (width - 2 > SINGLE_DRAW_SPAN ? 2U : 1U) + (height - 2 > SINGLE_DRAW_SPAN ? 2U : 1U);
  return (uint64_t{1} << 32) >> std::countr_zero(values);
}

// Where generation gives up, on every path: the attempts after the last opening (numbered
// `lastOpening` in draw order, 0 for the start) are taken for one whole cycle of the draws and
// no further, since every later cycle repeats that one on the same maze. The attempts taken are
// those numbered below the answer; generation has stalled once all of them are used up with
// none opening a wall.
constexpr uint64_t attemptsWithinCycle(uint64_t lastOpening, uint64_t cycle) {
  return lastOpening + cycle + 1;
}

}  // namespace laby
