/*
 * Obtains the parents and ranks of all zones up front, before the first create().
 */
#include "generation/zone_map.h"

#include "platform/large_block.h"

namespace laby {

bool ZoneMap::reserve(int32_t zones) {
  parents_ = obtainLargeBlock<int32_t>(static_cast<size_t>(zones));
  ranks_ = obtainLargeBlock<uint8_t>(static_cast<size_t>(zones));
  size_ = 0;
  // Either block alone can be refused.
  return parents_ != nullptr && ranks_ != nullptr;
}

}  // namespace laby
