#pragma once

// Holding a set of signals back from the calling thread for a while, on the systems that have
// them (not Windows).

#ifndef _WIN32

#include <pthread.h>
#include <signal.h>

namespace laby {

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

}  // namespace laby

#endif
