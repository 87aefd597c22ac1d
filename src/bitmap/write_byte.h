#pragma once

#include <cstdint>
#include <cstdio>

namespace laby {

// Writes one byte of pixel data at the stream's current position, as one block write of one
// element. The outcome is not reported: the writers check the stream's error state once the
// whole picture has gone out.
inline void writeByte(std::FILE* stream, uint8_t value) { std::fwrite(&value, 1, 1, stream); }

}  // namespace laby
