#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "generation/chunk_draw.h"
#include "generation/coordinate_draw.h"
#include "generation/generation_marks.h"
#include "generation/pillar_sides.h"
#include "generation/position_set.h"
#include "generation/zone_grid.h"
#include "generation/zone_map.h"
#include "maze/maze.h"
#include "platform/random.h"

namespace laby {

// The attempts of one generation, in draw order (x, then y, attempt after attempt), drawn ahead of
// their use.
//
// A position once settled stays settled, and an attempt at a settled position changes nothing. The
// queue therefore keeps LOOKAHEAD attempts at unsettled positions drawn ahead, or as many as the
// next DRAW_AHEAD draws hold, passing over the others in a tight loop without branches, and
// next() hands them out in order. It draws a chunk of attempts at a time, asking for their
// settled bits, and tests them only when it draws the next chunk, so that the bits have had time
// to arrive. The draws do not depend on the maze, so drawing ahead changes no position.
//
// Knowing the attempts ahead lets the queue ask for what they will read long before they run: as an
// attempt is kept, the registry entries of the two zones it will look up and the open sides of the
// pillar at or beside it; PARENT_STEP attempts before it runs, the entries of those zones' parents
// and what an opening there would write; GRANDPARENT_STEP attempts before, the entries of the
// parents' parents and their ranks, which a join reads. The reads of many attempts are then on
// their way at once instead of each waiting for main memory in turn; nothing in the maze or the
// registry changes by it. What depends on the attempt's kind, which is as good as random, is worked
// out by arithmetic on the kind where it can be, rather than tested.
//
// The attempts are numbered. Once a whole cycle of the draws has gone by since the last opening
// noted, every later cycle would repeat it on the same maze, and next() hands out nothing more.
//
// Drawing ahead moves the program's generator past the attempts handed out; where the attempts
// one after another would have left it follows from the last opening noted (lastOpening). The
// queue draws from the program's generator, which nothing else may draw from while the queue is
// in use, and keeps references to the maze, the zone grid, the settled set, the
// open pillar sides and the registry; it must not outlive them.
class AttemptQueue {
 public:
  struct Attempt {
    int32_t x;
    int32_t y;
    int32_t position;
    // The pillar at the attempt's position, or the one above and left of it
    // (PillarSides::pillarAt).
    uint32_t pillar;
    // The attempt's number in draw order, from 0.
    uint64_t serial;
    // The zones the attempt looks up (ZoneGrid::attemptZones): for a row or column wall, those
    // of the passages before and after it (left and right, or above and below); for a pillar,
    // those of the two passages above it.
    int32_t zoneBefore;
    int32_t zoneAfter;
  };

  // `cycle`: the number of attempts after which the draws come round again.
  AttemptQueue(const Maze& maze, const ZoneGrid& zoneGrid, const GenerationMarks& marks,
               const ZoneMap& zoneMap, const ChunkDraw& draws, uint64_t cycle)
      : maze_(maze),
        zoneGrid_(zoneGrid),
        settled_(marks.settled),
        pillarSides_(marks.pillarSides),
        zoneMap_(zoneMap),
        draws_(draws),
        cycle_(cycle) {}

  AttemptQueue(const AttemptQueue&) = delete;
  AttemptQueue& operator=(const AttemptQueue&) = delete;

  // The next attempt that needs looking at: one at an unsettled position other than a pillar
  // with fewer than two open sides. The attempts drawn before it change nothing and are used
  // up with it. The attempt stays valid until the next call. Null, from then on, once a whole
  // cycle of attempts has been used up since the last opening noted.
  const Attempt* next() {
    for (;;) {
      while (drawn_ - cursor_ < LOOKAHEAD &&
             (drawn_ == cursor_ || nextSerial_ - ring_[cursor_ % RING].serial < DRAW_AHEAD)) {
        // Nothing kept waits to be handed out: every attempt drawn so far is used up, but for
        // the chunk whose settled bits are still to be tested.
        const uint64_t usedUp = nextSerial_ - (pendingDrawn_ ? CHUNK : 0);
        if (drawn_ == cursor_ && usedUp >= attemptsWithinCycle(lastOpening_, cycle_)) {
          stalled_ = true;
        }
        if (stalled_) return nullptr;
        drawChunk();
      }
      prepareParents(ring_[(cursor_ + PARENT_STEP) % RING]);
      prepareGrandparents(ring_[(cursor_ + GRANDPARENT_STEP) % RING]);
      const Attempt& a = ring_[cursor_++ % RING];
      if (a.serial >= attemptsWithinCycle(lastOpening_, cycle_)) stalled_ = true;
      if (stalled_) return nullptr;
      // Settled, or a pillar with fewer than two open sides: the two tests counted as numbers,
      // so that they make one branch.
      const unsigned closedPillar =
          unsigned{isPillar(a)} &
          unsigned{pillarSides_.pillarCase(size_t{a.pillar}) == PillarCase::CLOSED};
      const bool settled = settled_.contains(static_cast<size_t>(a.position));
      if ((unsigned{settled} | closedPillar) != 0) {
        continue;
      }
      return &a;
    }
  }

  // Records that `attempt`, handed out by next(), opened a wall.
  void noteOpening(const Attempt& attempt) { lastOpening_ = attempt.serial; }

  // Whether a whole cycle of attempts has gone by without an opening: the attempts of every
  // later cycle are the same on the same maze, so no wall will ever open again.
  bool stalled() const { return stalled_; }

  // The number of the last attempt noted as opening a wall; 0 when none was, the start
  // counting as an opening.
  uint64_t lastOpening() const { return lastOpening_; }

