#include "generation/parallel_generation.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "generation/chunk_draw.h"
#include "generation/coordinate_draw.h"
#include "generation/generation.h"
#include "generation/joined_sweep.h"
#include "generation/lane_draw.h"
#include "generation/pillar_sides.h"
#include "generation/position_set.h"
#include "generation/progress_writer.h"
#include "generation/set_summary.h"
#include "generation/shared_zones.h"
#include "generation/team_barrier.h"
#include "generation/zone_grid.h"
#include "maze/cell.h"
#include "maze/maze.h"
#include "maze/result.h"
#include "platform/console.h"
#include "platform/large_block.h"
#include "platform/prefetch.h"
#include "platform/random.h"
#include "platform/thread_supply.h"

namespace laby {

namespace {

// total × part / whole, rounded down, for part ≤ whole < 2^32, without forming the product.
constexpr uint64_t partOf(uint64_t total, uint64_t part, uint64_t whole) {
  return total / whole * part + total % whole * part / whole;
}

// The corners of a pillar, in the order its attempt keeps their roots, and the two corners
// each of its sides joins, sides in generation's order (left, right, up, down).
constexpr int32_t UPPER_LEFT = 0;
constexpr int32_t UPPER_RIGHT = 1;
constexpr int32_t LOWER_LEFT = 2;
constexpr int32_t LOWER_RIGHT = 3;
constexpr int32_t SIDE_CORNERS[4][2] = {
    {UPPER_LEFT, LOWER_LEFT},
    {UPPER_RIGHT, LOWER_RIGHT},
    {UPPER_LEFT, UPPER_RIGHT},
    {LOWER_LEFT, LOWER_RIGHT},
};

// The cell of a wall claimed by the draws: one an attempt was drawn for at an unsettled
// position, before that attempt comes into the window. Every wall with an undecided attempt in
// the window is claimed; a claimed wall may also have none there (its attempts yet to be taken,
// all later than the window's), which only makes a pillar wait longer. Only pillars read it;
// the draws never do, or a later draw could pass over a wall's first. A claimed wall that
// never opened is a plain wall again before the engine returns: the high bit is the claim.
constexpr uint8_t CLAIM = 0x80;
constexpr uint8_t CLAIMED_WALL = CELL_WALL | CLAIM;
static_assert(((CELL_OPEN | CELL_WALL | CELL_PATH) & CLAIM) == 0);

// What an attempt in the window is, once it has reserved: a wall (or a pillar whose sides are
// all known, acting as a wall on its open pair) with the roots of its pair in roots[0] and
// roots[1], or a pillar waiting to know its sides, with its corners' roots.
enum class Kind : uint8_t { PAIR, WAITING };
enum class Verdict : uint8_t { PENDING, DONE, OPENED };

// 32 bytes: the window is the engine's largest buffer after the maze's own arrays.
class Attempt {
 public:
  int32_t position;
  // Its number in the order the attempts came into the window, which is time order, modulo
  // 2^32: its reservations' strength is its distance from the window's earliest (slotBase_).
  uint32_t slot;
  int32_t roots[4];

  // Its number in draw order. 2^48 attempts would take years.
  uint64_t time() const { return word_ >> STATE_BITS; }
  // A fresh attempt, pending, its roots not yet found.
  void start(uint64_t time) { word_ = time << STATE_BITS; }

  Verdict verdict() const { return static_cast<Verdict>(word_ & 3); }
  void setVerdict(Verdict verdict) { set(0, 3, static_cast<uint64_t>(verdict)); }
  Kind kind() const { return static_cast<Kind>(word_ >> 2 & 1); }
  void setKind(Kind kind) { set(2, 1, static_cast<uint64_t>(kind)); }
  // Whether roots[0] and roots[1] are a wall's roots from an earlier round.
  bool rooted() const { return (word_ >> 3 & 1) != 0; }
  void setRooted() { set(3, 1, 1); }
  // For a waiting pillar: its open sides and its claimed sides, one bit per side.
  uint32_t openSides() const { return static_cast<uint32_t>(word_ >> 4 & 0xF); }
  uint32_t claimedSides() const { return static_cast<uint32_t>(word_ >> 8 & 0xF); }
  void setSides(uint32_t open, uint32_t claimed) {
    set(4, 0xFF, uint64_t{open} | uint64_t{claimed} << 4);
  }

 private:
  static constexpr int STATE_BITS = 16;

  void set(int shift, uint64_t mask, uint64_t value) {
    word_ = (word_ & ~(mask << shift)) | value << shift;
  }

  // The time in the high bits, the state in the low ones.
  uint64_t word_;
};
static_assert(sizeof(Attempt) == 32);

// An attempt drawn at an unsettled position, not yet in the window, with its number among the
// attempts its piece kept.
struct Drawn {
  uint64_t time;
  int32_t position;
  uint32_t kept;
};

// Where one bucket's attempts lie in a round's window: those left from the round before, then
// those new to it.
struct BucketSpans {
  size_t pendingBegin;
  size_t pendingCount;
  size_t newBegin;
  size_t newCount;
  // The attempts of each run that their reservation left undecided, moved to the run's start:
  // the commit phase reads only those.
  size_t undecided[2];
};

// What the commit phase found in one bucket of the window.
struct BucketTally {
  uint32_t pending;
  uint32_t opened;
  // The latest opening of the bucket (zero when none), and the time of its earliest attempt
  // still pending (UINT64_MAX when none) with that attempt's slot's distance from the window's
  // earliest.
  uint64_t latestOpening;
  uint64_t earliestPending;
  uint32_t earliestPendingSlot;
  // The attempts still pending of each of the bucket's two runs, moved to the run's start.
  uint32_t pendingInRun[2];
};

// The next item of a phase whose items are each owned by one thread of the team: the thread
// takes its own first, then those other threads have not taken yet, so that a thread held up
// holds up no one for long. Owned items keep a thread on the same lines round after round.
struct alignas(64) OwnedItems {
  std::atomic<size_t> taken{0};
};

// One piece of the round's draws: a stretch of the attempt sequence, drawn by one thread.
struct DrawPiece {
  uint64_t begin;
  uint64_t end;
  // Where its room for kept attempts begins among the round's draws, and its size.
  size_t roomBegin;
  size_t room;
  // The attempts kept and, when the piece's room ran out, the time its drawing stopped at.
  uint32_t kept;
  bool stoppedShort;
  uint64_t drawnUpTo;
  // The slot of its first kept attempt in the next window, and how many are taken.
  uint32_t firstSlot;
  size_t taken;
};

class Engine {
 public:
  Engine(Maze& maze, uint64_t cycle, int threads, Console& console)
      : maze_(maze),
        zoneGrid_(maze),
        console_(console),
        cycle_(cycle),
        threads_(threads),
        draws_(maze.width, maze.height),
        valuesPerAttempt_(draws_.valuesPerAttempt()),
        firstState_(random_state::state) {}

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  ParallelOutcome run();

