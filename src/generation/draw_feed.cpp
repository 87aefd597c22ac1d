#include "generation/draw_feed.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "maze/cell.h"
#include "platform/console.h"
#include "platform/prefetch.h"
#include "platform/spin_pause.h"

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
    spinPause();
  }
  std::this_thread::yield();
}

}  // namespace

bool DrawFeed::reserve(int32_t width, int32_t height) {
  pillarColumns_ = static_cast<size_t>(width) / 2 + 1;
  const size_t pillars = pillarColumns_ * (static_cast<size_t>(height) / 2 + 1);
  openSides_ = obtainLargeBlock<uint8_t>((pillars + PILLARS_PER_BYTE - 1) / PILLARS_PER_BYTE);
  return openSides_ != nullptr;
}

void DrawFeed::produce(uint32_t state) {
  DrawnChunk<CHUNK> chunks[2];
  const auto drawChunk = [&](DrawnChunk<CHUNK>& chunk) {
    draws_.drawAsking(state, CHUNK, chunk, settled_);
  };
  const auto width = static_cast<size_t>(draws_.width());
  // The attempts at unsettled positions of the last STAGES chunks tested, not yet in the
  // ring: the open sides of the pillars among them are on their way.
  constexpr size_t STAGES = 2;
  Drawn staged[STAGES][CHUNK];
  size_t stagedCounts[STAGES] = {};
  // The attempts drawn and tested, and how many of them have had those kept put in the ring.
  uint64_t tested = 0;
  uint64_t placed = 0;
  uint64_t written = 0;
  uint64_t published = 0;
  uint64_t publishedPlaced = 0;
  // Hands over the attempts written so far, and makes the changes handed back.
  const auto publish = [&] {
    written_.store(written, std::memory_order_release);
    drawnUpTo_.store(placed, std::memory_order_release);
    published = written;
    publishedPlaced = placed;
    makeChanges();
  };
  drawChunk(chunks[0]);
  for (size_t turn = 0;; ++turn) {
    const DrawnChunk<CHUNK>& chunk = chunks[turn & 1];
    drawChunk(chunks[~turn & 1]);
    if (written + CHUNK > resolved_ + RING) {
      publish();
      if (!awaitRoom(written)) break;
    }
    // Every attempt before these has been passed on or left out, and a wall passed on counts
    // in inFlight_ until its evaluation is over and its opening, if any, is counted in
    // openSides_. So a pillar with fewer than two sides counted in either has fewer than two
    // open sides at its turn and changes nothing: it does not move on from its place.
    Drawn* const stage = staged[turn % STAGES];
    size_t& stagedCount = stagedCounts[turn % STAGES];
    for (size_t k = 0; k < stagedCount; ++k) {
      const Drawn& attempt = stage[k];
      ring_[written % RING] = attempt;
      const bool pillar = ((attempt.x | attempt.y) & 1) == 0;
      const size_t position = positionOf(attempt);
      const auto inFlight = [&](size_t wall) { return unsigned{inFlight_[wall % IN_FLIGHT] != 0}; };
      const unsigned sides = openSides(pillarOf(attempt)) + inFlight(position - 1) +
                             inFlight(position + 1) + inFlight(position - width) +
                             inFlight(position + width);
      uint16_t& count = inFlight_[position % IN_FLIGHT];
      count = static_cast<uint16_t>(count + unsigned{!pillar});
      // A row or column wall passed on is settled: its evaluation settles it, before any
      // later attempt.
      settled_.insertIf(position, !pillar);
      written += unsigned{!pillar} | unsigned{sides >= 2};
    }
    // Those of the stages still waiting are not in the ring yet.
    placed = turn + 1 < STAGES ? 0 : tested - (STAGES - 1) * CHUNK;
    // Every attempt is written to the next free place, and only one at an unsettled position
    // moves on from it: whether a position is settled is as good as random. The bits are only
    // read here, so that the lines of the attempts left out, most of them, stay clean.
    stagedCount = 0;
    for (size_t i = 0; i < CHUNK; ++i) {
      const int32_t x = chunk.xs[i];
      const int32_t y = chunk.ys[i];
      const auto position = static_cast<size_t>(chunk.positions[i]);
      stage[stagedCount] = Drawn{x, y, tested + i};
      const bool kept = !settled_.contains(position);
      stagedCount += kept;
    }
    tested += CHUNK;
    for (size_t k = 0; k < stagedCount; ++k) {
      prefetchForRead(&openSides_[pillarOf(stage[k]) / PILLARS_PER_BYTE]);
    }
    if (written - published >= PUBLISH || placed - publishedPlaced >= PUBLISH_DRAWS) {
      publish();
      if (stopped_.load(std::memory_order_acquire)) break;
    }
  }
  // Stopped: the last changes were handed back before.
  makeChanges();
}

