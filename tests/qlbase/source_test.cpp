/*
 * Checks the parser that turns source files into frames: directives, inline markup, includes,
 * defaults, character conversion and the messages for bad input. The files live in a map, and most
 * tests go through the local parse, which reads a source whole with parseSource and then again in
 * small pieces with parseSourceFrames and demands the same outcome from both. A case added through
 * parse therefore covers both ways of reading. The last test also calls parseSourceFrames
 * directly, to compare text lines and count how often files are read.
 */
#include "qlbase/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

namespace {

// An in-memory set of source files.
struct Files {
  // Keys are compared as plain strings, so a file must be stored under the exact path the parser
  // puts together for it, with any ".." still in it.
  std::map<std::string, std::string> byName;
};

// Serves as the message of a failed assertion and, in parse, as the form in which two lists of
// problems are compared.
std::string allErrors(const std::vector<qlbase::Diagnostic>& errors) {
  std::string text;
  for (const auto& d : errors) text += qlbase::formatDiagnostic(d) + "\n";
  return text;
}

// Everything a frame holds, as text, so that two parses can be compared whole.
std::string describe(const qlbase::SourceFrame& f) {
  // Places are part of the text, so two parses that agree on content but not on file, line or
  // column still count as different.
  auto place = [](const qlbase::SourcePlace& p) { return p.file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column); };
  std::string d = f.name + "|" + f.owner + "|" + place(f.place) + (f.wrap ? "|wrap\n" : "\n");
  for (const auto& field : f.fields) d += "field " + field.name + "=" + field.value + " " + place(field.place) + "\n";
  for (const auto& line : f.text) d += "text " + line + "\n";
  for (const auto& m : f.marks) {
    for (int n : {m.kind, m.line, m.column, m.span, m.endColumn, m.colour, m.id, m.rectangle ? 1 : 0}) d += std::to_string(n) + " ";
    d += m.word + " " + place(m.place) + "\n";
  }
  for (const auto& r : f.refs) d += "ref " + r.word + " " + place(r.place) + "\n";
  return d;
}

// The files read piece by piece, pieces bytes at a time; each reading counted in reads.
qlbase::SourcePieces inPieces(const Files& files, std::size_t pieces, int* reads = nullptr) {
  // The map is held by reference and must outlive the returned reader. A piece size of 0 would
  // keep the loop below from moving on.
  return [&files, pieces, reads](const std::string& path, const std::function<void(std::string_view)>& take,
                                 std::string&) {
    auto it = files.byName.find(path);
    if (it == files.byName.end()) return false;
    // Counted once per file opened, not per piece; a path that is not found is not counted.
    if (reads != nullptr) ++*reads;
    const std::string_view bytes = it->second;
    // substr cuts the last piece short at the end of the file, and an empty file hands over
    // nothing at all.
    for (std::size_t i = 0; i < bytes.size(); i += pieces) take(bytes.substr(i, pieces));
    return true;
  };
}

// Parses, and checks that the same source read without its text lines, in pieces of three
// bytes (so that lines, line ends and characters are cut between pieces), gives the same
// frames but for those and the same problems, as the builder's first reading needs.
bool parse(const Files& files, const std::string& top, std::vector<qlbase::SourceFrame>& frames,
           std::vector<qlbase::Diagnostic>& errors) {
  qlbase::SourceReader read = [&files](const std::string& path, std::string& bytes) {
    auto it = files.byName.find(path);
    if (it == files.byName.end()) return false;
    bytes = it->second;
    return true;
  };
  const bool ok = qlbase::parseSource(top, read, frames, errors);
  std::vector<std::string> textless;
  // The frame is turned into text inside the call, because the parser makes the next frame in the
  // same storage.
  const qlbase::FrameSink sink = [&textless](qlbase::SourceFrame& f) { textless.push_back(describe(f)); };
  std::vector<qlbase::Diagnostic> again;
  // The final false asks for frames without text lines. The marks must still be checked against
  // the number of lines, or the two lists of problems would differ.
  EXPECT_EQ(qlbase::parseSourceFrames(top, inPieces(files, 3), sink, again, nullptr, false), ok);
  EXPECT_EQ(allErrors(again), allErrors(errors));
  EXPECT_EQ(textless.size(), frames.size());
  // Goes only as far as the shorter list, since a difference in count is reported above without
  // ending the function.
  for (std::size_t i = 0; i < std::min(textless.size(), frames.size()); ++i) {
    // Works on a copy, as the caller still needs the text lines of its frames.
    qlbase::SourceFrame bare = frames[i];
    bare.text.clear();
    EXPECT_EQ(textless[i], describe(bare));
  }
  return ok;
}

