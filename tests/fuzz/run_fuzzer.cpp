// Feeds arbitrary bytes to the run as its standard input. Any crash, sanitizer report, leak or
// hang is a fault; so is a status other than the two the run can end with, or a dialogue that
// does not begin with the banner.
//
// To keep each execution fast, inputs whose two answers ask for a maze of more than
// MAX_POSITIONS positions are passed over; the sizes beyond are covered by the end-to-end tests.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/answer_reader.h"
#include "app/run.h"
#include "platform/console.h"

namespace {

constexpr int64_t MAX_POSITIONS = 40000;

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Stream streamOf(const uint8_t* data, size_t size) {
  Stream stream(std::tmpfile(), &std::fclose);
  std::fwrite(data, 1, size, stream.get());
  std::rewind(stream.get());
  return stream;
}

bool withinLimit(const uint8_t* data, size_t size) {
  const Stream input = streamOf(data, size);
  int32_t width = 0;
  int32_t height = 0;
  laby::readAnswer(input.get(), width);
  laby::readAnswer(input.get(), height);
  const int64_t positions = static_cast<int64_t>(width) * height;
  return positions <= MAX_POSITIONS;
}

}  // namespace

// Where the runs write their pictures: a directory of the fuzzer's own, removed at exit.
std::filesystem::path pictureDirectory;

void removePictureDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  std::filesystem::remove_all(pictureDirectory, ignored);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pictureDirectory =
      std::filesystem::temp_directory_path() / ("laby-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(pictureDirectory);
  std::filesystem::current_path(pictureDirectory);
  std::atexit(removePictureDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!withinLimit(data, size)) return -1;
  const Stream input = streamOf(data, size);
  const Stream output(std::tmpfile(), &std::fclose);
  const Stream errors(std::tmpfile(), &std::fclose);
  int32_t status = 0;
  {
    laby::Console console(output.get(), false);
    status = laby::runLaby(input.get(), console, errors.get(), 12345, [] {});
  }
  if (status != laby::EXIT_OK && status != laby::EXIT_FAILED) std::abort();
  constexpr char BANNER[] = "Laby generateur et resolveur\n";
  char start[sizeof BANNER - 1] = {};
  std::rewind(output.get());
  if (std::fread(start, 1, sizeof start, output.get()) != sizeof start ||
      std::memcmp(start, BANNER, sizeof start) != 0) {
    std::abort();
  }
  return 0;
}
