// Code page 437 tables. The forward table is the PC's glyph set; the reverse lookup is a small
// sorted table built once from it, so that the two can never disagree.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace platform {
namespace {

constexpr std::array<char16_t, 256> glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Stand-ins, 16 bytes a line; a blank in the line-drawing table is "none". Box drawing,
// double lines included, becomes the single-line piece with the same arms; arrows and
// triangles become the arrows; blocks the solid block and shades the checkerboard; the few
// symbols the set has (degree, plus-minus, pi, pound) themselves. Letters lose their accents.
constexpr std::string_view lineDrawingLow =   // 0x00-0x1F
    "    `  ~        "
    "+,      -.+,m -.";
constexpr std::string_view asciiLow =
    " oO*****#o#*****"
    "><|!PS-|^v><L-^v";
constexpr std::string_view lineDrawingHigh =  // 0x80-0xFF
    "                "
    "            }   "
    "                "
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000"
    "   {            "
    " gzy    f~~     ";
constexpr std::string_view asciiHigh =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?" "?!<>"  // split: no trigraph
    ":%#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

static_assert(lineDrawingLow.size() == 32 && asciiLow.size() == 32);
static_assert(lineDrawingHigh.size() == 128 && asciiHigh.size() == 128);

struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 256> entries{};  // (code point, byte), sorted
  bool built = false;                                       // filled on first use
};

Reverse reverse;

void buildReverse() {
  for (std::size_t b = 0; b < 256; ++b) reverse.entries[b] = {glyphs[b], static_cast<uint8_t>(b)};
  // Byte 0 is shown as a blank but is not the blank's byte.
  reverse.entries[0] = {0, 0};
  std::sort(reverse.entries.begin(), reverse.entries.end());
  reverse.built = true;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t byte) { return glyphs[byte]; }

Cp437StandIn cp437StandIn(uint8_t byte) {
  Cp437StandIn s;
  if (byte >= 0x20 && byte < 0x7F) {
    s.ascii = static_cast<char>(byte);
  } else if (byte == 0x7F) {
    s.ascii = '#';  // the house
  } else {
    bool low = byte < 0x20;
    std::size_t i = low ? byte : byte - 0x80u;
    char d = low ? lineDrawingLow[i] : lineDrawingHigh[i];
    s.lineDrawing = d == ' ' ? 0 : d;
    s.ascii = low ? asciiLow[i] : asciiHigh[i];
  }
  return s;
}

int unicodeToCp437(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  if (!reverse.built) buildReverse();
  auto it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(), std::pair<char32_t, uint8_t>{codePoint, 0});
  if (it != reverse.entries.end() && it->first == codePoint) return it->second;
  return -1;
}

void appendUtf8(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Printable ASCII, most of any text, goes over a run at a time.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<uint8_t>(bytes[run]) >= 0x20 && static_cast<uint8_t>(bytes[run]) < 0x7F) ++run;
    out.append(bytes.data() + i, run - i);
    if (run == bytes.size()) break;
    char32_t cp = cp437ToUnicode(static_cast<uint8_t>(bytes[run]));
    char encoded[3];
    std::size_t n = 0;
    if (cp < 0x80) {
      encoded[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      encoded[n++] = static_cast<char>(0xC0 | (cp >> 6));
      encoded[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      encoded[n++] = static_cast<char>(0xE0 | (cp >> 12));
      encoded[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      encoded[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    out.append(encoded, n);
    i = run + 1;
  }
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  appendUtf8(out, bytes);
  return out;
}

}  // namespace platform
