/*
 * Reserves the registry's room, turning either exception caught into false, which generation
 * reports as RESULT_NO_MEMORY.
 */
#include "maze/zone_map.h"

#include <new>
#include <stdexcept>

namespace laby {

bool ZoneMap::reserve(int32_t zones) {
  try {
    parents_.reserve(static_cast<size_t>(zones));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace laby
