#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "generation/chunk_draw.h"
#include "generation/position_set.h"
#include "platform/large_block.h"

namespace laby {

class Console;

// The attempts of one generation that can still matter, drawn and tested on a thread of their
// own while another thread evaluates them one after another: two rings, each filled by one of
// the threads and emptied by the other.
//
// The drawing thread (produce) owns the settled set, the cells and the console while it runs,
// so that the evaluator neither waits for their cache misses nor has its caches filled with the
// progress lines going out. It draws the attempts in order and puts those that can still
// change something in the ring of attempts, with their numbers:
// - An attempt at a settled position is left out: positions only become settled, so a bit
//   read before the attempt's turn tells what it would tell then, or that the position is not
//   settled yet. A row or column wall passed on is settled as it goes into the ring, as its
//   evaluation will before any later attempt (drawn again before that, it is passed on again,
//   and its evaluation finds that it changes nothing). A pillar the evaluator may pass over
//   unsettled, so the evaluator hands back through the ring of changes the pillars it settles
//   (settle), and the positions it opens (open); the drawing thread makes those changes, every one
//   of them before produce() returns, and writes the progress line of each opening, in the order of
//   the openings.
// - A pillar is left out when fewer than two of its sides may be open at its turn. A wall opens
//   only at an attempt passed on; from then until its evaluation is over the wall counts as in
//   flight, and once its opening is handed back, as open. The pillar is looked at once every
//   attempt before it has been passed on or left out: a side then counted neither way is
//   closed, and stays closed until the pillar's turn.
// An attempt left out is therefore one that changes nothing at its turn, and one passed on
// that no longer can (its position settled since, its sides closed) is found so by its
// evaluation. What the maze comes to does not depend on how far ahead the drawing is, and the
// ring holds every attempt that can still matter, in draw order. The evaluator, whose pace is
// set by its cache misses, makes none for the settled bits, the cells and the pillars that
// could not open, and neither thread writes a cache line the other reads but for the rings
// and their counts.
//
// drawnUpTo() counts the attempts drawn and tested: every one before it that was kept is in the
// ring or has been taken. The drawing goes on until stop(), waiting while the ring is full of
// attempts whose evaluation is not over; the evaluator waits (await) while it is empty. Either
// waits by spinning a short while, then by giving up its core in turn, so that a core shared
// with another program holds up the other thread for no longer than the system takes to run it
// again.
//
// The feed keeps references to the draws, the settled set, the cells and the console; it must
// not outlive them. Exactly one thread calls produce(), and exactly one other thread calls the
// rest.
class DrawFeed {
 public:
  // An attempt at an unsettled position: its coordinates and its number in draw order, from 0.
  struct Drawn {
    int32_t x;
    int32_t y;
    uint64_t serial;
  };

  // `zones`: the zones left before the first opening, for its progress line.
  DrawFeed(const ChunkDraw& draws, PositionSet& settled, uint8_t* cells, Console& console,
           int32_t zones)
      : draws_(draws), settled_(settled), cells_(cells), console_(console), zones_(zones) {}

  DrawFeed(const DrawFeed&) = delete;
  DrawFeed& operator=(const DrawFeed&) = delete;

  // Obtains the drawing thread's count of the open sides of each pillar of a grid `width`
  // positions wide and `height` high. False when the storage cannot be had.
  bool reserve(int32_t width, int32_t height);

  // On the drawing thread: draws the attempts from the generator state `state` on, until
  // stop(), and then makes the last changes handed back.
  void produce(uint32_t state);

  // Moves up to `most` of the attempts waiting in the ring into `into`, in draw order, and
  // answers how many; 0 when none is waiting. Hands over the changes made since the last
  // take, and tells that the first `evaluated` attempts taken have been evaluated: every
  // change they make has been handed back.
  size_t take(Drawn* into, size_t most, uint64_t evaluated);

  // Settles the pillar at `position`, as of the next take.
  void settle(int32_t position) { handBack(position); }

  // Writes the progress line of the next opening and opens the cell at `position`, by the
  // time produce() returns.
  void open(int32_t position) { handBack(~position); }

  // The number of attempts drawn and tested whose kept ones are all in the ring or taken. Read
  // before a take() that finds nothing, it tells that every attempt before it that could
  // matter has been taken.
  uint64_t drawnUpTo() const { return drawnUpTo_.load(std::memory_order_acquire); }

  // Waits a little for the drawing thread to put attempts in the ring.
  void await() const;

  // Ends produce(), at once if it is waiting for room, once it has made the changes handed
  // back.
  void stop() {
    changesHanded_.store(changesWritten_, std::memory_order_release);
    stopped_.store(true, std::memory_order_release);
  }

