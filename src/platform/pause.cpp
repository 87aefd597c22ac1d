#include "platform/pause.h"

#include <cstdlib>

#include "platform/console.h"

#ifndef _WIN32
#include <cerrno>
#include <csignal>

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

// The terminal settings to put back. A signal handler needs them, so they cannot live on
// the stack of pauseForKey; they are only set while the pause waits.
struct termios savedSettings;

extern "C" void restoreAndRaise(int signalNumber) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// Puts the terminal into single-key mode for its lifetime and restores it afterwards,
// from the destructor or from a signal handler if a signal ends the program first.
class SingleKeyMode {
 public:
  SingleKeyMode() {
    active_ = tcgetattr(STDIN_FILENO, &savedSettings) == 0;
    if (!active_) return;
    for (size_t i = 0; i < std::size(RESTORED_SIGNALS); ++i) {
      struct sigaction action {};
      action.sa_handler = restoreAndRaise;
      sigemptyset(&action.sa_mask);
      sigaction(RESTORED_SIGNALS[i], &action, &previous_[i]);
      // A signal the program was started with ignored stays ignored.
      if (previous_[i].sa_handler == SIG_IGN)
        sigaction(RESTORED_SIGNALS[i], &previous_[i], nullptr);
    }
    struct termios raw = savedSettings;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSAFLUSH also drops the keys typed ahead, so only a key pressed now ends the pause.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  }

  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

  ~SingleKeyMode() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    for (size_t i = 0; i < std::size(RESTORED_SIGNALS); ++i) {
      sigaction(RESTORED_SIGNALS[i], &previous_[i], nullptr);
    }
  }

  bool active() const { return active_; }

 private:
  bool active_ = false;
  struct sigaction previous_[std::size(RESTORED_SIGNALS)] = {};
};

void waitForKey() {
  SingleKeyMode mode;
  if (!mode.active()) return;
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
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
