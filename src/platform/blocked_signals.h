#pragma once

// Holding a set of signals back for a while, on the systems that have them (not Windows).

#ifndef _WIN32

#include <signal.h>

namespace laby {

// Holds `signals` back for its lifetime, so that what their handlers look at changes all at
// once: a signal that arrives meanwhile is taken when the holder ends, with the mask as it was
// before.
class BlockedSignals {
 public:
  explicit BlockedSignals(const sigset_t& signals) { sigprocmask(SIG_BLOCK, &signals, &previous_); }

  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  ~BlockedSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

}  // namespace laby

#endif