 private:
  // Attempts drawn at a time before their settled bits are tested: they are asked for while
  // the chunk before is tested.
  static constexpr size_t CHUNK = 32;
  // The attempts kept, or drawn, after which the drawing thread hands them over (and at once
  // when it must wait for room): a line of the ring read while the other core still writes it
  // would pass from core to core for every attempt.
  static constexpr uint64_t PUBLISH = 256;
  static constexpr uint64_t PUBLISH_DRAWS = 4096;
  // Room for the attempts kept ahead: enough that the evaluator, whose pace varies with the
  // attempts, rarely finds the ring empty while the drawing is ahead.
  static constexpr size_t RING = 4096;
  // The evaluator hands back at most two changes per attempt taken (a pillar settled and
  // opened), and the drawing thread takes them in each time it hands attempts over or waits:
  // between two such times at most the ring and a chunk are taken, so the changes never wait
  // for room but for a drawing thread that is not running.
  static constexpr size_t CHANGES = 4 * RING;
  static_assert((RING & (RING - 1)) == 0 && RING >= 2 * CHUNK);
  static_assert((CHANGES & (CHANGES - 1)) == 0);

  // The position of an attempt in the cells and the settled set.
  size_t positionOf(const Drawn& attempt) const {
    return static_cast<size_t>(attempt.y) * static_cast<size_t>(draws_.width()) +
           static_cast<size_t>(attempt.x);
  }
  // The pillar at the attempt, or pillar 0 for any other attempt: worked out without a branch,
  // the kind being as good as random.
  size_t pillarOf(const Drawn& attempt) const {
    const size_t pillar = ~static_cast<size_t>(attempt.x | attempt.y) & 1;
    return (static_cast<size_t>(attempt.y >> 1) * pillarColumns_ +
            static_cast<size_t>(attempt.x >> 1)) &
           (size_t{0} - pillar);
  }
  // The open sides of a pillar as far as the openings made tell: 0, 1, or 2 for two or more.
  unsigned openSides(size_t pillar) const {
    return openSides_[pillar / PILLARS_PER_BYTE] >> (pillar % PILLARS_PER_BYTE * 2) & 3U;
  }
  // Counts one more open side of a pillar, up to 2.
  void countOpenSide(size_t pillar) {
    uint8_t& counts = openSides_[pillar / PILLARS_PER_BYTE];
    const auto shift = static_cast<unsigned>(pillar % PILLARS_PER_BYTE * 2);
    counts = static_cast<uint8_t>(counts + (unsigned{(counts >> shift & 3U) < 2} << shift));
  }

  // On the evaluator: a change for the ring, a position settled or, complemented, opened.
  void handBack(int32_t change) {
    if (changesWritten_ - changesMadeSeen_ == CHANGES) awaitChangeRoom();
    changes_[changesWritten_++ % CHANGES] = change;
  }
  // On the drawing thread: makes the changes handed back.
  void makeChanges();
  // Takes the walls evaluated since the last time, up to `upTo` in the ring, out of those in
  // flight.
  void resolve(uint64_t upTo);
  // Waits until the ring has room for a whole chunk, making the changes handed back meanwhile;
  // false once stopped.
  bool awaitRoom(uint64_t written);
  // On the evaluator: hands over its changes and waits until they are made.
  void awaitChangeRoom();

  const ChunkDraw& draws_;
  PositionSet& settled_;
  uint8_t* const cells_;
  Console& console_;
  // Written by the drawing thread, and read by the evaluator.
  alignas(64) std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> drawnUpTo_{0};
  std::atomic<uint64_t> changesMade_{0};
  // Written by the evaluator, and read by the drawing thread.
  alignas(64) std::atomic<uint64_t> evaluated_{0};
  std::atomic<uint64_t> changesHanded_{0};
  std::atomic<bool> stopped_{false};
  // The evaluator's own: the counts it has written, and the last it read of the drawing
  // thread's, which it reads again only once they seem to have run out (each read of a line the
  // other thread writes waits for the line to come from the other core).
  alignas(64) uint64_t taken_ = 0;
  uint64_t changesWritten_ = 0;
  uint64_t changesMadeSeen_ = 0;
  uint64_t writtenSeen_ = 0;
  // The drawing thread's own: the changes made, the attempts in the ring taken out of those in
  // flight, and the zones left before the next opening.
  alignas(64) uint64_t changesTakenIn_ = 0;
  uint64_t resolved_ = 0;
  int32_t zones_;
  // The drawing thread's count of the open sides of each pillar, two bits a pillar, numbered
  // as PillarSides numbers them: a row of pillarColumns_ pillars after another.
  static constexpr size_t PILLARS_PER_BYTE = 4;
  size_t pillarColumns_ = 0;
  LargeBlock<uint8_t> openSides_;
  // The walls passed on whose evaluation is not over, counted by their position modulo
  // IN_FLIGHT: a count of 0 tells that no wall there is in flight, and another count may stand
  // for a wall elsewhere, which only keeps a pillar that could have been left out. At most the
  // ring and the evaluator's look-ahead are in flight, well within a count's range. The
  // drawing thread's own.
  static constexpr size_t IN_FLIGHT = 1 << 14;
  alignas(64) std::array<uint16_t, IN_FLIGHT> inFlight_{};
  alignas(64) std::array<Drawn, RING> ring_{};
  alignas(64) std::array<int32_t, CHANGES> changes_{};
};

}  // namespace laby
