#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace laby {

// The program's console output: every message of the dialogue and the progress lines of
// generation go through one Console, which decides when the stream is flushed.
//
// On an interactive console each message is flushed as soon as it is written, so a prompt
// shows before the program waits and the user sees where the run is. Progress lines come by
// the million on large mazes, so while they are written the flush is throttled to one every
// PROGRESS_FLUSH_INTERVAL; the bytes written are the same either way. When the stream is
// not interactive (a file or a pipe), it is flushed only where a reader needs it: before
// each read of an answer, and at the end.
//
// The Console does not own the stream.
class Console {
 public:
  static constexpr std::chrono::milliseconds PROGRESS_FLUSH_INTERVAL{50};

  Console(std::FILE* stream, bool interactive);

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes one message of the dialogue.
  void message(std::string_view text);

  // Writes the progress line "Zones : <zones>       \r".
  void progress(int32_t zones);

  // Pushes everything written so far out to the stream's destination.
  void flush();

  // True once a write or a flush to the stream has failed (a closed stream, a broken pipe).
  bool failed() const;

  bool interactive() const { return interactive_; }

 private:
  void flushProgressIfDue();

  std::FILE* const stream_;
  const bool interactive_;
  uint32_t progressSinceClockCheck_ = 0;
  std::chrono::steady_clock::time_point lastFlush_;
};

// Whether the stream is attached to a terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);

}  // namespace laby
