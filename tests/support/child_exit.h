#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace laby::testing {

// Runs `body` in a child process, which ends with the status `body` answers, and answers that
// status; -1 when the child could not start or did not end by exiting. The child ends through
// _exit, so nothing of the parent's (the test framework's state, buffered output) runs or is
// flushed a second time. For what a test must not do to its own process: limits, affinity.
template <typename Body>
int exitStatusInChild(const Body& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace laby::testing
