// Frame source reader. Text is converted to code-page-437 bytes as it is read, so everything
// after this module sees what a frame will hold. Every limit that the textbase imposes on a
// frame (line length, mark slot byte ranges, line numbers inside the frame) is checked here,
// where the author's file and line are still known.
#include "qlbase/source.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/charset.h"
#include "base/strings.h"
#include "platform/cp437.h"

namespace qlbase {
namespace {

// The state of one file being read.
struct FileState {
  std::string path;     // as resolved
  bool markup = false;  // inline marks recognised
  int utf8 = -1;        // the file decodes as UTF-8: 1, 0, or -1 while not yet known (a file
                        //   of ASCII alone never needs to know)
  int lineNo = 0;       // the line being read
  std::string carry;    // the start of a line that the piece before ended in
  SourcePlace at;       // the line being read, for messages
};

struct Parser {
  const SourcePieces* read = nullptr;
  const FrameSink* sink = nullptr;
  std::vector<Diagnostic>* errors = nullptr;
  SourceFiles* files = nullptr;            // what is known of files from a parse before
  std::vector<std::string> includeStack;  // files being read, for cycle detection
  std::string owner;                       // Owner Name in force
  std::vector<SourceField> defaults;       // #DEFAULT fields in force, applied to each new frame
  SourceFrame frame;                       // the frame being read, while inFrame
  bool inFrame = false;                    // a #F has been read
  bool separatorPending = false;           // the first line of text after #F (its directives
                                           //   between) may be the separator
  bool keepText = true;                    // frames are handed on with their text lines
  std::size_t lines = 0;                   // without them: the text lines of the frame so far,
  std::size_t filled = 0;                  //   and up to its last line that holds something
  std::size_t lastLines = 0;               // text lines and marks of the frame before: frames
  std::size_t lastMarks = 0;               //   of one source tend to be alike
  // What frames handed on left behind: a line or a mark is made in storage a frame before
  // used, so that a sink that keeps nothing costs no allocation a line.
  std::vector<std::string> spareLines;
  std::vector<SourceMark> spareMarks;
  std::string decoded;                     // the line being read, when it had to be decoded
};

void error(Parser& p, const SourcePlace& place, const std::string& message) {
  p.errors->push_back(Diagnostic{place, message});
}

// True when no byte of the run has its high bit set. The bytes are gathered 32 at a time into
// one word and looked at once at the end, since nearly every line is ASCII all through; the
// last few bytes of a run of 8 or more are taken by one load that overlaps the bytes before.
bool isAscii(std::string_view run) {
  const char* p = run.data();
  const std::size_t n = run.size();
  auto word = [p](std::size_t at) {
    uint64_t w = 0;
    std::memcpy(&w, p + at, sizeof w);
    return w;
  };
  uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) bits |= word(i) | word(i + 8) | word(i + 16) | word(i + 24);
  for (; i + 8 <= n; i += 8) bits |= word(i);
  if (i < n && n >= 8) {
    bits |= word(n - 8);
  } else {
    for (; i < n; ++i) bits |= static_cast<unsigned char>(p[i]);
  }
  return (bits & 0x8080808080808080ull) == 0;
}

// Whether bytes handed over piece by piece decode as UTF-8; a sequence may be cut between
// two pieces.
struct Utf8Check {
  bool valid = true;
  std::string cut;  // the start of a sequence the piece before ended in
};

// The length of the sequence that the byte b starts; 0 when none starts with it.
std::size_t sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

void checkUtf8(Utf8Check& c, std::string_view piece) {
  char32_t cp = 0;
  std::size_t i = 0;
  while (c.valid && !c.cut.empty() && i < piece.size()) {
    c.cut.push_back(piece[i++]);
    if (c.cut.size() < sequenceLength(static_cast<unsigned char>(c.cut[0]))) continue;
    c.valid = base::utf8Sequence(c.cut, 0, cp) == c.cut.size();
    c.cut.clear();
  }
  while (c.valid && i < piece.size()) {
    // Runs of plain ASCII are skipped in blocks of eight; only the rest is decoded.
    if (i + 8 <= piece.size() && isAscii(piece.substr(i, 8))) {
      i += 8;
      continue;
    }
    const std::size_t n = sequenceLength(static_cast<unsigned char>(piece[i]));
    if (n > 1 && i + n > piece.size()) {
      c.cut.assign(piece.substr(i));
      break;
    }
    c.valid = n != 0 && base::utf8Sequence(piece, i, cp) == n;
    i += n;
  }
}

// One line of a UTF-8 file that holds more than ASCII, as code-page-437 bytes, into line;
// unmappable characters are reported and become "?".
void decodeLine(Parser& p, const std::string& path, int lineNo, std::string_view bytes, std::string& line) {
  line.clear();
  int column = 1;
  for (std::size_t i = 0; i < bytes.size(); ++column) {
    char32_t cp = static_cast<unsigned char>(bytes[i]);
    i += base::utf8Sequence(bytes, i, cp);
    int b = platform::unicodeToCp437(cp);
    if (b < 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      error(p, SourcePlace{path, lineNo, column}, std::string("character ") + hex + " has no form in the PC character set");
      b = '?';
    }
    line.push_back(static_cast<char>(b));
  }
}

// s without the blanks at either end.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The directive word of a line ("#F" for "#F name"), or empty when the line is text; rest
// receives the line's text after the word.
std::string_view directiveOf(std::string_view line, std::string_view& rest) {
  static constexpr std::string_view known[] = {"#O",      "#F",   "#IN",      "#R", "#B",      "#H",   "#REF",
                                               "#SETHEX", "#SET", "#DEFAULT", "#T", "#MARKUP", "#WRAP"};
  if (line.empty() || line[0] != '#') return {};
  for (std::string_view word : known) {
    std::size_t n = word.size();
    if (line.compare(0, n, word) == 0 && (line.size() == n || line[n] == ' ')) {
      rest = line.substr(std::min(line.size(), n + 1));
      return word;
    }
  }
  return {};
}

// Reads a decimal number token from s at pos; false when there is none.
bool numberToken(std::string_view s, std::size_t& pos, long& value) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  std::size_t start = pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) negative = s[pos++] == '-';
  std::size_t digits = pos;
  long v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    if (v < 100000000) v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == digits || (pos < s.size() && s[pos] != ' ')) {
    pos = start;
    return false;
  }
  value = negative ? -v : v;
  return true;
}

