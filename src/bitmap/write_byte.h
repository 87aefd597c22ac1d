#pragma once

#include <cstdint>
#include <cstdio>

namespace laby {

// Writes one byte of pixel data at the stream's current position, as one block write of one
// element. The outcome is not reported: the writers check the stream's error state once the
// whole picture has gone out.
//
// A picture's file is written by one thread only, so with the GNU C library the write skips
// the stream's lock: taking it cost more than the write itself, millions of times per
// picture.
inline void writeByte(std::FILE* stream, uint8_t value) {
#if defined(__GLIBC__)
  fwrite_unlocked(&value, 1, 1, stream);
#else
  std::fwrite(&value, 1, 1, stream);
#endif
}

}  // namespace laby
