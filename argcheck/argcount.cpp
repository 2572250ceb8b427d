// Argument count test. No state: the result follows from the command line alone.
#include "argcheck/argcount.h"

namespace argcheck {
namespace {

// Compares the number stated by the first word of the command line with how many words follow it.
// exitCode drives this: firstWord cuts out the count, statedCount turns it into 16 bits, and
// wordCount tallies the whole tail, count included. Both word functions split through isBlank,
// whose unsigned cast keeps bytes from 0x80 up inside words.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string commandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    // Argument boundaries are lost here: "a b" passed as one argument later counts as two words,
    // an empty one as none.
    tail += argv[i] ? argv[i] : "";
  }
  return tail;
}

int wordCount(std::string_view text) {
  int count = 0;
  bool inWord = false;
  for (char c : text) {
    if (isBlank(c)) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++count;
    }
  }
  return count;
}

std::string firstWord(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !isBlank(text[j])) ++j;
  return std::string(text.substr(i, j - i));
}

int16_t statedCount(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return 0;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (hex) {
      const int d = hexDigit(text[i]);
      if (d < 0) return 0;
      value = value * 16 + static_cast<uint64_t>(d);
      // Checking after each digit keeps value far from 64-bit overflow, however long the text.
      if (value > 0xFFFFFFFFu) return 0;
    } else {
      if (text[i] < '0' || text[i] > '9') return 0;
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
      if (value >= 2147483648u) return 0;
    }
  }
  auto bits = static_cast<uint32_t>(value);
  // Unsigned negation wraps, so "-1" becomes 0xFFFFFFFF and returns -1, as "$FFFF" does.
  if (negative) bits = 0u - bits;
  return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFFu));
}

int exitCode(std::string_view tail) {
  // The stated count plus the count itself, in 16 bits as the test has always worked.
  const auto expected = static_cast<int16_t>(static_cast<uint16_t>(statedCount(firstWord(tail))) + 1u);
  // "2 a b" has 3 words and expects 3, giving 0; an empty tail has 0 but expects 1, giving 1.
  return wordCount(tail) == expected ? 0 : 1;
}

}  // namespace argcheck
