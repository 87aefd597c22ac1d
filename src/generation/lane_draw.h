#pragma once

#include <cstdint>
#include <cstring>

#include "platform/random.h"

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define LANE_DRAW_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#else
#define LANE_DRAW_CLONES
#endif

namespace laby {

// Draws the attempts of a maze whose two interiors each span at most one value of the
// generator, LANES attempts at a time. Attempt i takes values 2i + 1 (x) and 2i + 2 (y) after
// the starting state; lane j follows the attempts j, j + LANES, j + 2 LANES, …, each lane a
// copy of the generator jumped ahead, so the lanes never wait on each other and the compiler
// keeps each coordinate's states in vector registers: one with AVX2, two with SSE2 (any
// x86-64) or NEON (ARM), whose two halves then step side by side.
// The coordinates are exactly those of CoordinateDraw: the value modulo the interior, plus one.
//
// The modulo is worked out in single precision: a value and an interior are below 2^16, so the
// quotient from one rounded multiplication by the interior's reciprocal is exact or one too
// small, which one comparison mends, and every product and difference after it is exact.
class LaneDraw {
 public:
  static constexpr int LANES = 8;

  LaneDraw(int32_t interiorX, int32_t interiorY, int32_t width)
      : interiorX_(interiorX),
        interiorY_(interiorY),
        inverseX_(1.0f / static_cast<float>(interiorX)),
        inverseY_(1.0f / static_cast<float>(interiorY)),
        width_(width),
        step_(randomJump(2 * LANES)) {
    for (int j = 0; j < LANES; ++j) {
      const auto values = static_cast<uint64_t>(2 * j);
      startX_[j] = randomJump(values + 1);
      startY_[j] = randomJump(values + 2);
    }
  }

  // Draws rounds × LANES attempts from the generator state `state` into x, y and position
  // (y × width + x), attempt i at index i, and answers the state after the last of them (the
  // state itself when rounds is 0).
  // Where the system can choose at load time, x86-64 builds carry a copy for processors with
  // SSE4.1, whose 32-bit vector multiplication the baseline lacks, and one for AVX2, whose
  // registers hold all eight lanes.
  LANE_DRAW_CLONES uint32_t draw(uint32_t state, int32_t* x, int32_t* y, int32_t* position,
                                 int rounds) const {
    Unsigned stateX;
    Unsigned stateY;
    for (int j = 0; j < LANES; ++j) {
      stateX[j] = startX_[j].apply(state);
      stateY[j] = startY_[j].apply(state);
    }
    for (int round = 0; round < rounds; ++round) {
      Signed xs;
      Signed ys;
      coordinates(stateX, interiorX_, inverseX_, xs);
      coordinates(stateY, interiorY_, inverseY_, ys);
      const Signed positions = ys * width_ + xs;
      std::memcpy(x + round * LANES, &xs, sizeof xs);
      std::memcpy(y + round * LANES, &ys, sizeof ys);
      std::memcpy(position + round * LANES, &positions, sizeof positions);
      // The last lane's y is the last value drawn so far.
      state = stateY[LANES - 1];
      stateX = stateX * step_.multiplier + step_.increment;
      stateY = stateY * step_.multiplier + step_.increment;
    }
    return state;
  }

 private:
  using Unsigned = uint32_t __attribute__((vector_size(4 * LANES)));
  using Signed = int32_t __attribute__((vector_size(4 * LANES)));
  using Real = float __attribute__((vector_size(4 * LANES)));

  // The coordinates of the states' values in 1 … interior, into `out`. Inline, so that no
  // vector crosses a call; the vectors go by reference all the same, since a vector wider than
  // the baseline's registers would be passed differently by the clones.
  [[gnu::always_inline]] static void coordinates(const Unsigned& states, int32_t interior,
                                                 float inverse, Signed& out) {
    coordinate<Signed, Real>(__builtin_convertvector((states >> 16) & 0x7FFF, Signed), interior,
                             inverse, out);
  }

 public:
  // The coordinate of one value in 1 … interior, as the lanes work it out: the same operations
  // on one number, which tests can check against the plain modulo.
  static int32_t coordinateOf(int32_t value, int32_t interior) {
    int32_t out = 0;
    coordinate<int32_t, float>(value, interior, 1.0f / static_cast<float>(interior), out);
    return out;
  }

 private:
  template <typename Int, typename Float>
  [[gnu::always_inline]] static void coordinate(const Int& values, int32_t interior, float inverse,
                                                Int& out) {
    Int quotient;
    if constexpr (sizeof(Int) == sizeof(int32_t)) {
      quotient = static_cast<Int>(static_cast<Float>(values) * inverse);
    } else {
      quotient = __builtin_convertvector(__builtin_convertvector(values, Float) * inverse, Int);
    }
    Int rest = values - quotient * interior;
    if constexpr (sizeof(Int) == sizeof(int32_t)) {
      rest -= rest >= interior ? interior : 0;
    } else {
      rest -= (rest >= interior) & interior;
    }
    out = rest + 1;
  }

  int32_t interiorX_;
  int32_t interiorY_;
  float inverseX_;
  float inverseY_;
  int32_t width_;
  // Where each lane starts from the state before the chunk, and how far a round moves it.
  RandomJump startX_[LANES];
  RandomJump startY_[LANES];
  RandomJump step_;
};

}  // namespace laby
