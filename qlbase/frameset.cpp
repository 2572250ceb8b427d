// The import's frame set. Names and keys are judged exactly as the index will judge them
// (textbase::frameKey, then store::normalKey), so two frames can never collide there
// even when their names differ in case, blanks or trailing punctuation.
#include "qlbase/frameset.h"

#include <algorithm>

#include "base/charset.h"
#include "qlbase/naming.h"
#include "store/keys.h"
#include "textbase/bases.h"

namespace qlbase {
namespace {

// The R key a word is stored under, without its suffix; empty when the word has none.
std::string referenceKey(std::string_view word) {
  // A key of one byte or none has nothing of the word left in it, so it counts as no key. Words
  // whose keys agree in their first 36 bytes come out the same here and so share one count in
  // takeReference.
  std::string k = store::normalKey(textbase::frameKey(textbase::keyReference, word));
  if (k.size() <= 1) return {};
  return k.substr(0, 36);
}

// Blanks collapsed, control bytes and the record separator 0xFF taken as blanks, trimmed.
std::string cleanName(std::string_view wanted) {
  std::string out;
  for (char c : wanted) {
    // Taken as unsigned first: where char is signed, bytes from 0x80 up would be negative and pass
    // for blanks in the test below.
    auto b = static_cast<unsigned char>(c);
    bool blank = b <= 0x20 || b == 0xFF;
    if (blank) {
      // Nothing is pushed while out is empty, which drops leading blanks; a run gives one blank,
      // so "  a \t b " becomes "a b".
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The name cut to limit characters, at the last blank when one is near the end.
std::string cutName(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  // The search starts at position limit itself, so a word ending exactly there stays whole: with
  // limit 10, "alpha beta gamma" gives "alpha beta". A blank before the middle of the limit is
  // passed over and the name is cut hard, rather than losing more than half of it.
  std::size_t blank = name.rfind(' ', limit);
  std::string cut = name.substr(0, blank != std::string::npos && blank >= limit / 2 ? blank : limit);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut;
}

// Counts one more use of word's key and tells whether the caller may store it. A count once taken
// is not given back, so callers make their other checks first.
bool takeReference(FrameSet& set, std::string_view word, const SourcePlace& place) {
  std::string key = referenceKey(word);
  if (key.empty()) return false;
  int& count = set.referenceCounts[key];
  if (count >= maxReferenceValues) {
    // The first refusal is reported and lifts the count one past the limit; later refusals of the
    // same key then skip this branch and stay silent.
    if (count == maxReferenceValues) {
      report(set, place, "more than " + std::to_string(maxReferenceValues) + " references to " +
                             base::utf8Text(word) + "; the index holds no more, the rest are left out");
      ++count;
    }
    return false;
  }
  ++count;
  return true;
}

bool validFrame(const FrameSet& set, int f) { return f >= 0 && static_cast<std::size_t>(f) < set.frames.size(); }

// The limit covers marks of every kind together, so cross references, buttons and hilites compete
// for the same room.
bool roomForMark(const FrameSet& set, int f) {
  return validFrame(set, f) && set.frames[static_cast<std::size_t>(f)].source.marks.size() < maxFrameMarks;
}

// The columns a slot can hold: start 1 to 127 (0 only for the whole-line XRef), end within
// the 219 characters of a line and not before the start on a one-line mark.
bool slotFits(int line, int column, int span, int endColumn, bool wholeLineAllowed) {
  if (line < 1 || line > 32767 || span < 0 || span > 255) return false;
  if (wholeLineAllowed && column == 0 && span == 0 && endColumn == 0) return true;
  if (column < 1 || column > 127 || endColumn < 1 || endColumn > static_cast<int>(maxTextLine)) return false;
  // With a span the end column lies on a later line and may be less than the start: column 5 to 3
  // is refused on one line but fits with span 1.
  return span > 0 || endColumn >= column;
}

SourceMark markAt(int kind, int line, int column, int span, int endColumn, const SourcePlace& place) {
  SourceMark m;
  m.kind = kind;
  m.line = line;
  m.column = column;
  m.span = span;
  m.endColumn = endColumn;
  m.place = place;
  return m;
}

// Splits frame f after every importFrameLines lines; each continuation names the next.
void continueLongFrame(FrameSet& set, std::size_t f) {
  // Text and marks are moved out, which leaves the frame's own lists to be refilled as the first
  // piece. Name and place are copied because addFrame grows set.frames, and a reference into it
  // could dangle.
  std::vector<std::string> text = std::move(set.frames[f].source.text);
  std::vector<SourceMark> marks = std::move(set.frames[f].source.marks);
  const std::string name = set.frames[f].source.name;
  const SourcePlace place = set.frames[f].source.place;
  // Rounded up, so a short remainder gets a piece of its own: were importFrameLines 100, 250 lines
  // would make (250 + 99) / 100 = 3 pieces.
  const std::size_t pieces = (text.size() + importFrameLines - 1) / importFrameLines;
  std::vector<int> frameOf{static_cast<int>(f)};
  for (std::size_t k = 1; k < pieces; ++k) {
    // The number shown starts at 2, as frame f itself is the first piece. addFrame may change the
    // name to keep it unique, so the link text below is read back from the frame.
    int c = addFrame(set, name + " (" + std::to_string(k + 1) + ")", place);
    // Every continuation has the first piece as its home, not the piece before it; finishFrames
    // turns this into a Home Name where one is needed.
    set.frames[static_cast<std::size_t>(c)].home = static_cast<int>(f);
    frameOf.push_back(c);
  }
  for (std::size_t k = 0; k < pieces; ++k) {
    SourceFrame& s = set.frames[static_cast<std::size_t>(frameOf[k])].source;
    auto first = static_cast<int>(k * importFrameLines);
    auto last = static_cast<int>(std::min(text.size(), (k + 1) * importFrameLines));
    s.text.assign(text.begin() + first, text.begin() + last);
    for (const SourceMark& m : marks) {
      if (m.line <= first || m.line + m.span > last) continue;
      SourceMark moved = m;
      moved.line -= first;
      s.marks.push_back(moved);
    }
  }
  report(set, place, "frame " + base::utf8Text(name) + " has " + std::to_string(text.size()) + " lines; continued in " +
                         std::to_string(pieces - 1) + " further frames");
  // Links are added after the text is dealt out, so their line numbers are those within the piece.
  // The last piece gets none.
  for (std::size_t k = 0; k + 1 < pieces; ++k) {
    int piece = frameOf[k];
    const std::string next = set.frames[static_cast<std::size_t>(frameOf[k + 1])].source.name;
    SourceFrame& s = set.frames[static_cast<std::size_t>(piece)].source;
    const std::string lead = "Continued in ";
    s.text.push_back("");
    s.text.push_back(lead + next);
    int line = static_cast<int>(s.text.size());
    // The lead has 13 characters, so the name starts in column 14; a name of 8 characters ends in
    // column 14 + 8 - 1 = 21.
    int column = static_cast<int>(lead.size()) + 1;
    // The result is not looked at: if the mark is refused, the line stays as plain text.
    addXRef(set, piece, line, column, 0, column + static_cast<int>(next.size()) - 1, next, place);
  }
}

}  // namespace

// Adds an empty frame under a cleaned, shortened and unique form of wanted and returns its index.
// The frame actually made may bear another name, so callers read it from the set. References into
// set.frames must not be held across this call.
int addFrame(FrameSet& set, std::string_view wanted, const SourcePlace& place) {
  const std::string clean = cleanName(wanted);
  const int number = static_cast<int>(set.frames.size());
  std::string name = cutName(clean, maxFrameName);
  // A name that leaves nothing to find by (no letter or digit) gets a number instead.
  if (frameNameKey(name).size() <= 1) name = "Frame " + std::to_string(number + 1);
  // Suffixes are tried from 2 up until the key is free: a second "Setup" becomes "Setup-2", a
  // third "Setup-3". The stem is cut afresh each time, so that stem and suffix together keep
  // within maxFrameName.
  for (int n = 2; set.frameKeys.count(frameNameKey(name)) != 0; ++n) {
    std::string suffix = "-" + std::to_string(n);
    std::string stem = clean.empty() || frameNameKey(clean).size() <= 1 ? "Frame " + std::to_string(number + 1) : clean;
    name = cutName(stem, maxFrameName - suffix.size()) + suffix;
  }
  ImportFrame f;
  f.source.name = name;
  f.source.place = place;
  // The key goes in with the index the frame is about to get, so frameKeys and frames must grow
  // together.
  set.frameKeys.emplace(frameNameKey(name), number);
  set.frames.push_back(std::move(f));
  // When the name had to be changed, the wanted one is kept as a reference on the frame, if its
  // key still has room.
  if (name != clean && !clean.empty() && takeReference(set, clean, place)) {
    set.frames.back().source.refs.push_back(SourceRef{clean, place});
  }
  return number;
}

bool addXRef(FrameSet& set, int f, int line, int column, int span, int endColumn, std::string_view word,
             const SourcePlace& place) {
  // Mark room and position are checked before takeReference, so that a mark refused here does not
  // use up one of the word's counted references.
  if (!roomForMark(set, f) || !slotFits(line, column, span, endColumn, true)) return false;
  std::string w = cleanName(word);
  if (!takeReference(set, w, place)) return false;
  SourceMark m = markAt(markXRef, line, column, span, endColumn, place);
  m.word = w;
  set.frames[static_cast<std::size_t>(f)].source.marks.push_back(std::move(m));
  return true;
}

bool roomForButton(const FrameSet& set, int f) {
  if (!roomForMark(set, f)) return false;
  const auto& marks = set.frames[static_cast<std::size_t>(f)].source.marks;
  // Buttons have a limit of their own inside the limit on all marks.
  return std::count_if(marks.begin(), marks.end(), [](const SourceMark& m) { return m.kind == markButton; }) <
         maxFrameButtons;
}

bool addButton(FrameSet& set, int f, int line, int column, int endColumn, int target, const SourcePlace& place) {
  if (!roomForButton(set, f) || !validFrame(set, target) || !slotFits(line, column, 0, endColumn, false)) return false;
  SourceMark m = markAt(markButton, line, column, 0, endColumn, place);
  // The mark keeps the target's name, not its index, so the target must already be in the set
  // under its final name. Unlike a cross reference, a button takes nothing from the reference
  // counts.
  m.word = set.frames[static_cast<std::size_t>(target)].source.name;
  set.frames[static_cast<std::size_t>(f)].source.marks.push_back(std::move(m));
  return true;
}

bool addHilite(FrameSet& set, int f, int line, int column, int endColumn, int colour) {
  if (!roomForMark(set, f) || colour < 1 || colour > 64 || !slotFits(line, column, 0, endColumn, false)) return false;
  // A hilite carries no source place, since the caller gives none.
  SourceMark m = markAt(markHilite, line, column, 0, endColumn, {});
  m.colour = colour;
  m.rectangle = true;
  set.frames[static_cast<std::size_t>(f)].source.marks.push_back(std::move(m));
  return true;
}

// The reference belongs to the frame as a whole and takes no mark, so it is held back by the count
// for its key but not by maxFrameMarks.
bool addReference(FrameSet& set, int f, std::string_view word, const SourcePlace& place) {
  if (!validFrame(set, f)) return false;
  std::string w = cleanName(word);
  if (!takeReference(set, w, place)) return false;
  set.frames[static_cast<std::size_t>(f)].source.refs.push_back(SourceRef{w, place});
  return true;
}

void fillContents(FrameSet& set, int f, std::string_view title, const std::vector<ContentsEntry>& entries) {
  if (!validFrame(set, f)) return;
  // This reference stays good through the loop because adding marks does not add frames.
  std::vector<std::string>& text = set.frames[static_cast<std::size_t>(f)].source.text;
  std::string heading(title.substr(0, maxTextLine));
  text.push_back(heading);
  text.push_back(std::string(heading.size(), '='));
  text.push_back("");
  for (const ContentsEntry& e : entries) {
    // An entry without a valid frame gets no row at all.
    if (!validFrame(set, e.frame)) continue;
    const std::string& name = set.frames[static_cast<std::size_t>(e.frame)].source.name;
    std::string line = "  " + name;
    if (!e.description.empty()) line += "  " + e.description;
    text.push_back(line.substr(0, maxTextLine));
    int row = static_cast<int>(text.size());
    // The name follows two blanks, so it runs from column 3 to 2 + its length: "Setup" takes
    // columns 3 to 7.
    int end = 2 + static_cast<int>(name.size());
    SourcePlace place = set.frames[static_cast<std::size_t>(e.frame)].source.place;
    // Once the frame's buttons are used up, further rows get a cross reference instead. If that is
    // refused too, the row remains as text.
    if (!addButton(set, f, row, 3, end, e.frame, place)) addXRef(set, f, row, 3, 0, end, name, place);
  }
}

void report(FrameSet& set, const SourcePlace& place, const std::string& message) {
  int& n = set.reported[place.file];
  // The count goes on past problemsPerFile although the message is no longer kept; finishFrames
  // works out from it how many were held back.
  if (n++ < problemsPerFile) set.problems.push_back(Diagnostic{place, message});
}

void reportMissing(FrameSet& set, const SourcePlace& place, const std::string& message) {
  // The first such message is kept apart, so it survives even when report holds it back.
  if (set.missing.empty()) set.missing = message;
  report(set, place, message);
}

FileTally& tallyFor(FrameSet& set, const std::string& file) {
  for (FileTally& t : set.files) {
    if (t.file == file) return t;
  }
  // A file seen for the first time starts with both figures at zero.
  set.files.push_back(FileTally{file, 0, 0});
  return set.files.back();
}

// Belongs after the last frame, mark and reference has been added, since it trims, splits and
// names the set as it then stands. A second call would add the closing problem counts again.
void finishFrames(FrameSet& set) {
  for (std::size_t f = 0; f < set.frames.size(); ++f) {
    SourceFrame& s = set.frames[f].source;
    while (!s.text.empty() && s.text.back().empty()) s.text.pop_back();
    if (s.text.size() > static_cast<std::size_t>(importFrameLines)) continueLongFrame(set, f);
    // Fetched anew because continueLongFrame adds frames and may move them all, which would leave
    // s dangling.
    SourceFrame& again = set.frames[f].source;
    auto lines = static_cast<int>(again.text.size());
    std::erase_if(again.marks, [lines](const SourceMark& m) { return m.line + m.span > lines; });
  }

  // Homeward follows the Button Name less its last character; where that is not the frame
  // Homeward should reach, the Home Name names that frame's Button Name instead.
  std::vector<SourceFrame> frames = sourceFrames(set);
  // Naming runs after splitting so that continuations are named too; naming[f] belongs to
  // set.frames[f].
  std::vector<FrameNaming> naming;
  std::vector<Diagnostic> errors;
  if (!nameFrames(frames, naming, errors)) {
    // Put straight into problems, so the limit per file does not hold back the reason for
    // stopping.
    for (const Diagnostic& d : errors) set.problems.push_back(Diagnostic{d.place, "cannot name the frames: " + d.message});
    return;
  }
  for (std::size_t f = 0; f < set.frames.size(); ++f) {
    int h = set.frames[f].home;
    // Frames without a valid home, and a frame that is its own home, need no Home Name.
    if (!validFrame(set, h) || static_cast<std::size_t>(h) == f) continue;
    const std::string& want = naming[static_cast<std::size_t>(h)].buttonName;
    if (want.empty()) continue;
    const FrameNaming& n = naming[f];
    // A Home Name already set wins over the shortened Button Name. If the home is "AB", a frame
    // "ABC" gets there unaided, while "AD" would lead to "A" and so needs the field.
    std::string given = !n.homeName.empty() ? n.homeName : n.buttonName.substr(0, n.buttonName.empty() ? 0 : n.buttonName.size() - 1);
    if (given != want) set.frames[f].source.fields.push_back(SourceField{"Home Name", want, set.frames[f].source.place});
  }

  for (const auto& [file, n] : set.reported) {
    if (n > problemsPerFile) {
      // Pushed directly: report would drop this message, the file being over its limit, and would
      // raise the count being told.
      set.problems.push_back(Diagnostic{SourcePlace{file, 0, 0}, std::to_string(n - problemsPerFile) +
                                                                   " more problems like these in this file"});
    }
  }
}

// Copies the frames in index order. The home index is not part of SourceFrame, so it reaches the
// result only as the Home Name fields finishFrames has added.
std::vector<SourceFrame> sourceFrames(const FrameSet& set) {
  std::vector<SourceFrame> out;
  out.reserve(set.frames.size());
  for (const ImportFrame& f : set.frames) out.push_back(f.source);
  return out;
}

// Writes the frames as source text, each as its name, fields, text, marks and references in that
// order. Names and text go out as UTF-8.
std::string frameSourceText(const std::vector<SourceFrame>& frames) {
  static const char* const directives[] = {"#O",  "#F",   "#IN", "#R",      "#B", "#H",     "#REF",
                                           "#SETHEX", "#SET", "#DEFAULT", "#T", "#MARKUP", "#WRAP"};
  auto directiveLike = [](const std::string& line) {
    for (const char* w : directives) {
      std::size_t n = std::char_traits<char>::length(w);
      // The directive must be a whole word: "#T x" and "#T" match, "#Title" does not.
      if (line.compare(0, n, w) == 0 && (line.size() == n || line[n] == ' ')) return true;
    }
    return false;
  };
  auto numbers = [](const SourceMark& m) {
    return std::to_string(m.line) + " " + std::to_string(m.column) + " " + std::to_string(m.span) + " " +
           std::to_string(m.endColumn) + " ";
  };
  std::string out;
  std::string owner;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SourceFrame& f = frames[i];
    // An owner line is written only where the owner differs from the frame before: owners A, A, B
    // give two.
    if (f.owner != owner) out += "#O " + base::utf8Text(f.owner) + "\n";
    owner = f.owner;
    out += "#F " + base::utf8Text(f.name) + "\n\n";
    for (const SourceField& field : f.fields) {
      out += "#SETHEX " + field.name + " =";
      static const char hex[] = "0123456789ABCDEF";
      for (char c : field.value) {
        // Unsigned, so that bytes from 0x80 up give table positions 0 to 15. Field values are
        // written byte by byte without conversion: "AB" becomes " 41 42".
        auto b = static_cast<unsigned char>(c);
        out += ' ';
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      out += "\n";
    }
    if (f.wrap) out += "#WRAP\n";
    for (const std::string& line : f.text) {
      std::string text = base::utf8Text(line);
      // Text that would read as a directive is put behind #T, so the line "#F abc" goes out as "#T
      // #F abc".
      out += directiveLike(text) ? "#T " + text + "\n" : text + "\n";
    }
    // Buttons are numbered from 1 within each frame, in the order of its marks.
    int button = 0;
    for (const SourceMark& m : f.marks) {
      if (m.kind == markXRef) {
        out += "#R " + numbers(m) + base::utf8Text(m.word) + "\n";
      } else if (m.kind == markButton) {
        // The number is written out so that a target name ending in " @" and digits reads back whole.
        out += "#B " + numbers(m) + base::utf8Text(m.word) + " @" + std::to_string(++button) + "\n";
      } else {
        out += "#H " + numbers(m) + std::to_string(m.colour) + (m.rectangle ? " RECT" : "") + "\n";
      }
    }
    for (const SourceRef& r : f.refs) out += "#REF " + base::utf8Text(r.word) + "\n";
  }
  return out;
}

}  // namespace qlbase
