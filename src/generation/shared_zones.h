#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/large_block.h"
#include "platform/prefetch.h"

namespace laby {

// The zone registry of generation on several threads: a disjoint-set forest over the zone
// numbers 0 … N−1, one 32-bit word per zone, in which a root also carries the reservation of
// the round (parallel_generation.h).
//
// A word with LINK set is a zone's parent; any other word is a root's reservation: 0 when no
// attempt holds it, otherwise the strength of the earliest attempt that asked for it, which
// is larger for an earlier attempt. So a fresh zeroed block is N separate roots, unreserved,
// and a reservation is a write of the larger value.
//
// Within a round the registry is used in two phases, with a barrier between them, and the
// words are only read and written through atomic operations:
// - while attempts look up roots and reserve them, no link is made: roots stay roots, lookups
//   shorten chains (every write replaces a parent with an ancestor, so any mix of them still
//   leads to the same root), and reservations raise root words;
// - while attempts commit, each root word is written only by the attempt that holds it, which
//   links it under another root or releases it.
// Which root stands for a joined set shows in no output, so links are made as the holders
// need, without ranks; path compression keeps the chains short.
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
    return words_ != nullptr;
  }

  // The reservation of the attempt in window slot `slot`: earlier slots are stronger.
  static constexpr uint32_t strength(uint32_t slot) { return STRONGEST - slot; }

  // The root of `zone`'s set; every zone on the chain walked ends pointing straight at it.
  // Only while no link is being made.
  int32_t findRoot(int32_t zone) const {
    int32_t root = zone;
    for (uint32_t word = load(root); (word & LINK) != 0; word = load(root)) {
      root = static_cast<int32_t>(word & ~LINK);
    }
    while (zone != root) {
      const uint32_t word = load(zone);
      const auto next = static_cast<int32_t>(word & ~LINK);
      if (next == root) break;
      store(zone, LINK | static_cast<uint32_t>(root));
      zone = next;
    }
    return root;
  }

  // Whether `zone` is a root. A zone found to be a root stays the root of every zone that led
  // to it until it is linked.
  bool isRoot(int32_t zone) const { return (load(zone) & LINK) == 0; }

  // Asks for `root` for the attempt of strength `strength`; the strongest asking holds it.
  void ask(int32_t root, uint32_t strength) const {
    std::atomic_ref<uint32_t> word(words_[static_cast<size_t>(root)]);
    uint32_t seen = word.load(std::memory_order_relaxed);
    while (seen < strength &&
           !word.compare_exchange_weak(seen, strength, std::memory_order_relaxed)) {
    }
  }

  // Whether the attempt of strength `strength` holds `root`.
  bool holds(int32_t root, uint32_t strength) const { return load(root) == strength; }

  // Makes the held root `child` a zone of `parent`'s set.
  void link(int32_t child, int32_t parent) const {
    store(child, LINK | static_cast<uint32_t>(parent));
  }

  // Gives up the held root `root`, which stays a root.
  void release(int32_t root) const { store(root, 0); }

  // Asks the processor to bring the word of `zone` into its cache.
  void prefetch(int32_t zone) const { prefetchForRead(&words_[static_cast<size_t>(zone)]); }

 private:
  static constexpr uint32_t LINK = uint32_t{1} << 31;
  static constexpr uint32_t STRONGEST = LINK - 1;

  uint32_t load(int32_t zone) const {
    return std::atomic_ref<uint32_t>(words_[static_cast<size_t>(zone)])
        .load(std::memory_order_relaxed);
  }
  void store(int32_t zone, uint32_t word) const {
    std::atomic_ref<uint32_t>(words_[static_cast<size_t>(zone)])
        .store(word, std::memory_order_relaxed);
  }

  LargeBlock<uint32_t> words_;
};

}  // namespace laby
