#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "maze/maze.h"
#include "platform/console.h"
#include "platform/random.h"

namespace laby::bench {

// A console that throws its output away, as a run with standard output to /dev/null does.
class NullConsole {
 public:
  NullConsole()
      : stream_(std::fopen("/dev/null", "wb"), &std::fclose), console_(stream_.get(), false) {}
  Console& console() { return console_; }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream_;
  Console console_;
};

// A generated maze of the given size and seed.
inline std::unique_ptr<Maze> generatedMaze(int32_t width, int32_t height, uint32_t seed) {
  NullConsole output;
  seedRandom(seed);
  auto maze = std::make_unique<Maze>(width, height);
  maze->generate(output.console());
  return maze;
}

}  // namespace laby::bench
