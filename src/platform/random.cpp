/*
 * Reads the system clock for a seed, equal within one second.
 */
#include "platform/random.h"

#include <ctime>

namespace laby {

uint32_t clockSeed() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace laby
