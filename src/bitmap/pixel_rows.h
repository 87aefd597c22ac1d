#pragma once

#include <cstddef>
#include <cstdint>

namespace laby {

class Maze;

// The pixel data of a maze's picture as a stream of bytes that can be produced from any
// offset: each row's cell codes packed 8 / BITS_PER_PIXEL to a byte, the leftmost position in
// the most significant bits, padded with zero bytes to a multiple of four bytes, the bottom row
// first. Any range of the stream can be encoded on its own, so that pieces of it can be made
// apart (on several threads) and still join into the same bytes.
template <int BITS_PER_PIXEL>
class PixelRows {
 public:
  static constexpr int32_t PIXELS_PER_BYTE = 8 / BITS_PER_PIXEL;

  // `maze` must have cells and a positive width and height, and outlive this object.
  explicit PixelRows(const Maze& maze);

  // Bytes of each row holding PIXELS_PER_BYTE positions.
  int64_t fullBytes() const { return fullBytes_; }
  // Positions in the row's last, partial byte; 0 when the width leaves none.
  int32_t rest() const { return rest_; }
  // Bytes of packed positions in each row, a partial one included.
  int64_t dataBytes() const { return dataBytes_; }
  // Bytes of each row with its padding: a multiple of 4.
  int64_t rowBytes() const { return rowBytes_; }
  // Rows of the picture.
  int64_t height() const { return height_; }
  // Bytes of the whole pixel data.
  int64_t imageBytes() const { return rowBytes_ * height_; }

  // The cells of the `row`-th row of the file (0 for the bottom row of the maze).
  const uint8_t* rowCells(int64_t row) const;

  // Stores bytes [first, first + count) of the pixel data at `out`; the range must lie within
  // imageBytes().
  void encode(int64_t first, int64_t count, uint8_t* out) const;

 private:
  const uint8_t* cells_;
  int64_t width_;
  int64_t height_;
  int64_t fullBytes_;
  int32_t rest_;
  int64_t dataBytes_;
  int64_t rowBytes_;
};

// Packs the positions from `cells` into `count` whole bytes at `out`, PIXELS_PER_BYTE positions
// to a byte. Each code is taken as it is: 0 or 1 for one bit per pixel, 0 to 15 for four.
template <int BITS_PER_PIXEL>
void packBytes(const uint8_t* cells, int64_t count, uint8_t* out);
template <>
void packBytes<1>(const uint8_t* cells, int64_t count, uint8_t* out);
template <>
void packBytes<4>(const uint8_t* cells, int64_t count, uint8_t* out);

// The first `count` positions from `cells` (fewer than a byte holds) as one byte, leftmost in
// the most significant bits, the bits after them 0.
template <int BITS_PER_PIXEL>
uint8_t packPartialByte(const uint8_t* cells, int32_t count);

extern template class PixelRows<1>;
extern template class PixelRows<4>;

}  // namespace laby
