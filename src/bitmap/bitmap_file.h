#pragma once

// The picture writers: Maze::saveMonochrome and Maze::saveColour, declared with the grid, are
// defined in this folder, with writeByte and the palettes. They build on the grid alone, only
// read it, and write each position's cell code unchanged as its pixel's palette index.

#include <cstdint>
#include <memory>

namespace laby {

class Maze;
class PictureFile;

// Results of the picture writers. A failure answers the errno of its cause, negated, so that
// the run can tell the user why (saveFailureCause); it leaves the earlier file of that name, if
// any, as it was.
constexpr int32_t SAVE_EMPTY = 0;    // width or height 0: no file opened, created or changed
constexpr int32_t SAVE_WRITTEN = 1;  // the whole picture was written and stands under its name

// The errno of the cause of a failed save (a negative result).
constexpr int saveFailureCause(int32_t result) { return -result; }

// The size of the BMP file and information headers, before the palette.
constexpr uint32_t BITMAP_HEADER_BYTES = 54;

// Pictures with at least this many bytes of pixel data are encoded on several threads, when
// OpenMP gives more than one; below it, starting them costs more than they save. The bytes are
// the same on any number of threads.
constexpr int64_t PARALLEL_PIXEL_BYTES = int64_t{1} << 18;

// A picture whose bytes are all written (beginBitmap), on their way to the disk while the
// program goes on, so that the program need not wait for the disk in between. finish() waits
// for the disk and puts the picture in place under its name; until then the earlier file of
// that name is as it was, and an object dropped without finish() gives the picture up.
class BegunPicture {
 public:
  BegunPicture(std::unique_ptr<PictureFile> file, int32_t result);
  BegunPicture(BegunPicture&&) noexcept;
  BegunPicture& operator=(BegunPicture&&) noexcept;
  ~BegunPicture();

  // What writeBitmap answers: SAVE_WRITTEN once the picture stands under its name, SAVE_EMPTY,
  // or a failure. Called once.
  int32_t finish();

 private:
  std::unique_ptr<PictureFile> file_;
  int32_t result_;
};

// The picture writeBitmap writes, with finish() still to come.
template <int BITS_PER_PIXEL>
BegunPicture beginBitmap(const char* name, const Maze& maze, const uint8_t* palette);

// The picture Maze::saveMonochrome writes, with finish() still to come: the run writes it out
// to the disk while it solves the maze.
BegunPicture beginMonochrome(const char* name, const Maze& maze);

// Writes the maze as an uncompressed bottom-up BMP picture with BITS_PER_PIXEL (1 or 4) bits
// per position and the given palette of 2^BITS_PER_PIXEL entries, each cell code being its
// pixel's palette index. The pixel data is packed straight into the picture file's own block:
// for small pictures the whole bytes a row at a time, each row's partial last byte and its
// zero padding through writeByte; for large ones a block at a time on several threads. The
// headers and the palette go in as one block write.
template <int BITS_PER_PIXEL>
int32_t writeBitmap(const char* name, const Maze& maze, const uint8_t* palette);

}  // namespace laby