 private:
  // The window's attempts are kept in buckets by position, this many a thread, each a stretch
  // of rows. Each thread reserves, commits and carries over the same buckets in every round,
  // and so mostly reads the lines it wrote itself the round before.
  // Up to sixteen a thread, so that the last bucket of a phase, which may leave the others
  // waiting, is a small share of it. But a bucket costs its admission a pass over every piece
  // of the draws, and the planning one more: so a bucket holds at least BUCKET_ATTEMPTS of the
  // window's capacity unless that leaves fewer than LEAST_BUCKETS_PER_THREAD a thread, and
  // there are at most MOST_BUCKETS in all, or one a thread when the team is larger.
  static constexpr size_t LEAST_BUCKETS_PER_THREAD = 4;
  static constexpr size_t MOST_BUCKETS_PER_THREAD = 16;
  static constexpr size_t BUCKET_ATTEMPTS = 1024;
  static constexpr size_t MOST_BUCKETS = 1024;
  static constexpr size_t NO_ITEM = SIZE_MAX;
  // Attempts a thread draws at a time before it tests their settled bits.
  static constexpr size_t DRAW_CHUNK = 128;
  static_assert(DRAW_CHUNK % LaneDraw::LANES == 0);
  // Pieces of draws per thread and round: enough that a slow thread holds up no one for long.
  static constexpr size_t PIECES_PER_THREAD = 8;
  // The most attempts a piece keeps: a thread sorts them by bucket in a room of its own.
  static constexpr size_t KEPT_ROOM = 8192;
  // Once fewer than one draw in SUMMARY_KEPT_SHARE is kept, each commit phase also refreshes
  // the settled set's summary, SUMMARY_ITEM words of it an item (128 KiB of the set); the draws
  // go through it once it marks fewer than one word of the set in SUMMARY_MARKED_SHARE. With
  // nearly half of them marked, as before the last sweeps, testing the marks cost more than
  // they saved.
  static constexpr uint64_t SUMMARY_KEPT_SHARE = 8;
  static constexpr size_t SUMMARY_ITEM = 256;
  static constexpr size_t SUMMARY_MARKED_SHARE = 4;

  bool obtain();
  void touchFreshBlocks();
  void setTeam(size_t team);
  size_t nextOwned(OwnedItems* items) const;
  void resetOwned(OwnedItems* items) const;
  void reserveBucket(Attempt* window, size_t bucket);
  size_t reserveRun(Attempt* slots, size_t count);
  void reserve(Attempt& a, int32_t x, int32_t y, int32_t& knownRoot);
  void sweep(size_t band);
  void commitBucket(Attempt* window, size_t bucket);
  size_t summaryItems() const;
  void refreshSummary(size_t item);
  // The steps of a round at which the team meets; two of them have one thread plan the next
  // phase before the others go on.
  enum class Meeting : uint8_t { RESERVED, COMMITTED, DRAWN };
  static constexpr int MEETINGS_PER_ROUND = 3;
  void meet(Meeting meeting);
  void planned(Meeting meeting);
  void commit(Attempt& a);
  void open(const Attempt& a);
  void planRound(size_t team);
  void carryPending(Attempt* window, Attempt* next, size_t bucket) const;
  using DrawChunk = CandidateChunk<DRAW_CHUNK>;
  void drawPiece(size_t piece);
  void claim(const Drawn* kept, size_t count) const;
  void sortByBucket(Drawn* kept, size_t count, size_t* starts);
  void placeDraws();
  void admit(Attempt* window, size_t bucket) const;

  void setCellShared(int32_t position, uint8_t code) const {
    std::atomic_ref<uint8_t>(maze_.cells[static_cast<size_t>(position)])
        .store(code, std::memory_order_relaxed);
  }
  uint8_t cellShared(int32_t position) const {
    return std::atomic_ref<uint8_t>(maze_.cells[static_cast<size_t>(position)])
        .load(std::memory_order_relaxed);
  }
  bool settledShared(int32_t position) const {
    return settled_.containsShared(static_cast<size_t>(position));
  }
  void settle(int32_t position) { settled_.insertShared(static_cast<size_t>(position)); }
  // Where the buckets lie in the window of round `round`; the planning between rounds writes the
  // next round's.
  BucketSpans* spansOf(size_t round) const { return spans_[round % 2].data(); }
  size_t bucketsFor(size_t team) const {
    const size_t most = std::max(team, std::min(team * MOST_BUCKETS_PER_THREAD, MOST_BUCKETS));
    return std::clamp(capacity_ / BUCKET_ATTEMPTS, std::min(team * LEAST_BUCKETS_PER_THREAD, most),
                      most);
  }
  uint32_t strengthOf(const Attempt& a) const { return SharedZones::strength(a.slot - slotBase_); }
  // The attempts the next window can take in: within its capacity, and within the slots a
  // reservation tells apart from its earliest attempt's on.
  size_t roomLeft() const {
    const size_t slotsLeft = SharedZones::SLOTS - 1 - (nextSlot_ - nextSlotBase_);
    return std::min(capacity_ - pendingCount_, slotsLeft);
  }
  size_t bucketOf(int32_t position) const {
    return static_cast<size_t>((static_cast<uint64_t>(position) * bucketScale_) >> 32);
  }
  size_t* pieceStarts(size_t piece) const { return &pieceStarts_[piece * (buckets_ + 1)]; }
  // The pieces that keep between them `room` and a quarter more, each at most KEPT_ROOM: the
  // first, the largest, keeps at most twice the average.
  static size_t mostPieces(size_t room) {
    constexpr size_t AVERAGE = KEPT_ROOM / 2 - DRAW_CHUNK;
    return (keptRoomFor(room) + AVERAGE - 1) / AVERAGE;
  }
  // The attempts the pieces of a round keep at most between them, to fill a window's `room`:
  // a quarter more, since the share kept is only foreseen.
  static size_t keptRoomFor(size_t room) { return room + room / 4; }

  Maze& maze_;
  const RowZoneGrid zoneGrid_;
  Console& console_;
  const uint64_t cycle_;
  const int threads_;
  const ChunkDraw draws_;
  const uint64_t valuesPerAttempt_;
  const uint32_t firstState_;

