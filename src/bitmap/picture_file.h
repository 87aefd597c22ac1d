#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/file_replacement.h"

namespace laby {

// One picture file being written. Its bytes are gathered in a block of its own and written
// out BLOCK_BYTES at a time, each block in one write, to a replacement of the named file
// (FileReplacement): the picture takes its name only once it is whole, so a picture that fails
// part-way, or a run interrupted while it is written, leaves the earlier file of that name as
// it was and no temporary behind.
//
// The first failure (the open, a write, the close, the rename) is remembered with the
// system's errno for it; after it nothing more is written and the replacement is given up.
class PictureFile {
 public:
  static constexpr size_t BLOCK_BYTES = size_t{1} << 20;

  explicit PictureFile(const char* name);

  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // Gives the picture up unless close() put it in place.
  ~PictureFile() = default;

  // Whether the file is open and nothing has failed so far.
  bool good() const { return error_ == 0; }

  // Appends one byte. Inline: the writers call it for every byte of pixel data.
  void put(uint8_t value) {
    if (used_ == BLOCK_BYTES) writeBlock();
    block_[used_++] = value;
  }

  // Appends `count` bytes.
  void put(const uint8_t* bytes, size_t count);

  // The free room at the end of the block, at least one byte: a full block is written out
  // first. Bytes stored there join the picture, in order, once added() counts them; no other
  // call may come in between.
  std::span<uint8_t> room() {
    if (used_ == BLOCK_BYTES) writeBlock();
    return {&block_[used_], BLOCK_BYTES - used_};
  }

  // Appends the first `count` bytes of the room() just handed out.
  void added(size_t count) { used_ += count; }

  // Writes out what is gathered and starts putting the picture on the disk while the program
  // goes on; the block is given back. Nothing more may be put after it.
  void finishWriting();

  // Writes out what is gathered, closes the file and puts it in place. 0 when the whole
  // picture stands under its name, otherwise the errno of the first failure (EIO where the
  // system gave none).
  int close();

 private:
  void writeBlock();
  void fail(int error);

  std::unique_ptr<uint8_t[]> block_;
  FileReplacement file_;
  size_t used_ = 0;
  int error_ = 0;
  bool closed_ = false;
};

}  // namespace laby
