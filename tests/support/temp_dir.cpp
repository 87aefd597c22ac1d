/*
 * Gives tests a scratch working directory and reads or fills whole files and streams. The working
 * directory belongs to the process, so nested TempDir objects must end in reverse order to restore
 * the right one.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace laby::testing {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
  std::random_device entropy;
  path_ = std::filesystem::temp_directory_path() /
          ("laby-test-" + std::to_string(entropy()) + std::to_string(entropy()));
  std::filesystem::create_directories(path_);
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::filesystem::current_path(previous_);
  // With an error code, a failed removal is reported there instead of thrown out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string readStream(std::FILE* stream) {
  // Pending writes must be flushed before the same stream is read. Reading leaves the position at
  // the end.
  std::fflush(stream);
  std::rewind(stream);
  std::string content;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) content.append(buffer, got);
  return content;
}

Stream streamWith(const std::string& text) {
  Stream stream(std::tmpfile(), &std::fclose);
  std::fwrite(text.data(), 1, text.size(), stream.get());
  std::rewind(stream.get());
  return stream;
}

}  // namespace laby::testing
