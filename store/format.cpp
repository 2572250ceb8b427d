// The codecs of the textbase files' fields. Decoding never reads past what it is given: a
// short header body reads as zero bytes, a short counters line as zero counters.
#include "store/format.h"

#include <array>

#include "base/strings.h"

namespace store {
namespace {

// Hexadecimal digits as a number; 0 when a character is no digit (parse errors are ignored).
int32_t hexValue(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return 0;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

}  // namespace

std::string versionLine() {
  std::string line = std::string(versionPrefix) + std::string(storedVersion);
  line.resize(headerLineLength, ' ');
  return line;
}

std::string countersLine(int32_t a, int16_t b) {
  return "[" + base::hexText(a, 8) + "," + base::hexText(b, 4) + "]";
}

std::string fileHeader(int32_t counter1, int16_t counter2) {
  std::string out;
  appendStored(out, versionLine());
  appendStored(out, countersLine(counter1, counter2));
  return out;
}

void readCounters(std::string_view line, int32_t& counter1, int16_t& counter2) {
  counter1 = line.size() >= 9 ? hexValue(line.substr(1, 8)) : 0;
  counter2 = line.size() >= 14 ? static_cast<int16_t>(hexValue(line.substr(10, 4))) : 0;
}

void appendFrameHeader(std::string& out, const FrameHeader& h) {
  out.push_back(static_cast<char>(headerBodyBytes));
  append32(out, h.markPos);
  out.push_back(static_cast<char>(h.markLines));
  out.push_back(static_cast<char>(h.buttonCount));
  append32(out, h.recordPos);
  append32(out, h.textPos);
  append16(out, h.textLines);
}

std::string headerBody(const FrameHeader& h) {
  std::string out;
  appendFrameHeader(out, h);
  return out.substr(1);
}

FrameHeader decodeHeader(std::string_view body) {
  std::array<uint8_t, headerBodyBytes> b{};
  for (std::size_t i = 0; i < b.size() && i < body.size(); ++i) b[i] = static_cast<uint8_t>(body[i]);
  FrameHeader h;
  h.markPos = get32(&b[0]);
  h.markLines = b[4];
  h.buttonCount = b[5];
  h.recordPos = get32(&b[6]);
  h.textPos = get32(&b[10]);
  h.textLines = get16(&b[14]);
  return h;
}

}  // namespace store
