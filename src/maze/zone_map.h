#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace laby {

// The zone registry of generation: a disjoint-set forest mapping each zone number to its
// parent zone. A zone whose parent is itself is a root, and a root stands for its whole set.
//
// Zone numbers are exactly 0 … N−1, created in increasing order, so the map is a contiguous
// array indexed by zone number: a lookup is one memory access and a zone takes 4 bytes.
// Links make one root the parent of another; there is no balancing, and findZoneRoot's path
// compression keeps the chains short.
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

  // Makes root `parent` the parent of the different root `child`, joining their sets.
  void link(int32_t parent, int32_t child) { (*this)[child] = parent; }

 private:
  std::unique_ptr<int32_t[]> parents_;
  size_t size_ = 0;
};

// The root of `zone`'s set. Every zone on the chain walked ends pointing straight at the root.
// A loop rather than recursion: a chain can be as long as the number of zones.
inline int32_t findZoneRoot(int32_t zone, ZoneMap& zoneMap) {
  int32_t root = zone;
  while (zoneMap[root] != root) root = zoneMap[root];
  while (zone != root) {
    const int32_t parent = zoneMap[zone];
    zoneMap[zone] = root;
    zone = parent;
  }
  return root;
}

// Moves each of the first `count` zones of `zones` up to `steps` links closer to the root of
// its set, pointing it at the ancestor reached. All the chains are walked together, one step
// of every chain per round, so that the reads of one chain overlap those of the others instead
// of waiting one after another; the rounds are bounded because a single long chain would
// otherwise hold up the whole batch. Roots and sets do not change.
template <size_t N>
void shortenZoneChains(const std::array<int32_t, N>& zones, size_t count, ZoneMap& zoneMap,
                       int steps) {
  // reached[k] is how far up its chain zone k has got; `walking` lists the chains not yet at
  // their roots, packed to the front as the others finish.
  std::array<int32_t, N> reached;
  std::array<uint32_t, N> walking;
  for (size_t k = 0; k < count; ++k) {
    reached[k] = zones[k];
    walking[k] = static_cast<uint32_t>(k);
  }
  size_t active = count;
  for (int round = 0; round < steps && active > 0; ++round) {
    size_t still = 0;
    for (size_t i = 0; i < active; ++i) {
      // Without a branch: whether a chain ends here is as good as random.
      const uint32_t k = walking[i];
      const int32_t parent = zoneMap[reached[k]];
      walking[still] = k;
      still += parent != reached[k];
      reached[k] = parent;
    }
    active = still;
  }
  for (size_t k = 0; k < count; ++k) zoneMap[zones[k]] = reached[k];
}

}  // namespace laby
