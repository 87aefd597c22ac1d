#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace laby {
namespace {

using testing::readStream;

std::string progressLine(int32_t zones) {
  char text[64];
  std::snprintf(text, sizeof text, "Zones : %d       \r", zones);
  return text;
}

// A file gets every progress line with the bytes printf gives it, between the messages around
// them: counting down across every change of the number of digits, and jumps in between.
TEST(ConsoleTest, FileGetsEveryProgressLineWithPrintfBytes) {
  testing::Stream stream(std::tmpfile(), &std::fclose);
  std::string expected = "Generation...\n";
  {
    Console console(stream.get(), false);
    console.message("Generation...\n");
    auto line = [&](int32_t zones) {
      console.progress(zones);
      expected += progressLine(zones);
    };
    for (int32_t zones = 100001; zones >= 2; --zones) line(zones);
    for (const int32_t zones : {INT32_MAX, INT32_MAX - 1, 10, 9, 0, -1, -10, -11, 7, 6}) {
      line(zones);
    }
    console.message("Ok...\n");
  }
  EXPECT_EQ(readStream(stream.get()), expected + "Ok...\n");
}

TEST(ConsoleTest, MessagesKeepTheirOrderAndBytes) {
  testing::Stream stream(std::tmpfile(), &std::fclose);
  Console console(stream.get(), true);
  console.message("Generation...\n");
  EXPECT_EQ(readStream(stream.get()), "Generation...\n");  // flushed at once
  console.progress(3);
  console.progress(2);
  // Lines held back by the console still go out on a flush, and before the next message.
  console.flush();
  EXPECT_EQ(readStream(stream.get()), "Generation...\nZones : 3       \rZones : 2       \r");
  console.message("Ok...\n");
  EXPECT_EQ(readStream(stream.get()), "Generation...\nZones : 3       \rZones : 2       \rOk...\n");
  EXPECT_FALSE(console.failed());
}

// What a terminal shows for the bytes written to it: a carriage return goes back to the start
// of the line, a line feed starts a new one, and every other character writes over what
// stands there.
class Screen {
 public:
  void write(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        rows_.emplace_back();
        column_ = 0;
      } else {
        std::string& row = rows_.back();
        if (column_ == row.size())
          row.push_back(c);
        else
          row[column_] = c;
        ++column_;
      }
    }
  }
  const std::vector<std::string>& rows() const { return rows_; }

 private:
  std::vector<std::string> rows_ = std::vector<std::string>(1);
  size_t column_ = 0;
};

// Each piece of output up to and including its carriage return or line feed.
std::vector<std::string> piecesOf(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' || text[at] == '\n') {
      pieces.emplace_back(text.substr(start, at + 1 - start));
      start = at + 1;
    }
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

// Follows what a terminal Console writes, as it comes, against what the test wrote: every piece
// that went out must be one the test wrote, in order, and the screen after each must be the one
// that every piece written up to it would have left.
class TerminalFollower {
 public:
  explicit TerminalFollower(std::FILE* stream) : stream_(stream) {}

  void wrote(std::string_view text) {
    for (std::string& piece : piecesOf(text)) written_.push_back(std::move(piece));
  }

  // Reads the new output and checks each update of the screen; answers how many of the
  // pieces written the terminal shows so far.
  size_t shown() {
    const std::string output = readStream(stream_);
    EXPECT_EQ(output.compare(0, seen_.size(), seen_), 0) << "output went back on itself";
    const std::string fresh = output.substr(seen_.size());
    seen_ = output;
    for (const std::string& piece : piecesOf(fresh)) {
      size_t match = shownUpTo_;
      while (match < written_.size() && written_[match] != piece) ++match;
      if (match == written_.size()) {
        ADD_FAILURE() << "went out out of order, or was never written: " << piece;
        return shownUpTo_;
      }
      for (; everyLineUpTo_ <= match; ++everyLineUpTo_) everyLine_.write(written_[everyLineUpTo_]);
      shownUpTo_ = match + 1;
      terminal_.write(piece);
      EXPECT_EQ(terminal_.rows(), everyLine_.rows()) << "after " << piece;
      ++updates_;
    }
    return shownUpTo_;
  }

