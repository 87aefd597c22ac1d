#pragma once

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
