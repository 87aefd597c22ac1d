#include "bitmap/bitmap_file.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "bitmap/picture_file.h"
#include "bitmap/write_byte.h"
#include "maze/maze.h"

namespace laby {

namespace {

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The eight positions from `cells` as one byte of a monochrome row, the first in the most
// significant bit. Each code is 0 or 1, so one multiplication gathers the low bit of each of
// the eight bytes into the top byte, byte k landing on bit 7 - k.
uint8_t packEightBits(const uint8_t* cells) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, cells, sizeof word);
  } else {
    for (int k = 0; k < 8; ++k) word |= uint64_t{cells[k]} << (8 * k);
  }
  return static_cast<uint8_t>((word * 0x8040201008040201u) >> 56);
}

// The first `count` positions from `cells` as one byte, leftmost in the most significant bits.
template <int BITS_PER_PIXEL>
uint8_t packByte(const uint8_t* cells, int32_t count) {
  constexpr int32_t PIXELS_PER_BYTE = 8 / BITS_PER_PIXEL;
  uint8_t byte = 0;
  for (int32_t slot = 0; slot < count; ++slot) {
    byte |= static_cast<uint8_t>(cells[slot] << ((PIXELS_PER_BYTE - 1 - slot) * BITS_PER_PIXEL));
  }
  return byte;
}

int32_t failed(int error) { return -static_cast<int32_t>(error != 0 ? error : EIO); }

}  // namespace

template <int BITS_PER_PIXEL>
int32_t writeBitmap(const char* name, const Maze& maze, const uint8_t* palette) {
  static_assert(BITS_PER_PIXEL == 1 || BITS_PER_PIXEL == 4);
  constexpr int32_t PIXELS_PER_BYTE = 8 / BITS_PER_PIXEL;
  constexpr uint32_t PALETTE_BYTES = 4u << BITS_PER_PIXEL;
  constexpr uint32_t PIXEL_OFFSET = BITMAP_HEADER_BYTES + PALETTE_BYTES;

  if (maze.width == 0 || maze.height == 0) return SAVE_EMPTY;
  if (!maze.cells || maze.width < 0 || maze.height < 0) return failed(EINVAL);

  // Rows are padded to a multiple of 4 bytes. Worked out in 64 bits: the largest grids give
  // files of almost 4 GiB, whose sizes still fit the 32-bit fields.
  const int64_t dataBytes =
      (static_cast<int64_t>(maze.width) + PIXELS_PER_BYTE - 1) / PIXELS_PER_BYTE;
  const int64_t rowBytes = (dataBytes + 3) / 4 * 4;
  const auto imageBytes = static_cast<uint32_t>(rowBytes * maze.height);

  std::array<uint8_t, PIXEL_OFFSET> head{};
  head[0] = 'B';
  head[1] = 'M';
  putLittleEndian(&head[2], PIXEL_OFFSET + imageBytes, 4);
  putLittleEndian(&head[10], PIXEL_OFFSET, 4);
  putLittleEndian(&head[14], 40, 4);
  putLittleEndian(&head[18], static_cast<uint32_t>(maze.width), 4);
  putLittleEndian(&head[22], static_cast<uint32_t>(maze.height), 4);
  putLittleEndian(&head[26], 1, 2);
  putLittleEndian(&head[28], BITS_PER_PIXEL, 2);
  putLittleEndian(&head[34], imageBytes, 4);
  std::memcpy(&head[BITMAP_HEADER_BYTES], palette, PALETTE_BYTES);

  PictureFile file(name);
  if (!file.good()) return failed(file.close());
  file.put(head.data(), head.size());

  // Bottom row first; the positions of a row are taken a byte's worth at a time, the last byte
  // of a row holding what is left.
  const int32_t fullBytes = maze.width / PIXELS_PER_BYTE;
  const int32_t rest = maze.width % PIXELS_PER_BYTE;
  for (int32_t y = maze.height - 1; y >= 0; --y) {
    const uint8_t* row = &maze.cells[static_cast<size_t>(maze.index(0, y))];
    for (int32_t b = 0; b < fullBytes; ++b, row += PIXELS_PER_BYTE) {
      if constexpr (BITS_PER_PIXEL == 1) {
        writeByte(file, packEightBits(row));
      } else {
        writeByte(file, packByte<BITS_PER_PIXEL>(row, PIXELS_PER_BYTE));
      }
    }
    if (rest != 0) writeByte(file, packByte<BITS_PER_PIXEL>(row, rest));
    for (int64_t written = dataBytes; written < rowBytes; ++written) writeByte(file, 0);
  }
  const int error = file.close();
  return error == 0 ? SAVE_WRITTEN : failed(error);
}

template int32_t writeBitmap<1>(const char* name, const Maze& maze, const uint8_t* palette);
template int32_t writeBitmap<4>(const char* name, const Maze& maze, const uint8_t* palette);

}  // namespace laby