 private:
  // Attempts at unsettled positions kept drawn ahead of the one handed out.
  static constexpr size_t LOOKAHEAD = 64;
  // How many attempts before its turn an attempt has its parents asked for.
  static constexpr size_t PARENT_STEP = 24;
  // And of their grandparents: a zone's parent is often a root since linked under another.
  static constexpr size_t GRANDPARENT_STEP = 12;
  // Attempts drawn at a time before their settled bits are tested.
  static constexpr size_t CHUNK = 32;
  // How far the draws go past the next attempt to hand out, at most, while the look-ahead is
  // not full. Near the end, when nearly every position is settled, LOOKAHEAD attempts at
  // unsettled positions can lie millions of draws ahead, far past the last opening; the
  // attempts after it change nothing, but each draw costs its time.
  static constexpr uint64_t DRAW_AHEAD = 4096;
  // Room for the look-ahead, a chunk's overshoot and the attempt handed out last.
  static constexpr size_t RING = 256;
  static_assert(LOOKAHEAD + CHUNK + 1 <= RING && PARENT_STEP < LOOKAHEAD &&
                GRANDPARENT_STEP < PARENT_STEP);
  static_assert(CHUNK % LaneDraw::LANES == 0);

  static bool isPillar(const Attempt& a) { return ((a.x | a.y) & 1) == 0; }

  // Keeps the attempts of the chunk drawn last time that are at unsettled positions, asking
  // for their first reads, and draws the next chunk, asking for its settled bits. A chunk's
  // bits are thus on their way while the attempts before it run.
  void drawChunk() {
    if (!pendingDrawn_) {
      draw();
      pendingDrawn_ = true;
    }
    // Which of the chunk's attempts are at unsettled positions, noted without a branch:
    // whether a position is settled is as good as random. Only those are copied into the ring.
    uint8_t kept[CHUNK];
    size_t keptCount = 0;
    for (size_t i = 0; i < CHUNK; ++i) {
      kept[keptCount] = static_cast<uint8_t>(i);
      keptCount += !settled_.contains(static_cast<size_t>(pending_.positions[i]));
    }
    const size_t before = drawn_;
    for (size_t k = 0; k < keptCount; ++k) {
      const size_t i = kept[k];
      Attempt& slot = ring_[(before + k) % RING];
      slot.x = pending_.xs[i];
      slot.y = pending_.ys[i];
      slot.position = pending_.positions[i];
      slot.serial = pendingSerial_ + i;
      prepareZones(slot);
    }
    drawn_ = before + keptCount;
    draw();
  }

  // Draws the next chunk of attempts into pending_, asking for their settled bits.
  void draw() {
    // The generator's state moves on only here; between chunks it stays after the last draw.
    uint32_t state = random_state::state;
    pendingSerial_ = nextSerial_;
    nextSerial_ += CHUNK;
    draws_.drawAsking(state, CHUNK, pending_, settled_);
    random_state::state = state;
  }

  // Works out the two zones an attempt will look up (ZoneGrid::attemptZones) and asks for their
  // registry entries, with the open sides of the pillar at or beside it. An extra request costs
  // less than a mispredicted branch on the kind. Every interior position's neighbours have valid
  // zone numbers.
  void prepareZones(Attempt& a) const {
    const size_t sides = pillarSides_.pillarAt(a.x, a.y);
    a.pillar = static_cast<uint32_t>(sides);
    pillarSides_.prefetch(sides);
    const auto zones = zoneGrid_.attemptZones(a.x, a.y);
    a.zoneBefore = zones.first;
    a.zoneAfter = zones.second;
    zoneMap_.prefetch(a.zoneBefore);
    zoneMap_.prefetch(a.zoneAfter);
  }

  // Asks for the entries of the parents of the two zones worked out when the attempt was drawn,
  // whose own entries were asked for then, and for what opening a row or column wall would
  // write: its cell and the open sides of the pillars beside it. The ranks, which only a join
  // reads, are asked for with the grandparents: a zone's parent is most often its root, and so
  // its own parent, and the attempts that join nothing then ask for no rank this early.
  void prepareParents(const Attempt& a) const {
    const int32_t x = a.x;
    const bool rowWall = (x & 1) == 0;
    prefetchForRead(&maze_.cells[static_cast<size_t>(a.position)]);
    pillarSides_.prefetch(size_t{a.pillar});
    pillarSides_.prefetch(a.pillar + (rowWall ? pillarSides_.rowStride() : 1));
    zoneMap_.prefetch(zoneMap_[a.zoneBefore]);
    zoneMap_.prefetch(zoneMap_[a.zoneAfter]);
  }

  // Asks for the entries and ranks of the parents of the parents asked for before: the roots
  // of the zones, or nearly.
  void prepareGrandparents(const Attempt& a) const {
    zoneMap_.prefetchRoot(zoneMap_[zoneMap_[a.zoneBefore]]);
    zoneMap_.prefetchRoot(zoneMap_[zoneMap_[a.zoneAfter]]);
  }

  const Maze& maze_;
  const ZoneGrid& zoneGrid_;
  const PositionSet& settled_;
  const PillarSides& pillarSides_;
  const ZoneMap& zoneMap_;
  const ChunkDraw& draws_;
  const uint64_t cycle_;
  uint64_t nextSerial_ = 0;
  // The serial of the last attempt that opened a wall; the start counts as one.
  uint64_t lastOpening_ = 0;
  bool stalled_ = false;
  // Attempts kept so far and attempts handed out so far; the ring holds the last RING kept.
  size_t drawn_ = 0;
  size_t cursor_ = 0;
  std::array<Attempt, RING> ring_{};
  // The chunk drawn ahead of the ring, its settled bits not yet tested, and the serial of its
  // first attempt.
  DrawnChunk<CHUNK> pending_{};
  uint64_t pendingSerial_ = 0;
  bool pendingDrawn_ = false;
};

}  // namespace laby