SourceFrame* currentFrame(Parser& p) { return p.inFrame ? &p.frame : nullptr; }

// A text line in storage a frame handed on before left, or a new one; empty either way.
std::string takeLine(Parser& p) {
  if (p.spareLines.empty()) return {};
  std::string line = std::move(p.spareLines.back());
  p.spareLines.pop_back();
  line.clear();
  return line;
}

// A mark with every field as a new one has them, its strings in storage a frame handed on
// before left when there is some.
SourceMark takeMark(Parser& p) {
  SourceMark m;
  if (!p.spareMarks.empty()) {
    SourceMark& spare = p.spareMarks.back();
    m.word = std::move(spare.word);
    m.place.file = std::move(spare.place.file);
    p.spareMarks.pop_back();
    m.word.clear();
  }
  return m;
}

// Checks the byte ranges a mark slot can hold; reports and returns false when they are exceeded.
bool checkMarkRanges(Parser& p, const SourceMark& m) {
  const SourcePlace& at = m.place;
  if (m.line < 1 || m.line > 32767) {
    error(p, at, "mark line must be 1 to 32767");
    return false;
  }
  int leastColumn = (m.kind == markXRef) ? 0 : 1;
  if (m.column < leastColumn || m.column > 127) {
    error(p, at, m.kind == markXRef ? "mark start column must be 0 to 127" : "mark start column must be 1 to 127");
    return false;
  }
  if (m.span < 0 || m.span > 255) {
    error(p, at, "mark line span must be 0 to 255");
    return false;
  }
  if (m.endColumn < 0 || m.endColumn > 255) {
    error(p, at, "mark end column must be 0 to 255");
    return false;
  }
  if (m.kind == markHilite && (m.colour < 1 || m.colour > 64)) {
    error(p, at, "hilite colour must be 1 to 64");
    return false;
  }
  if (m.kind == markButton && m.id != 0 && (m.id < 1 || m.id > 255)) {
    error(p, at, "button number must be 1 to 255");
    return false;
  }
  return true;
}

