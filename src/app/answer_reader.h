#pragma once

#include <cstdint>
#include <cstdio>

namespace laby {

// Reads one answer of the dialogue as scanf's "%d" would: white space (line ends included)
// is skipped, then an optional sign and decimal digits are taken; the first other character
// stays in the stream for the next read.
//
// Unlike scanf, a number outside the signed 32-bit range is a failed read (its digits are
// consumed all the same). A failed read (no digits, end of input, out of range) answers
// false and sets `value` to 0, which no size accepts.
bool readAnswer(std::FILE* input, int32_t& value);

}  // namespace laby
