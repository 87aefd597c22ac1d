#pragma once

#include <cstdint>

namespace laby {

// Results of the maze operations. Zero is success; each failure has its own value so that
// the run can tell the user what went wrong.
constexpr int32_t RESULT_OK = 0;
// The size breaks the size rule (generation, solving), or the goal cannot be reached.
constexpr int32_t RESULT_BAD_SIZE = -1;
constexpr int32_t RESULT_NO_PATH = -1;
// The start or the goal of the path is not a passage.
constexpr int32_t RESULT_BLOCKED_END = -2;
// The size passes the size rule but has more positions than a 32-bit index can number.
constexpr int32_t RESULT_TOO_LARGE = -3;
// Storage for the grid or for an operation's working data could not be obtained.
constexpr int32_t RESULT_NO_MEMORY = -4;

}  // namespace laby