// Hands a checked mark to frame f, or leaves its storage for the next.
void keepMark(Parser& p, SourceFrame* f, SourceMark& m) {
  if (f != nullptr && checkMarkRanges(p, m)) {
    f->marks.push_back(std::move(m));
  } else {
    p.spareMarks.push_back(std::move(m));
  }
}

// #R, #B and #H: four numbers, then the kind's own arguments.
void markDirective(Parser& p, std::string_view word, std::string_view rest, const SourcePlace& at) {
  SourceFrame* f = currentFrame(p);
  if (f == nullptr) {
    error(p, at, std::string(word) + " outside a frame");
    return;
  }
  std::size_t pos = 0;
  long n[4] = {0, 0, 0, 0};
  for (long& v : n) {
    if (!numberToken(rest, pos, v)) {
      error(p, at, std::string(word) + " needs line, column, span and end column");
      return;
    }
  }
  SourceMark m = takeMark(p);
  m.line = static_cast<int>(std::clamp(n[0], -1L, 99999L));
  m.column = static_cast<int>(std::clamp(n[1], -1L, 99999L));
  m.span = static_cast<int>(std::clamp(n[2], -1L, 99999L));
  m.endColumn = static_cast<int>(std::clamp(n[3], -1L, 99999L));
  m.place = at;
  std::string_view args = trimmed(rest.substr(pos));
  if (word == "#R") {
    m.kind = markXRef;
    m.word.assign(args);
    if (m.word.empty()) {
      error(p, at, "#R needs a reference word");
      p.spareMarks.push_back(std::move(m));
      return;
    }
  } else if (word == "#B") {
    m.kind = markButton;
    std::size_t atSign = args.rfind(" @");
    if (atSign != std::string_view::npos) {
      std::size_t q = atSign + 2;
      long id = 0;
      if (!numberToken(args, q, id) || q != args.size()) {
        error(p, at, "#B button number must follow @");
        p.spareMarks.push_back(std::move(m));
        return;
      }
      m.id = static_cast<int>(std::clamp(id, -1L, 999L));
      args = trimmed(args.substr(0, atSign));
    }
    m.word.assign(args);
    if (m.word.empty()) {
      error(p, at, "#B needs a target frame name");
      p.spareMarks.push_back(std::move(m));
      return;
    }
  } else {
    m.kind = markHilite;
    std::size_t q = 0;
    long colour = 0;
    if (!numberToken(args, q, colour)) {
      error(p, at, "#H needs a colour number");
      p.spareMarks.push_back(std::move(m));
      return;
    }
    m.colour = static_cast<int>(std::clamp(colour, -1L, 999L));
    std::string_view tail = trimmed(args.substr(q));
    if (tail == "RECT") {
      m.rectangle = true;
    } else if (!tail.empty()) {
      error(p, at, "#H takes RECT or nothing after the colour");
      p.spareMarks.push_back(std::move(m));
      return;
    }
  }
  keepMark(p, f, m);
}

