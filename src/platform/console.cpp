#include "platform/console.h"

#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace laby {

namespace {

// Reading the clock for every progress line would cost more than the line itself.
constexpr uint32_t PROGRESS_LINES_PER_CLOCK_CHECK = 64;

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

Console::Console(std::FILE* stream, bool interactive)
    : stream_(stream), interactive_(interactive), lastFlush_(std::chrono::steady_clock::now()) {}

Console::~Console() { flush(); }

void Console::message(std::string_view text) {
  writeHeldLines();
  writeLatestLine();
  progressShown_ = false;
  forgetLineLength();
  append(text.data(), text.size());
  if (interactive_) flush();
}

void Console::progressOnTerminal(int32_t zones) {
  if (!progressShown_) {
    progressShown_ = true;
    writeProgressLine(zones);
    flush();
    latestZones_ = zones;
    forgetLineLength();
    return;
  }
  // A shorter line leaves the end of the one before on the screen: that one must have gone out.
  // Counting down, nearly every line has as many digits as the one before, which two
  // comparisons tell.
  if (zones < sameLengthFrom_ || zones >= sameLengthBelow_) {
    if (latestHeld_ && printedLength(zones) < printedLength(latestZones_)) writeLatestLine();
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
  latestHeld_ = true;
  if (++progressSinceClockCheck_ < PROGRESS_LINES_PER_CLOCK_CHECK) return;
  progressSinceClockCheck_ = 0;
  if (std::chrono::steady_clock::now() - lastFlush_ >= PROGRESS_FLUSH_INTERVAL) flush();
}

void Console::writeLatestLine() {
  if (!latestHeld_) return;
  latestHeld_ = false;
  writeProgressLine(latestZones_);
}

void Console::startHeldLines(int32_t zones) {
  writeHeldLines();
  heldLines_ = 1;
  nextHeld_ = int64_t{zones} - 1;
}

void Console::writeHeldLines() {
  const int64_t first = nextHeld_ + heldLines_;
  for (int64_t zones = first; zones > nextHeld_; --zones) {
    writeProgressLine(static_cast<int32_t>(zones));
  }
  heldLines_ = 0;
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
  writeHeldLines();
  writeLatestLine();
  drain();
  if (std::fflush(stream_) != 0) failed_ = true;
  lastFlush_ = std::chrono::steady_clock::now();
  progressSinceClockCheck_ = 0;
}

bool Console::failed() const { return failed_ || std::ferror(stream_) != 0; }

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
