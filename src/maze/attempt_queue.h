#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "maze/coordinate_draw.h"
#include "maze/generation_marks.h"
#include "maze/maze.h"
#include "maze/pillar_sides.h"
#include "maze/position_set.h"
#include "maze/zone_grid.h"
#include "maze/zone_map.h"
#include "platform/random.h"

namespace laby {

// The attempts of one generation, in draw order (x, then y, attempt after attempt), drawn
// ahead of their use a batch at a time.
//
// A position once settled stays settled, and an attempt at a settled position changes
// nothing. The queue therefore draws on until it holds BATCH attempts at unsettled positions,
// passing over the others in a tight loop without branches (a chunk of draws at a time, so
// that their settled bits are asked for before they are tested), and next() hands those out
// in order. The draws do not depend on the maze, so drawing ahead changes no position.
//
// Holding a whole batch before its attempts run also lets the queue prepare their reads
// together: it walks the root chains of all the passage zones the batch's walls will look up
// at once, a few steps of every chain, one step per round, and points each zone at the
// ancestor reached, so that the reads of one chain overlap those of the others instead of each
// waiting for main memory in turn.
//
// rewind() puts the generator back where the attempts handed out so far left it, as if nothing
// had been drawn ahead. The queue draws from the program's generator, which nothing else may
// draw from while the queue is in use, and keeps references to the maze, the settled set, the
// open pillar sides, the zone grid and the registry; it must not outlive them.
class AttemptQueue {
 public:
  struct Attempt {
    int32_t x;
    int32_t y;
    int32_t position;
    // The generator's state once this attempt's values are drawn.
    uint32_t stateAfter;
  };

  AttemptQueue(const Maze& maze, const ZoneGrid& zoneGrid, const GenerationMarks& marks,
               ZoneMap& zoneMap)
      : maze_(maze),
        zoneGrid_(zoneGrid),
        settled_(marks.settled),
        pillarSides_(marks.pillarSides),
        zoneMap_(zoneMap),
        drawX_(maze.width - 2),
        drawY_(maze.height - 2),
        lastState_(random_state::state) {}

  AttemptQueue(const AttemptQueue&) = delete;
  AttemptQueue& operator=(const AttemptQueue&) = delete;

  // The next attempt that needs looking at: one at an unsettled position other than a pillar
  // with fewer than two open sides. The attempts drawn before it change nothing and are used
  // up with it.
  const Attempt& next() {
    for (;;) {
      if (cursor_ == count_) refill();
      const Attempt& a = batch_[cursor_++];
      lastState_ = a.stateAfter;
      if (settled_.contains(static_cast<size_t>(a.position))) continue;
      if (isPillar(a) && pillarSides_.pillarCase(a.x, a.y) == PillarCase::CLOSED) continue;
      return a;
    }
  }

  // Leaves the generator in the state the attempts handed out so far left it in.
  void rewind() const { seedRandom(lastState_); }

 private:
  static constexpr size_t BATCH = 64;
  // Attempts drawn at a time before their settled bits are tested; a batch can overshoot by
  // as many.
  static constexpr size_t CHUNK = 32;
  // How far up the root chains of a batch's walls the queue walks ahead of the attempts.
  static constexpr int CHAIN_STEPS_AHEAD = 3;

  static bool isPillar(const Attempt& a) { return a.x % 2 == 0 && a.y % 2 == 0; }

  void refill() {
    // The generator's state moves on only here; between refills it stays after the last draw.
    uint32_t state = random_state::state;
    count_ = 0;
    cursor_ = 0;
    if (drawX_.wide() || drawY_.wide()) {
      while (count_ < BATCH) {
        // Two statements: x must be drawn before y.
        const int32_t x = drawX_.next(state);
        const int32_t y = drawY_.next(state);
        keepIfUnsettled(x, y, state);
      }
    } else {
      // One value each: x takes every other value of the generator from the first on, y the
      // ones between, so the two are drawn as two sequences that do not wait on each other.
      // They are drawn a chunk at a time, asking for each position's settled bit, and only
      // then tested, once the bits have had time to arrive.
      uint32_t stateX = nextRandomState(state);
      uint32_t stateY = nextRandomState(stateX);
      std::array<Attempt, CHUNK> drawn;
      while (count_ < BATCH) {
        for (Attempt& a : drawn) {
          a.x = drawX_.fromValue(randomValue(stateX));
          a.y = drawY_.fromValue(randomValue(stateY));
          a.position = maze_.index(a.x, a.y);
          a.stateAfter = stateY;
          settled_.prefetch(static_cast<size_t>(a.position));
          state = stateY;
          stateX = stateX * RANDOM_DOUBLE_MULTIPLIER + RANDOM_DOUBLE_INCREMENT;
          stateY = stateY * RANDOM_DOUBLE_MULTIPLIER + RANDOM_DOUBLE_INCREMENT;
        }
        for (const Attempt& a : drawn) {
          batch_[count_] = a;
          count_ += !settled_.contains(static_cast<size_t>(a.position));
        }
      }
    }
    random_state::state = state;
    prepareLookups();
  }

  // Stores the attempt in the next free place of the batch, which it keeps only when its
  // position is unsettled: without a branch, since that is as good as random.
  void keepIfUnsettled(int32_t x, int32_t y, uint32_t stateAfter) {
    const int32_t position = maze_.index(x, y);
    batch_[count_] = {x, y, position, stateAfter};
    count_ += !settled_.contains(static_cast<size_t>(position));
  }

  // Collects the passage zones the batch's attempts will look up, the two beside each row or
  // column wall and the two corners of each pillar that can open, and shortens their root
  // chains together.
  void prepareLookups() {
    std::array<int32_t, 2 * (BATCH + CHUNK)> zones;
    size_t count = 0;
    for (size_t i = 0; i < count_; ++i) {
      const Attempt& a = batch_[i];
      const int32_t x = a.x;
      const int32_t y = a.y;
      if (isPillar(a)) {
        const PillarCase pillar = pillarSides_.pillarCase(x, y);
        if (pillar != PillarCase::ACROSS && pillar != PillarCase::ALONG) continue;
        zones[count++] = zoneGrid_.number(x - 1, y - 1);
        zones[count++] = pillar == PillarCase::ACROSS ? zoneGrid_.number(x + 1, y - 1)
                                                      : zoneGrid_.number(x - 1, y + 1);
        continue;
      }
      const bool rowWall = x % 2 == 0;
      zones[count++] = rowWall ? zoneGrid_.number(x - 1, y) : zoneGrid_.number(x, y - 1);
      zones[count++] = rowWall ? zoneGrid_.number(x + 1, y) : zoneGrid_.number(x, y + 1);
    }
    shortenZoneChains(zones, count, zoneMap_, CHAIN_STEPS_AHEAD);
  }

  const Maze& maze_;
  const ZoneGrid& zoneGrid_;
  const PositionSet& settled_;
  const PillarSides& pillarSides_;
  ZoneMap& zoneMap_;
  const CoordinateDraw drawX_;
  const CoordinateDraw drawY_;
  uint32_t lastState_;
  size_t count_ = 0;
  size_t cursor_ = 0;
  // Room for the overshoot of the last chunk: an attempt is stored before it is known to be
  // kept.
  std::array<Attempt, BATCH + CHUNK> batch_{};
};

}  // namespace laby
