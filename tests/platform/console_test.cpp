#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace laby {
namespace {

using testing::readStream;

TEST(ConsoleTest, ProgressLinesHavePrintfBytes) {
  // Counting down across every change of the number of digits, and jumps in between.
  std::string expected;
  testing::Stream stream(std::tmpfile(), &std::fclose);
  {
    Console console(stream.get(), false);
    auto line = [&](int32_t zones) {
      console.progress(zones);
      char text[64];
      std::snprintf(text, sizeof text, "Zones : %d       \r", zones);
      expected += text;
    };
    for (int32_t zones = 100001; zones >= 2; --zones) line(zones);
    for (const int32_t zones : {INT32_MAX, INT32_MAX - 1, 10, 9, 0, -1, -10, -11, 7, 6}) {
      line(zones);
    }
  }
  EXPECT_EQ(readStream(stream.get()), expected);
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

// What a terminal shows for `output`: a carriage return goes back to the start of the line, a
// line feed starts a new one, and every other character writes over what stands there.
std::vector<std::string> screenOf(const std::string& output) {
  std::vector<std::string> rows(1);
  size_t column = 0;
  for (const char c : output) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      rows.emplace_back();
      column = 0;
    } else {
      std::string& row = rows.back();
      if (column == row.size())
        row.push_back(c);
      else
        row[column] = c;
      ++column;
    }
  }
  return rows;
}

std::string progressLine(int32_t zones) {
  char text[64];
  std::snprintf(text, sizeof text, "Zones : %d       \r", zones);
  return text;
}

TEST(ConsoleTest, TerminalShowsWhatEveryLineWouldShowWithFewerLines) {
  // Counting down, with falls of one digit and of seven digits at once.
  std::vector<int32_t> counts = {123456789, 123456788};
  for (int32_t zones = 1000001; zones >= 2; --zones) counts.push_back(zones);
  std::string everyLine = "Generation...\n";
  for (const int32_t zones : counts) everyLine += progressLine(zones);
  everyLine += "Ok...\n";

  testing::Stream stream(std::tmpfile(), &std::fclose);
  {
    Console console(stream.get(), true);
    console.message("Generation...\n");
    console.progress(counts[0]);
    // The first progress line goes out at once.
    EXPECT_EQ(readStream(stream.get()), "Generation...\n" + progressLine(counts[0]));
    for (size_t i = 1; i < counts.size(); ++i) console.progress(counts[i]);
    console.message("Ok...\n");
  }
  const std::string shown = readStream(stream.get());
  EXPECT_EQ(screenOf(shown), screenOf(everyLine));
  EXPECT_LT(shown.size(), everyLine.size() / 10) << "lines left out on a terminal";
  // The lines that went out: the first, the last before each fall of the number of digits,
  // and the true last, all in order.
  for (const int32_t zones : {123456788, 1000000, 100000, 10000, 1000, 100, 10, 2}) {
    EXPECT_NE(shown.find(progressLine(zones)), std::string::npos) << zones;
  }
  EXPECT_NE(shown.find(progressLine(2) + "Ok...\n"), std::string::npos);
}

TEST(ConsoleTest, FileGetsEveryProgressLine) {
  testing::Stream stream(std::tmpfile(), &std::fclose);
  std::string expected = "Generation...\n";
  {
    Console console(stream.get(), false);
    console.message("Generation...\n");
    for (int32_t zones = 5000; zones >= 2; --zones) {
      console.progress(zones);
      expected += progressLine(zones);
    }
    console.message("Ok...\n");
  }
  EXPECT_EQ(readStream(stream.get()), expected + "Ok...\n");
}

}  // namespace
}  // namespace laby
