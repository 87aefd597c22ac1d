/*
 * Parses a signed decimal number by hand, one character at a time, so that an overlong number is
 * still read to its last digit before it is refused.
 */
#include "app/answer_reader.h"

namespace laby {

namespace {

bool isBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

bool readAnswer(std::FILE* input, int32_t& value) {
  value = 0;
  int c = std::getc(input);
  while (isBlank(c)) c = std::getc(input);

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::getc(input);
  }
  if (!isDigit(c)) {
    if (c != EOF) std::ungetc(c, input);
    return false;
  }

  // The magnitude of a negative answer may reach 2^31, one more than a positive one's.
  constexpr int64_t LIMIT = static_cast<int64_t>(INT32_MAX) + 1;
  int64_t magnitude = 0;
  bool inRange = true;
  while (isDigit(c)) {
    if (inRange) {
      magnitude = magnitude * 10 + (c - '0');
      // Once past the limit, no more digits are added, so the magnitude stays below 2^31 * 10 + 10
      // and cannot overflow 64 bits.
      inRange = magnitude <= LIMIT;
    }
    c = std::getc(input);
  }
  if (c != EOF) std::ungetc(c, input);

  // 2147483648 is refused here, while -2147483648 passes.
  if (!inRange || (!negative && magnitude == LIMIT)) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace laby
