#include "bitmap/picture_file.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace laby {

PictureFile::PictureFile(const char* name) {
  block_.reset(new (std::nothrow) uint8_t[BLOCK_BYTES]);
  if (!block_) {
    fail(ENOMEM);
    return;
  }
  errno = 0;
  stream_ = std::fopen(name, "wb");
  if (stream_ == nullptr) {
    fail(errno);
    return;
  }
  std::setvbuf(stream_, nullptr, _IONBF, 0);
}

PictureFile::~PictureFile() {
  if (stream_ != nullptr) std::fclose(stream_);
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
    errno = 0;
    if (std::fwrite(block_.get(), 1, used_, stream_) != used_) fail(errno);
  }
  used_ = 0;
}

void PictureFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

int PictureFile::close() {
  if (stream_ != nullptr) {
    writeBlock();
    errno = 0;
    if (std::fclose(stream_) != 0) fail(errno);
    stream_ = nullptr;
  }
  return error_;
}

}  // namespace laby
