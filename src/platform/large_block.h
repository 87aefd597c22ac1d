#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

namespace laby {

// Gives back a block of obtainLargeBytes. Carries what the system needs to release it.
class LargeBlockRelease {
 public:
  LargeBlockRelease() = default;
  LargeBlockRelease(void* mapping, size_t mappingBytes)
      : mapping_(mapping), mappingBytes_(mappingBytes) {}

  void operator()(void* block) const;

 private:
  void* mapping_ = nullptr;
  size_t mappingBytes_ = 0;
};

// `bytes` bytes of zeroed storage for one of a run's large arrays (the cells, the zone
// registry, the position sets), or null when they cannot be had; `release` is set to what
// gives them back.
//
// Generation reads these arrays at random positions hundreds of millions of times, and with
// small memory pages nearly every such read would also miss the processor's address
// translation cache. Where the system allows it, the block is therefore a mapping of its own,
// aligned to and offered large (2 MiB) pages before anything touches it, whatever the
// allocator would have done with a block of that size.
void* obtainLargeBytes(size_t bytes, LargeBlockRelease& release);

// A block's storage, as the system backs it.
struct BlockBytes {
  void* block;
  size_t bytes;
};

// The part of a block that touchStretch backs at a time: one large page.
constexpr size_t TOUCH_STRETCH_BYTES = size_t{2} << 20;

constexpr size_t touchStretches(BlockBytes storage) {
  return (storage.bytes + TOUCH_STRETCH_BYTES - 1) / TOUCH_STRETCH_BYTES;
}

// The bytes [begin, end) of stretch `stretch` of a block of `bytes` bytes.
struct StretchBytes {
  size_t begin;
  size_t end;
};
constexpr StretchBytes stretchBytes(size_t bytes, size_t stretch) {
  const size_t begin = stretch * TOUCH_STRETCH_BYTES;
  return {begin, std::min(bytes, begin + TOUCH_STRETCH_BYTES)};
}

// Has the system back stretch `stretch` of a fresh block now, writing a zero on each of its
// small pages, so that the block still reads as zeros. Threads that first touch the same large
// page at once each wait for the others' faults on it, so a team that first touches a fresh
// block at random spends many times as long on its pages as one that first hands each thread
// stretches of its own (touchStretch in a loop over the stretches).
void touchStretch(BlockBytes storage, size_t stretch);

// An array of `T` in such a block.
template <typename T>
using LargeBlock = std::unique_ptr<T[], LargeBlockRelease>;

// `count` zeroed elements of a trivial type `T` in a large block, or null.
template <typename T>
LargeBlock<T> obtainLargeBlock(size_t count) {
  LargeBlockRelease release;
  void* block = obtainLargeBytes(count * sizeof(T), release);
  return LargeBlock<T>(static_cast<T*>(block), release);
}

}  // namespace laby
