// Character conversion for imports and catalogs. The typographic table maps what real
// manuals, Markdown files and package descriptions are full of (texinfo writes curly quotes
// and em dashes everywhere) to the ASCII a reader of the 1980s would have typed; the PC glyph
// table does the rest.
#include "base/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace base {
namespace {

// A code point and the ASCII text that stands for it ("" drops the character).
struct Typographic {
  char32_t cp;
  const char* ascii;
};

// Sorted by code point for the binary search. Besides quotes, dashes and blanks: the signs
// texinfo prints for results, output and expansions, in the ASCII that info files had before.
constexpr std::array<Typographic, 44> typographic = {{
    {0x00A0, " "}, {0x00A9, "(C)"}, {0x00AD, ""}, {0x00AE, "(R)"}, {0x00D7, "x"}, {0x2002, " "},
    {0x2003, " "}, {0x2004, " "}, {0x2005, " "}, {0x2006, " "}, {0x2007, " "}, {0x2008, " "}, {0x2009, " "},
    {0x200A, " "}, {0x200B, ""}, {0x200C, ""}, {0x200D, ""}, {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"},
    {0x2013, "-"}, {0x2014, "--"}, {0x2015, "--"}, {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"}, {0x201B, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2026, "..."}, {0x2032, "'"},
    {0x2033, "\""}, {0x2039, "<"}, {0x203A, ">"}, {0x2060, ""}, {0x2122, "(TM)"}, {0x21A6, "==>"},
    {0x21D2, "=>"}, {0x2212, "-"}, {0x22A3, "-|"}, {0x2605, "-!-"}, {0xFEFF, ""},
}};

const char* typographicForm(char32_t cp) {
  auto it = std::lower_bound(typographic.begin(), typographic.end(), cp,
                             [](const Typographic& t, char32_t c) { return t.cp < c; });
  return it != typographic.end() && it->cp == cp ? it->ascii : nullptr;
}

// Combining marks carry no glyph of their own; the letter before them stands for both.
bool combining(char32_t cp) { return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x20D0 && cp <= 0x20FF); }

void putCodePoint(std::string& out, char32_t cp, LineTally& tally) {
  if (const char* ascii = typographicForm(cp)) {
    out += ascii;
    return;
  }
  if (combining(cp)) return;
  if (cp < 0x20) {
    out.push_back('?');
    ++tally.bad;
    return;
  }
  int b = platform::unicodeToCp437(cp);
  // The PC glyphs on 0x01-0x1F are fine in a frame, except those on bytes that end or split
  // a line or read back as something else.
  if (b < 0 || b == 0 || b == '\t' || b == '\n' || b == '\r') {
    out.push_back('?');
    ++tally.unmapped;
    return;
  }
  out.push_back(static_cast<char>(b));
}

}  // namespace

std::size_t utf8Sequence(std::string_view bytes, std::size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(bytes[i]);
  std::size_t n = 0;
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > bytes.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(bytes[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool isUtf8(std::string_view bytes) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII runs are the common case; skip them without decoding.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8Sequence(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string frameLine(std::string_view line, Encoding encoding, LineTally& tally) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    auto b = static_cast<unsigned char>(line[i]);
    if (b == '\t') {
      out.append(8 - out.size() % 8, ' ');
      ++i;
      continue;
    }
    if (b >= 0x20 && b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b < 0x20) {
      out.push_back('?');
      ++tally.bad;
      ++i;
      continue;
    }
    char32_t cp = b;
    std::size_t n = 1;
    if (encoding == Encoding::utf8) {
      n = utf8Sequence(line, i, cp);
      if (n == 0) {
        out.push_back('?');
        ++tally.bad;
        ++i;
        continue;
      }
    } else if (encoding == Encoding::pc) {
      // 0xFF is the PC's no-break space; a frame record would read it as a field separator.
      out.push_back(b == 0xFF ? ' ' : static_cast<char>(b));
      ++i;
      continue;
    }
    putCodePoint(out, cp, tally);
    i += n;
  }
  return out;
}

std::string documentName(std::string_view name) {
  LineTally t;
  return frameLine(name, isUtf8(name) ? Encoding::utf8 : Encoding::pc, t);
}

std::string utf8Text(std::string_view frameBytes) { return platform::cp437ToUtf8(frameBytes); }

}  // namespace base
