#include "maze/pillar_sides.h"

#include <new>

namespace laby {

bool PillarSides::reserve(int32_t width, int32_t height) {
  columns_ = static_cast<size_t>(width) / 2 + 1;
  const size_t pillars = columns_ * (static_cast<size_t>(height) / 2 + 1);
  words_.reset(new (std::nothrow) uint64_t[(pillars + PER_WORD - 1) / PER_WORD]());
  return words_ != nullptr;
}

}  // namespace laby
