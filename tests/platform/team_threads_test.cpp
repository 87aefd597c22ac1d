#include "platform/team_threads.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>

#include <algorithm>

#include "support/child_exit.h"
#include "support/thread_count.h"

namespace laby {
namespace {

TEST(TeamThreadsTest, AsksForOpenMpsCountUpToTheProcessors) {
  const int processors = omp_get_num_procs();
  for (const int asked : {1, processors, processors + 3, 4 * processors}) {
    const testing::ThreadCount count(asked);
    EXPECT_EQ(teamThreads(), std::min(asked, processors)) << asked;
  }
}

TEST(TeamThreadsTest, KeepsToTheProcessorsTheProcessMayRunOn) {
  // A child allowed one processor, as under taskset or in a container given one core, and told
  // to use eight threads: its teams have one.
  const int status = testing::exitStatusInChild([] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return 100;
    omp_set_num_threads(8);
    return teamThreads();
  });
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace laby