// Inline marks of one text line: out receives the line without the markup. The line is
// scanned once, from one "[" to the next.
void inlineMarks(Parser& p, std::string_view line, const SourcePlace& at, int textLine, std::string& out) {
  SourceFrame* f = currentFrame(p);
  constexpr auto npos = std::string_view::npos;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t open = line.find('[', i);
    while (open != npos && (open + 1 >= line.size() || line[open + 1] != '[')) open = line.find('[', open + 1);
    if (open == npos) {
      out.append(line.substr(i));
      break;
    }
    if (open > i && line[open - 1] == '\\') {
      // "\[[" stands for the two brackets themselves.
      out.append(line.substr(i, open - 1 - i));
      out += "[[";
      i = open + 2;
      continue;
    }
    out.append(line.substr(i, open - i));
    i = open;
    const int column = static_cast<int>(i) + 1;
    std::size_t close = line.find("]]", i + 2);
    if (close == npos) {
      error(p, SourcePlace{at.file, at.line, column}, "[[ without ]]");
      out.append(line.substr(i));
      break;
    }
    std::string_view inner = line.substr(i + 2, close - i - 2);
    i = close + 2;
    SourceMark m = takeMark(p);
    m.place = at;
    m.place.column = column;
    std::string_view visible = inner;
    std::size_t arrow = inner.find("->");
    std::size_t bar = inner.find('|');
    std::size_t hash = inner.rfind('#');
    if (arrow != npos) {
      m.kind = markButton;
      visible = inner.substr(0, arrow);
      m.word.assign(trimmed(inner.substr(arrow + 2)));
      if (m.word.empty()) error(p, m.place, "button without a target");
    } else if (bar != npos) {
      m.kind = markXRef;
      visible = inner.substr(0, bar);
      m.word.assign(trimmed(inner.substr(bar + 1)));
      if (m.word.empty()) error(p, m.place, "reference without a word");
    } else if (hash != npos && hash + 1 < inner.size() && inner.find_first_not_of("0123456789", hash + 1) == npos) {
      m.kind = markHilite;
      visible = inner.substr(0, hash);
      // The colour is read from its first four digits; the range check refuses what is left.
      m.colour = 0;
      for (char c : inner.substr(hash + 1, 4)) m.colour = m.colour * 10 + (c - '0');
    } else {
      m.kind = markXRef;
      m.word.assign(trimmed(inner));
    }
    if (visible.empty()) {
      error(p, m.place, "inline mark over no text");
      p.spareMarks.push_back(std::move(m));
      continue;
    }
    m.line = textLine;
    m.column = static_cast<int>(out.size()) + 1;
    m.span = 0;
    m.endColumn = static_cast<int>(out.size() + visible.size());
    out.append(visible);
    keepMark(p, f, m);
  }
}

// Ends the frame being read and hands it on; its storage is kept for the frames after it.
void finishFrame(Parser& p) {
  SourceFrame* f = currentFrame(p);
  if (f == nullptr) return;
  while (!f->text.empty() && f->text.back().empty()) {
    p.spareLines.push_back(std::move(f->text.back()));
    f->text.pop_back();
  }
  int lines = static_cast<int>(p.keepText ? f->text.size() : p.filled);
  for (const SourceMark& m : f->marks) {
    if (m.line + m.span > lines) error(p, m.place, "mark reaches past the last text line of frame " + f->name);
  }
  p.inFrame = false;
  p.lastLines = f->text.size();
  p.lastMarks = f->marks.size();
  (*p.sink)(*f);
  // Whatever the sink left (all of it, when it moved nothing out) is storage for the next frame.
  for (std::string& line : f->text) p.spareLines.push_back(std::move(line));
  for (SourceMark& m : f->marks) p.spareMarks.push_back(std::move(m));
  f->text.clear();
  f->marks.clear();
  f->fields.clear();
  f->refs.clear();
  f->name.clear();
  f->owner.clear();
  f->wrap = false;
  p.lines = 0;
  p.filled = 0;
}

void parseFile(Parser& p, const std::string& path, const SourcePlace& includedFrom);

