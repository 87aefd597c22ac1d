/*
 * Checks the monochrome and colour picture writers down to the byte. Small mazes are compared with
 * files spelled out by hand, larger ones with referencePicture, a plain encoder that places one
 * position at a time and shares no code with the writers. Grids come from mazeFromText or
 * noiseGrid, are saved under relative names inside a TempDir and are read back with readBytes.
 * PixelRows, which encodes any byte range of the pixel data, is also tested directly, without a
 * file. The remaining tests cover saves that must fail, and what they leave on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/bitmap_file.h"
#include "bitmap/palette.h"
#include "bitmap/picture_file.h"
#include "bitmap/pixel_rows.h"
#include "maze/maze.h"
#include "support/maze_text.h"
#include "support/size_limit.h"
#include "support/temp_dir.h"
#include "support/thread_count.h"

namespace laby {
namespace {

using testing::mazeFromText;
using testing::readFile;
using testing::SizeLimit;
using testing::TempDir;
using testing::ThreadCount;
using Bytes = std::vector<uint8_t>;

// Turns char into uint8_t, so that bytes above 127 compare as unsigned values.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes readBytes(const char* name) { return bytesOf(readFile(name)); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The 4-byte little-endian field at `offset`.
uint32_t field32(const Bytes& file, size_t offset) {
  // Each byte is widened before its shift, since a plain uint8_t would become a signed int and
  // 0x80 << 24 would not fit it. at() throws on a file too short to hold the field.
  return uint32_t{file.at(offset)} | uint32_t{file.at(offset + 1)} << 8 |
         uint32_t{file.at(offset + 2)} << 16 | uint32_t{file.at(offset + 3)} << 24;
}

// Sixteen colours of four bytes, flattened to the 64 bytes the file holds.
const Bytes DEFAULT_PALETTE_BYTES(&DEFAULT_PALETTE[0][0], &DEFAULT_PALETTE[0][0] + 64);

TEST(MonochromeWriterTest, WritesTheSmallestMazeByteForByte) {
  TempDir dir;
  const auto maze = mazeFromText({"###", "#.#", "###"});
  EXPECT_EQ(maze->saveMonochrome("nosol.bmp"), SAVE_WRITTEN);
  // 0x4A = 74 is the file size: 62 bytes (0x3E) before the pixels, then three rows of 4. A wall is
  // a 1 bit, so "###" is 1110 0000 = 0xE0 and "#.#" is 1010 0000 = 0xA0.
  const Bytes expected = concat({
      {0x42, 0x4D, 0x4A, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0, 0, 0, 0x28, 0,    0, 0, 3,
       0,    0,    0,    3, 0, 0, 0, 1, 0, 1, 0,    0, 0, 0, 0,    0x0C, 0, 0, 0},
      Bytes(16, 0),
      {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0},
      {0xE0, 0, 0, 0, 0xA0, 0, 0, 0, 0xE0, 0, 0, 0},
  });
  EXPECT_EQ(readBytes("nosol.bmp"), expected);
}

TEST(ColourWriterTest, WritesTheSolvedSmallestMazeByteForByte) {
  TempDir dir;
  const auto maze = mazeFromText({"###", "#o#", "###"});
  EXPECT_EQ(maze->saveColour("sol.bmp", nullptr), SAVE_WRITTEN);
  // The pixels start at 118 (0x76) and the file is 130 bytes (0x82). Each position is half a byte:
  // "#o#" gives codes 1, 2, 1, stored as 0x12 0x10 with the last half unused.
  const Bytes expected = concat({
      {0x42, 0x4D, 0x82, 0, 0, 0, 0, 0, 0, 0, 0x76, 0, 0, 0, 0x28, 0,    0, 0, 3,
       0,    0,    0,    3, 0, 0, 0, 1, 0, 4, 0,    0, 0, 0, 0,    0x0C, 0, 0, 0},
      Bytes(16, 0),
      DEFAULT_PALETTE_BYTES,
      {0x11, 0x10, 0, 0, 0x12, 0x10, 0, 0, 0x11, 0x10, 0, 0},
  });
  EXPECT_EQ(readBytes("sol.bmp"), expected);
}

// A one-row picture of walls, so that every data bit or nibble of a row is set.
std::unique_ptr<Maze> wallRow(int32_t width) {
  return mazeFromText({std::string(static_cast<size_t>(width), '#')});
}

TEST(BitmapWriterTest, RowsArePaddedWithZeroBytesToFourBytes) {
  struct Case {
    int32_t width;
    size_t monoData;
    size_t monoZeros;
    size_t colourData;
    size_t colourZeros;
  };
  // Width 9, for example, needs 9 bits, so 2 bytes and 2 of padding, or 9 half-bytes, so 5 bytes
  // and 3 of padding. Data and padding always add up to a multiple of 4.
  const Case cases[] = {
      {3, 1, 3, 2, 2},  {5, 1, 3, 3, 1},   {7, 1, 3, 4, 0},   {9, 2, 2, 5, 3},   {15, 2, 2, 8, 0},
      {17, 3, 1, 9, 3}, {25, 4, 0, 13, 3}, {31, 4, 0, 16, 0}, {33, 5, 3, 17, 3}, {63, 8, 0, 32, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto maze = wallRow(c.width);
    ASSERT_EQ(maze->saveMonochrome("m.bmp"), SAVE_WRITTEN);
    ASSERT_EQ(maze->saveColour("c.bmp", nullptr), SAVE_WRITTEN);
    const Bytes mono = readBytes("m.bmp");
    const Bytes colour = readBytes("c.bmp");
    ASSERT_EQ(mono.size(), 62 + c.monoData + c.monoZeros);
    ASSERT_EQ(colour.size(), 118 + c.colourData + c.colourZeros);
    EXPECT_EQ(field32(mono, 2), mono.size());  // bfSize
    EXPECT_EQ(field32(colour, 2), colour.size());
    EXPECT_EQ(field32(mono, 34), c.monoData + c.monoZeros);  // biSizeImage
    EXPECT_EQ(field32(colour, 34), c.colourData + c.colourZeros);
    // The last data byte holds the row's last positions; only zero bytes follow.
    EXPECT_NE(mono[62 + c.monoData - 1], 0);
    EXPECT_NE(colour[118 + c.colourData - 1], 0);
    // Where a width needs no padding, as 25 does in monochrome, both sides are empty and the check
    // holds trivially.
    EXPECT_EQ(Bytes(mono.end() - long(c.monoZeros), mono.end()), Bytes(c.monoZeros, 0));
    EXPECT_EQ(Bytes(colour.end() - long(c.colourZeros), colour.end()), Bytes(c.colourZeros, 0));
  }
}

TEST(BitmapWriterTest, PositionsFillBitsFromTheMostSignificant) {
  TempDir dir;
  // Walls at x = 7 and x = 8 only.
  const auto maze = mazeFromText({".......##......"});
  ASSERT_EQ(maze->saveMonochrome("m.bmp"), SAVE_WRITTEN);
  // x = 7 is the lowest bit of the first byte and x = 8 the highest bit of the second, so a
  // reversed bit order would show.
  EXPECT_EQ(Bytes(readBytes("m.bmp")).at(62), 0x01);
  EXPECT_EQ(Bytes(readBytes("m.bmp")).at(63), 0x80);
  ASSERT_EQ(maze->saveColour("c.bmp", nullptr), SAVE_WRITTEN);
  const Bytes colour = readBytes("c.bmp");
  // Two positions share a byte, the left one in the high half: x = 7 is the low half of byte 3 and
  // x = 8 the high half of byte 4.
  EXPECT_EQ(Bytes(colour.begin() + 118, colour.begin() + 126),
            (Bytes{0, 0, 0, 0x01, 0x10, 0, 0, 0}));
}

TEST(BitmapWriterTest, BottomRowComesFirst) {
  TempDir dir;
  // The three rows all differ, so their order in the file can be told. The bottom one, "#o.",
  // comes first as 0x12 0x00.
  const auto maze = mazeFromText({"###", "#.#", "#o."});
  ASSERT_EQ(maze->saveColour("c.bmp", nullptr), SAVE_WRITTEN);
  const Bytes colour = readBytes("c.bmp");
  EXPECT_EQ(Bytes(colour.begin() + 118, colour.end()),
            (Bytes{0x12, 0x00, 0, 0, 0x10, 0x10, 0, 0, 0x11, 0x10, 0, 0}));
  // One bit holds only codes 0 and 1, so the monochrome half uses a grid without the o position.
  const auto twoColours = mazeFromText({"###", "#.#", "#.."});
  ASSERT_EQ(twoColours->saveMonochrome("m.bmp"), SAVE_WRITTEN);
  const Bytes mono = readBytes("m.bmp");
  EXPECT_EQ(Bytes(mono.begin() + 62, mono.end()),
            (Bytes{0x80, 0, 0, 0, 0xA0, 0, 0, 0, 0xE0, 0, 0, 0}));
}

TEST(ColourWriterTest, WritesTheCallersPaletteInstead) {
  TempDir dir;
  uint8_t palette[64];
  // The values run from 200 down to 137 with no repeat, so a shifted or swapped palette byte would
  // show.
  for (int i = 0; i < 64; ++i) palette[i] = static_cast<uint8_t>(200 - i);
  const auto maze = mazeFromText({"###", "#o#", "###"});
  ASSERT_EQ(maze->saveColour("c.bmp", palette), SAVE_WRITTEN);
  const Bytes colour = readBytes("c.bmp");
  EXPECT_EQ(Bytes(colour.begin() + 54, colour.begin() + 118), Bytes(palette, palette + 64));
  EXPECT_EQ(colour.size(), 130u);
}

TEST(BitmapWriterTest, EmptyGridTouchesNoFile) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // first save.
  std::ofstream("keep.bmp") << "old";
  for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    const Maze maze(width, height);
    EXPECT_EQ(maze.saveMonochrome("keep.bmp"), SAVE_EMPTY);
    EXPECT_EQ(maze.saveColour("keep.bmp", nullptr), SAVE_EMPTY);
    EXPECT_EQ(maze.saveMonochrome("new.bmp"), SAVE_EMPTY);
  }
  EXPECT_EQ(readFile("keep.bmp"), "old");
  EXPECT_FALSE(std::filesystem::exists("new.bmp"));
}

TEST(BitmapWriterTest, ReplacesAnExistingFileWhole) {
  TempDir dir;
  // Far longer than the 74 and 130 bytes that replace them, so old content left past the new end
  // would show in the size.
  std::ofstream("nosol.bmp") << std::string(5000, 'x');
  std::ofstream("sol.bmp") << std::string(5000, 'x');
  const auto maze = mazeFromText({"###", "#.#", "###"});
  ASSERT_EQ(maze->saveMonochrome("nosol.bmp"), SAVE_WRITTEN);
  ASSERT_EQ(maze->saveColour("sol.bmp", nullptr), SAVE_WRITTEN);
  EXPECT_EQ(std::filesystem::file_size("nosol.bmp"), 74u);
  EXPECT_EQ(std::filesystem::file_size("sol.bmp"), 130u);
}

// The picture of `maze` as the file format defines it, position by position.
Bytes referencePicture(const Maze& maze, int bitsPerPixel, const uint8_t* palette) {
  const auto width = static_cast<size_t>(maze.width);
  // Rounds the row up to whole 32-bit words: 33 positions of one bit give (33 + 31) / 32 = 2
  // words, so 8 bytes.
  const size_t rowBytes = (width * static_cast<size_t>(bitsPerPixel) + 31) / 32 * 4;
  const size_t paletteBytes = size_t{4} << bitsPerPixel;
  const size_t offset = 54 + paletteBytes;
  // Starting from zeros leaves the padding and the unused header fields right without writing
  // them, and lets the pixels be merged in with |=.
  Bytes file(offset + rowBytes * static_cast<size_t>(maze.height), 0);
  auto put32 = [&file](size_t at, size_t value) {
    for (size_t i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, file.size());
  put32(10, offset);
  put32(14, 40);
  put32(18, width);
  put32(22, static_cast<size_t>(maze.height));
  file[26] = 1;
  file[28] = static_cast<uint8_t>(bitsPerPixel);
  put32(34, file.size() - offset);
  std::copy(palette, palette + paletteBytes, file.begin() + 54);
  for (int32_t y = 0; y < maze.height; ++y) {
    // The file stores rows bottom up, so y = height - 1 lands at the start of the pixel data.
    const size_t row = offset + static_cast<size_t>(maze.height - 1 - y) * rowBytes;
    for (size_t x = 0; x < width; ++x) {
      const size_t bit = x * static_cast<size_t>(bitsPerPixel);
      const uint8_t code = maze.cells[static_cast<size_t>(maze.index(static_cast<int32_t>(x), y))];
      // The leftmost position takes the highest bits. At 4 bits, x = 0 is shifted by 4 and x = 1
      // by 0; at 1 bit, x = 7 is shifted by 0.
      const auto shift = static_cast<int>(8 - static_cast<size_t>(bitsPerPixel) - bit % 8);
      file[row + bit / 8] |= static_cast<uint8_t>(code << shift);
    }
  }
  return file;
}

// A grid of pseudo-random codes below `codes`.
std::unique_ptr<Maze> noiseGrid(int32_t width, int32_t height, uint8_t codes) {
  auto maze = std::make_unique<Maze>(width, height);
  // The fixed start makes equal arguments give equal grids, so a failure can be repeated.
  uint32_t state = 12345;
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a short cycle, so the code is taken from the
    // upper half.
    maze->cells[i] = static_cast<uint8_t>((state >> 16) % codes);
  }
  return maze;
}

TEST(BitmapWriterTest, LargePicturesMatchTheFormatPositionByPosition) {
  // Sizes that need three bytes in every size field, a width beyond 65535, and pictures of
  // more than one block of the picture file.
  TempDir dir;
  for (const auto& [width, height] : {std::pair{70001, 31}, std::pair{3001, 1001}}) {
    SCOPED_TRACE(width);
    const auto walls = noiseGrid(width, height, 2);
    ASSERT_EQ(walls->saveMonochrome("m.bmp"), SAVE_WRITTEN);
    const Bytes mono = readBytes("m.bmp");
    // Makes sure the size really needs its third byte, without which the case would prove little.
    EXPECT_GT(field32(mono, 2), 0xFFFFu);
    EXPECT_EQ(mono, referencePicture(*walls, 1, &MONOCHROME_PALETTE[0][0]));

    const auto solved = noiseGrid(width, height, 3);
    ASSERT_EQ(solved->saveColour("c.bmp", nullptr), SAVE_WRITTEN);
    const Bytes colour = readBytes("c.bmp");
    EXPECT_GT(colour.size(), PictureFile::BLOCK_BYTES);
    EXPECT_EQ(colour, referencePicture(*solved, 4, &DEFAULT_PALETTE[0][0]));
  }
}

// Widths that leave every count of positions in a row's last byte, and every count of padding
// bytes, at either depth.
constexpr int32_t ODD_WIDTHS[] = {3, 5, 7, 9, 15, 17, 31, 33, 63, 65};

TEST(BitmapWriterTest, OddWidthsMatchTheFormatOnAnyThreadCount) {
  // Three rows, written row by row; and just enough rows for pixel data past the size encoded
  // on several threads and past a block of the picture file, with rows across its blocks.
  TempDir dir;
  for (const int32_t width : ODD_WIDTHS) {
    // The same row size referencePicture works out, here for choosing the number of rows: width 33
    // gives 8 bytes in monochrome and 20 in colour.
    const int32_t monoRow = (width + 31) / 32 * 4;
    const int32_t colourRow = (width + 7) / 8 * 4;
    for (const bool large : {false, true}) {
      // The division drops less than one row, so adding 5 leaves more than four whole rows past
      // the block.
      const auto rowsPast = [large](int32_t rowBytes) {
        return large ? static_cast<int32_t>(
                           PictureFile::BLOCK_BYTES / static_cast<size_t>(rowBytes) + 5)
                     : 3;
      };
      const auto walls = noiseGrid(width, rowsPast(monoRow), 2);
      // All sixteen codes, so every bit of each half-byte is exercised.
      const auto solved = noiseGrid(width, rowsPast(colourRow), 16);
      const Bytes mono = referencePicture(*walls, 1, &MONOCHROME_PALETTE[0][0]);
      const Bytes colour = referencePicture(*solved, 4, &DEFAULT_PALETTE[0][0]);
      if (large) {
        ASSERT_GT(mono.size(), 62 + PictureFile::BLOCK_BYTES);
        ASSERT_GT(colour.size(), 118 + PictureFile::BLOCK_BYTES);
        // Passing a block must also mean passing the size from which several threads encode;
        // otherwise the large case could miss the threaded path.
        static_assert(PARALLEL_PIXEL_BYTES <= PictureFile::BLOCK_BYTES);
      }
      for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << width << " wide, " << (large ? "large" : "3 rows")
                                          << ", " << threads << " threads");
        // A named object, so that it lives through both saves below.
        const ThreadCount count(threads);
        ASSERT_EQ(walls->saveMonochrome("m.bmp"), SAVE_WRITTEN);
        ASSERT_EQ(solved->saveColour("c.bmp", nullptr), SAVE_WRITTEN);
        EXPECT_EQ(readBytes("m.bmp"), mono);
        EXPECT_EQ(readBytes("c.bmp"), colour);
      }
    }
  }
}

// The pixel data of `picture`, a file from referencePicture.
Bytes pixelData(const Bytes& picture) {
  // Offset 10 holds where the pixels start: 62 or 118 for the two depths.
  return Bytes(picture.begin() + field32(picture, 10), picture.end());
}

TEST(PixelRowsTest, AnyRangeIsTheSameBytesAsTheWholePixelData) {
  for (const int32_t width : ODD_WIDTHS) {
    SCOPED_TRACE(width);
    const auto maze = noiseGrid(width, 3, 16);
    const auto walls = noiseGrid(width, 3, 2);
    const Bytes colour = pixelData(referencePicture(*maze, 4, &DEFAULT_PALETTE[0][0]));
    const Bytes mono = pixelData(referencePicture(*walls, 1, &MONOCHROME_PALETTE[0][0]));
    const PixelRows<4> colourRows(*maze);
    const PixelRows<1> monoRows(*walls);
    ASSERT_EQ(colourRows.imageBytes(), static_cast<int64_t>(colour.size()));
    ASSERT_EQ(monoRows.imageBytes(), static_cast<int64_t>(mono.size()));
    auto expectRanges = [](const auto& rows, const Bytes& whole) {
      const auto size = static_cast<int64_t>(whole.size());
      // Ranges start and end inside rows, in the padding and across rows. Their number grows with
      // the square of the size, 90 for 12 bytes and 5994 for 108, so the grids are kept to three
      // rows.
      for (int64_t first = 0; first < size; ++first) {
        // A count of 0 is included: `out` is then the guard byte alone, and encode must write
        // nothing.
        for (int64_t count = 0; first + count <= size; ++count) {
          // A guard byte after the range shows that nothing past it is written.
          Bytes out(static_cast<size_t>(count) + 1, 0xA5);
          rows.encode(first, count, out.data());
          ASSERT_EQ(Bytes(out.begin(), out.end() - 1),
                    Bytes(whole.begin() + first, whole.begin() + first + count))
              << "bytes " << first << " to " << first + count;
          ASSERT_EQ(out.back(), 0xA5) << "bytes " << first << " to " << first + count;
        }
      }
    };
    expectRanges(colourRows, colour);
    expectRanges(monoRows, mono);
  }
}

TEST(BitmapWriterTest, ReportsWhyAFileCannotBeWritten) {
  TempDir dir;
  std::filesystem::create_directory("nosol.bmp");
  const auto maze = mazeFromText({"###", "#.#", "###"});
  EXPECT_EQ(saveFailureCause(maze->saveMonochrome("nosol.bmp")), EISDIR);
  EXPECT_EQ(saveFailureCause(maze->saveColour("nosol.bmp", nullptr)), EISDIR);
  EXPECT_EQ(saveFailureCause(maze->saveMonochrome("missing/nosol.bmp")), ENOENT);
  // A link whose target directory is missing. The save has to follow it and fail, not put a
  // picture in its place.
  std::filesystem::create_symlink("missing/sol.bmp", "sol.bmp");
  EXPECT_EQ(saveFailureCause(maze->saveColour("sol.bmp", nullptr)), ENOENT);
  EXPECT_TRUE(std::filesystem::is_symlink("sol.bmp"));
}

// The names in the working directory.
std::vector<std::string> names() {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    found.push_back(entry.path().filename());
  }
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(BitmapWriterTest, APictureThatFailsPartWayLeavesTheEarlierOneWhole) {
  TempDir dir;
  const auto small = mazeFromText({"###", "#o#", "###"});
  ASSERT_EQ(small->saveMonochrome("nosol.bmp"), SAVE_WRITTEN);
  ASSERT_EQ(small->saveColour("sol.bmp", nullptr), SAVE_WRITTEN);
  const Bytes earlierMono = readBytes("nosol.bmp");
  const Bytes earlierColour = readBytes("sol.bmp");
  // More than one block of the picture file, so that the limit is met after a block went out.
  const auto large = noiseGrid(3001, 1001, 2);
  {
    // The colour picture, over 1.5 million bytes, exceeds this limit; the monochrome one, about
    // 376 thousand, must fit under it. Leaving the block ends the limit before the files are read
    // back.
    const SizeLimit limit(PictureFile::BLOCK_BYTES + 1000);
    EXPECT_EQ(saveFailureCause(large->saveColour("sol.bmp", nullptr)), EFBIG);
    EXPECT_EQ(large->saveMonochrome("nosol.bmp"), SAVE_WRITTEN);
  }
  EXPECT_EQ(readBytes("sol.bmp"), earlierColour);
  EXPECT_NE(readBytes("nosol.bmp"), earlierMono);
  EXPECT_EQ(readBytes("nosol.bmp"), referencePicture(*large, 1, &MONOCHROME_PALETTE[0][0]));
  // No third name may remain: the failed save must not leave a part-written file behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"nosol.bmp", "sol.bmp"}));
}

TEST(BitmapWriterTest, ReportsAFullDevice) {
  // This Linux device opens normally and refuses writes with ENOSPC, so here the failure comes
  // after the opening, unlike with a directory or a missing path.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  const auto maze = mazeFromText({"###", "#.#", "###"});
  EXPECT_EQ(saveFailureCause(maze->saveMonochrome("/dev/full")), ENOSPC);
  EXPECT_EQ(saveFailureCause(maze->saveColour("/dev/full", nullptr)), ENOSPC);
}

}  // namespace
}  // namespace laby
