#include "generation/progress_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "support/temp_dir.h"

namespace laby {
namespace {

using testing::readStream;

std::string linesFrom(int32_t first, int32_t last) {
  std::string text;
  char line[64];
  for (int32_t zones = first; zones >= last; --zones) {
    std::snprintf(line, sizeof line, "Zones : %d       \r", zones);
    text += line;
  }
  return text;
}

// Counts handed over in pieces of every size (none, one, across a change of the number of
// digits, many) all go out in order, and every one of them has gone out once finish() returns,
// before the message that follows.
TEST(ProgressWriterTest, EveryLineHandedOverGoesOutInOrderBeforeFinishReturns) {
  testing::Stream stream(std::tmpfile(), &std::fclose);
  Console console(stream.get(), false);
  console.message("Generation...\n");
  constexpr int32_t ZONES = 120000;
  {
    ProgressWriter writer(console, ZONES);
    int64_t handed = 0;
    for (const int64_t walls : {0, 1, 19999, 0, 90001, 1, 9997}) {
      writer.add(walls);
      handed += walls;
    }
    ASSERT_EQ(handed, ZONES - 1);
    writer.finish();
    console.message("Resolution Laby...\n");
  }
  console.flush();
  EXPECT_EQ(readStream(stream.get()),
            "Generation...\n" + linesFrom(ZONES, 2) + "Resolution Laby...\n");
}

}  // namespace
}  // namespace laby
