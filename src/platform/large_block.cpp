#include "platform/large_block.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace laby {

void touchStretch(BlockBytes storage, size_t stretch) {
  // The smallest page any of the systems has; a store through a volatile pointer is made
  // even though it writes what the byte already holds.
  constexpr size_t SMALL_PAGE = 4096;
  const auto [begin, end] = stretchBytes(storage.bytes, stretch);
  volatile unsigned char* const bytes = static_cast<unsigned char*>(storage.block);
  for (size_t offset = begin; offset < end; offset += SMALL_PAGE) bytes[offset] = 0;
}

#ifdef __linux__

namespace {

constexpr size_t LARGE_PAGE = TOUCH_STRETCH_BYTES;

}  // namespace

void* obtainLargeBytes(size_t bytes, LargeBlockRelease& release) {
  if (bytes == 0) bytes = 1;
  if (bytes > SIZE_MAX - 2 * LARGE_PAGE) return nullptr;
  // A block of at least one large page is laid on whole large pages, and is given one more so
  // that it can start on one; a smaller block is left to small pages.
  const bool large = bytes >= LARGE_PAGE;
  const size_t pagesBytes = large ? (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1) : bytes;
  const size_t mappingBytes = large ? pagesBytes + LARGE_PAGE : bytes;
  void* mapping =
      mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  release = LargeBlockRelease(mapping, mappingBytes);
  if (!large) return mapping;
  const auto start = reinterpret_cast<uintptr_t>(mapping);
  void* block = reinterpret_cast<void*>((start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1));
  // Only a hint: where large pages are off or unavailable the block keeps small ones. The
  // pages of a fresh mapping read as zero either way.
  madvise(block, pagesBytes, MADV_HUGEPAGE);
  return block;
}

void LargeBlockRelease::operator()(void* block) const {
  if (block != nullptr) munmap(mapping_, mappingBytes_);
}

#elif defined(_WIN32)

void* obtainLargeBytes(size_t bytes, LargeBlockRelease& release) {
  // Committed pages are zeroed by the system when first touched, so obtaining a block costs
  // nothing until it is used, as with a fresh mapping on Linux.
  void* block =
      VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  release = LargeBlockRelease(block, 0);
  return block;
}

void LargeBlockRelease::operator()(void* block) const {
  if (block != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
}

#else

void* obtainLargeBytes(size_t bytes, LargeBlockRelease& release) {
  release = LargeBlockRelease();
  return new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]();
}

void LargeBlockRelease::operator()(void* block) const {
  delete[] static_cast<unsigned char*>(block);
}

#endif

}  // namespace laby
