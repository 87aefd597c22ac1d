#include "maze/position_set.h"

#include <new>

namespace laby {

bool PositionSet::reserve(size_t positions) {
  words_.reset(new (std::nothrow) uint64_t[(positions + BITS - 1) / BITS]());
  return words_ != nullptr;
}

}  // namespace laby
