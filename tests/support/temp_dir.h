#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace laby::testing {

// A fresh empty directory that is the working directory for the object's lifetime; the
// previous working directory is restored and the directory removed afterwards.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The whole content of a file, or of a stream from its start.
std::string readFile(const std::filesystem::path& path);
std::string readStream(std::FILE* stream);

// A temporary stream, closed and removed when it goes out of scope.
using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A temporary stream holding `text`, positioned at its start.
Stream streamWith(const std::string& text);

}  // namespace laby::testing
