/*
 * Counts handed to add() pile up in due_ under mutex_, and the thread takes the whole sum at once
 * and writes it with the mutex released, so a slow stream holds up no add().
 */
#include "generation/progress_writer.h"

#include <system_error>

#include "platform/console.h"

namespace laby {

ProgressWriter::ProgressWriter(Console& console, int32_t zones) : console_(console), zones_(zones) {
  try {
    thread_ = std::thread(&ProgressWriter::writeAsHanded, this);
  } catch (const std::system_error&) {
    // add() writes the lines itself.
  }
}

ProgressWriter::~ProgressWriter() { finish(); }

void ProgressWriter::add(int64_t walls) {
  if (walls == 0) return;
  if (!thread_.joinable()) return write(walls);
  {
    std::lock_guard lock(mutex_);
    due_ += walls;
  }
  handed_.notify_one();
}

void ProgressWriter::finish() {
  // Without a thread, or on a second call after the join, nothing is left to wait for.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

void ProgressWriter::writeAsHanded() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [&] { return due_ != 0 || finishing_; });
    // Finishing ends the loop only once due_ is zero, so counts added before finish() are still
    // written.
    if (due_ == 0) return;
    const int64_t lines = due_;
    due_ = 0;
    lock.unlock();
    write(lines);
    lock.lock();
  }
}

void ProgressWriter::write(int64_t lines) {
  // With zones_ at 5 and lines at 2, this shows 5, then 4, and leaves 3.
  for (; lines != 0; --lines) console_.progress(zones_--);
}

}  // namespace laby
