#include "platform/pause.h"

#include <cstdlib>

#include "platform/console.h"

#ifndef _WIN32
#include <pthread.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <termios.h>
#include <unistd.h>

#include "platform/blocked_signals.h"
#include "platform/terminating_signals.h"
#endif

namespace laby {

#ifdef _WIN32

void pauseForKey(Console& console) {
  console.flush();
  // The interpreter's answer is of no use: the run is complete whatever it says.
  [[maybe_unused]] const int status = std::system("Pause");
}

#else

namespace {

constexpr const char PAUSE_PROMPT[] = "Appuyez sur une touche pour continuer...";
// The signals that would leave the terminal in single-key mode: those that end the program,
// Ctrl-Z's, and the one that continues it, after which the terminal is taken back.
constexpr size_t HANDLED_COUNT = std::size(TERMINATING_SIGNALS) + 2;
constexpr std::array<int, HANDLED_COUNT> HANDLED_SIGNALS = [] {
  std::array<int, HANDLED_COUNT> signals{};
  size_t count = 0;
  for (const int signalNumber : TERMINATING_SIGNALS) signals[count++] = signalNumber;
  signals[count++] = SIGTSTP;
  signals[count] = SIGCONT;
  return signals;
}();

// The terminal settings to put back, and the single-key settings of the wait. A signal handler
// needs them, so they cannot live on the stack of pauseForKey; they are only set while the
// pause waits, with the handled signals blocked on the pausing thread. The handlers do their
// work on that thread alone: the others (those left from generation, the console's) do not
// block the signals, so a signal may come to one of them at any time, and its handler passes
// it on to the pausing thread, which takes it once what the handler looks at is whole again.
struct termios savedSettings;
struct termios singleKeySettings;
HandlingThread pausingThread;
// Whether the terminal may be in single-key mode: set before the terminal is changed and
// cleared once it is restored, so that a handler that finds it clear has nothing to restore.
volatile sig_atomic_t singleKey = 0;
// Whether the prompt is shown again on standard output once the program is continued.
volatile sig_atomic_t showPromptAgain = 0;

sigset_t handledSignals() { return signalSetOf(HANDLED_SIGNALS.data(), HANDLED_COUNT); }

void catchSignal(int signalNumber);

// No handled signal comes to the pausing thread while a handler runs there, so each finds the
// terminal as the last one left it.
void installHandler(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = catchSignal;
  action.sa_mask = handledSignals();
  sigaction(signalNumber, &action, nullptr);
}

void setDefaultAction(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

// Ctrl-Z (SIGTSTP) restores the terminal and stops the program, as the default action would.
// Once the program is continued (SIGCONT, after this handler, whichever way it was stopped),
// the terminal is taken back into single-key mode without dropping what was typed since, and
// the prompt is shown again on the line the shell leaves after `fg`. Any other signal restores
// the terminal and then takes its default action, which ends the program. On a thread other
// than the pausing one the signal is only passed on. Only async-signal-safe calls are made
// here.
void catchSignal(int signalNumber) {
  if (pausingThread.passedOn(signalNumber)) return;
  const int savedErrno = errno;
  if (signalNumber == SIGCONT) {
    if (singleKey != 0) tcsetattr(STDIN_FILENO, TCSANOW, &singleKeySettings);
    if (showPromptAgain != 0) {
      // What the handler writes is of no use to check: the wait goes on either way.
      [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, "\r", 1);
      written = write(STDOUT_FILENO, PAUSE_PROMPT, sizeof PAUSE_PROMPT - 1);
    }
    errno = savedErrno;
    return;
  }
  if (singleKey != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  setDefaultAction(signalNumber);
  // The handled signals are blocked while the handler runs: this one is let through, so that it
  // takes its action now. SIGCONT stays blocked until the handler returns.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  // Continued after Ctrl-Z, or never stopped (an orphaned process group is not): single-key
  // mode is taken back here as well as by SIGCONT's handler, which only comes when stopped.
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  installHandler(signalNumber);
  if (singleKey != 0) tcsetattr(STDIN_FILENO, TCSANOW, &singleKeySettings);
  errno = savedErrno;
}

// Puts the terminal into single-key mode for its lifetime and restores it afterwards,
// from the destructor or from a signal handler if a signal ends the program first.
class SingleKeyMode {
 public:
  SingleKeyMode() {
    const BlockedSignals blocked(handledSignals());
    active_ = tcgetattr(STDIN_FILENO, &savedSettings) == 0;
    if (!active_) return;
    singleKeySettings = savedSettings;
    singleKeySettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    singleKeySettings.c_cc[VMIN] = 1;
    singleKeySettings.c_cc[VTIME] = 0;
    pausingThread.setToThisOne();
    for (size_t i = 0; i < HANDLED_COUNT; ++i) {
      // Only a signal left to its default action is taken over (one the program was started
      // with ignored stays ignored): its disposition is looked at before anything is
      // installed over it.
      sigaction(HANDLED_SIGNALS[i], nullptr, &previous_[i]);
      if (leftToDefault(previous_[i])) installHandler(HANDLED_SIGNALS[i]);
    }
    showPromptAgain = isatty(STDOUT_FILENO) != 0 ? 1 : 0;
    singleKey = 1;
    // TCSAFLUSH also drops the keys typed ahead, so only a key pressed now ends the pause.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &singleKeySettings) != 0) singleKey = 0;
  }

  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

  // A signal that comes while the terminal is put back is handled once the handlers are the
  // program's previous ones again: Ctrl-Z then finds the terminal restored and stops the
  // program as it would have anyway.
  ~SingleKeyMode() {
    if (!active_) return;
    const BlockedSignals blocked(handledSignals());
    showPromptAgain = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    singleKey = 0;
    for (size_t i = 0; i < HANDLED_COUNT; ++i) {
      sigaction(HANDLED_SIGNALS[i], &previous_[i], nullptr);
    }
  }

  bool active() const { return active_; }

 private:
  bool active_ = false;
  struct sigaction previous_[HANDLED_COUNT] = {};
};

// Reads one byte; false at the end of input or on an error other than an interruption.
bool readKey(char& key) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1) return true;
    if (got == 0 || errno != EINTR) return false;
  }
}

void waitForKey() {
  SingleKeyMode mode;
  if (!mode.active()) return;
  char key = 0;
  if (singleKey != 0) {
    readKey(key);
    // An arrow or a function key comes as several bytes: what follows the first is dropped,
    // so that nothing of it is left for the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
    return;
  }
  // The terminal would not take single-key mode: wait for a line, as it stands.
  while (readKey(key) && key != '\n') {
  }
}

}  // namespace

void pauseForKey(Console& console) {
  console.message(PAUSE_PROMPT);
  console.flush();
  if (isatty(STDIN_FILENO) != 0) waitForKey();
  console.message("\n");
  console.flush();
}

#endif

}  // namespace laby
