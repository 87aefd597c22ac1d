#include "platform/pause.h"

#include <cstdlib>

#include "platform/console.h"

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <iterator>

#include <termios.h>
#include <unistd.h>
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
constexpr int RESTORED_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

// The terminal settings to put back, and the single-key settings of the wait. A signal handler
// needs them, so they cannot live on the stack of pauseForKey; they are only set while the
// pause waits.
struct termios savedSettings;
struct termios singleKeySettings;
// Whether the terminal took the single-key settings; when it did not, the wait is for a line.
volatile sig_atomic_t singleKey = 0;

void catchSignal(int signalNumber);

void installHandler(int signalNumber, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = catchSignal;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, previous);
}

// Ctrl-Z (SIGTSTP) restores the terminal and stops the program, as the default action would;
// once it is continued, the terminal is taken back into single-key mode without dropping what
// was typed since, and the wait goes on. Any other signal restores the terminal and then takes
// its default action, which ends the program. Only async-signal-safe calls are made here.
void catchSignal(int signalNumber) {
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  std::signal(signalNumber, SIG_DFL);
  if (signalNumber != SIGTSTP) {
    std::raise(signalNumber);
    errno = savedErrno;
    return;
  }
  // The signal is blocked while its handler runs: unblock it so that it stops the program now.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);
  // Continued.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  installHandler(SIGTSTP, nullptr);
  if (singleKey != 0) tcsetattr(STDIN_FILENO, TCSANOW, &singleKeySettings);
  errno = savedErrno;
}

// Puts the terminal into single-key mode for its lifetime and restores it afterwards,
// from the destructor or from a signal handler if a signal ends the program first.
class SingleKeyMode {
 public:
  SingleKeyMode() {
    active_ = tcgetattr(STDIN_FILENO, &savedSettings) == 0;
    if (!active_) return;
    singleKeySettings = savedSettings;
    singleKeySettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    singleKeySettings.c_cc[VMIN] = 1;
    singleKeySettings.c_cc[VTIME] = 0;
    for (size_t i = 0; i < std::size(RESTORED_SIGNALS); ++i) {
      installHandler(RESTORED_SIGNALS[i], &previous_[i]);
      // A signal the program was started with ignored stays ignored.
      if (previous_[i].sa_handler == SIG_IGN)
        sigaction(RESTORED_SIGNALS[i], &previous_[i], nullptr);
    }
    // TCSAFLUSH also drops the keys typed ahead, so only a key pressed now ends the pause.
    singleKey = tcsetattr(STDIN_FILENO, TCSAFLUSH, &singleKeySettings) == 0 ? 1 : 0;
  }

  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

  ~SingleKeyMode() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    for (size_t i = 0; i < std::size(RESTORED_SIGNALS); ++i) {
      sigaction(RESTORED_SIGNALS[i], &previous_[i], nullptr);
    }
    singleKey = 0;
  }

  bool active() const { return active_; }

 private:
  bool active_ = false;
  struct sigaction previous_[std::size(RESTORED_SIGNALS)] = {};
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
