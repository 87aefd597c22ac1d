#pragma once

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "support/temp_dir.h"

namespace laby::testing {

// A Console whose output is kept in a temporary file for the test to read.
class CapturedConsole {
 public:
  explicit CapturedConsole(bool interactive = false)
      : stream_(std::tmpfile(), &std::fclose), console_(stream_.get(), interactive) {}

  Console& console() { return console_; }
  std::string text() {
    console_.flush();
    return readStream(stream_.get());
  }

 private:
  Stream stream_;
  Console console_;
};

}  // namespace laby::testing