void textLine(Parser& p, FileState& fs, std::string_view line, const SourcePlace& at) {
  SourceFrame* f = currentFrame(p);
  if (p.separatorPending) {
    p.separatorPending = false;
    if (line.empty()) return;
  }
  if (f == nullptr) {
    if (!trimmed(line).empty()) error(p, at, "text before the first #F");
    return;
  }
  const std::size_t count = p.keepText ? f->text.size() : p.lines;
  // Without the text kept, a line is made only where markup changes it, to find its marks;
  // a plain line is only counted and measured.
  const bool made = fs.markup || p.keepText;
  std::string text = made ? takeLine(p) : std::string();
  std::size_t size = line.size();
  if (fs.markup) {
    inlineMarks(p, line, at, static_cast<int>(count) + 1, text);
    size = text.size();
  } else if (p.keepText) {
    text.assign(line);
  }
  if (size > maxTextLine) {
    error(p, at, "text line longer than " + std::to_string(maxTextLine) + " characters");
    size = maxTextLine;
    if (text.size() > size) text.resize(size);
  }
  if (count >= 32767) {
    error(p, at, "frame " + f->name + " has more than 32767 text lines");
    if (made) p.spareLines.push_back(std::move(text));
    return;
  }
  if (p.keepText) {
    f->text.push_back(std::move(text));
    return;
  }
  if (made) p.spareLines.push_back(std::move(text));
  ++p.lines;
  if (size > 0) p.filled = p.lines;
}

void directive(Parser& p, FileState& fs, std::string_view word, std::string_view restView, const SourcePlace& at) {
  if (word == "#T") {
    textLine(p, fs, restView, at);
    return;
  }
  // The one empty line after #F is a separator whether the frame's directives (#SET, #REF,
  // #WRAP, ...) stand before it or after it; an included file's lines are its own.
  if (word == "#IN") p.separatorPending = false;
  if (word == "#R" || word == "#B" || word == "#H") {
    markDirective(p, word, restView, at);
    return;
  }
  if (word == "#F") {
    finishFrame(p);
    std::string_view name = trimmed(restView);
    if (name.empty()) {
      error(p, at, "#F needs a frame name");
      name = "?";
    } else if (name.size() > maxFrameName) {
      error(p, at, "frame name longer than " + std::to_string(maxFrameName) + " characters");
    }
    // The frame's storage is what the frame before left, emptied; room for as many lines and
    // marks as that one took saves growing the lists line by line.
    SourceFrame& f = p.frame;
    f.name.assign(name);
    f.owner = p.owner;
    f.place = at;
    f.fields = p.defaults;
    f.text.reserve(std::min<std::size_t>(p.lastLines, 256));
    f.marks.reserve(std::min<std::size_t>(p.lastMarks, 64));
    p.inFrame = true;
    p.separatorPending = true;
    return;
  }
  std::string rest(trimmed(restView));
  if (word == "#O") {
    p.owner = rest;
  } else if (word == "#IN") {
    if (rest.empty()) {
      error(p, at, "#IN needs a file name");
      return;
    }
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    std::string target = rest[0] == '/' ? rest : directoryPart(fs.path) + rest;
    parseFile(p, target, at);
  } else if (word == "#REF") {
    SourceFrame* f = currentFrame(p);
    if (f == nullptr) {
      error(p, at, "#REF outside a frame");
    } else if (rest.empty()) {
      error(p, at, "#REF needs a word");
    } else {
      f->refs.push_back(SourceRef{rest, at});
    }
  } else if (word == "#SET") {
    SourceFrame* f = currentFrame(p);
    std::size_t eq = rest.find('=');
    if (f == nullptr) {
      error(p, at, "#SET outside a frame");
    } else if (eq == std::string::npos) {
      error(p, at, "#SET needs a field name, = and a value");
    } else {
      SourceField field{rest.substr(0, eq), rest.substr(eq + 1), at};
      base::trimBlanks(field.name);
      base::trimBlanks(field.value);
      f->fields.push_back(std::move(field));
    }
  } else if (word == "#SETHEX") {
    SourceFrame* f = currentFrame(p);
    std::size_t eq = rest.find('=');
    if (f == nullptr) {
      error(p, at, "#SETHEX outside a frame");
      return;
    }
    if (eq == std::string::npos) {
      error(p, at, "#SETHEX needs a field name, = and hexadecimal bytes");
      return;
    }
    SourceField field{rest.substr(0, eq), std::string(), at};
    base::trimBlanks(field.name);
    std::string hex = rest.substr(eq + 1);
    std::erase(hex, ' ');
    auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    for (std::size_t i = 0; i + 1 < hex.size() + 1; i += 2) {
      int hi = digit(hex[i]);
      int lo = i + 1 < hex.size() ? digit(hex[i + 1]) : -1;
      if (hi < 0 || lo < 0) {
        error(p, at, "#SETHEX value must be pairs of hexadecimal digits");
        return;
      }
      field.value.push_back(static_cast<char>(hi * 16 + lo));
    }
    f->fields.push_back(std::move(field));
  } else if (word == "#DEFAULT") {
    std::size_t eq = rest.find('=');
    if (eq == std::string::npos) {
      error(p, at, "#DEFAULT needs a field name, = and a value");
      return;
    }
    SourceField field{rest.substr(0, eq), rest.substr(eq + 1), at};
    base::trimBlanks(field.name);
    base::trimBlanks(field.value);
    // A later default for the same field replaces the earlier one; an empty value removes it.
    std::erase_if(p.defaults, [&field](const SourceField& d) { return d.name == field.name; });
    if (!field.value.empty()) p.defaults.push_back(field);
  } else if (word == "#WRAP") {
    SourceFrame* f = currentFrame(p);
    if (f == nullptr) {
      error(p, at, "#WRAP outside a frame");
    } else if (!rest.empty()) {
      error(p, at, "#WRAP takes nothing after it");
    } else {
      f->wrap = true;
    }
  } else if (word == "#MARKUP") {
    if (rest == "ON") {
      fs.markup = true;
    } else if (rest == "OFF") {
      fs.markup = false;
    } else {
      error(p, at, "#MARKUP takes ON or OFF");
    }
  }
}

