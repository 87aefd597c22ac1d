#pragma once

#include <cstdint>

#include "bitmap/picture_file.h"

namespace laby {

// Writes one byte of pixel data at the picture's current position. The byte joins the
// picture's own block, which goes out to the file in one write when it is full, so a byte
// costs a store rather than a library call. The outcome is not reported here: the picture
// file remembers its first failure, which the writers report once the picture is closed.
inline void writeByte(PictureFile& file, uint8_t value) { file.put(value); }

}  // namespace laby
