#pragma once

#include <cstdint>

namespace laby {

// The program's pseudo-random generator: the linear congruential generator of the
// Windows C runtime, reproduced exactly so that the same seed gives the same maze on
// every platform. Values run from 0 to RANDOM_MAX.
//
// The state is global, like the C runtime's: the run seeds it once and generation
// draws from it. drawRandom is rand itself, one value at a time; generation steps the same
// state through nextRandomState and randomJump, many values at a time, and leaves it where
// that many calls of drawRandom would have.

constexpr int32_t RANDOM_MAX = 32767;

namespace random_state {
inline uint32_t state = 1;
}  // namespace random_state

// One step of the generator: state × 214013 + 2531011, modulo 2^32.
constexpr uint32_t RANDOM_MULTIPLIER = 214013;
constexpr uint32_t RANDOM_INCREMENT = 2531011;

constexpr uint32_t nextRandomState(uint32_t state) {
  return state * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
}

// A number of steps of the generator at once: each step is the affine map
// x -> RANDOM_MULTIPLIER x + RANDOM_INCREMENT, so any number of them is one such map.
struct RandomJump {
  uint32_t multiplier;
  uint32_t increment;

  constexpr uint32_t apply(uint32_t state) const { return state * multiplier + increment; }
};

// The jump of `steps` steps, composed by squaring: about 64 compositions whatever the count.
constexpr RandomJump randomJump(uint64_t steps) {
  RandomJump jump{1, 0};
  RandomJump power{RANDOM_MULTIPLIER, RANDOM_INCREMENT};
  for (; steps != 0; steps >>= 1) {
    if ((steps & 1) != 0) jump = {jump.multiplier * power.multiplier, power.apply(jump.increment)};
    power = {power.multiplier * power.multiplier, power.apply(power.increment)};
  }
  return jump;
}

// The state `steps` steps after `state`.
constexpr uint32_t advanceRandomState(uint32_t state, uint64_t steps) {
  return randomJump(steps).apply(state);
}

// The value a state gives, as rand returns it.
constexpr int32_t randomValue(uint32_t state) {
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

// Sets the generator's state, as srand does.
inline void seedRandom(uint32_t seed) { random_state::state = seed; }

// Advances the state and answers its next 15-bit value, as rand does.
inline int32_t drawRandom() {
  random_state::state = nextRandomState(random_state::state);
  return randomValue(random_state::state);
}

// The seed of a run: the calendar time in seconds, as time() returns it, taken modulo 2^32.
uint32_t clockSeed();

}  // namespace laby