TEST(Source, QuilmixOutputCompilesUnchanged) {
  Files files;
  files.byName["cat.stl"] =
      "#O Ann\n#F Contents\n\nRed_Apple                               red_apple-2\n\n#IN cat.inc\n";
  files.byName["cat.inc"] =
      "#O Ann\n#F Red_Apple\n\n[]\nTitle:   Red Apple\n# not a directive\n#Fancy text\n#R 1 0 0 0 FRUIT\n"
      "#F red_apple-2\n\r\n[]\r\nTitle:   red apple\r\n";
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(parse(files, "cat.stl", frames, errors)) << allErrors(errors);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].name, "Contents");
  // The empty line after #F is a separator and the one before #IN is dropped at the end of the
  // frame, so one line is left.
  EXPECT_EQ(frames[0].text, (std::vector<std::string>{"Red_Apple                               red_apple-2"}));
  EXPECT_EQ(frames[1].name, "Red_Apple");
  EXPECT_EQ(frames[1].owner, "Ann");
  // A # starts a directive only with a known word right behind it: "# not" and "#Fancy" stay text,
  // while #R becomes a mark and leaves no line.
  EXPECT_EQ(frames[1].text,
            (std::vector<std::string>{"[]", "Title:   Red Apple", "# not a directive", "#Fancy text"}));
  ASSERT_EQ(frames[1].marks.size(), 1u);
  EXPECT_EQ(frames[1].marks[0].kind, qlbase::markXRef);
  EXPECT_EQ(frames[1].marks[0].line, 1);
  EXPECT_EQ(frames[1].marks[0].column, 0);
  EXPECT_EQ(frames[1].marks[0].word, "FRUIT");
  // CR LF line ends are taken off whole, and a line of nothing but CR LF still counts as the empty
  // separator.
  EXPECT_EQ(frames[2].text, (std::vector<std::string>{"[]", "Title:   red apple"}));
}

