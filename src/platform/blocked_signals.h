#pragma once

// Holding a set of signals back from the calling thread for a while, and handling them on that
// one thread, on the systems that have them (not Windows).

#ifndef _WIN32

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>

namespace laby {

// The set of the `count` signals listed in `signals`.
inline sigset_t signalSetOf(const int* signals, size_t count) {
  sigset_t set;
  sigemptyset(&set);
  for (size_t i = 0; i < count; ++i) sigaddset(&set, signals[i]);
  return set;
}

// Holds `signals` back from the calling thread for its lifetime, so that what their handlers
// look at changes all at once as that thread sees it: a signal that arrives for it meanwhile is
// taken when the holder ends, with the mask as it was before. The program's other threads are
// not held: a handler that changes shared state must pass a signal that comes to one of them on
// to the thread that holds it back.
class BlockedSignals {
 public:
  explicit BlockedSignals(const sigset_t& signals) {
    pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  }

  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// The thread that handles a set of signals, while the program's other threads (generation's,
// the console's) do not block them. A handler that runs on another of them passes the signal
// on to this thread, where it waits, should the thread hold it back, until what the handler
// looks at is whole again. Its one instance lives where the handler can reach it (a signal
// handler cannot reach an object); the thread is read there without a lock.
class HandlingThread {
 public:
  // Makes the calling thread the one that handles the signals.
  void setToThisOne() { thread_.store(pthread_self()); }

  // For a handler: whether the signal came to a thread other than the handling one, and was
  // passed on to it. Only async-signal-safe calls are made, and errno is left as it was.
  bool passedOn(int signalNumber) const {
    const pthread_t handling = thread_.load();
    if (pthread_equal(pthread_self(), handling) != 0) return false;
    pthread_kill(handling, signalNumber);
    return true;
  }

 private:
  std::atomic<pthread_t> thread_{};
  static_assert(std::atomic<pthread_t>::is_always_lock_free, "read in a signal handler");
};

}  // namespace laby

#endif
