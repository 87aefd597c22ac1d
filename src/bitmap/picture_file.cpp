/*
 * Gathers bytes in a block and hands each full one to the replacement file, until a first error
 * stops further writes.
 */
#include "bitmap/picture_file.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace laby {

PictureFile::PictureFile(const char* name)
    : block_(new (std::nothrow) uint8_t[BLOCK_BYTES]), file_(name) {
  if (file_.error() != 0) {
    fail(file_.error());
  } else if (!block_) {
    fail(ENOMEM);
  }
}

void PictureFile::put(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (used_ == BLOCK_BYTES) writeBlock();
    const size_t room = BLOCK_BYTES - used_;
    const size_t part = count < room ? count : room;
    std::memcpy(&block_[used_], bytes, part);
    used_ += part;
    bytes += part;
    count -= part;
  }
}

void PictureFile::writeBlock() {
  if (good() && used_ > 0) {
    if (const int error = file_.write(block_.get(), used_); error != 0) fail(error);
  }
  // Emptied even after a failure, so callers still find room and their bytes are dropped.
  used_ = 0;
}

void PictureFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  file_.abandon();
}

void PictureFile::finishWriting() {
  writeBlock();
  if (good()) file_.startWriteOut();
  // close() still calls writeBlock(), which then finds used_ at 0 and leaves the freed block
  // alone.
  block_.reset();
}

int PictureFile::close() {
  if (!closed_) {
    // A second call only repeats the first outcome.
    closed_ = true;
    writeBlock();
    if (good()) {
      if (const int error = file_.commit(); error != 0) fail(error);
    }
  }
  return error_;
}

}  // namespace laby