TEST(Source, DirectivesAndInlineForms) {
  Files files;
  files.byName["a.src"] =
      "#MARKUP ON\n#F Start\n#SET Background = Paper\n#SET Home Name = x=y\n"
      "See [[the index->Index]] and [[red apples|FRUIT]].\n"
      "A [[warm#5]] word, \\[[literal]], [[Plain Word]]\n"
      "#T #F is text here\n"
      "#B 1 1 1 4 Other frame @7\n#H 1 2 0 3 64 RECT\n#REF extra word\n#SETHEX Button Name = 00 8041\n#WRAP\n\n\n"
      "#F Index\nIndex text\n";
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(parse(files, "a.src", frames, errors)) << allErrors(errors);
  ASSERT_EQ(frames.size(), 2u);
  const auto& f = frames[0];
  // The markup is gone from the text, and the marks count columns in what remains, from 1 with the
  // end included: "the index" follows the four characters of "See " and so runs from 5 to 13. A
  // backslash keeps [[ as text, and #T lets a line begin with #F.
  EXPECT_EQ(f.text, (std::vector<std::string>{"See the index and red apples.", "A warm word, [[literal]], Plain Word",
                                              "#F is text here"}));
  ASSERT_EQ(f.fields.size(), 3u);
  EXPECT_EQ(f.fields[0].name, "Background");
  EXPECT_EQ(f.fields[0].value, "Paper");
  // The first = ends the field name; later ones belong to the value.
  EXPECT_EQ(f.fields[1].value, "x=y");
  EXPECT_EQ(f.fields[2].name, "Button Name");
  // The length is given because the value starts with a zero byte. Blanks between the pairs of
  // digits are allowed, so "00 8041" makes three bytes.
  EXPECT_EQ(f.fields[2].value, std::string("\0\x80\x41", 3));
  // Marks come in source order, inline ones and directives alike. A button without @ keeps id 0
  // here, and brackets without a target, as in [[Plain Word]], refer to their own text.
  struct Expect {
    int kind, line, column, span, endColumn, colour, id;
    bool rectangle;
    const char* word;
  } expect[] = {
      {qlbase::markButton, 1, 5, 0, 13, 0, 0, false, "Index"},
      {qlbase::markXRef, 1, 19, 0, 28, 0, 0, false, "FRUIT"},
      {qlbase::markHilite, 2, 3, 0, 6, 5, 0, false, ""},
      {qlbase::markXRef, 2, 27, 0, 36, 0, 0, false, "Plain Word"},
      {qlbase::markButton, 1, 1, 1, 4, 0, 7, false, "Other frame"},
      {qlbase::markHilite, 1, 2, 0, 3, 64, 0, true, ""},
  };
  ASSERT_EQ(f.marks.size(), std::size(expect));
  for (std::size_t i = 0; i < std::size(expect); ++i) {
    SCOPED_TRACE(i);
    const auto& m = f.marks[i];
    const auto& e = expect[i];
    EXPECT_EQ(m.kind, e.kind);
    EXPECT_EQ(m.line, e.line);
    EXPECT_EQ(m.column, e.column);
    EXPECT_EQ(m.span, e.span);
    EXPECT_EQ(m.endColumn, e.endColumn);
    EXPECT_EQ(m.colour, e.colour);
    EXPECT_EQ(m.id, e.id);
    EXPECT_EQ(m.rectangle, e.rectangle);
    EXPECT_EQ(m.word, e.word);
  }
  ASSERT_EQ(f.refs.size(), 1u);
  EXPECT_EQ(f.refs[0].word, "extra word");
  EXPECT_TRUE(f.wrap);
  // #WRAP holds for its own frame and does not carry over to the next.
  EXPECT_FALSE(frames[1].wrap);
}

// One empty line after #F is a separator and not text, whether the frame's directives stand
// before it or after it; only one, and an included file's lines are its own.
TEST(Source, TheEmptyLineAfterAFrameHeadIsASeparatorWhereverItsDirectivesStand) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> text;
  } cases[] = {
      {"right after #F", "#F A\n\ntext\n", {"text"}},
      {"none", "#F A\ntext\n", {"text"}},
      {"after #WRAP", "#F A\n#WRAP\n\ntext\n", {"text"}},
      {"after several directives", "#F A\n#SET Notes = n\n#REF w\n#R 1 0 0 0 W\n#MARKUP ON\n\ntext\n", {"text"}},
      {"before the directives, then one of text", "#F A\n\n#SET Notes = n\n\ntext\n", {"", "text"}},
      {"two: the second is text", "#F A\n\n\ntext\n", {"", "text"}},
      {"directives and no empty line", "#F A\n#SET Notes = n\ntext\n\nmore\n", {"text", "", "more"}},
      {"an included file's first line", "#F A\n#IN b.src\n", {"", "text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    files.byName["a.src"] = c.source;
    // Present in every case, though only the last one includes it.
    files.byName["b.src"] = "\ntext\n";
    std::vector<qlbase::SourceFrame> frames;
    std::vector<qlbase::Diagnostic> errors;
    ASSERT_TRUE(parse(files, "a.src", frames, errors)) << allErrors(errors);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, c.text);
  }
}

// A default is taken up when a frame starts. A stands before the first #DEFAULT and has no fields;
// B gets Background ahead of its own Notes, and keeps it although the default is emptied while B
// is still open; C comes after that and has none.
TEST(Source, DefaultsApplyToTheFramesThatFollow) {
  Files files;
  files.byName["d.src"] =
      "#F A\n#DEFAULT Background = Page\n#F B\n#SET Notes = n\n#DEFAULT Background =\n#F C\n";
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(parse(files, "d.src", frames, errors)) << allErrors(errors);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0].fields.empty());
  ASSERT_EQ(frames[1].fields.size(), 2u);
  EXPECT_EQ(frames[1].fields[0].value, "Page");
  EXPECT_EQ(frames[1].fields[1].name, "Notes");
  EXPECT_TRUE(frames[2].fields.empty());
}

