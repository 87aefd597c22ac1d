#include "platform/console.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace laby {

namespace {

// The flusher wakes a little more often than the interval, so that the system's lateness in
// waking it (and the time a write to the terminal takes) stays within the interval.
constexpr std::chrono::milliseconds FLUSHER_TICK = Console::PROGRESS_FLUSH_INTERVAL * 4 / 5;

// The number of characters of a number as printf's %d writes it.
int32_t printedLength(int32_t value) {
  int64_t rest = value;
  int32_t length = 1;
  if (rest < 0) {
    ++length;
    rest = -rest;
  }
  for (; rest >= 10; rest /= 10) ++length;
  return length;
}

}  // namespace

std::unique_ptr<FlushClock> FlushClock::standingAt(time_point start) {
  auto clock = std::make_unique<FlushClock>();
  clock->standing_ = true;
  clock->standingNow_ = start;
  return clock;
}

FlushClock::time_point FlushClock::now() {
  if (!standing_) return std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  return standingNow_;
}

bool FlushClock::waitUntil(time_point deadline) {
  std::unique_lock lock(mutex_);
  busy_ = false;
  waiting_ = true;
  deadline_ = deadline;
  changed_.notify_all();
  if (standing_) {
    changed_.wait(lock, [&] { return interrupted_ || standingNow_ >= deadline; });
  } else {
    changed_.wait_until(lock, deadline, [&] { return interrupted_; });
  }
  waiting_ = false;
  busy_ = !interrupted_;
  return !interrupted_;
}

void FlushClock::interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  changed_.notify_all();
}

void FlushClock::claim() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
  busy_ = true;
}

void FlushClock::release() {
  std::lock_guard lock(mutex_);
  busy_ = false;
  waiting_ = false;
  changed_.notify_all();
}

void FlushClock::advance(duration step) {
  std::unique_lock lock(mutex_);
  standingNow_ += step;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !busy_ && !(waiting_ && deadline_ <= standingNow_); });
}

Console::Console(std::FILE* stream, bool interactive, FlushClock* clock)
    : stream_(stream), interactive_(interactive), clock_(clock != nullptr ? clock : &ownClock_) {}

Console::~Console() {
  stopFlusher();
  flush();
}

void Console::message(std::string_view text) {
  stopFlusher();
  writeHeldLines();
  writeLatestLine();
  progressShown_ = false;
  forgetLineLength();
  append(text.data(), text.size());
  if (interactive_) flushStream();
}

void Console::progressOnTerminal(int32_t zones) {
  if (!progressShown_) {
    progressShown_ = true;
    writeProgressLine(zones);
    flushStream();
    latestZones_ = zones;
    forgetLineLength();
    startFlusher();
    return;
  }
  if (!flusher_.joinable()) {
    // No thread could be had to keep the line up to date: every line goes out as it comes.
    writeProgressLine(zones);
    flushStream();
    return;
  }
  // A shorter line leaves the end of the one before on the screen: that one must have gone out.
  // Counting down, nearly every line has as many digits as the one before, which two
  // comparisons tell.
  if (zones < sameLengthFrom_ || zones >= sameLengthBelow_) {
    if (printedLength(zones) < printedLength(latestZones_)) {
      std::lock_guard lock(outputMutex_);
      writeLatestLine();
    }
    forgetLineLength();
    if (zones >= 0) {
      sameLengthFrom_ = 0;
      sameLengthBelow_ = 10;
      while (sameLengthBelow_ <= zones) {
        sameLengthFrom_ = sameLengthBelow_;
        sameLengthBelow_ *= 10;
      }
    }
  }
  latestZones_ = zones;
  // Whichever takes it, the flusher or the next message, writes it out.
  latest_.store(zones, std::memory_order_relaxed);
}

void Console::startFlusher() {
  clock_->claim();
  try {
    // The ticks are counted from the first line, which has just gone out.
    flusher_ = std::thread(&Console::keepLatestLineShown, this, clock_->now());
  } catch (const std::system_error&) {
    clock_->release();
  }
}

void Console::stopFlusher() {
  if (!flusher_.joinable()) return;
  clock_->interrupt();
  flusher_.join();
}

void Console::keepLatestLineShown(FlushClock::time_point start) {
  FlushClock::time_point deadline = start + FLUSHER_TICK;
  while (clock_->waitUntil(deadline)) {
    {
      std::lock_guard lock(outputMutex_);
      if (latest_.load(std::memory_order_relaxed) != NO_LATEST || used_ != 0) {
        writeLatestLine();
        flushStream();
      }
    }
    // Behind time after a slow write, the next tick comes at once rather than a tick late.
    deadline = std::max(deadline + FLUSHER_TICK, clock_->now());
  }
  clock_->release();
}

