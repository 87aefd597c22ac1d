#include "platform/large_block.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace laby {

void adviseLargePages([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef __linux__
  constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const uintptr_t end = (start + bytes) & ~(LARGE_PAGE - 1);
  // Only a hint: where large pages are off or unavailable the block keeps small ones.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace laby
