#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace laby {

// Asks the system to back the whole 2 MiB pages inside the block with large memory pages,
// where it can; does nothing where it cannot. Only pages not yet touched are affected.
void adviseLargePages(void* block, size_t bytes);

// Storage for one of a run's large arrays (the cells, the zone registry, the position sets),
// left uninitialised, or null when it cannot be had. Generation reads these arrays at random
// positions hundreds of millions of times; with small pages nearly every such read would
// also miss the processor's address translation cache, so the block is offered large pages
// before anything is written to it.
template <typename T>
std::unique_ptr<T[]> obtainLargeBlock(size_t count) {
  std::unique_ptr<T[]> block(new (std::nothrow) T[count]);
  if (block) adviseLargePages(block.get(), count * sizeof(T));
  return block;
}

}  // namespace laby
