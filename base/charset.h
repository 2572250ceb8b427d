// Text from outside (imported documents, catalogs) in the frame character set (code page
// 437). It comes as UTF-8, Latin-1 or PC bytes; frames hold PC bytes. Typographic punctuation
// becomes its ASCII form, characters without a glyph become "?" and are counted, never
// refused, so an import or a catalog always goes through and the user learns how much was
// lost. Frame source, which people write by hand, is read strictly instead: its reader names
// each character it cannot take.
//
// The bytes 0x00, tab, line feed and carriage return never reach a frame line: frame source
// could not carry them back (a NUL reads as a blank, the others end or split the line).
#pragma once

#include <string>
#include <string_view>

namespace base {

// How the bytes of a document are to be read.
enum class Encoding {
  utf8,    // UTF-8; a malformed sequence becomes "?" and counts as bad
  latin1,  // ISO 8859-1: every byte is the code point of the same number
  pc,      // code-page-437 bytes as they stand (DOS text files)
};

// What converting one line found.
struct LineTally {
  int unmapped = 0;  // characters with no glyph in the frame character set, now "?"
  int bad = 0;       // malformed UTF-8 sequences and control bytes, now "?"
};

// True when the bytes are well-formed UTF-8 (a byte-order mark included).
bool isUtf8(std::string_view bytes);

// The decoded length of the UTF-8 sequence at bytes[i] with its code point, or 0 when the
// bytes there are not well-formed UTF-8.
std::size_t utf8Sequence(std::string_view bytes, std::size_t i, char32_t& cp);

// One line (no line end in it) in frame bytes: tabs expanded to stops of 8 columns, curly
// quotes, dashes, ellipsis and unusual blanks as ASCII, and "?" for everything that has no
// glyph; tally counts what became "?". Control bytes other than tab become "?" (counted as
// bad); 0x7F is kept, since info files use it to quote names.
std::string frameLine(std::string_view line, Encoding encoding, LineTally& tally);

// A file name in frame bytes: a UTF-8 name converted, any other taken as PC bytes.
std::string documentName(std::string_view name);

// Frame bytes as UTF-8, the form frame source is written in.
std::string utf8Text(std::string_view frameBytes);

}  // namespace base