  SharedZones zones_;
  PositionSet settled_;
  SetSummary summary_;
  // Whether this round's commit phase refreshes the summary, the words of the set each item
  // left marked, and whether this round's draws go through it.
  bool refreshSummary_ = false;
  std::vector<size_t> summaryMarked_;
  bool drawSummarised_ = false;

  // The window, in one of two buffers: round r reads buffer r % 2 and lays out the next round's
  // window in the other, the attempts left from the round before first, bucket after bucket,
  // then the new ones, bucket after bucket.
  LargeBlock<Attempt> buffers_[2];
  size_t count_ = 0;
  size_t capacity_ = 0;
  size_t round_ = 0;
  size_t buckets_ = 0;
  // The bucket of position p is (p * bucketScale_) >> 32, a product below buckets_ * 2^32.
  uint64_t bucketScale_ = 0;
  mutable std::vector<BucketSpans> spans_[2];
  std::vector<BucketTally> tallies_;
  size_t pendingCount_ = 0;
  // The slot of the window's earliest attempt, of its first attempt new to the round, and of
  // the next attempt to come in; the earliest of the next window, once the commit phase has
  // found it. The window never spans SharedZones::SLOTS slots.
  uint32_t slotBase_ = 0;
  uint32_t firstNewSlot_ = 0;
  uint32_t nextSlot_ = 0;
  uint32_t nextSlotBase_ = 0;
  // Who takes which bucket in each of the three phases that go bucket by bucket.
  std::unique_ptr<OwnedItems[]> owned_[4];

  // The round's draws: the pieces, and room for each piece's kept attempts, which it sorts by
  // bucket: bucket b of piece p lies from pieceStarts(p)[b] to pieceStarts(p)[b + 1].
  std::vector<DrawPiece> pieces_;
  mutable std::vector<size_t> pieceStarts_;
  std::vector<size_t> sortHeads_;
  std::vector<Drawn> keptRooms_;
  size_t pieceCount_ = 0;
  LargeBlock<Drawn> drawn_;
  // The next attempt to draw, and the share of drawn attempts kept last time, as counts.
  uint64_t front_ = 0;
  uint64_t lastKept_ = 1;
  uint64_t lastDrawn_ = 1;