TEST(Source, Utf8IsConvertedAndCp437BytesKept) {
  Files files;
  // The last line has its only character past ASCII in its last two bytes.
  files.byName["u.src"] = "#F Caf\xC3\xA9\n\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 caf\xC3\xA9\nline of text caf\xC3\xA9\n";
  // DA opens a two-byte UTF-8 sequence, but C4 cannot continue one, so the whole file is read as
  // PC bytes.
  files.byName["c.src"] = "#F Box\n\xDA\xC4\xBF \x82\nline of text caf\x82\n";  // not UTF-8: taken as PC bytes
  for (const char* name : {"u.src", "c.src"}) {
    SCOPED_TRACE(name);
    std::vector<qlbase::SourceFrame> frames;
    std::vector<qlbase::Diagnostic> errors;
    ASSERT_TRUE(parse(files, name, frames, errors)) << allErrors(errors);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].text.size(), 2u);
    // Both files must end up with the same bytes: the two bytes C3 A9 become the single 82, which
    // the other file has already.
    EXPECT_EQ(frames[0].text[1], "line of text caf\x82");
  }
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  // Parsed again because the frames of the loop are gone. The loop has asserted one frame of two
  // lines for this same file, so the indexing below is within bounds.
  parse(files, "u.src", frames, errors);
  EXPECT_EQ(frames[0].name, "Caf\x82");
  EXPECT_EQ(frames[0].text[0], "\xDA\xC4\xBF caf\x82");
}

