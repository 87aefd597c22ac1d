#include "generation/draw_feed.h"

#include <algorithm>
#include <thread>

#include "maze/cell.h"
#include "platform/prefetch.h"

namespace laby {

namespace {

// Spins a while, up to SPINS pauses, for `changed` to become true, then gives up the core
// once: a waiting thread notices at once what the other does while both run, and lets another
// program have the core when the other thread is not running.
template <typename Changed>
void waitFor(const Changed& changed) {
  constexpr int SPINS = 2048;
  for (int i = 0; i < SPINS; ++i) {
    if (changed()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  std::this_thread::yield();
}

}  // namespace

void DrawFeed::produce(uint32_t state) {
  DrawnChunk<CHUNK> chunks[2];
  const auto drawChunk = [&](DrawnChunk<CHUNK>& chunk) {
    draws_.drawAsking(state, CHUNK, chunk, settled_);
  };
  uint64_t serial = 0;
  uint64_t written = 0;
  uint64_t published = 0;
  uint64_t publishedSerial = 0;
  // Hands over the attempts written so far, and makes the changes handed back.
  const auto publish = [&] {
    written_.store(written, std::memory_order_release);
    drawnUpTo_.store(serial, std::memory_order_release);
    published = written;
    publishedSerial = serial;
    makeChanges();
  };
  drawChunk(chunks[0]);
  for (size_t turn = 0;; ++turn) {
    const DrawnChunk<CHUNK>& tested = chunks[turn & 1];
    drawChunk(chunks[~turn & 1]);
    if (written + CHUNK > takenSeen_ + RING) {
      publish();
      if (!awaitRoom(written)) break;
    }
    // Every attempt is written to the next free place, and only one at an unsettled position
    // moves on from it: whether a position is settled is as good as random. A row or column
    // wall passed on is settled at once: its evaluation settles it, before any later attempt.
    for (size_t i = 0; i < CHUNK; ++i) {
      const int32_t x = tested.xs[i];
      const int32_t y = tested.ys[i];
      const auto position = static_cast<size_t>(tested.positions[i]);
      ring_[written % RING] = Drawn{x, y, serial + i};
      const bool kept = !settled_.contains(position);
      written += kept;
      settled_.insertIf(position, kept && ((x | y) & 1) != 0);
    }
    serial += CHUNK;
    if (written - published >= PUBLISH || serial - publishedSerial >= PUBLISH_DRAWS) {
      publish();
      if (stopped_.load(std::memory_order_acquire)) break;
    }
  }
  // Stopped: the last changes were handed back before.
  makeChanges();
}

void DrawFeed::makeChanges() {
  const uint64_t handed = changesHanded_.load(std::memory_order_acquire);
  if (handed == changesTakenIn_) return;
  // Asked for all at once, then made: the positions are as good as random.
  for (uint64_t k = changesTakenIn_; k < handed; ++k) {
    const int32_t change = changes_[k % CHANGES];
    if (change >= 0) {
      settled_.prefetchForInsert(static_cast<size_t>(change));
    } else {
      prefetchForWrite(&cells_[static_cast<size_t>(~change)]);
    }
  }
  for (uint64_t k = changesTakenIn_; k < handed; ++k) {
    const int32_t change = changes_[k % CHANGES];
    if (change >= 0) {
      settled_.insert(static_cast<size_t>(change));
    } else {
      cells_[static_cast<size_t>(~change)] = CELL_OPEN;
    }
  }
  changesTakenIn_ = handed;
  changesMade_.store(handed, std::memory_order_release);
}

bool DrawFeed::awaitRoom(uint64_t written) {
  for (;;) {
    const auto room = [&] {
      takenSeen_ = taken_.load(std::memory_order_acquire);
      return written + CHUNK <= takenSeen_ + RING || stopped_.load(std::memory_order_relaxed);
    };
    if (room()) return !stopped_.load(std::memory_order_acquire);
    makeChanges();
    waitFor([&] {
      return room() || changesHanded_.load(std::memory_order_relaxed) != changesTakenIn_;
    });
  }
}

size_t DrawFeed::take(Drawn* into, size_t most) {
  changesHanded_.store(changesWritten_, std::memory_order_release);
  const uint64_t taken = taken_.load(std::memory_order_relaxed);
  if (writtenSeen_ - taken < most) writtenSeen_ = written_.load(std::memory_order_acquire);
  const uint64_t written = writtenSeen_;
  const auto count = static_cast<size_t>(std::min<uint64_t>(most, written - taken));
  for (size_t k = 0; k < count; ++k) into[k] = ring_[(taken + k) % RING];
  // The lines the next take reads, already written: they come from the drawing thread's cache.
  const auto* const ring = reinterpret_cast<const char*>(ring_.data());
  const uint64_t ahead = std::min(written, taken + count + CHUNK);
  for (uint64_t byte = (taken + count) * sizeof(Drawn); byte < ahead * sizeof(Drawn); byte += 64) {
    prefetchForRead(ring + byte % sizeof ring_);
  }
  taken_.store(taken + count, std::memory_order_release);
  return count;
}

void DrawFeed::awaitChangeRoom() {
  changesHanded_.store(changesWritten_, std::memory_order_release);
  const auto room = [&] {
    changesMadeSeen_ = changesMade_.load(std::memory_order_acquire);
    return changesWritten_ - changesMadeSeen_ < CHANGES;
  };
  while (!room()) waitFor(room);
}

void DrawFeed::await() const {
  const uint64_t seen = written_.load(std::memory_order_relaxed);
  waitFor([&] { return written_.load(std::memory_order_relaxed) != seen; });
}

}  // namespace laby
