// The PC character set (code page 437) and its Unicode equivalents. Frames hold code-page-437
// bytes; the terminal shows Unicode, and frame sources may be written in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point shown for a code-page-437 byte: 0x20-0x7E are ASCII, 0x01-0x1F and 0x7F
// are the PC's graphic glyphs, 0x00 is shown as a blank.
char32_t cp437ToUnicode(uint8_t byte);

// The code-page-437 byte for a code point, or -1 when the character has no form there. ASCII
// control characters other than the graphic glyphs' code points map to themselves.
int unicodeToCp437(char32_t codePoint);

// What stands in for a code-page-437 character on a terminal that cannot show it (a locale
// whose character set is not UTF-8): the line-drawing character of the same shape, named as on
// the VT100 ('q' the horizontal line, 'l' the top left corner, ',' the left arrow; 0 when there
// is none), and a printable ASCII character for terminals without that one. Each takes one
// column, as the character does, so that nothing on the screen moves. ASCII stands for itself.
struct Cp437StandIn {
  char lineDrawing = 0;
  char ascii = ' ';
};

Cp437StandIn cp437StandIn(uint8_t byte);

// Frame bytes as UTF-8, one code point per byte (cp437ToUnicode), the form frame source,
// dumps and the full-text index hold them in; appendUtf8 adds them to the end of out.
std::string cp437ToUtf8(std::string_view bytes);
void appendUtf8(std::string& out, std::string_view bytes);

}  // namespace platform