TEST(Source, ErrorsNameFileLineAndColumn) {
  struct Case {
    const char* source;
    // A column follows the line number only where the fault lies inside a text line: in "ab [[cd"
    // the brackets open at column 4. The limits are tried from just outside, such as colour 65 and
    // column 128. Column 0 is refused for #H, while #R allows it. An empty line at the end of a
    // frame is no line a mark can reach, even with a directive after it.
    const char* message;
  } cases[] = {
      {"#F A\nx \xE2\x82\xAC\n", "s.src:2:3: character U+20AC has no form in the PC character set"},
      {"#F A\n#IN missing.src\n", "s.src:2: cannot read missing.src"},
      {"#F A\n#IN s.src\n", "s.src:2: include cycle: s.src is already being read"},
      {"stray text\n#F A\n", "s.src:1: text before the first #F"},
      {"#F A\nx\n#R 2 0 0 0 W\n", "s.src:3: mark reaches past the last text line of frame A"},
      {"#F A\nx\n\n#R 2 0 0 0 W\n", "s.src:4: mark reaches past the last text line of frame A"},
      {"#F A\nx\n#H 1 1 0 2 65\n", "s.src:3: hilite colour must be 1 to 64"},
      {"#F A\nx\n#H 1 0 0 2 3\n", "s.src:3: mark start column must be 1 to 127"},
      {"#F A\nx\n#R 1 128 0 130 W\n", "s.src:3: mark start column must be 0 to 127"},
      {"#F A\nx\n#R 1 x\n", "s.src:3: #R needs line, column, span and end column"},
      {"#MARKUP ON\n#F A\nab [[cd\n", "s.src:3:4: [[ without ]]"},
      {"#F\n", "s.src:1: #F needs a frame name"},
      {"#SET Notes = x\n", "s.src:1: #SET outside a frame"},
      {"#F A\n#SETHEX Misc = 4\n", "s.src:2: #SETHEX value must be pairs of hexadecimal digits"},
      {"#WRAP\n", "s.src:1: #WRAP outside a frame"},
      {"#F A\n#WRAP ON\n", "s.src:2: #WRAP takes nothing after it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Files files;
    files.byName["s.src"] = c.source;
    std::vector<qlbase::SourceFrame> frames;
    std::vector<qlbase::Diagnostic> errors;
    // The local parse also demands the same messages from the reading in pieces, so each case
    // tests both.
    EXPECT_FALSE(parse(files, "s.src", frames, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(qlbase::formatDiagnostic(errors[0]), c.message);
  }
}

TEST(Source, LongLinesAreRefused) {
  Files files;
  files.byName["s.src"] = "#F A\n" + std::string(219, 'x') + "\n" + std::string(220, 'y') + "\n";
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  EXPECT_FALSE(parse(files, "s.src", frames, errors));
  // Exactly one error shows that 219 characters still pass and only the line of 220 is refused.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(qlbase::formatDiagnostic(errors[0]), "s.src:3: text line longer than 219 characters");
}

TEST(Source, IncludesResolveAgainstTheIncludingFile) {
  Files files;
  files.byName["top/main.src"] = "#F A\na\n#IN sub/part.src\n";
  files.byName["top/sub/part.src"] = "#F B\nb\n#IN ../last.src\n";
  // The include path is joined to the directory of the including file and not shortened: part.src
  // lies in top/sub, so ../last.src is asked for as top/sub/../last.src.
  files.byName["top/sub/../last.src"] = "#F C\nc\n";
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(parse(files, "top/main.src", frames, errors)) << allErrors(errors);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].name, "C");
}

// The frames handed on one at a time are the frames parseSource keeps, though each is made in
// the storage of the frames before it (marks of other kinds and numbers, more lines, other
// files), and whatever the pieces the files are read in.
TEST(Source, FramesHandedOnOneAtATimeAreTheFramesKept) {
  Files files;
  files.byName["a.src"] =
      "#O Ann\n#DEFAULT Notes = n\n#MARKUP ON\n#F Start\n#SET Background = Paper\n"
      "See [[the index->Index]] and [[red apples|FRUIT]], a [[warm#5]] word.\n\n\n"
      "#B 1 1 0 4 Other @7\n#H 1 2 0 3 64 RECT\n#R 1 0 0 0 WHOLE\n#REF extra\n#WRAP\n"
      "#F Index\nshort\n#R 1 1 0 2 W\n#IN a/long/directory/name/for/the/included/file.src\n"
      "#F Last\r\ncaf\xC3\xA9 [[x]]\r\n";
  // Included while Index is open, so Other comes third, between Index and Last. Its long path and
  // greater number of lines leave more behind in the reused storage than Last needs.
  files.byName["a/long/directory/name/for/the/included/file.src"] =
      "#F Other\none\ntwo\nthree\n#H 2 1 0 2 3\n#B 3 1 0 2 Last\n#R 1 9 0 9 Q\n";
  std::vector<qlbase::SourceFrame> kept;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(parse(files, "a.src", kept, errors)) << allErrors(errors);
  ASSERT_EQ(kept.size(), 4u);

  // Read in pieces of a byte, then of many: a file with more than ASCII is read through once
  // more to find out whether it is UTF-8, except by a parse that the first one told.
  qlbase::SourceFiles held;
  // The order of the passes matters, because the first fills held and the second relies on it. The
  // first reads a.src twice, as it holds an é, and the plain ASCII include once, which makes 3;
  // the second reads each once, which makes 2.
  const struct {
    std::size_t pieces;
    int reads;
  } passes[] = {{1, 3}, {4096, 2}};
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.pieces);
    int reads = 0;
    std::vector<std::string> handed;
    // Described at once, as in parse: a kept reference would show a later frame's contents.
    const qlbase::FrameSink sink = [&handed](qlbase::SourceFrame& f) { handed.push_back(describe(f)); };
    ASSERT_TRUE(qlbase::parseSourceFrames("a.src", inPieces(files, pass.pieces, &reads), sink, errors, &held))
        << allErrors(errors);
    ASSERT_EQ(handed.size(), kept.size());
    // Here the text lines are compared too, as this call leaves out the argument that drops them.
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(handed[i], describe(kept[i]));
    EXPECT_EQ(reads, pass.reads);
  }
}

}  // namespace
