#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/large_block.h"
#include "platform/thread_supply.h"

namespace laby {

// Calls lay(begin, end) once for each large page [begin, end) of the first `bytes` bytes of a
// fresh block from obtainLargeBytes, the pages shared among a team of at most `threads`
// threads, each page laid whole by one of them; with one thread, or a single page, on the
// caller's thread alone.
//
// Where the system backs fresh memory slowly (a virtual machine whose host hands a page over
// only on its first touch), the first touch of a large block costs far more than what is
// written into it, and one thread touching it all waits for every page in turn. Threads
// touching pages of their own are backed side by side. `lay` may not assume any order of the
// pages, and must write within its own page only.
template <typename Lay>
void layByPages(size_t bytes, int threads, const Lay& lay) {
  const size_t pages = touchStretches({nullptr, bytes});
  const int team =
      threads > 1 && pages > 1
          ? startableThreads(static_cast<int>(std::min(static_cast<size_t>(threads), pages)))
          : 1;
#pragma omp parallel for num_threads(team) schedule(dynamic, 1) if (team > 1)
  for (int64_t page = 0; page < static_cast<int64_t>(pages); ++page) {
    const auto [begin, end] = stretchBytes(bytes, static_cast<size_t>(page));
    lay(begin, end);
  }
}

}  // namespace laby
