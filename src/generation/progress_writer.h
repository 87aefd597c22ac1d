#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace laby {

class Console;

// Writes generation's progress lines on a thread of its own, so that the threads generating
// never wait for the stream. The lines are handed over as counts of walls opened and go out in
// order, one Console::progress() per wall, counting down from the zones given at the start:
// exactly the lines the walls' openings one after another write.
//
// From construction until finish() returns, the console is the writer's alone. When no thread
// can be had, add() writes the lines itself, on the caller's thread.
class ProgressWriter {
 public:
  ProgressWriter(Console& console, int32_t zones);

  ProgressWriter(const ProgressWriter&) = delete;
  ProgressWriter& operator=(const ProgressWriter&) = delete;

  // Finishes, if finish() was not called.
  ~ProgressWriter();

  // Hands over the lines of `walls` more walls opened. From one thread at a time.
  void add(int64_t walls);

  // Returns once every line handed over has gone out, and the thread is joined.
  void finish();

 private:
  void writeAsHanded();
  void write(int64_t lines);

  Console& console_;
  // The zones the next line shows; only the thread writing touches it.
  int32_t zones_;
  std::mutex mutex_;
  std::condition_variable handed_;
  int64_t due_ = 0;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace laby
