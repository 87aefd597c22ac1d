#include "bitmap/pixel_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "maze/maze.h"

namespace laby {

namespace {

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

}  // namespace

template <>
void packBytes<1>(const uint8_t* cells, int64_t count, uint8_t* out) {
  for (int64_t b = 0; b < count; ++b) out[b] = packEightBits(cells + 8 * b);
}

// A plain loop over pairs, which GCC turns into vector code at -O3 (a 16-byte load, shifts,
// masks and a pack); it keeps the bytes of any code as the picture has always had them.
template <>
void packBytes<4>(const uint8_t* cells, int64_t count, uint8_t* out) {
  for (int64_t b = 0; b < count; ++b) {
    out[b] = static_cast<uint8_t>((cells[2 * b] << 4) | cells[2 * b + 1]);
  }
}

template <int BITS_PER_PIXEL>
uint8_t packPartialByte(const uint8_t* cells, int32_t count) {
  constexpr int32_t PIXELS_PER_BYTE = 8 / BITS_PER_PIXEL;
  uint8_t byte = 0;
  for (int32_t slot = 0; slot < count; ++slot) {
    byte |= static_cast<uint8_t>(cells[slot] << ((PIXELS_PER_BYTE - 1 - slot) * BITS_PER_PIXEL));
  }
  return byte;
}

template uint8_t packPartialByte<1>(const uint8_t* cells, int32_t count);
template uint8_t packPartialByte<4>(const uint8_t* cells, int32_t count);

template <int BITS_PER_PIXEL>
PixelRows<BITS_PER_PIXEL>::PixelRows(const Maze& maze)
    : cells_(maze.cells.get()),
      width_(maze.width),
      height_(maze.height),
      fullBytes_(width_ / PIXELS_PER_BYTE),
      rest_(static_cast<int32_t>(width_ % PIXELS_PER_BYTE)),
      dataBytes_(fullBytes_ + (rest_ != 0 ? 1 : 0)),
      rowBytes_((dataBytes_ + 3) / 4 * 4) {}

template <int BITS_PER_PIXEL>
const uint8_t* PixelRows<BITS_PER_PIXEL>::rowCells(int64_t row) const {
  return cells_ + (height_ - 1 - row) * width_;
}

template <int BITS_PER_PIXEL>
void PixelRows<BITS_PER_PIXEL>::encode(int64_t first, int64_t count, uint8_t* out) const {
  int64_t row = first / rowBytes_;
  int64_t at = first % rowBytes_;
  while (count > 0) {
    const uint8_t* cells = rowCells(row);
    const int64_t end = std::min(rowBytes_, at + count);
    count -= end - at;
    if (at < fullBytes_) {
      const int64_t whole = std::min(end, fullBytes_) - at;
      packBytes<BITS_PER_PIXEL>(cells + at * PIXELS_PER_BYTE, whole, out);
      out += whole;
      at += whole;
    }
    if (at < end && at < dataBytes_) {
      *out++ = packPartialByte<BITS_PER_PIXEL>(cells + at * PIXELS_PER_BYTE, rest_);
      ++at;
    }
    std::memset(out, 0, static_cast<size_t>(end - at));
    out += end - at;
    ++row;
    at = 0;
  }
}

template class PixelRows<1>;
template class PixelRows<4>;

}  // namespace laby
