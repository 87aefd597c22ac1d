#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace laby {

// One picture file being written: opened with "wb" (created, or emptied when it exists), its
// bytes gathered in a block of its own and written out BLOCK_BYTES at a time, closed when the
// picture is done or when it goes out of scope. The stream below does no buffering of its own,
// so each block goes to the system in one write.
//
// The first failure (the open, a write, the close) is remembered with the system's errno for
// it; after a failed write nothing more is written, so a picture is never left with a gap in
// the middle of its rows.
class PictureFile {
 public:
  static constexpr size_t BLOCK_BYTES = size_t{1} << 20;

  explicit PictureFile(const char* name);

  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  ~PictureFile();

  // Whether the file is open and nothing has failed so far.
  bool good() const { return error_ == 0; }

  // Appends one byte. Inline: the writers call it for every byte of pixel data.
  void put(uint8_t value) {
    if (used_ == BLOCK_BYTES) writeBlock();
    block_[used_++] = value;
  }

  // Appends `count` bytes.
  void put(const uint8_t* bytes, size_t count);

  // Writes out what is gathered and closes the file. 0 when every byte reached the file,
  // otherwise the errno of the first failure (EIO where the system gave none).
  int close();

 private:
  void writeBlock();
  void fail(int error);

  std::FILE* stream_ = nullptr;
  std::unique_ptr<uint8_t[]> block_;
  size_t used_ = 0;
  int error_ = 0;
};

}  // namespace laby
