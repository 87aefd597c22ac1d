#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace laby