// Whether the file being read is UTF-8: known from a parse before, or found out by reading
// it through once, the first time a line holds more than ASCII.
bool fileIsUtf8(Parser& p, FileState& fs) {
  if (fs.utf8 >= 0) return fs.utf8 == 1;
  Utf8Check check;
  std::string problem;
  const std::function<void(std::string_view)> take = [&check](std::string_view piece) { checkUtf8(check, piece); };
  if (!(*p.read)(fs.path, take, problem)) {
    error(p, fs.at, "cannot read " + fs.path + " again" + (problem.empty() ? "" : " (" + problem + ")"));
  }
  fs.utf8 = check.valid && check.cut.empty() ? 1 : 0;
  if (p.files != nullptr) (*p.files)[fs.path] = fs.utf8 == 1;
  return fs.utf8 == 1;
}

// One line of the file, without its line end; last for a last line that had none, which
// counts only when it holds something. ASCII stands for itself in both character sets, so
// only lines with other characters are decoded.
void fileLine(Parser& p, FileState& fs, std::string_view line, bool last) {
  ++fs.lineNo;
  const bool ascii = isAscii(line);
  if (fs.lineNo == 1 && !ascii && line.substr(0, 3) == "\xEF\xBB\xBF" && fileIsUtf8(p, fs)) line.remove_prefix(3);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (last && line.empty()) return;
  fs.at.line = fs.lineNo;
  if (!ascii && fileIsUtf8(p, fs)) {
    decodeLine(p, fs.path, fs.lineNo, line, p.decoded);
    line = p.decoded;
  }
  std::string_view rest;
  std::string_view word = directiveOf(line, rest);
  if (word.empty()) {
    textLine(p, fs, line, fs.at);
  } else {
    directive(p, fs, word, rest, fs.at);
  }
}