  // The zones left once the openings so far are made. The lines of a round's openings go to a
  // writer of their own, which writes them while the team goes on.
  int32_t zonesLeft_ = 0;
  std::optional<ProgressWriter> lines_;
  // The latest opening of all, and the latest one known to come before every attempt still
  // undecided: the draws go at most a cycle past it.
  uint64_t latestOpening_ = 0;
  uint64_t settledOpening_ = 0;
  bool stalled_ = false;
  bool finished_ = false;
  // The sweep of this round's last phase, in bands of rows (none when 0), and the zones left
  // at which the next one comes.
  size_t sweepBands_ = 0;
  int64_t nextSweepAt_ = 0;
  // Two rows of passages' roots for each thread's sweep.
  LargeBlock<int32_t> sweepRoots_;
  // The blocks above that the team writes at random and no one has touched yet.
  std::array<BlockBytes, 4> freshBlocks_{};
  // Where the threads of the team meet between the phases of a round.
  // Its completion plans for the team, on the last thread to arrive, before any goes on.
  struct Planner {
    Engine* engine;
    int meetings = 0;
    void operator()() noexcept {
      engine->planned(static_cast<Meeting>(meetings));
      meetings = (meetings + 1) % MEETINGS_PER_ROUND;
    }
  };
  std::optional<TeamBarrier<Planner>> meeting_;
  size_t team_ = 0;
};

bool Engine::obtain() {
  const size_t positions = static_cast<size_t>(maze_.width) * static_cast<size_t>(maze_.height);
  if (!zones_.reserve(zoneGrid_.passages()) || !settled_.reserve(positions) ||
      !summary_.reserve(positions)) {
    return false;
  }
  // The window never needs to be much larger than the zones still to join: a round opens at
  // most one wall per zone. Below 2^21 passages it holds an eighth of them: there a larger
  // window's pages, first touched in every run, cost more than the rounds it saves.
  const auto passages = static_cast<size_t>(zoneGrid_.passages());
  constexpr size_t MOST_SLOTS = size_t{1} << 18;
  static_assert(MOST_SLOTS <= SharedZones::SLOTS);
  constexpr size_t LEAST_SLOTS = 512;
  capacity_ = std::clamp<size_t>(passages / 8, LEAST_SLOTS, MOST_SLOTS);
  // Every buffer at its largest before the threads start: nothing is obtained in a round.
  // The window and the draws are large blocks, whose pages are first touched by the team.
  const size_t threads = static_cast<size_t>(threads_);
  const size_t mostBuckets = bucketsFor(threads);
  try {
    for (auto& spans : spans_) spans.resize(mostBuckets);
    tallies_.resize(mostBuckets);
    pieces_.resize(std::max(threads * PIECES_PER_THREAD, mostPieces(capacity_)));
    pieceStarts_.resize(pieces_.size() * (mostBuckets + 1));
    sortHeads_.resize(threads * (mostBuckets + 1));
    keptRooms_.resize(threads * KEPT_ROOM);
    summaryMarked_.resize((summary_.words() + SUMMARY_ITEM - 1) / SUMMARY_ITEM);
    for (auto& owned : owned_) owned = std::make_unique<OwnedItems[]>(threads);
  } catch (const std::bad_alloc&) {
    return false;
  }
  buffers_[0] = obtainLargeBlock<Attempt>(capacity_);
  buffers_[1] = obtainLargeBlock<Attempt>(capacity_);
  const size_t drawnCount = keptRoomFor(capacity_) + (DRAW_CHUNK + 1) * pieces_.size();
  drawn_ = obtainLargeBlock<Drawn>(drawnCount);
  sweepRoots_ = obtainLargeBlock<int32_t>(static_cast<size_t>(threads_) * sweepRootRoom(maze_));
  freshBlocks_ = {zones_.storage(),
                  {buffers_[0].get(), capacity_ * sizeof(Attempt)},
                  {buffers_[1].get(), capacity_ * sizeof(Attempt)},
                  {drawn_.get(), drawnCount * sizeof(Drawn)}};
  return buffers_[0] && buffers_[1] && drawn_ && sweepRoots_;
}

// The rounds would first touch these blocks at random, on every thread at once and many
// threads on one large page; the team backs them before the first round instead, each stretch
// on one thread, together with the pages of the lattice and of the settled passages, which it
// lays.
void Engine::touchFreshBlocks() {
  const size_t cellBytes = static_cast<size_t>(maze_.width) * static_cast<size_t>(maze_.height);
  const size_t setBytes = settledBytes(maze_);
  const size_t latticePages = touchStretches({nullptr, cellBytes});
  const size_t settledPages = touchStretches({nullptr, setBytes});
  size_t stretches = latticePages + settledPages;
  for (const BlockBytes& block : freshBlocks_) stretches += touchStretches(block);
#pragma omp for schedule(dynamic, 1)
  for (int64_t item = 0; item < static_cast<int64_t>(stretches); ++item) {
    auto stretch = static_cast<size_t>(item);
    if (stretch < latticePages) {
      const auto [begin, end] = stretchBytes(cellBytes, stretch);
      maze_.layLattice(begin, end);
      continue;
    }
    stretch -= latticePages;
    if (stretch < settledPages) {
      const auto [begin, end] = stretchBytes(setBytes, stretch);
      settlePassagesIn(maze_, settled_, begin, end);
      continue;
    }
    stretch -= settledPages;
    for (const BlockBytes& block : freshBlocks_) {
      if (stretch < touchStretches(block)) {
        touchStretch(block, stretch);
        break;
      }
      stretch -= touchStretches(block);
    }
  }
}

void Engine::setTeam(size_t team) {
  team_ = team;
  buckets_ = bucketsFor(team);
  const uint64_t cells = static_cast<uint64_t>(maze_.width) * static_cast<uint64_t>(maze_.height);
  bucketScale_ = (uint64_t{buckets_} << 32) / cells;
}

size_t Engine::nextOwned(OwnedItems* items) const {
  const auto thread = static_cast<size_t>(omp_get_thread_num());
  for (size_t step = 0; step < team_; ++step) {
    const size_t owner = (thread + step) % team_;
    const size_t begin = buckets_ * owner / team_;
    const size_t end = buckets_ * (owner + 1) / team_;
    std::atomic<size_t>& taken = items[owner].taken;
    if (begin + taken.load(std::memory_order_relaxed) >= end) continue;
    const size_t item = begin + taken.fetch_add(1, std::memory_order_relaxed);
    if (item < end) return item;
  }
  return NO_ITEM;
}

void Engine::resetOwned(OwnedItems* items) const {
  for (size_t owner = 0; owner < team_; ++owner) {
    items[owner].taken.store(0, std::memory_order_relaxed);
  }
}

void Engine::reserveBucket(Attempt* window, size_t bucket) {
  admit(window, bucket);
  BucketSpans& spans = spansOf(round_)[bucket];
  spans.undecided[0] = reserveRun(window + spans.pendingBegin, spans.pendingCount);
  spans.undecided[1] = reserveRun(window + spans.newBegin, spans.newCount);
}

// Reserves a run of attempts, each after asking for what it reads, in two steps ahead of it:
// AHEAD_FAR attempts before, the settled word it may write and the words of the zones a wall
// looks up, or the cells of a pillar's four walls; AHEAD_NEAR attempts before, the parents
// those zone words name. The reads of many attempts are then on their way at once instead of
// each waiting for memory in turn. Every attempt of a run is undecided when it comes: carried
// over still pending, or new. Answers how many are left undecided, moved to the run's start in
// their order.
size_t Engine::reserveRun(Attempt* slots, size_t count) {
  constexpr size_t AHEAD_NEAR = 8;
  constexpr size_t AHEAD_FAR = 24;
  // The coordinates of the attempts from AHEAD_FAR before on, found when first asked for.
  constexpr size_t PLACES = 32;
  static_assert(PLACES > AHEAD_FAR && std::has_single_bit(PLACES));
  int32_t xs[PLACES];
  int32_t ys[PLACES];
  auto askEarly = [&](size_t i) {
    if (i >= count) return;
    const int32_t p = slots[i].position;
    const int32_t y = p / maze_.width;
    const int32_t x = p - y * maze_.width;
    xs[i % PLACES] = x;
    ys[i % PLACES] = y;
    settled_.prefetchForInsert(static_cast<size_t>(p));
    if (((x | y) & 1) == 0) {
      // The cells of its four walls: left and right beside its own.
      prefetchForRead(&maze_.cells[static_cast<size_t>(p - maze_.width)]);
      prefetchForRead(&maze_.cells[static_cast<size_t>(p)]);
      prefetchForRead(&maze_.cells[static_cast<size_t>(p + maze_.width)]);
      return;
    }
    const auto [zoneA, zoneB] = zoneGrid_.attemptZones(x, y);
    zones_.prefetch(zoneA);
    zones_.prefetch(zoneB);
  };
  auto askParents = [&](size_t i) {
    // Walls only: their positions are the odd ones, the grid's width being odd.
    if (i >= count || (slots[i].position & 1) == 0) return;
    const auto [zoneA, zoneB] = zoneGrid_.attemptZones(xs[i % PLACES], ys[i % PLACES]);
    zones_.prefetchParent(zoneA);
    zones_.prefetchParent(zoneB);
  };
  for (size_t i = 0; i < AHEAD_FAR; ++i) askEarly(i);
  for (size_t i = 0; i < AHEAD_NEAR; ++i) askParents(i);
  int32_t knownRoot = SharedZones::NO_ZONE;
  size_t undecided = 0;
  for (size_t i = 0; i < count; ++i) {
    askEarly(i + AHEAD_FAR);
    askParents(i + AHEAD_NEAR);
    reserve(slots[i], xs[i % PLACES], ys[i % PLACES], knownRoot);
    // Behind the attempts still to be read, those asked for ahead included.
    if (slots[i].verdict() == Verdict::PENDING) slots[undecided++] = slots[i];
  }
  return undecided;
}

void Engine::reserve(Attempt& a, int32_t x, int32_t y, int32_t& knownRoot) {
  const int32_t p = a.position;
  // An attempt drawn for this round was drawn unsettled after every settling of the rounds
  // before. Only an attempt at the same position in this phase can have settled it since, and
  // the evaluation below then finds it decided as well.
  if (a.slot - slotBase_ < firstNewSlot_ - slotBase_ && settledShared(p)) {
    a.setVerdict(Verdict::DONE);
    return;
  }
  const uint32_t strength = strengthOf(a);
  auto pair = [&](int32_t zoneA, int32_t zoneB) {
    const int32_t rootA = zones_.findRoot(zoneA, knownRoot);
    const int32_t rootB = zones_.findRoot(zoneB, knownRoot);
    if (rootA == rootB) {
      // In one zone now, so at the attempt's time too: only earlier attempts can have joined
      // the two sets, and zones only merge.
      settle(p);
      a.setVerdict(Verdict::DONE);
      return;
    }
    a.setKind(Kind::PAIR);
    a.roots[0] = rootA;
    a.roots[1] = rootB;
    zones_.ask(rootA, strength);
    zones_.ask(rootB, strength);
  };
  if (((x | y) & 1) != 0) {
    // A wall left undecided last round: its roots then are its roots still, unless linked.
    if (a.rooted() && zones_.isRoot(a.roots[0]) && zones_.isRoot(a.roots[1])) {
      zones_.ask(a.roots[0], strength);
      zones_.ask(a.roots[1], strength);
      return;
    }
    a.setRooted();
    const auto [zoneA, zoneB] = zoneGrid_.attemptZones(x, y);
    pair(zoneA, zoneB);
    return;
  }

  // A pillar: what each side is at this attempt's time, as far as is known, from the cells of
  // its walls, which no one writes in this phase. Two adjacent open sides, or three, settle it
  // whatever the others do.
  int32_t walls[4];
  uint32_t openSides = 0;
  uint32_t everClaimed = 0;
  for (int32_t side = 0; side < 4; ++side) {
    walls[side] = maze_.index(x + NEIGHBOUR_DX[side], y + NEIGHBOUR_DY[side]);
    const uint8_t cell = cellShared(walls[side]);
    openSides |= uint32_t{cell == CELL_OPEN} << side;
    everClaimed |= uint32_t{cell == CLAIMED_WALL} << side;
  }
  if (PILLAR_CASES[openSides] == PillarCase::SETTLED) {
    settle(p);
    a.setVerdict(Verdict::DONE);
    return;
  }
  // A side that is not open can open before this attempt only if its wall has an attempt in
  // the window, and so is claimed; a wall is settled only once an attempt at it was taken in,
  // so the walls never claimed need no more reads.
  uint32_t claimed = 0;
  uint32_t closedForGood = 0;
  for (int32_t side = 0; side < 4; ++side) {
    if ((everClaimed >> side & 1) == 0) continue;
    (settledShared(walls[side]) ? closedForGood : claimed) |= 1U << side;
  }
  const uint32_t possible = openSides | claimed;
  if ((possible & 0b0011) != 0b0011 && (possible & 0b1100) != 0b1100) {
    // Nothing to open now; never, when each axis has a side closed for good.
    if ((closedForGood & 0b0011) != 0 && (closedForGood & 0b1100) != 0) settle(p);
    a.setVerdict(Verdict::DONE);
    return;
  }
  const int32_t corners[4] = {zoneGrid_.number(x - 1, y - 1), zoneGrid_.number(x + 1, y - 1),
                              zoneGrid_.number(x - 1, y + 1), zoneGrid_.number(x + 1, y + 1)};
  if (claimed == 0) {
    // Every side known: exactly one opposite pair is open.
    return PILLAR_CASES[openSides] == PillarCase::ACROSS
               ? pair(corners[UPPER_LEFT], corners[UPPER_RIGHT])
               : pair(corners[UPPER_LEFT], corners[LOWER_LEFT]);
  }
  a.setKind(Kind::WAITING);
  a.setSides(openSides, claimed);
  for (int32_t corner = 0; corner < 4; ++corner) {
    a.roots[corner] = zones_.findRoot(corners[corner], knownRoot);
    zones_.ask(a.roots[corner], strength);
  }
}

// Settles, in its band of the grid's interior rows, every wall whose two passages are in one
// zone and every pillar whose four corners are: none of them can open at the time of any
// attempt at it, undecided or to come. A wall's passages or a pillar's corners found in one
// zone were joined by attempts before every undecided attempt at it, since each of those holds
// their roots against any later attempt; and those of a pillar in one zone leave it no sides
// in two zones, nor a wall beside it that can open. No link is made meanwhile; the draws that
// read the settled set meanwhile see some of these positions settled and some not, which only
// lets attempts that change nothing through.
void Engine::sweep(size_t band) {
  const int32_t rows = maze_.height - 2;
  const auto bands = static_cast<int64_t>(sweepBands_);
  const auto first = static_cast<int32_t>(1 + int64_t{rows} * static_cast<int64_t>(band) / bands);
  const auto end = static_cast<int32_t>(1 + int64_t{rows} * static_cast<int64_t>(band + 1) / bands);
  int32_t knownRoot = SharedZones::NO_ZONE;
  sweepJoined(
      maze_, zoneGrid_, first, end,
      &sweepRoots_[static_cast<size_t>(omp_get_thread_num()) * sweepRootRoom(maze_)],
      [&](int32_t zone) { return zones_.findRoot(zone, knownRoot); },
      [&](size_t word) { return settled_.wordShared(word); },
      // A word at a time: one atomic operation for the positions of a word, not one each.
      [&](size_t word, uint64_t positions) { settled_.insertWordShared(word, positions); });
}

// The open cell of a wall is what the pillars beside it read as their open side.
void Engine::open(const Attempt& a) {
  setCellShared(a.position, CELL_OPEN);
  settle(a.position);
}

// Only the attempts that reserving left undecided come here.
void Engine::commit(Attempt& a) {
  const uint32_t strength = strengthOf(a);
  if (a.kind() == Kind::PAIR) {
    const int32_t rootA = a.roots[0];
    const int32_t rootB = a.roots[1];
    const bool holdsA = zones_.holds(rootA, strength);
    const bool holdsB = zones_.holds(rootB, strength);
    if (!holdsA && !holdsB) return;
    if (holdsA && holdsB) {
      zones_.join(rootA, rootB);
    } else if (holdsA) {
      zones_.link(rootA, rootB);
    } else {
      zones_.link(rootB, rootA);
    }
    a.setVerdict(Verdict::OPENED);
    open(a);
    return;
  }

  // A waiting pillar. Every root it holds is its to link or give up.
  bool held[4];
  for (int32_t corner = 0; corner < 4; ++corner) {
    held[corner] = zones_.holds(a.roots[corner], strength);
  }
  auto releaseAllBut = [&](int32_t kept) {
    for (int32_t corner = 0; corner < 4; ++corner) {
      if (held[corner] && a.roots[corner] != kept) zones_.release(a.roots[corner]);
    }
  };
  for (int32_t side = 0; side < 4; ++side) {
    if ((a.claimedSides() >> side & 1) == 0) continue;
    if (!held[SIDE_CORNERS[side][0]] && !held[SIDE_CORNERS[side][1]]) {
      // An earlier attempt at that side's wall may still open it.
      releaseAllBut(-1);
      return;
    }
  }
  // Every claimed side is closed at this attempt's time, so its open sides are those this
  // round's reservation read, which would have settled the pillar there had two of them met at
  // a corner: open across, open along, or fewer than two.
  const PillarCase pillarCase = PILLAR_CASES[a.openSides()];
  if (pillarCase == PillarCase::CLOSED) {
    releaseAllBut(-1);
    a.setVerdict(Verdict::DONE);
    return;
  }
  const int32_t other = pillarCase == PillarCase::ACROSS ? UPPER_RIGHT : LOWER_LEFT;
  const int32_t rootA = a.roots[UPPER_LEFT];
  const int32_t rootB = a.roots[other];
  if (rootA == rootB) {
    settle(a.position);
    releaseAllBut(-1);
    a.setVerdict(Verdict::DONE);
    return;
  }
  int32_t child = -1;
  if (held[UPPER_LEFT] && held[other]) {
    child = zones_.join(rootA, rootB);
  } else if (held[UPPER_LEFT]) {
    child = rootA;
    zones_.link(rootA, rootB);
  } else if (held[other]) {
    child = rootB;
    zones_.link(rootB, rootA);
  } else {
    releaseAllBut(-1);
    return;
  }
  releaseAllBut(child);
  a.setVerdict(Verdict::OPENED);
  open(a);
}

// The phases of a round meet at a TeamBarrier, whose waiting threads spin for a short while and
// then sleep, so that a thread that shares its core with another process is not kept from
// running for long by the threads waiting for it; within a phase, the work is handed out in
// small items. The planning between two phases is the barrier's completion, so that it costs
// no meeting of its own. Windows builds meet at the runtime's own barrier: there the standard
// library's waiting (no futex under it) can miss a wake-up and leave the team waiting for ever.
void Engine::meet(Meeting meeting) {
#ifdef _WIN32
#pragma omp barrier
  if (meeting == Meeting::COMMITTED || meeting == Meeting::DRAWN) {
    if (omp_get_thread_num() == 0) planned(meeting);
#pragma omp barrier
  }
#else
  static_cast<void>(meeting);
  meeting_->arriveAndWait();
#endif
}

void Engine::planned(Meeting meeting) {
  if (meeting == Meeting::COMMITTED) {
    resetOwned(owned_[2].get());
    resetOwned(owned_[3].get());
    planRound(team_);
  } else if (meeting == Meeting::DRAWN && !finished_) {
    resetOwned(owned_[0].get());
    resetOwned(owned_[1].get());
    placeDraws();
  }
}

void Engine::commitBucket(Attempt* window, size_t bucket) {
  // What an attempt holding a root reads and writes, asked for AHEAD attempts before: the root
  // words, and what opening a wall writes.
  constexpr size_t AHEAD = 16;
  BucketTally tally{0, 0, 0, UINT64_MAX, UINT32_MAX, {0, 0}};
  auto commitRun = [&](Attempt* slots, size_t count, uint32_t& pendingHere) {
    auto askEarly = [&](size_t i) {
      if (i >= count) return;
      const Attempt& a = slots[i];
      if (a.kind() != Kind::PAIR) return;
      zones_.prefetch(a.roots[0]);
      zones_.prefetch(a.roots[1]);
      prefetchForWrite(&maze_.cells[static_cast<size_t>(a.position)]);
      settled_.prefetchForInsert(static_cast<size_t>(a.position));
    };
    for (size_t i = 0; i < AHEAD; ++i) askEarly(i);
    for (size_t i = 0; i < count; ++i) {
      askEarly(i + AHEAD);
      Attempt& a = slots[i];
      commit(a);
      if (a.verdict() == Verdict::PENDING) {
        ++tally.pending;
        // Slots follow time order, so the earliest slot is the earliest time.
        if (a.slot - slotBase_ < tally.earliestPendingSlot) {
          tally.earliestPendingSlot = a.slot - slotBase_;
          tally.earliestPending = a.time();
        }
        // Only the attempts still pending are read after this phase, when they are carried
        // over: gathered here, they are carried without a pass over the whole run.
        slots[pendingHere++] = a;
      } else if (a.verdict() == Verdict::OPENED) {
        ++tally.opened;
        tally.latestOpening = std::max(tally.latestOpening, a.time());
      }
    }
  };
  const BucketSpans& spans = spansOf(round_)[bucket];
  commitRun(window + spans.pendingBegin, spans.undecided[0], tally.pendingInRun[0]);
  commitRun(window + spans.newBegin, spans.undecided[1], tally.pendingInRun[1]);
  tallies_[bucket] = tally;
}

size_t Engine::summaryItems() const { return refreshSummary_ ? summaryMarked_.size() : 0; }

void Engine::refreshSummary(size_t item) {
  const size_t first = item * SUMMARY_ITEM;
  summaryMarked_[item] =
      summary_.refresh(settled_, first, std::min(summary_.words(), first + SUMMARY_ITEM));
}

void Engine::planRound(size_t team) {
  size_t pending = 0;
  size_t opened = 0;
  uint64_t earliestPending = UINT64_MAX;
  uint32_t earliestSlot = UINT32_MAX;
  BucketSpans* const next = spansOf(round_ + 1);
  for (size_t bucket = 0; bucket < buckets_; ++bucket) {
    const BucketTally& tally = tallies_[bucket];
    next[bucket].pendingBegin = pending;
    next[bucket].pendingCount = tally.pending;
    pending += tally.pending;
    opened += tally.opened;
    latestOpening_ = std::max(latestOpening_, tally.latestOpening);
    if (tally.earliestPendingSlot < earliestSlot) {
      earliestSlot = tally.earliestPendingSlot;
      earliestPending = tally.earliestPending;
    }
  }
  // The openings known to come before every attempt still undecided: with nothing undecided,
  // all of them; otherwise at least the latest of each bucket whose openings all came before
  // the earliest attempt pending, which may fall short of it and only holds the draws back.
  if (pending == 0) {
    settledOpening_ = latestOpening_;
  } else {
    for (size_t bucket = 0; bucket < buckets_; ++bucket) {
      const uint64_t latest = tallies_[bucket].latestOpening;
      if (latest < earliestPending) settledOpening_ = std::max(settledOpening_, latest);
    }
  }
  pendingCount_ = pending;
  nextSlotBase_ = pending == 0 ? nextSlot_ : slotBase_ + earliestSlot;
  drawSummarised_ = false;
  if (refreshSummary_) {
    size_t marked = 0;
    for (const size_t itemMarked : summaryMarked_) marked += itemMarked;
    drawSummarised_ = marked * SUMMARY_MARKED_SHARE < summary_.setWords();
  }
  lines_->add(static_cast<int64_t>(opened));
  zonesLeft_ -= static_cast<int32_t>(opened);
  sweepBands_ = 0;
  pieceCount_ = 0;
  if (zonesLeft_ == 1) {
    finished_ = true;
    return;
  }
  const uint64_t limit = attemptsWithinCycle(settledOpening_, cycle_);
  if (pending == 0 && front_ >= limit) {
    stalled_ = true;
    finished_ = true;
    return;
  }
  if (zonesLeft_ <= nextSweepAt_) {
    sweepBands_ = buckets_;
    nextSweepAt_ = nextSweepAt(zonesLeft_);
  }
  const size_t room = roomLeft();
  if (front_ >= limit || room == 0) return;
  // Enough draws to fill the room at the share of them kept last time, within bounds: never
  // past the limit, and never more than an eighth of the draws so far, so that near the end,
  // when few draws are kept, the threads draw at most that far past the last opening.
  const uint64_t keptRoom = keptRoomFor(room);
  const uint64_t wanted = keptRoom * lastDrawn_ / lastKept_ + 1;
  const uint64_t most = std::max<uint64_t>((uint64_t{1} << 16) * team, front_ / 8);
  const uint64_t drawCount = std::min({wanted, most, limit - front_});
  // A piece drawing more than two chunks has at most KEPT_ROOM attempts' room.
  const size_t mostCount = std::max(team * PIECES_PER_THREAD, mostPieces(room));
  pieceCount_ = static_cast<size_t>(std::clamp<uint64_t>(drawCount / DRAW_CHUNK, 1, mostCount));
  // Piece i of P takes 2 (P - i) - 1 of P^2 parts of the draws, and as large a part of the
  // room: the pieces shrink from twice the average to a part of it, so that the threads handed
  // the last of them wait for one another less. There are eight pieces a thread, or as many
  // as the room needs, so P^2 stays far below 2^32.
  const uint64_t pieces = pieceCount_;
  const uint64_t parts = pieces * pieces;
  auto drawsBefore = [&](uint64_t piece) {
    return partOf(drawCount, piece * (2 * pieces - piece), parts);
  };
  size_t roomAt = 0;
  for (size_t index = 0; index < pieceCount_; ++index) {
    DrawPiece& piece = pieces_[index];
    piece.begin = front_ + drawsBefore(index);
    piece.end = front_ + drawsBefore(index + 1);
    const uint64_t share = 2 * (pieces - index) - 1;
    piece.room = std::min<size_t>(KEPT_ROOM, partOf(keptRoom, share, parts) + DRAW_CHUNK + 1);
    piece.roomBegin = roomAt;
    roomAt += piece.room;
  }
}

void Engine::carryPending(Attempt* window, Attempt* next, size_t bucket) const {
  const BucketSpans& spans = spansOf(round_)[bucket];
  const BucketTally& tally = tallies_[bucket];
  Attempt* to = next + spansOf(round_ + 1)[bucket].pendingBegin;
  to = std::copy_n(window + spans.pendingBegin, tally.pendingInRun[0], to);
  std::copy_n(window + spans.newBegin, tally.pendingInRun[1], to);
}

// Each chunk is drawn while the settled bits of the one before it come in, and its candidates
// tested after; through the summary, only those it marks are candidates. A chunk's bits are
// asked for while the chunk before it is tested, one beside each test.
void Engine::drawPiece(size_t index) {
  DrawPiece& piece = pieces_[index];
  Drawn* const kept = &drawn_[piece.roomBegin];
  piece.kept = 0;
  piece.stoppedShort = false;
  piece.drawnUpTo = piece.end;
  uint32_t state = advanceRandomState(firstState_, piece.begin * valuesPerAttempt_);
  const SetSummary* const summary = drawSummarised_ ? &summary_ : nullptr;
  auto drawCandidates = [&](uint64_t most, DrawChunk& chunk) {
    return draws_.drawCandidates(state, most, chunk, summary);
  };
  auto ask = [&](const DrawChunk& chunk, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) ChunkDraw::askCandidate(chunk, k, settled_);
  };
  DrawChunk chunks[2];
  uint64_t time = piece.begin;
  size_t drawn = drawCandidates(piece.end - time, chunks[0]);
  ask(chunks[0], 0, chunks[0].candidateCount);
  size_t count = 0;
  for (size_t current = 0; drawn != 0; current ^= 1) {
    const DrawChunk& chunk = chunks[current];
    DrawChunk& following = chunks[current ^ 1];
    const uint64_t nextTime = time + drawn;
    const size_t nextDrawn = drawCandidates(piece.end - nextTime, following);
    const size_t tested = chunk.candidateCount;
    const size_t toAsk = following.candidateCount;
    if (count + tested <= piece.room) {
      // Room for every attempt tested: each is written and only the unsettled ones are
      // counted, so that the test takes no branch.
      for (size_t k = 0; k < tested; ++k) {
        if (k < toAsk) ChunkDraw::askCandidate(following, k, settled_);
        const size_t i = chunk.candidates[k];
        kept[count] = {time + i, chunk.positions[i], static_cast<uint32_t>(count)};
        count += settledShared(chunk.positions[i]) ? 0 : 1;
      }
      ask(following, tested, toAsk);
    } else {
      ask(following, 0, toAsk);
      for (size_t k = 0; k < tested; ++k) {
        const size_t i = chunk.candidates[k];
        if (settledShared(chunk.positions[i])) continue;
        if (count == piece.room) {
          piece.stoppedShort = true;
          piece.drawnUpTo = time + i;
          drawn = 0;
          break;
        }
        kept[count] = {time + i, chunk.positions[i], static_cast<uint32_t>(count)};
        ++count;
      }
      if (drawn == 0) break;
    }
    time = nextTime;
    drawn = nextDrawn;
  }
  piece.kept = static_cast<uint32_t>(count);
  claim(kept, count);
  sortByBucket(kept, count, pieceStarts(index));
}

// The walls among `count` attempts kept may come into the window: pillars beside them must
// wait for them. Their cells are claimed, which nothing reads in this phase; a wall kept is
// unsettled, so not open.
void Engine::claim(const Drawn* kept, size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    // Walls are the odd positions, the grid's width being odd.
    if ((kept[i].position & 1) != 0) setCellShared(kept[i].position, CLAIMED_WALL);
  }
}

