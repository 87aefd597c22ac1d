#pragma once

#include <omp.h>

#include <algorithm>

namespace laby {

// The threads a team of the run asks for: OpenMP's count (OMP_NUM_THREADS, or one for each
// processor when it is unset), but never more than the processors this process may run on.
// The teams only compute; threads past the processors would take turns on them, and every
// meeting of the team would wait for one that is not running. At least 1.
inline int teamThreads() {
  return std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs()));
}

}  // namespace laby