// A piece of the file: its lines, and the start of the line it ends in kept for the next.
void filePiece(Parser& p, FileState& fs, std::string_view piece) {
  std::size_t i = 0;
  if (!fs.carry.empty()) {
    const void* found = std::memchr(piece.data(), '\n', piece.size());
    if (found == nullptr) {
      fs.carry.append(piece);
      return;
    }
    i = static_cast<std::size_t>(static_cast<const char*>(found) - piece.data());
    fs.carry.append(piece.substr(0, i));
    // The line is moved out while it is read: an #IN in it reads other files meanwhile.
    const std::string line = std::move(fs.carry);
    fs.carry.clear();
    fileLine(p, fs, line, false);
    ++i;
  }
  while (i < piece.size()) {
    const void* found = std::memchr(piece.data() + i, '\n', piece.size() - i);
    if (found == nullptr) {
      fs.carry.assign(piece.substr(i));
      return;
    }
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - piece.data());
    fileLine(p, fs, piece.substr(i, end - i), false);
    i = end + 1;
  }
}

void parseFile(Parser& p, const std::string& path, const SourcePlace& includedFrom) {
  if (std::find(p.includeStack.begin(), p.includeStack.end(), path) != p.includeStack.end()) {
    error(p, includedFrom, "include cycle: " + path + " is already being read");
    return;
  }
  if (p.includeStack.size() >= 32) {
    error(p, includedFrom, "includes nested more than 32 deep");
    return;
  }
  FileState fs;
  fs.path = path;
  fs.at = SourcePlace{path, 0, 0};
  if (p.files != nullptr) {
    auto known = p.files->find(path);
    if (known != p.files->end()) fs.utf8 = known->second ? 1 : 0;
  }
  p.includeStack.push_back(path);
  std::string problem;
  const std::function<void(std::string_view)> take = [&p, &fs](std::string_view piece) { filePiece(p, fs, piece); };
  if ((*p.read)(path, take, problem)) {
    if (!fs.carry.empty()) {
      const std::string line = std::move(fs.carry);
      fileLine(p, fs, line, true);
    }
  } else {
    error(p, includedFrom, "cannot read " + path + (problem.empty() ? "" : " (" + problem + ")"));
  }
  p.includeStack.pop_back();
}

}  // namespace

std::string directoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string formatDiagnostic(const Diagnostic& d) {
  std::string text = d.place.file;
  if (d.place.line > 0) text += ":" + std::to_string(d.place.line);
  if (d.place.column > 0) text += ":" + std::to_string(d.place.column);
  return text + ": " + d.message;
}

bool parseSourceFrames(const std::string& path, const SourcePieces& read, const FrameSink& sink,
                       std::vector<Diagnostic>& errors, SourceFiles* files, bool withText) {
  Parser p;
  p.read = &read;
  p.sink = &sink;
  p.errors = &errors;
  p.files = files;
  p.keepText = withText;
  std::size_t before = errors.size();
  parseFile(p, path, SourcePlace{path, 0, 0});
  finishFrame(p);
  return errors.size() == before;
}

bool parseSource(const std::string& path, const SourceReader& read, std::vector<SourceFrame>& frames,
                 std::vector<Diagnostic>& errors) {
  const FrameSink keep = [&frames](SourceFrame& f) { frames.push_back(std::move(f)); };
  const SourcePieces whole = [&read](const std::string& file, const std::function<void(std::string_view)>& take,
                                     std::string& problem) {
    std::string bytes;
    if (!read(file, bytes)) {
      problem = std::move(bytes);
      return false;
    }
    take(bytes);
    return true;
  };
  return parseSourceFrames(path, whole, keep, errors, nullptr);
}

}  // namespace qlbase
