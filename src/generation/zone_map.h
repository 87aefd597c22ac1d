#pragma once

#include <cstddef>
#include <cstdint>

#include "generation/disjoint_sets.h"
#include "platform/large_block.h"
#include "platform/prefetch.h"

namespace laby {

// The zone registry of generation: a disjoint-set forest mapping each zone number to its
// parent zone. A zone whose parent is itself is a root, and a root stands for its whole set.
//
// Zone numbers are exactly 0 … N−1, created in increasing order, so the map is a contiguous
// array indexed by zone number: a lookup is one memory access and a zone takes 4 bytes, and
// one byte more for its rank.
//
// Links make one root the parent of another. Generation joins sets by rank: which root stands
// for a joined set shows nowhere (only whether two zones share a root does), and linking the
// shallower tree under the deeper one keeps every chain within log2 N links, where a fixed
// choice keeps putting the large set's root under a small one and lengthens the chains of all
// its zones. findZoneRoot's path compression shortens them further.
//
// One ZoneMap lives for one generation and is never copied.
class ZoneMap {
 public:
  ZoneMap() = default;

  ZoneMap(const ZoneMap&) = delete;
  ZoneMap& operator=(const ZoneMap&) = delete;

  // Obtains room for `zones` entries in advance. False when the storage cannot be had.
  bool reserve(int32_t zones);

  // Creates zone `zone` as its own root. Zones are created as 0, 1, 2, … in this order,
  // within the room reserved.
  void create(int32_t zone) { parents_[size_++] = zone; }

  // The number of zones created.
  size_t size() const { return size_; }

  // The parent of a created zone.
  int32_t& operator[](int32_t zone) { return parents_[static_cast<size_t>(zone)]; }
  int32_t operator[](int32_t zone) const { return parents_[static_cast<size_t>(zone)]; }

  // Asks the processor to bring the entry of `zone` into the cache ahead of its use.
  void prefetch(int32_t zone) const { prefetchForRead(&parents_[static_cast<size_t>(zone)]); }

  // The same for a zone that is likely a root, with its rank, which a join reads.
  void prefetchRoot(int32_t zone) const {
    prefetchForRead(&parents_[static_cast<size_t>(zone)]);
    prefetchForRead(&ranks_[static_cast<size_t>(zone)]);
  }

  // Makes root `parent` the parent of the different root `child`, joining their sets.
  void link(int32_t parent, int32_t child) { (*this)[child] = parent; }

  // Joins the sets of the different roots `a` and `b` by rank (joinByRank), `b` under `a` when
  // their ranks are equal.
  void join(int32_t a, int32_t b) { joinByRank(*this, a, b); }

  // The forest as disjoint_sets.h uses it.
  int32_t parent(int32_t zone) const { return (*this)[zone]; }
  void pointAt(int32_t zone, int32_t root) { (*this)[zone] = root; }
  uint32_t rank(int32_t root) const { return ranks_[static_cast<size_t>(root)]; }
  void keep(int32_t root, uint32_t rank) {
    ranks_[static_cast<size_t>(root)] = static_cast<uint8_t>(rank);
  }

 private:
  LargeBlock<int32_t> parents_;
  // Zero for a new zone; only the ranks of roots change.
  LargeBlock<uint8_t> ranks_;
  size_t size_ = 0;
};

// The root of `zone`'s set (findRoot): every zone on the chain walked ends pointing straight at
// the root.
inline int32_t findZoneRoot(int32_t zone, ZoneMap& zoneMap) { return findRoot(zoneMap, zone); }

}  // namespace laby