// Sorts a piece's `count` kept attempts by bucket, each bucket in time order, and sets
// starts[b] to where bucket b begins, starts[buckets_] to `count`. The attempts were just
// written by this thread, whose caches hold their lines: they are sorted into its own room and
// copied back, so that no line is fetched from another core at random.
void Engine::sortByBucket(Drawn* kept, size_t count, size_t* starts) {
  std::fill(starts, starts + buckets_ + 1, size_t{0});
  for (size_t i = 0; i < count; ++i) ++starts[bucketOf(kept[i].position) + 1];
  for (size_t bucket = 0; bucket < buckets_; ++bucket) starts[bucket + 1] += starts[bucket];
  const auto thread = static_cast<size_t>(omp_get_thread_num());
  size_t* const heads = &sortHeads_[thread * (buckets_ + 1)];
  std::copy(starts, starts + buckets_, heads);
  Drawn* const sorted = &keptRooms_[thread * KEPT_ROOM];
  for (size_t i = 0; i < count; ++i) sorted[heads[bucketOf(kept[i].position)]++] = kept[i];
  std::copy(sorted, sorted + count, kept);
}

void Engine::placeDraws() {
  const size_t room = roomLeft();
  size_t taken = 0;
  uint64_t newFront = front_;
  bool cut = false;
  BucketSpans* const next = spansOf(round_ + 1);
  for (size_t bucket = 0; bucket < buckets_; ++bucket) next[bucket].newCount = 0;
  for (size_t index = 0; index < pieceCount_; ++index) {
    DrawPiece& piece = pieces_[index];
    piece.firstSlot = nextSlot_ + static_cast<uint32_t>(taken);
    piece.taken = 0;
    if (cut) continue;
    const size_t* const starts = pieceStarts(index);
    // The window stays a prefix of the attempts in time order: a piece is taken only after
    // every piece before it was taken whole.
    if (taken + piece.kept > room) {
      piece.taken = room - taken;
      const Drawn* const kept = &drawn_[piece.roomBegin];
      for (size_t i = 0; i < piece.kept; ++i) {
        if (kept[i].kept < piece.taken) ++next[bucketOf(kept[i].position)].newCount;
        if (kept[i].kept == piece.taken) newFront = kept[i].time;
      }
      cut = true;
    } else {
      piece.taken = piece.kept;
      for (size_t bucket = 0; bucket < buckets_; ++bucket) {
        next[bucket].newCount += starts[bucket + 1] - starts[bucket];
      }
      newFront = piece.drawnUpTo;
      cut = piece.stoppedShort;
    }
    taken += piece.taken;
  }
  size_t newBegin = pendingCount_;
  for (size_t bucket = 0; bucket < buckets_; ++bucket) {
    next[bucket].newBegin = newBegin;
    newBegin += next[bucket].newCount;
  }
  if (newFront > front_) {
    lastKept_ = std::max<uint64_t>(taken, 1);
    lastDrawn_ = std::max<uint64_t>(newFront - front_, lastKept_);
  }
  front_ = newFront;
  count_ = pendingCount_ + taken;
  slotBase_ = nextSlotBase_;
  firstNewSlot_ = nextSlot_;
  nextSlot_ += static_cast<uint32_t>(taken);
  ++round_;
  refreshSummary_ = lastKept_ * SUMMARY_KEPT_SHARE < lastDrawn_;
}