void Console::writeLatestLine() {
  const int64_t latest = latest_.exchange(NO_LATEST, std::memory_order_relaxed);
  if (latest != NO_LATEST) writeProgressLine(static_cast<int32_t>(latest));
}

void Console::startHeldLines(int32_t zones) {
  writeHeldLines();
  heldLines_ = 1;
  nextHeld_ = int64_t{zones} - 1;
}

void Console::writeHeldLines() {
  int64_t zones = nextHeld_ + heldLines_;
  heldLines_ = 0;
  while (zones > nextHeld_) {
    writeProgressLine(static_cast<int32_t>(zones));
    --zones;
    if (lastZones_ < 10) continue;
    // The lines below it with as many digits go straight into the buffer, as many at a time as
    // it has room for: each is the line before with its last digits counted down. Each copy
    // takes the line's whole room, which the next line then writes over, so the last one must
    // find its whole room in the buffer. The last digit is written into the copy, and the kept
    // line changes only where a ten is counted down, so that copying it never waits for a
    // byte just written into it.
    int64_t sameLength = 1;
    for (int32_t digits = printedLength(lastZones_); digits > 1; --digits) sameLength *= 10;
    const int64_t stop = std::max(nextHeld_ + 1, sameLength);
    const size_t size = lineSize_;
    const size_t overlap = LINE_ROOM - size;
    const size_t lastDigitAt = size - PROGRESS_SUFFIX.size() - 1;
    char digit = line_[lastDigitAt];
    while (zones >= stop) {
      if (used_ + LINE_ROOM > buffer_.size()) drain();
      const auto room = static_cast<int64_t>((buffer_.size() - used_ - overlap) / size);
      const auto lines = static_cast<size_t>(std::min(room, zones - stop + 1));
      char* out = buffer_.data() + used_;
      for (size_t i = 0; i < lines; ++i, out += size) {
        if (digit != '0') {
          --digit;
        } else {
          line_[lastDigitAt] = '0';
          countDown();
          digit = line_[lastDigitAt];
        }
        std::memcpy(out, line_.data(), LINE_ROOM);
        out[lastDigitAt] = digit;
      }
      used_ += lines * size;
      zones -= static_cast<int64_t>(lines);
    }
    line_[lastDigitAt] = digit;
    lastZones_ = static_cast<int32_t>(zones + 1);
  }
}

void Console::writeProgressLine(int32_t zones) {
  // The same bytes as printf("Zones : %d       \r", zones). Generation counts down one zone
  // at a time, so the line before usually needs only its last digit changed.
  if (int64_t{zones} != int64_t{lastZones_} - 1 || zones < 0 || !countDown()) formatZones(zones);
  lastZones_ = zones;
  append(line_.data(), lineSize_);
}

bool Console::countDown() {
  const size_t last = lineSize_ - PROGRESS_SUFFIX.size() - 1;
  const size_t first = PROGRESS_PREFIX.size();
  size_t at = last;
  while (line_[at] == '0') {
    line_[at] = '9';
    if (at == first) return false;
    --at;
  }
  --line_[at];
  // 10 becomes 9, 100 becomes 99: one digit fewer.
  return !(at == first && line_[at] == '0' && last > first);
}

void Console::formatZones(int32_t zones) {
  char digits[MAX_DIGITS];
  size_t count = 0;
  int64_t value = zones < 0 ? -static_cast<int64_t>(zones) : zones;
  do {
    digits[MAX_DIGITS - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (zones < 0) digits[MAX_DIGITS - 1 - count++] = '-';
  char* out = line_.data();
  PROGRESS_PREFIX.copy(out, PROGRESS_PREFIX.size());
  std::memcpy(out + PROGRESS_PREFIX.size(), digits + MAX_DIGITS - count, count);
  PROGRESS_SUFFIX.copy(out + PROGRESS_PREFIX.size() + count, PROGRESS_SUFFIX.size());
  lineSize_ = PROGRESS_PREFIX.size() + count + PROGRESS_SUFFIX.size();
}

void Console::append(const char* text, size_t size) {
  if (used_ + size > buffer_.size()) drain();
  if (size > buffer_.size()) {
    if (std::fwrite(text, 1, size, stream_) != size) failed_ = true;
    return;
  }
  std::memcpy(buffer_.data() + used_, text, size);
  used_ += size;
}

void Console::drain() {
  if (used_ == 0) return;
  if (std::fwrite(buffer_.data(), 1, used_, stream_) != used_) failed_ = true;
  used_ = 0;
}

void Console::flush() {
  std::lock_guard lock(outputMutex_);
  writeHeldLines();
  writeLatestLine();
  flushStream();
}

void Console::flushStream() {
  drain();
  if (std::fflush(stream_) != 0) failed_ = true;
}

bool Console::failed() const {
  std::lock_guard lock(outputMutex_);
  return failed_ || std::ferror(stream_) != 0;
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

void ignoreBrokenPipes() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace laby
