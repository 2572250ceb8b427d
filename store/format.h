// The bytes of the textbase files, NAME.qtb and NAME.ndx, as one module: every program that
// writes or judges them (the server, the index, qlbase's builder and checker) goes through
// these codecs and constants, so that the layout is written down once.
//
// Numbers are little-endian and packed byte by byte, never by copying a struct. A .qtb file is
// a run of stored strings (a length byte L and exactly L bytes): the 32-byte file header (the
// version line and the counters line, 15 characters each), then frames. A frame begins with
// its header, a stored string of 16 bytes naming where its record line, mark run and text run
// lie. A .ndx file is a run of 949-byte buckets of 20 entries of 47 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// Little-endian numbers at p (reads take the bytes as they are; writes store the low bytes).
inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t get16(const uint8_t* p) { return static_cast<int16_t>(getU16(p)); }
inline int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void put16(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}
inline void put32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}
// The same, appended to out.
inline void append16(std::string& out, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}
inline void append32(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Stored strings.
inline constexpr std::size_t maxStored = 255;  // the most a length byte counts

// Appends text as one stored string, cut to maxStored bytes.
inline void appendStored(std::string& out, std::string_view text) {
  if (text.size() > maxStored) text = text.substr(0, maxStored);
  out.push_back(static_cast<char>(text.size()));
  out.append(text);
}
// The bytes one stored string of text takes in the file.
inline int64_t storedSize(std::string_view text) {
  return 1 + static_cast<int64_t>(text.size() < maxStored ? text.size() : maxStored);
}

// The file header of a .qtb: the version line and the counters line.
inline constexpr int32_t fileHeaderBytes = 32;
inline constexpr int32_t firstFrame = fileHeaderBytes;  // offset of every textbase's first frame
inline constexpr std::size_t headerLineLength = 15;     // each of its two lines
// The version the file header names: "VER " and the first three characters of "1.904".
inline constexpr std::string_view programVersion = "1.904";
inline constexpr std::string_view versionPrefix = "VER ";
inline constexpr std::string_view storedVersion = programVersion.substr(0, 3);

// "VER 1.9" padded with blanks to 15 characters.
std::string versionLine();
// "[" + a as 8 upper-case hexadecimal digits + "," + b as 4 + "]".
std::string countersLine(int32_t a, int16_t b);
// The 32 bytes of a new frame file's header, with both counters.
std::string fileHeader(int32_t counter1, int16_t counter2);

// The numbers of a counters line: characters 2 to 9 and 11 to 14 as hexadecimal (a line too
// short for a number, or one with a character that is no hexadecimal digit, gives 0 for it).
void readCounters(std::string_view line, int32_t& counter1, int16_t& counter2);

// A frame header. A fresh one names offset 1 for every run: that lies inside the file header,
// so it never names real data.
struct FrameHeader {
  int32_t markPos = 1;      // offset of the first mark line
  uint8_t markLines = 0;    // number of mark lines
  uint8_t buttonCount = 0;  // last button number given out in the frame
  int32_t recordPos = 1;    // offset of the record line
  int32_t textPos = 1;      // offset of the first text line
  int16_t textLines = 0;    // number of text lines

  bool operator==(const FrameHeader&) const = default;
};

inline constexpr int32_t headerBodyBytes = 16;   // the header's stored string
inline constexpr int32_t frameHeaderBytes = 17;     // with its length byte

// The 16 bytes of the header's stored string (what getHeader answers and writeHeader takes).
std::string headerBody(const FrameHeader& h);
// Appends the 17 bytes of the header as they stand in the file.
void appendFrameHeader(std::string& out, const FrameHeader& h);
// The header held in the 16 body bytes; bytes missing from a shorter body count as zero.
FrameHeader decodeHeader(std::string_view body);

// A mark line of a frame: a count byte, then up to 30 six-byte mark slots.
inline constexpr int slotsPerLine = 30;
inline constexpr int slotSize = 6;
// A frame header counts its mark lines in one byte.
inline constexpr int maxMarkLines = 255;
inline constexpr int maxMarks = maxMarkLines * slotsPerLine;

// The index: buckets of 949 bytes, bucket n at n * 949. A bucket holds the table size (int32,
// in every bucket), the number of the next overflow bucket (int32, -1 for none), the full flag
// (one byte: 1 once its 20th entry was filled), then 20 entries of 47 bytes: the length byte
// 40, the key padded with zero bytes to 40, the 6-byte value (a frame address).
inline constexpr int32_t bucketBytes = 949;
inline constexpr int32_t entryBytes = 47;
inline constexpr int entriesPerBucket = 20;
inline constexpr int hashKeyLength = 40;
inline constexpr std::size_t bucketNextAt = 4;     // the next bucket's number
inline constexpr std::size_t bucketFullAt = 8;     // the full flag
inline constexpr std::size_t bucketEntriesAt = 9;  // the first entry
inline constexpr std::size_t entryKeyAt = 1;       // an entry's key
inline constexpr std::size_t entryValueAt = 1 + hashKeyLength;  // its value

}  // namespace store
