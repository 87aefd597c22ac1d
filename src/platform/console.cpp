#include "platform/console.h"

#include <array>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace laby {

namespace {

// Reading the clock for every progress line would cost more than the line itself.
constexpr uint32_t PROGRESS_LINES_PER_CLOCK_CHECK = 64;

constexpr std::string_view PROGRESS_PREFIX = "Zones : ";
constexpr std::string_view PROGRESS_SUFFIX = "       \r";

}  // namespace

Console::Console(std::FILE* stream, bool interactive)
    : stream_(stream), interactive_(interactive), lastFlush_(std::chrono::steady_clock::now()) {}

void Console::message(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream_);
  if (interactive_) flush();
}

void Console::progress(int32_t zones) {
  // The same bytes as printf("Zones : %d       \r", zones), formatted by hand because
  // generation writes one line for every wall it opens.
  std::array<char, PROGRESS_PREFIX.size() + 11 + PROGRESS_SUFFIX.size()> line{};
  char* end = line.data() + line.size();
  char* cursor = end - PROGRESS_SUFFIX.size();
  PROGRESS_SUFFIX.copy(cursor, PROGRESS_SUFFIX.size());
  int64_t value = zones;
  const bool negative = value < 0;
  if (negative) value = -value;
  do {
    *--cursor = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative) *--cursor = '-';
  cursor -= PROGRESS_PREFIX.size();
  PROGRESS_PREFIX.copy(cursor, PROGRESS_PREFIX.size());
  std::fwrite(cursor, 1, static_cast<size_t>(end - cursor), stream_);
  if (interactive_) flushProgressIfDue();
}

void Console::flushProgressIfDue() {
  if (++progressSinceClockCheck_ < PROGRESS_LINES_PER_CLOCK_CHECK) return;
  progressSinceClockCheck_ = 0;
  if (std::chrono::steady_clock::now() - lastFlush_ >= PROGRESS_FLUSH_INTERVAL) flush();
}

void Console::flush() {
  std::fflush(stream_);
  lastFlush_ = std::chrono::steady_clock::now();
  progressSinceClockCheck_ = 0;
}

bool Console::failed() const { return std::ferror(stream_) != 0; }

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace laby
