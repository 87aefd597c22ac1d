#pragma once

#include <omp.h>

namespace laby::testing {

// Sets the threads OpenMP gives for as long as it lives, then puts the earlier count back.
class ThreadCount {
 public:
  explicit ThreadCount(int threads) : earlier_(omp_get_max_threads()) {
    omp_set_num_threads(threads);
  }
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;
  ~ThreadCount() { omp_set_num_threads(earlier_); }

 private:
  const int earlier_;
};

}  // namespace laby::testing
