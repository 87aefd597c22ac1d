#pragma once

// The signals that end the program unless it catches them, on the systems that have signals
// (not Windows): the ones to handle wherever the program has something to undo before it ends.

#ifndef _WIN32

#include <signal.h>

namespace laby {

// Every signal whose default action ends the process and whose handler can return, so that
// the handler can undo what the program has under way (the terminal's settings during the
// pause, the temporary of a picture being written) and then end the process by the same
// signal. SIGPIPE is among them: where the program ignores it (it does, so that a write to a
// closed standard output fails instead), an ignored signal is left ignored. Left out:
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGSYS, the faults of the instruction that
//   raised them, after which the handler could not return to it;
// - SIGABRT, raised by the program itself when something it relies on is found broken, which
//   may be the very state a handler would read;
// - the real-time signals, whose meaning only programs that agree on it give them (and whose
//   numbers are only known at run time);
// - SIGKILL and SIGSTOP, which cannot be caught.
// SIGIO (SIGPOLL), SIGPWR and SIGSTKFLT end the process by default only on Linux; elsewhere
// SIGIO is discarded, and the other two do not exist.
constexpr int TERMINATING_SIGNALS[] = {
    SIGHUP,  SIGINT,    SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM, SIGVTALRM, SIGPROF,   SIGXCPU, SIGXFSZ, SIGPIPE,
#ifdef __linux__
    SIGIO,   SIGPWR,    SIGSTKFLT,
#endif
};

// Whether a signal whose disposition is `action` is left to its default action, and so may be
// taken over by a handler that, once it has undone what it must, does what that action would.
// One that is ignored stays ignored, and one that something else catches (a test harness's
// timer, a profiler's clock) stays with it.
inline bool leftToDefault(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

}  // namespace laby

#endif
