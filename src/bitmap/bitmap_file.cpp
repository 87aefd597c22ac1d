#include "bitmap/bitmap_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include <omp.h>

#include "bitmap/picture_file.h"
#include "bitmap/pixel_rows.h"
#include "bitmap/write_byte.h"
#include "maze/maze.h"
#include "platform/team_threads.h"
#include "platform/thread_supply.h"

namespace laby {

namespace {

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The most threads a picture is encoded on. A few already take the encoding near what the
// memory gives, and every block waits for the slowest of its threads: on a loaded machine a
// team as large as the cores waits, block after block, for threads the system has not run.
constexpr int PICTURE_THREADS = 4;

// The pixel data encoded a block of the picture file at a time, each block's room shared out
// in equal consecutive ranges among `threads` threads. Every range is encoded on its own from
// its offset in the pixel data, so the bytes are the same on any number of threads, and no
// buffer but the file's own block is needed.
template <int BITS_PER_PIXEL>
void encodeOnThreads(PictureFile& file, const PixelRows<BITS_PER_PIXEL>& rows, int threads) {
  const int64_t total = rows.imageBytes();
  for (int64_t first = 0; first < total && file.good();) {
    const std::span<uint8_t> room = file.room();
    const int64_t part = std::min(total - first, static_cast<int64_t>(room.size()));
    uint8_t* const out = room.data();
#pragma omp parallel num_threads(threads)
    {
      const int64_t team = omp_get_num_threads();
      const int64_t self = omp_get_thread_num();
      const int64_t from = part * self / team;
      const int64_t to = part * (self + 1) / team;
      rows.encode(first + from, to - from, out + from);
    }
    file.added(static_cast<size_t>(part));
    first += part;
  }
}

// The pixel data row by row on the calling thread.
template <int BITS_PER_PIXEL>
void encodeRows(PictureFile& file, const PixelRows<BITS_PER_PIXEL>& rows) {
  constexpr int32_t PIXELS_PER_BYTE = PixelRows<BITS_PER_PIXEL>::PIXELS_PER_BYTE;
  const int64_t fullBytes = rows.fullBytes();
  const int32_t rest = rows.rest();
  for (int64_t r = 0; r < rows.height() && file.good(); ++r) {
    const uint8_t* cells = rows.rowCells(r);
    for (int64_t done = 0; done < fullBytes;) {
      const std::span<uint8_t> room = file.room();
      const int64_t part = std::min(fullBytes - done, static_cast<int64_t>(room.size()));
      packBytes<BITS_PER_PIXEL>(cells + done * PIXELS_PER_BYTE, part, room.data());
      file.added(static_cast<size_t>(part));
      done += part;
    }
    if (rest != 0) {
      writeByte(file, packPartialByte<BITS_PER_PIXEL>(cells + fullBytes * PIXELS_PER_BYTE, rest));
    }
    for (int64_t written = rows.dataBytes(); written < rows.rowBytes(); ++written) {
      writeByte(file, 0);
    }
  }
}

int32_t failed(int error) { return -static_cast<int32_t>(error != 0 ? error : EIO); }

}  // namespace

template <int BITS_PER_PIXEL>
BegunPicture beginBitmap(const char* name, const Maze& maze, const uint8_t* palette) {
  static_assert(BITS_PER_PIXEL == 1 || BITS_PER_PIXEL == 4);
  constexpr uint32_t PALETTE_BYTES = 4u << BITS_PER_PIXEL;
  constexpr uint32_t PIXEL_OFFSET = BITMAP_HEADER_BYTES + PALETTE_BYTES;

  if (maze.width == 0 || maze.height == 0) return {nullptr, SAVE_EMPTY};
  if (!maze.cells || maze.width < 0 || maze.height < 0) return {nullptr, failed(EINVAL)};

  // The sizes are worked out in 64 bits: a grid of 2^31 - 1 positions three wide, whose rows
  // of three pixels take four bytes each, gives a file of at most 2.67 GiB, whose sizes still
  // fit the 32-bit fields.
  const PixelRows<BITS_PER_PIXEL> rows(maze);
  const auto imageBytes = static_cast<uint32_t>(rows.imageBytes());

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

  std::unique_ptr<PictureFile> picture(new (std::nothrow) PictureFile(name));
  if (!picture) return {nullptr, failed(ENOMEM)};
  PictureFile& file = *picture;
  if (!file.good()) return {nullptr, failed(file.close())};
  file.put(head.data(), head.size());

  // Bottom row first. Small pictures are packed row by row: the whole bytes of a row straight
  // into the file's block, as much as its room takes at a time, the row's last, partial byte
  // and its padding through writeByte. Large ones are encoded on a few threads (at most as many
  // as OpenMP gives and the system lets start), into the block.
  const int threads = std::min(teamThreads(), PICTURE_THREADS);
  if (threads > 1 && rows.imageBytes() >= PARALLEL_PIXEL_BYTES) {
    encodeOnThreads(file, rows, startableThreads(threads));
  } else {
    encodeRows(file, rows);
  }
  file.finishWriting();
  return {std::move(picture), SAVE_WRITTEN};
}

BegunPicture::BegunPicture(std::unique_ptr<PictureFile> file, int32_t result)
    : file_(std::move(file)), result_(result) {}

BegunPicture::BegunPicture(BegunPicture&&) noexcept = default;
BegunPicture& BegunPicture::operator=(BegunPicture&&) noexcept = default;
BegunPicture::~BegunPicture() = default;

int32_t BegunPicture::finish() {
  if (file_) {
    const int error = file_->close();
    file_.reset();
    if (error != 0) result_ = failed(error);
  }
  return result_;
}

template <int BITS_PER_PIXEL>
int32_t writeBitmap(const char* name, const Maze& maze, const uint8_t* palette) {
  return beginBitmap<BITS_PER_PIXEL>(name, maze, palette).finish();
}

template BegunPicture beginBitmap<1>(const char* name, const Maze& maze, const uint8_t* palette);
template BegunPicture beginBitmap<4>(const char* name, const Maze& maze, const uint8_t* palette);
template int32_t writeBitmap<1>(const char* name, const Maze& maze, const uint8_t* palette);
template int32_t writeBitmap<4>(const char* name, const Maze& maze, const uint8_t* palette);

}  // namespace laby
