#pragma once

// The platform layer, below everything else: what the program needs of the system it runs on,
// the same on Linux and Windows. The Windows C runtime's random generator (random.h), the
// console (this file), the interpreter's pause (pause.h), and the large zeroed memory blocks
// (large_block.h) and prefetch instruction (prefetch.h) that generation uses. It includes
// nothing of the program's own.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace laby {

// The clock that a terminal's Console keeps its progress line up to date by. By default it is
// the system's steady clock; a test makes one that stands still until it moves it on, so that
// what the terminal shows at each moment can be checked without waiting for real time.
class FlushClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  // The system's steady clock.
  FlushClock() = default;

  // A clock standing at `start` that moves only by advance().
  static std::unique_ptr<FlushClock> standingAt(time_point start);

  FlushClock(const FlushClock&) = delete;
  FlushClock& operator=(const FlushClock&) = delete;

  time_point now();

  // Waits until now() reaches `deadline`; false when interrupt() ended the wait first. An
  // interruption stands until the next claim().
  bool waitUntil(time_point deadline);
  void interrupt();

  // Called before a thread starts that will wait on the clock, and by that thread when it is
  // done with it: a standing clock's advance() waits for such a thread.
  void claim();
  void release();

  // Moves a standing clock on by `step`, and returns once the thread that waits on it has done
  // everything that fell due and waits again (or has been released).
  void advance(duration step);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool standing_ = false;
  time_point standingNow_;
  bool interrupted_ = false;
  // The waiting thread: claimed and between two waits (busy_), or waiting until deadline_.
  bool busy_ = false;
  bool waiting_ = false;
  time_point deadline_;
};

// The program's console output: every message of the dialogue and the progress lines of
// generation go through one Console, which gathers them in a buffer of its own and decides
// when they go out to the stream.
//
// When the stream is not interactive (a file or a pipe), every byte goes out, in order: when
// the buffer is full and wherever the program flushes (before each read of an answer, and at
// the end). A run of progress lines counting down one at a time is only counted as it comes,
// and laid out in the buffer together, at most PROGRESS_LINES_HELD later and always before
// anything written after it.
//
// On an interactive console (a terminal) each message is flushed as soon as it is written, so a
// prompt shows before the program waits. Progress lines come by the million on large mazes,
// each written over the one before, far faster than anyone can read them or a terminal can
// show them; there the Console leaves out lines the terminal would overwrite at once, while
// what the terminal shows, whenever it is updated, is exactly what it would show had every line
// been written:
// - the first progress line after a message goes out at once;
// - the latest one always goes out before any other message, any flush, and the end;
// - whenever the number of digits falls, the last line with more digits goes out first, so
//   that the blanks of the shorter lines clear exactly the same columns;
// - otherwise the latest line reaches the terminal within PROGRESS_FLUSH_INTERVAL of being written,
//   however slowly the lines come: from the first progress line after a message until the next
//   message, a thread of the Console's own wakes a little more often than every interval and writes
//   the latest line out if it has not gone out yet. The program's own thread only records each line
//   for it. The thread exists only on a terminal, and is stopped and joined before the next message
//   goes out and at the end, so nothing is written behind the program's back.
//
// progress() is called from one thread at a time, and so are message() and flush(); the Console
// does not own the stream.
class Console {
 public:
  static constexpr std::chrono::milliseconds PROGRESS_FLUSH_INTERVAL{50};

  // `clock` is the one the terminal's progress line is kept up to date by; null for the
  // system's. It must outlive the Console.
  Console(std::FILE* stream, bool interactive, FlushClock* clock = nullptr);

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Flushes what is left.
  ~Console();

  // Writes one message of the dialogue.
  void message(std::string_view text);

  // Writes the progress line "Zones : <zones>       \r".
  void progress(int32_t zones) {
    if (interactive_) return progressOnTerminal(zones);
    if (heldLines_ != 0 && zones == nextHeld_ && heldLines_ < PROGRESS_LINES_HELD) {
      ++heldLines_;
      --nextHeld_;
    } else {
      startHeldLines(zones);
    }
  }

  // Pushes everything written so far out to the stream's destination.
  void flush();

  // True once a write or a flush to the stream has failed (a closed stream, a broken pipe).
  bool failed() const;

  // Whether each message shows as soon as it is written (a terminal).
  bool interactive() const { return interactive_; }

 private:
  static constexpr size_t BUFFER_BYTES = 1 << 16;
  static constexpr std::string_view PROGRESS_PREFIX = "Zones : ";
  static constexpr std::string_view PROGRESS_SUFFIX = "       \r";
  static constexpr size_t MAX_DIGITS = 11;
  static constexpr uint32_t PROGRESS_LINES_HELD = 4096;
  // latest_ when the latest progress line has gone out.
  static constexpr int64_t NO_LATEST = INT64_MIN;

  void progressOnTerminal(int32_t zones);
  void writeLatestLine();
  void forgetLineLength() {
    sameLengthFrom_ = 1;
    sameLengthBelow_ = 0;
  }
  void startFlusher();
  void stopFlusher();
  // The flusher's thread: writes the latest line out once every interval from `start`.
  void keepLatestLineShown(FlushClock::time_point start);
  void startHeldLines(int32_t zones);
  void writeHeldLines();
  void writeProgressLine(int32_t zones);
  void append(const char* text, size_t size);
  void drain();
  void flushStream();
  // Writes `zones` into the progress line; false when the line had to be laid out anew.
  void formatZones(int32_t zones);
  bool countDown();

  std::FILE* const stream_;
  const bool interactive_;
  bool failed_ = false;
  size_t used_ = 0;
  // The progress lines counted but not yet in the buffer: heldLines_ of them, counting down
  // to just above nextHeld_.
  uint32_t heldLines_ = 0;
  int64_t nextHeld_ = 0;
  std::array<char, BUFFER_BYTES> buffer_;
  // The last progress line, kept so that the next, one lower, only changes its last digits;
  // its room is copied whole where lines are laid out in bulk, a copy of a constant size.
  static constexpr size_t LINE_ROOM = 32;
  static_assert(PROGRESS_PREFIX.size() + MAX_DIGITS + PROGRESS_SUFFIX.size() <= LINE_ROOM);
  std::array<char, LINE_ROOM> line_{};
  size_t lineSize_ = 0;
  int32_t lastZones_ = 0;
  // On a terminal: whether a progress line has gone out since the last message, the latest
  // progress line, and the numbers printed with as many digits as it: from sameLengthFrom_ up
  // to below sameLengthBelow_ (an empty range when not known).
  bool progressShown_ = false;
  int32_t latestZones_ = 0;
  int64_t sameLengthFrom_ = 1;
  int64_t sameLengthBelow_ = 0;
  // The latest progress line while it has not gone out, else NO_LATEST. The program's thread
  // stores it; whoever writes it out takes it with an exchange, holding outputMutex_.
  std::atomic<int64_t> latest_{NO_LATEST};
  // While the flusher runs, it and the program's thread only touch the buffer, the line and
  // the stream holding outputMutex_.
  mutable std::mutex outputMutex_;
  FlushClock ownClock_;
  FlushClock* const clock_;
  std::thread flusher_;
};

// Whether the stream is attached to a terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);

// Makes a write to a pipe whose reader has gone fail with an error instead of ending the
// program with a signal, so that the run can finish the picture it is writing and stop cleanly.
void ignoreBrokenPipes();

}  // namespace laby
