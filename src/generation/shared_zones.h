#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "generation/disjoint_sets.h"
#include "platform/large_block.h"
#include "platform/prefetch.h"

namespace laby {

// The zone registry of generation on several threads: a disjoint-set forest over the zone
// numbers 0 … N−1, one 32-bit word per zone, in which a root also carries the reservation of
// the round (parallel_generation.h).
//
// A word with LINK set is a zone's parent; any other word is a root's rank and reservation.
// The reservation is 0 when no attempt holds the root, otherwise the strength of the earliest
// attempt that asked for it, which is larger for an earlier attempt. So a fresh zeroed block
// is N separate roots of rank 0, unreserved, and a reservation is a write of the larger value.
// A root of rank r stands for a set of at least 2^r zones. An attempt that holds both roots it
// joins keeps the higher-ranked one as the root, so that the large sets, which most lookups
// end in, keep their root and their chains stay short; one that holds only one root must link
// it under the other, whose rank then lags behind its set, which only weakens the choice.
//
// Within a round the registry is used in two phases, with a barrier between them, and the
// words are only read and written through atomic operations:
// - while attempts look up roots and reserve them, no link is made: roots stay roots, lookups
//   shorten chains (every write replaces a parent with an ancestor, so any mix of them still
//   leads to the same root), and reservations raise root words;
// - while attempts commit, each root word is written only by the attempt that holds it, which
//   links it under another root or releases it.
// Which root stands for a joined set shows in no output, so the choice is free.
//
// One SharedZones lives for one generation and is never copied.
class SharedZones {
 public:
  SharedZones() = default;

  SharedZones(const SharedZones&) = delete;
  SharedZones& operator=(const SharedZones&) = delete;

  // Obtains `zones` zones, each its own unreserved root. False when the storage cannot be had.
  bool reserve(int32_t zones) {
    words_ = obtainLargeBlock<uint32_t>(static_cast<size_t>(zones));
    zones_ = static_cast<size_t>(zones);
    return words_ != nullptr;
  }

  // The registry's storage, for a team to back before it first uses it (touchStretch).
  BlockBytes storage() const { return {words_.get(), zones_ * sizeof(uint32_t)}; }

  // Window slots a reservation can tell apart, the last of them aside.
  static constexpr uint32_t SLOTS = uint32_t{1} << 24;

  // The reservation of the attempt in window slot `slot` (below SLOTS - 1, since SLOTS - 1 would
  // be no reservation): earlier slots are stronger.
  static constexpr uint32_t strength(uint32_t slot) { return STRONGEST - slot; }

  // The root of `zone`'s set; every zone on the chain walked ends pointing straight at it.
  // Only while no link is being made.
  //
  // `known` is a root found earlier in the same phase (or NO_ZONE), and becomes the root
  // found: no link is made in the phase, so it is a root still, and a zone that points
  // straight at it needs no read of its word. Most lookups end at the root of one large zone,
  // whose word is read by every thread; this spares its line.
  int32_t findRoot(int32_t zone, int32_t& known) const {
    const uint32_t first = load(zone);
    if (known != NO_ZONE && first == (LINK | static_cast<uint32_t>(known))) return known;
    known = (first & LINK) == 0 ? zone : findRootFrom(*this, zone, parentIn(first));
    return known;
  }

  static constexpr int32_t NO_ZONE = -1;

  // Whether `zone` is a root. A zone found to be a root stays the root of every zone that led
  // to it until it is linked.
  bool isRoot(int32_t zone) const { return (load(zone) & LINK) == 0; }

  // Asks for `root` for the attempt of strength `strength`; the strongest asking holds it.
  void ask(int32_t root, uint32_t strength) const {
    std::atomic_ref<uint32_t> word(words_[static_cast<size_t>(root)]);
    uint32_t seen = word.load(std::memory_order_relaxed);
    while ((seen & RESERVATION) < strength &&
           !word.compare_exchange_weak(seen, (seen & RANK) | strength, std::memory_order_relaxed)) {
    }
  }

  // Whether the attempt of strength `strength` holds `root`.
  bool holds(int32_t root, uint32_t strength) const {
    return (load(root) & (LINK | RESERVATION)) == strength;
  }

  // Makes the held root `child` a zone of `parent`'s set.
  void link(int32_t child, int32_t parent) const { pointAt(child, parent); }

  // Joins the sets of the two held roots `a` and `b` by rank (joinByRank), and gives up the one
  // that stays a root. Answers the one linked.
  int32_t join(int32_t a, int32_t b) const { return joinByRank(*this, a, b); }

  // Gives up the held root `root`, which stays a root of the same rank.
  void release(int32_t root) const { store(root, load(root) & RANK); }

  // Asks the processor to bring the word of `zone` into its cache.
  void prefetch(int32_t zone) const { prefetchForRead(&words_[static_cast<size_t>(zone)]); }

  // The same for the word of the parent of `zone`, when it has one, reading `zone`'s word.
  // Only while no link is being made.
  void prefetchParent(int32_t zone) const {
    const uint32_t word = load(zone);
    if ((word & LINK) != 0) prefetch(static_cast<int32_t>(word & ~LINK));
  }

 private:
  static constexpr uint32_t LINK = uint32_t{1} << 31;
  static constexpr uint32_t RESERVATION = SLOTS - 1;
  static constexpr uint32_t RANK = LINK - SLOTS;
  static constexpr uint32_t RANK_ONE = SLOTS;
  static constexpr uint32_t STRONGEST = RESERVATION;

  // The forest as disjoint_sets.h uses it. keep() gives the root up.
  template <typename Forest>
  friend int32_t findRootFrom(Forest& forest, int32_t element, int32_t parent);
  template <typename Forest>
  friend int32_t joinByRank(Forest& forest, int32_t a, int32_t b);
  int32_t parent(int32_t zone) const {
    const uint32_t word = load(zone);
    return (word & LINK) != 0 ? parentIn(word) : zone;
  }
  void pointAt(int32_t zone, int32_t ancestor) const {
    store(zone, LINK | static_cast<uint32_t>(ancestor));
  }
  // Ranks stay below log2 N < 32, far within the bits of RANK.
  uint32_t rank(int32_t root) const { return (load(root) & RANK) / RANK_ONE; }
  void keep(int32_t root, uint32_t rank) const { store(root, rank * RANK_ONE); }
  static int32_t parentIn(uint32_t word) { return static_cast<int32_t>(word & ~LINK); }

  uint32_t load(int32_t zone) const {
    return std::atomic_ref<uint32_t>(words_[static_cast<size_t>(zone)])
        .load(std::memory_order_relaxed);
  }
  void store(int32_t zone, uint32_t word) const {
    std::atomic_ref<uint32_t>(words_[static_cast<size_t>(zone)])
        .store(word, std::memory_order_relaxed);
  }

  LargeBlock<uint32_t> words_;
  size_t zones_ = 0;
};

}  // namespace laby
