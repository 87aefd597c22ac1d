#include "platform/team_threads.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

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
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(100);
    omp_set_num_threads(8);
    _exit(teamThreads());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace laby
