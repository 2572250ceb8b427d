// Frame source: the textual form from which qlbase builds textbases, and into which it dumps
// them. This module reads source text into plain frame records and reports every problem with
// file, line and column; it does no file I/O of its own (the caller hands it a reader), so the
// builder, the dump round trip and the fuzzer all parse through the same code.
//
// The language, line by line (directives are recognised only at the start of a line, and only
// these words followed by a blank or the end of the line; every other line is frame text):
//   #O name                       Owner Name of the frames that follow
//   #F name                       starts a frame of that Frame Name; one empty line directly after
//                                 it is a separator, not text
//   #IN file                      includes another source file, relative to the including file
//   #R line col span endCol word  an XRef mark over that region, registered as "R" + word
//   #B line col span endCol target [id]
//                                 a button over that rectangle leading to the frame named target
//   #H line col span endCol colour [RECT]
//                                 a hilite of colour 1 to 64 over running text, or a rectangle
//   #REF word                     registers "R" + word for the frame itself, without a mark
//   #SET Field Name = value       sets a field of the frame (Background, Home Name, Security, ...)
//   #SETHEX Field Name = 00 41    the same with the value as hexadecimal bytes (for bytes that
//                                 cannot be typed, such as those of generated Button Names)
//   #DEFAULT Field Name = value   the same for every frame that follows (an empty value ends it);
//                                 a #SET in the frame wins
//   #T text                       a text line taken literally (for text that looks like a directive)
//   #WRAP                         the frame's paragraphs are reflowed to the reader's window (its
//                                 Wrap flag, kept as the first word "Wrap" of its Misc field)
//   #MARKUP ON | OFF              inline marks in the text lines of this file (off at the start of
//                                 every file, so that copied catalog text is never misread):
//                                   [[text]]            XRef over text, word = text
//                                   [[text|word]]       XRef over text under another word
//                                   [[text->Target]]    button over text leading to frame Target
//                                   [[text#N]]          text hilite of colour N over text
//                                   \[[                 two literal brackets
// Lines and columns of marks are 1-based frame text positions (column 0 with span 0 and end
// column 0 is the whole-line XRef). Files are UTF-8 when they decode as UTF-8 (a byte-order mark
// is skipped), otherwise code-page-437 bytes; lines end with LF or CR LF.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/protocol.h"
#include "textbase/marks.h"

namespace qlbase {

// A place in the source, for messages.
struct SourcePlace {
  std::string file;  // the file as named (the top file as given, includes as resolved)
  int line = 0;      // 1-based line
  int column = 0;    // 1-based column in characters, 0 when the whole line is meant
};

// One problem found in the source.
struct Diagnostic {
  SourcePlace place;
  std::string message;
};

// The kinds of marks are the marks table's own.
using textbase::markButton;
using textbase::markHilite;
using textbase::markXRef;

// A mark as written in the source.
struct SourceMark {
  int kind = markXRef;     // markButton, markXRef or markHilite
  int line = 0;            // start line, 1-based
  int column = 0;          // start column, 1-based (0 only for the whole-line XRef)
  int span = 0;            // end line - start line
  int endColumn = 0;       // end column, inclusive
  int colour = 0;          // hilite colour number 1 to 64
  bool rectangle = false;  // hilite over a rectangle instead of running text
  int id = 0;              // button number asked for by a dump; 0 = the next number
  std::string word;        // XRef: the reference word; button: the target's Frame Name
  SourcePlace place;       // where the mark was written
};

// A field set with #SET.
struct SourceField {
  std::string name;   // field name as written (matched against the template later)
  std::string value;  // the value, code-page-437 bytes
  SourcePlace place;
};

// A reference registered with #REF.
struct SourceRef {
  std::string word;
  SourcePlace place;
};

// One frame of the source.
struct SourceFrame {
  std::string name;                 // Frame Name
  std::string owner;                // Owner Name in force at its #F line
  std::vector<SourceField> fields;  // #DEFAULT fields in force, then the #SET lines in order
  std::vector<std::string> text;    // text lines, code-page-437 bytes, trailing empty lines dropped
  std::vector<SourceMark> marks;    // marks in the order written (their mark numbers)
  std::vector<SourceRef> refs;      // #REF words
  bool wrap = false;                // #WRAP: the Wrap flag is set
  SourcePlace place;                // the #F line
};

// Reads the file at path into bytes; false when it cannot be read, with bytes holding why when
// the reader knows (empty otherwise).
using SourceReader = std::function<bool(const std::string& path, std::string& bytes)>;

// Longest text line a frame may hold: the reader, the editor and check use the same limit,
// since a longer line would be cut when it is read back.
inline constexpr std::size_t maxTextLine = store::lineLimit;

// Longest Frame Name: an "F" key keeps 40 characters with its kind letter.
inline constexpr std::size_t maxFrameName = 39;

// Parses the source file at path and everything it includes. Frames are appended to frames in
// source order and every problem to errors; the result is true when there were none.
bool parseSource(const std::string& path, const SourceReader& read, std::vector<SourceFrame>& frames,
                 std::vector<Diagnostic>& errors);

// Receives each frame as soon as the source has said all of it, in source order. The sink may
// move out of the frame what it keeps; the parser makes the next frame in what is left, so
// that a sink that keeps little makes a parse that allocates little.
using FrameSink = std::function<void(SourceFrame& frame)>;

// Reads the file at path piece by piece: take receives its bytes in order, in pieces of any
// size. False when the file cannot be read whole, with problem holding why when the reader
// knows (empty otherwise). A parse that reads this way need not hold a file whole.
using SourcePieces = std::function<bool(const std::string& path, const std::function<void(std::string_view piece)>& take,
                                        std::string& problem)>;

// What a parse found out about its files (by path as resolved: whether each is UTF-8), for
// a second parse of the same source, which then reads each file once, never twice.
using SourceFiles = std::map<std::string, bool>;

// parseSource handing each frame to sink instead of keeping it, and reading the files piece
// by piece. With files, what is known of them is taken from it and what is found out added
// to it. With withText false the frames come without their text lines (which are read and
// checked all the same), for a reader that needs everything else.
bool parseSourceFrames(const std::string& path, const SourcePieces& read, const FrameSink& sink,
                       std::vector<Diagnostic>& errors, SourceFiles* files = nullptr, bool withText = true);

// The directory part of a path including its last "/" (empty when it has none); includes are
// resolved against it.
std::string directoryPart(const std::string& path);

// "file:line:column: message", the form every qlbase message takes.
std::string formatDiagnostic(const Diagnostic& d);

}  // namespace qlbase