void DrawFeed::makeChanges() {
  // Read before the changes: those of every attempt evaluated are among them.
  const uint64_t evaluated = evaluated_.load(std::memory_order_acquire);
  const uint64_t handed = changesHanded_.load(std::memory_order_acquire);
  if (handed != changesTakenIn_) {
    const auto width = static_cast<uint32_t>(draws_.width());
    // The pillars beside a row or column wall opened: above and below it, or left and right.
    const auto pillarsBeside = [&](uint32_t position) {
      const uint32_t y = position / width;
      const uint32_t x = position - y * width;
      const size_t first = size_t{y >> 1} * pillarColumns_ + (x >> 1);
      return std::pair{first, first + ((x & 1) == 0 ? pillarColumns_ : 1)};
    };
    // Asked for all at once, then made: the positions are as good as random.
    for (uint64_t k = changesTakenIn_; k < handed; ++k) {
      const int32_t change = changes_[k % CHANGES];
      if (change >= 0) {
        settled_.prefetchForInsert(static_cast<size_t>(change));
      } else {
        prefetchForWrite(&cells_[static_cast<size_t>(~change)]);
        const auto pillars = pillarsBeside(static_cast<uint32_t>(~change));
        prefetchForWrite(&openSides_[pillars.first / PILLARS_PER_BYTE]);
        prefetchForWrite(&openSides_[pillars.second / PILLARS_PER_BYTE]);
      }
    }
    for (uint64_t k = changesTakenIn_; k < handed; ++k) {
      const int32_t change = changes_[k % CHANGES];
      if (change >= 0) {
        settled_.insert(static_cast<size_t>(change));
      } else {
        console_.progress(zones_--);
        const auto position = static_cast<uint32_t>(~change);
        cells_[position] = CELL_OPEN;
        // A pillar opened is settled, and has no pillar beside it.
        const uint32_t y = position / width;
        if (((position - y * width) | y) & 1) {
          const auto pillars = pillarsBeside(position);
          countOpenSide(pillars.first);
          countOpenSide(pillars.second);
        }
      }
    }
    changesTakenIn_ = handed;
    changesMade_.store(handed, std::memory_order_release);
  }
  resolve(evaluated);
}

void DrawFeed::resolve(uint64_t upTo) {
  for (; resolved_ < upTo; ++resolved_) {
    const Drawn& attempt = ring_[resolved_ % RING];
    uint16_t& count = inFlight_[positionOf(attempt) % IN_FLIGHT];
    count = static_cast<uint16_t>(count - (static_cast<unsigned>(attempt.x | attempt.y) & 1));
  }
}

bool DrawFeed::awaitRoom(uint64_t written) {
  for (;;) {
    if (written + CHUNK <= resolved_ + RING) return true;
    if (stopped_.load(std::memory_order_acquire)) return false;
    waitFor([&] {
      return evaluated_.load(std::memory_order_relaxed) != resolved_ ||
             changesHanded_.load(std::memory_order_relaxed) != changesTakenIn_ ||
             stopped_.load(std::memory_order_relaxed);
    });
    makeChanges();
  }
}

size_t DrawFeed::take(Drawn* into, size_t most, uint64_t evaluated) {
  changesHanded_.store(changesWritten_, std::memory_order_release);
  evaluated_.store(evaluated, std::memory_order_release);
  const uint64_t taken = taken_;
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
  taken_ = taken + count;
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
