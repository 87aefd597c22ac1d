#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace laby {
namespace {

using testing::readStream;

TEST(ConsoleTest, ProgressLineHasPrintfBytes) {
  for (const int32_t zones : {2, 9, 10, 15, 99999, 1000000, INT32_MAX, -7}) {
    testing::Stream stream(std::tmpfile(), &std::fclose);
    Console console(stream.get(), false);
    console.progress(zones);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Zones : %d       \r", zones);
    EXPECT_EQ(readStream(stream.get()), expected) << zones;
  }
}

TEST(ConsoleTest, MessagesKeepTheirOrderAndBytes) {
  testing::Stream stream(std::tmpfile(), &std::fclose);
  Console console(stream.get(), true);
  console.message("Generation...\n");
  console.progress(3);
  console.progress(2);
  console.message("Ok...\n");
  EXPECT_EQ(readStream(stream.get()), "Generation...\nZones : 3       \rZones : 2       \rOk...\n");
  EXPECT_FALSE(console.failed());
}

}  // namespace
}  // namespace laby