void Engine::admit(Attempt* window, size_t bucket) const {
  Attempt* to = window + spansOf(round_)[bucket].newBegin;
  for (size_t index = 0; index < pieceCount_; ++index) {
    const DrawPiece& piece = pieces_[index];
    if (piece.taken == 0) continue;
    const Drawn* const kept = &drawn_[piece.roomBegin];
    const size_t* const starts = pieceStarts(index);
    for (size_t i = starts[bucket]; i < starts[bucket + 1]; ++i) {
      const Drawn& drawn = kept[i];
      if (drawn.kept >= piece.taken) continue;
      to->start(drawn.time);
      to->position = drawn.position;
      to->slot = piece.firstSlot + drawn.kept;
      ++to;
    }
  }
}

ParallelOutcome Engine::run() {
  if (!obtain()) return {RESULT_NO_MEMORY, zoneGrid_.passages(), false, 0};
  zonesLeft_ = zoneGrid_.passages();
  nextSweepAt_ = nextSweepAt(zonesLeft_);
  lines_.emplace(console_, zonesLeft_);
#pragma omp parallel num_threads(startableThreads(threads_))
  {
#pragma omp single
    {
      setTeam(static_cast<size_t>(omp_get_num_threads()));
      meeting_.emplace(static_cast<uint32_t>(omp_get_num_threads()), Planner{this});
    }
    touchFreshBlocks();
    for (size_t round = 0;; ++round) {
      Attempt* const window = buffers_[round % 2].get();
      Attempt* const next = buffers_[(round + 1) % 2].get();
      for (size_t bucket; (bucket = nextOwned(owned_[0].get())) != NO_ITEM;) {
        reserveBucket(window, bucket);
      }
      meet(Meeting::RESERVED);
      for (size_t bucket; (bucket = nextOwned(owned_[1].get())) != NO_ITEM;) {
        commitBucket(window, bucket);
      }
      const auto refreshes = static_cast<int64_t>(summaryItems());
#pragma omp for schedule(dynamic, 1) nowait
      for (int64_t item = 0; item < refreshes; ++item) refreshSummary(static_cast<size_t>(item));
      meet(Meeting::COMMITTED);
      for (size_t bucket; (bucket = nextOwned(owned_[2].get())) != NO_ITEM;) {
        carryPending(window, next, bucket);
      }
      if (sweepBands_ != 0) {
        for (size_t band; (band = nextOwned(owned_[3].get())) != NO_ITEM;) sweep(band);
      }
      const auto pieces = static_cast<int64_t>(pieceCount_);
#pragma omp for schedule(dynamic, 1) nowait
      for (int64_t piece = 0; piece < pieces; ++piece) drawPiece(static_cast<size_t>(piece));
      meet(Meeting::DRAWN);
      if (finished_) break;
    }
    const auto cells = static_cast<int64_t>(maze_.width) * maze_.height;
    uint8_t* const cell = maze_.cells.get();
    // Only a claimed wall has the claim's bit, and without it the cell is a plain wall: every
    // cell loses the bit, without a branch on which have it, so that the loop is vector code.
#pragma omp for schedule(static)
    for (int64_t p = 0; p < cells; ++p) cell[p] &= static_cast<uint8_t>(~CLAIM);
  }
  lines_->finish();
  return {stalled_ ? RESULT_TOO_LARGE : RESULT_OK, zonesLeft_, stalled_, latestOpening_};
}

}  // namespace

ParallelOutcome generateInParallel(Maze& maze, uint64_t cycle, int threads, Console& console) {
  Engine engine(maze, cycle, threads, console);
  return engine.run();
}

}  // namespace laby
