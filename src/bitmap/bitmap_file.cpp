#include "bitmap/bitmap_file.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "bitmap/write_byte.h"
#include "maze/maze.h"

namespace laby {

namespace {

// Pictures are streamed byte by byte; a larger buffer than stdio's default means fewer
// system calls.
constexpr size_t FILE_BUFFER_BYTES = 1 << 16;

// An open output file, closed when it goes out of scope unless close() was called.
class OutputFile {
 public:
  explicit OutputFile(const char* name) : stream_(std::fopen(name, "wb")) {
    if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IOFBF, FILE_BUFFER_BYTES);
  }

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  ~OutputFile() {
    if (stream_ != nullptr) std::fclose(stream_);
  }

  std::FILE* stream() const { return stream_; }

  // Closes the file; false when any write so far or the close itself failed.
  bool close() {
    const bool writeFailed = std::ferror(stream_) != 0;
    const bool closeFailed = std::fclose(stream_) != 0;
    stream_ = nullptr;
    return !writeFailed && !closeFailed;
  }

 private:
  std::FILE* stream_;
};

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

template <int BITS_PER_PIXEL>
int32_t writeBitmap(const char* name, const Maze& maze, const uint8_t* palette) {
  static_assert(BITS_PER_PIXEL == 1 || BITS_PER_PIXEL == 4);
  constexpr int32_t PIXELS_PER_BYTE = 8 / BITS_PER_PIXEL;
  constexpr uint32_t PALETTE_BYTES = 4u << BITS_PER_PIXEL;
  constexpr uint32_t PIXEL_OFFSET = BITMAP_HEADER_BYTES + PALETTE_BYTES;

  if (maze.width == 0 || maze.height == 0) return SAVE_EMPTY;
  if (!maze.cells || maze.width < 0 || maze.height < 0) return SAVE_FAILED;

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

  OutputFile file(name);
  if (file.stream() == nullptr) return SAVE_FAILED;
  std::FILE* stream = file.stream();
  std::fwrite(head.data(), 1, head.size(), stream);

  // Bottom row first; the leftmost position of a byte takes its most significant bits. The
  // positions of a row are taken a byte's worth at a time, the last byte of a row holding what
  // is left.
  const int32_t fullBytes = maze.width / PIXELS_PER_BYTE;
  const int32_t rest = maze.width % PIXELS_PER_BYTE;
  auto pack = [](const uint8_t* cells, int32_t count) {
    uint8_t byte = 0;
    for (int32_t slot = 0; slot < count; ++slot) {
      byte |= static_cast<uint8_t>(cells[slot] << ((PIXELS_PER_BYTE - 1 - slot) * BITS_PER_PIXEL));
    }
    return byte;
  };
  for (int32_t y = maze.height - 1; y >= 0; --y) {
    const uint8_t* row = &maze.cells[static_cast<size_t>(maze.index(0, y))];
    for (int32_t b = 0; b < fullBytes; ++b) {
      writeByte(stream, pack(row + static_cast<size_t>(b) * PIXELS_PER_BYTE, PIXELS_PER_BYTE));
    }
    if (rest != 0) {
      writeByte(stream, pack(row + static_cast<size_t>(fullBytes) * PIXELS_PER_BYTE, rest));
    }
    for (int64_t written = dataBytes; written < rowBytes; ++written) writeByte(stream, 0);
  }
  return file.close() ? SAVE_WRITTEN : SAVE_FAILED;
}

template int32_t writeBitmap<1>(const char* name, const Maze& maze, const uint8_t* palette);
template int32_t writeBitmap<4>(const char* name, const Maze& maze, const uint8_t* palette);

}  // namespace laby
