#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "generation/chunk_draw.h"
#include "generation/position_set.h"

namespace laby {

// The attempts of one generation at positions not yet settled, drawn and tested on a thread of
// their own while another thread evaluates them one after another: two rings, each filled by
// one of the threads and emptied by the other.
//
// The drawing thread (produce) owns the settled set and the cells while it runs. It draws the
// attempts in order, tests each one's settled bit and puts the attempts at unsettled positions
// in the ring of attempts, with their numbers. A row or column wall passed on it settles at
// once, as its evaluation will before any later attempt. A pillar the evaluator may pass over
// unsettled, so the evaluator hands back through the ring of changes the pillars it settles
// (settle), and the positions it opens (open); the drawing thread makes those changes, every
// one of them before produce() returns. So each bit is tested as it is at the attempt's turn or
// as it was at some moment before. Positions only ever become settled: an attempt left out is
// one that changes nothing at its turn, and one passed on may have been settled since, which
// its evaluation then finds. What the maze comes to therefore does not depend on how far ahead
// the drawing is, and the ring holds every attempt that can still matter, in draw order. The
// evaluator, whose pace is set by its cache misses, makes none for the settled bits and the
// cells, and neither thread writes a cache line the other reads but for the rings and their
// counts.
//
// drawnUpTo() counts the attempts drawn and tested: every one before it that was kept is in the
// ring or has been taken. The drawing goes on until stop(), waiting while the ring is full; the
// evaluator waits (await) while it is empty. Either waits by spinning a short while, then by
// giving up its core in turn, so that a core shared with another program holds up the other
// thread for no longer than the system takes to run it again.
//
// The feed keeps references to the draws, the settled set and the cells; it must not outlive
// them. Exactly one thread calls produce(), and exactly one other thread calls the rest.
class DrawFeed {
 public:
  // An attempt at an unsettled position: its coordinates and its number in draw order, from 0.
  struct Drawn {
    int32_t x;
    int32_t y;
    uint64_t serial;
  };

  DrawFeed(const ChunkDraw& draws, PositionSet& settled, uint8_t* cells)
      : draws_(draws), settled_(settled), cells_(cells) {}

  DrawFeed(const DrawFeed&) = delete;
  DrawFeed& operator=(const DrawFeed&) = delete;

  // On the drawing thread: draws the attempts from the generator state `state` on, until
  // stop(), and then makes the last changes handed back.
  void produce(uint32_t state);

  // Moves up to `most` of the attempts waiting in the ring into `into`, in draw order, and
  // answers how many; 0 when none is waiting. Hands over the changes made since the last
  // take.
  size_t take(Drawn* into, size_t most);

  // Settles the pillar at `position`, as of the next take.
  void settle(int32_t position) { handBack(position); }

  // Opens the cell at `position`, by the time produce() returns.
  void open(int32_t position) { handBack(~position); }

  // The number of attempts drawn and tested so far. Read before a take() that finds nothing,
  // it tells that every attempt before it that could matter has been taken.
  uint64_t drawnUpTo() const { return drawnUpTo_.load(std::memory_order_acquire); }

  // Waits a little for the drawing thread to put attempts in the ring.
  void await() const;

  // Ends produce(), at once if it is waiting for room, once it has made the changes handed
  // back.
  void stop() {
    changesHanded_.store(changesWritten_, std::memory_order_release);
    stopped_.store(true, std::memory_order_release);
  }

  // Attempts drawn at a time before their settled bits are tested: they are asked for while
  // the chunk before is tested.
  static constexpr size_t CHUNK = 32;
  // The attempts kept, or drawn, after which the drawing thread hands them over (and at once
  // when it must wait for room): a line of the ring read while the other core still writes it
  // would pass from core to core for every attempt.
  static constexpr uint64_t PUBLISH = 256;
  static constexpr uint64_t PUBLISH_DRAWS = 4096;

 private:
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

  // On the evaluator: a change for the ring, a position settled or, complemented, opened.
  void handBack(int32_t change) {
    if (changesWritten_ - changesMadeSeen_ == CHANGES) awaitChangeRoom();
    changes_[changesWritten_++ % CHANGES] = change;
  }
  // On the drawing thread: makes the changes handed back.
  void makeChanges();
  // Waits until the ring has room for a whole chunk, making the changes handed back meanwhile;
  // false once stopped.
  bool awaitRoom(uint64_t written);
  // On the evaluator: hands over its changes and waits until they are made.
  void awaitChangeRoom();

  const ChunkDraw& draws_;
  PositionSet& settled_;
  uint8_t* const cells_;
  // Written by the drawing thread, and read by the evaluator.
  alignas(64) std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> drawnUpTo_{0};
  std::atomic<uint64_t> changesMade_{0};
  // Written by the evaluator, and read by the drawing thread.
  alignas(64) std::atomic<uint64_t> taken_{0};
  std::atomic<uint64_t> changesHanded_{0};
  std::atomic<bool> stopped_{false};
  // The evaluator's own: the counts it has written, and the last it read of the drawing
  // thread's, which it reads again only once they seem to have run out (each read of a line the
  // other thread writes waits for the line to come from the other core).
  alignas(64) uint64_t changesWritten_ = 0;
  uint64_t changesMadeSeen_ = 0;
  uint64_t writtenSeen_ = 0;
  // The drawing thread's own, in the same way.
  alignas(64) uint64_t changesTakenIn_ = 0;
  uint64_t takenSeen_ = 0;
  alignas(64) std::array<Drawn, RING> ring_{};
  alignas(64) std::array<int32_t, CHANGES> changes_{};
};

}  // namespace laby
