#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "generation/chunk_draw.h"
#include "generation/generation.h"
#include "maze/maze.h"
#include "platform/console.h"
#include "platform/random.h"

namespace laby::bench {

// The seed of a run whose clock says 2026-01-01 00:00:00 UTC, which every benchmark generates
// from, as bench/run.sh's complete runs do.
constexpr uint32_t RUN_SEED = 1767225600;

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

// The generator's values one attempt takes, as generation draws them.
inline int64_t valuesPerAttempt(int32_t width, int32_t height) {
  return static_cast<int64_t>(ChunkDraw(width, height).valuesPerAttempt());
}

// The number of attempts generation makes for a size from RUN_SEED: the generator's values it
// used, counted by stepping a copy of the generator until it reaches the state generation left.
// Every path leaves the same state, so this is the count of any run of that size from the seed.
inline int64_t attemptsFor(int32_t width, int32_t height) {
  static std::map<std::pair<int32_t, int32_t>, int64_t> known;
  const auto key = std::pair{width, height};
  if (const auto found = known.find(key); found != known.end()) return found->second;
  generatedMaze(width, height, RUN_SEED);
  const uint32_t target = random_state::state;
  uint32_t state = RUN_SEED;
  int64_t values = 0;
  while (state != target) {
    state = nextRandomState(state);
    ++values;
  }
  return known[key] = values / valuesPerAttempt(width, height);
}

// A fresh directory under the system's temporary one, named after `tool`, removed with
// everything in it.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& tool) {
    std::string pattern = (std::filesystem::temp_directory_path() / (tool + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  bool made() const { return !path_.empty(); }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

inline File openFile(const std::string& name) {
  return File(std::fopen(name.c_str(), "wb"), &std::fclose);
}

template <typename Step>
double secondsOf(const Step& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Size {
  int32_t width;
  int32_t height;
};

// N for N x N, or WxH.
inline bool parseSize(const char* text, Size& size) {
  char* end = nullptr;
  const long width = std::strtol(text, &end, 10);
  long height = width;
  if (*end == 'x') height = std::strtol(end + 1, &end, 10);
  if (*end != '\0' || width < 3 || height < 3 || width > 1000001 || height > 1000001) return false;
  size = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return true;
}

// Thread counts separated by commas, "all" for generationThreads().
inline bool parseThreads(const std::string& list, std::vector<int>& threads) {
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, comma - start);
    if (item == "all") {
      threads.push_back(generationThreads());
    } else {
      const int count = std::atoi(item.c_str());
      if (count < 1 || std::to_string(count) != item) return false;
      threads.push_back(count);
    }
    start = comma + 1;
  }
  return true;
}

// What a timing tool is asked for: `[--threads LIST] [--runs N] [SIZE ...]`.
struct ToolArguments {
  std::vector<Size> sizes;
  std::vector<int> threads;
  int runs;
};

// Reads the arguments of the tool `name` into `arguments`, which holds the tool's defaults:
// sizes or thread counts given replace them. False, having printed the usage, on any other
// argument or a count that cannot be read.
inline bool parseToolArguments(int argc, char** argv, const char* name, ToolArguments& arguments) {
  std::vector<Size> sizes;
  std::vector<int> threads;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    Size size{};
    bool read = true;
    if (argument == "--threads" && i + 1 < argc) {
      read = parseThreads(argv[++i], threads);
    } else if (argument == "--runs" && i + 1 < argc) {
      arguments.runs = std::atoi(argv[++i]);
      read = arguments.runs >= 1;
    } else if (parseSize(argv[i], size)) {
      sizes.push_back(size);
    } else {
      read = false;
    }
    if (!read) {
      std::fprintf(stderr, "usage: %s [--threads LIST] [--runs N] [SIZE ...]\n", name);
      return false;
    }
  }
  if (!sizes.empty()) arguments.sizes = sizes;
  if (!threads.empty()) arguments.threads = threads;
  return true;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace laby::bench