  size_t writtenCount() const { return written_.size(); }
  size_t updates() const { return updates_; }

 private:
  std::FILE* const stream_;
  std::vector<std::string> written_;
  std::string seen_;
  size_t shownUpTo_ = 0;
  Screen terminal_;
  Screen everyLine_;
  size_t everyLineUpTo_ = 0;
  size_t updates_ = 0;
};

using std::chrono::milliseconds;

TEST(ConsoleTest, TerminalShowsAtEachUpdateWhatEveryLineWouldShowWithFewerLines) {
  // Counting down, with falls of one digit and of seven digits at once.
  std::vector<int32_t> counts = {123456789, 123456788};
  for (int32_t zones = 200001; zones >= 2; --zones) counts.push_back(zones);
  const auto clock = FlushClock::standingAt(FlushClock::time_point{});
  testing::Stream stream(std::tmpfile(), &std::fclose);
  TerminalFollower follower(stream.get());
  {
    Console console(stream.get(), true, clock.get());
    console.message("Generation...\n");
    follower.wrote("Generation...\n");
    console.progress(counts[0]);
    follower.wrote(progressLine(counts[0]));
    // The first progress line goes out at once.
    EXPECT_EQ(follower.shown(), follower.writtenCount());
    for (size_t i = 1; i < counts.size(); ++i) {
      console.progress(counts[i]);
      follower.wrote(progressLine(counts[i]));
      // Once an interval has gone by, the terminal shows the latest line.
      if (i % 997 == 0) {
        clock->advance(Console::PROGRESS_FLUSH_INTERVAL);
        ASSERT_EQ(follower.shown(), follower.writtenCount()) << counts[i];
      }
    }
    console.message("Ok...\n");
    follower.wrote("Ok...\n");
    EXPECT_EQ(follower.shown(), follower.writtenCount());
  }
  EXPECT_LT(follower.updates(), counts.size() / 100) << "lines left out on a terminal";
}

TEST(ConsoleTest, TerminalShowsEachLineWithinTheIntervalHoweverSlowlyLinesCome) {
  // The times between lines, in ms: bursts, lines just under, at and over the interval apart,
  // and long silences, as at the end of a large maze.
  const std::vector<int32_t> gaps = {0, 0, 10, 60, 5, 45, 50, 120, 1, 49, 51, 300, 0, 0, 500};
  const auto clock = FlushClock::standingAt(FlushClock::time_point{});
  testing::Stream stream(std::tmpfile(), &std::fclose);
  TerminalFollower follower(stream.get());
  const milliseconds step{1};
  milliseconds now{0};
  // When each line, counted from the first, was written.
  std::vector<milliseconds> writtenAt;
  {
    Console console(stream.get(), true, clock.get());
    console.message("Generation...\n");
    follower.wrote("Generation...\n");
    int32_t zones = 1003;
    auto waitFor = [&](milliseconds gap) {
      for (const milliseconds until = now + gap; now < until;) {
        now += step;
        clock->advance(step);
        const size_t shownLines = follower.shown() - 1;  // less the message
        // Every line written an interval ago or more has been shown, or a later one.
        size_t due = 0;
        while (due < writtenAt.size() && writtenAt[due] <= now - Console::PROGRESS_FLUSH_INTERVAL) {
          ++due;
        }
        EXPECT_GE(shownLines, due) << "at " << now.count() << " ms";
      }
    };
    for (const int32_t gap : gaps) {
      waitFor(milliseconds{gap});
      console.progress(zones);
      follower.wrote(progressLine(zones));
      writtenAt.push_back(now);
      --zones;
    }
    waitFor(milliseconds{200});
    console.message("Ok...\n");
    follower.wrote("Ok...\n");
    EXPECT_EQ(follower.shown(), follower.writtenCount());
    // Nothing goes out behind the messages' back once they have taken over.
    const std::string after = readStream(stream.get());
    clock->advance(milliseconds{500});
    EXPECT_EQ(readStream(stream.get()), after);
  }
}

}  // namespace
}  // namespace laby
