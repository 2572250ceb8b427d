// qlbase import: an info manual and a Markdown folder written for these tests
// (tests/qlbase/fixtures), checked frame by frame, mark by mark and key by key; damaged
// documents import what can be read and report it; whatever the import makes builds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "platform/libraries.h"
#include "qlbase/import.h"
#include "qlbase/modules.h"
#include "qlbase/naming.h"
#include "qlbase/tool.h"
#include "search/modules.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "store/modules.h"
#include "store/protocol.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "tests/support/fixture.h"
#include "textbase/bases.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace {

const std::string fixtures = std::string(QUILLON_SOURCE_DIR) + "/tests/qlbase/fixtures/";

// What the tools run on, and the frame manager, to read what they write as the reader does.
constexpr base::ModuleSet toolAndReaderModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                        base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modHash | store::modServer | store::modReplace},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory |
                        textbase::modBases | textbase::modFrames},
    {search::modules, search::modSearch},
    {qlbase::modules, qlbase::modIndexing},
};

class ImportTest : public testing::Test {
 protected:
  void SetUp() override {
    base::startModules(toolAndReaderModules);
    dir = fixture::tempDir();
  }
  void TearDown() override {
    while (textbase::topTextbase() != 0) textbase::closeTextbase();
    base::stopModules(toolAndReaderModules);
    std::error_code failed;
    std::filesystem::remove_all(dir, failed);
    EXPECT_FALSE(failed) << dir << ": " << failed.message();
  }

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Frames and lines the find list holds after a find of kind and key.
  struct Hit {
    std::string frame;
    int line = 0;  // the line Show Frame puts the cursor on: the mark's, or 0
  };
  std::vector<Hit> found(int kind, const std::string& key) {
    textbase::newFindList();
    textbase::findFrames(textbase::activeTextbase(), kind, key);
    std::vector<Hit> hits;
    base::pushList();
    base::activeList(textbase::findList());
    for (base::headLine(); base::aCurrentLine(); base::nextLine()) {
      textbase::FindEntry e;
      textbase::decodeFindEntry(base::lineText(), e);
      int h = textbase::newFrameHandle();
      textbase::readFrame(e, h);
      Hit hit{textbase::frameField(textbase::frameHandle(h).record, "Frame Name"), 0};
      textbase::Mark m;
      if (e.address.qualifier > 0 && textbase::getMark(textbase::frameHandle(h).marks, e.address.qualifier, m)) {
        hit.line = m.startLine;
      }
      hits.push_back(hit);
      textbase::closeFrameHandle(h);
      if (!base::aNextLine()) break;
    }
    base::popList();
    return hits;
  }

  std::string dir;
};

std::string allProblems(const std::vector<qlbase::Diagnostic>& problems) {
  std::string text;
  for (const auto& d : problems) text += qlbase::formatDiagnostic(d) + "\n";
  return text;
}

const qlbase::SourceFrame* frameNamed(const qlbase::ImportResult& r, const std::string& name) {
  for (const auto& f : r.frames) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The marks of a frame in the form frame source writes them, for comparing with a table.
std::vector<std::string> marksOf(const qlbase::SourceFrame& f) {
  std::vector<std::string> out;
  for (const auto& m : f.marks) {
    std::string kind = m.kind == qlbase::markButton ? "B" : m.kind == qlbase::markXRef ? "R" : "H";
    std::string what = m.kind == qlbase::markHilite ? std::to_string(m.colour) : m.word;
    out.push_back(kind + " " + std::to_string(m.line) + " " + std::to_string(m.column) + " " + std::to_string(m.span) +
                  " " + std::to_string(m.endColumn) + " " + what);
  }
  return out;
}

std::string fieldOf(const qlbase::SourceFrame& f, const std::string& name) {
  const qlbase::SourceField* field = qlbase::sourceField(f, name);
  return field == nullptr ? std::string() : field->value;
}

// The frame source of the import parses without a problem and names its buttons; returns the
// frames read back.
std::vector<qlbase::SourceFrame> sourceRoundTrip(const qlbase::ImportResult& r) {
  std::string text = qlbase::importSourceText(r);
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  auto read = [&text](const std::string&, std::string& bytes) {
    bytes = text;
    return true;
  };
  EXPECT_TRUE(qlbase::parseSource("import.src", read, frames, errors)) << allProblems(errors);
  std::vector<qlbase::FrameNaming> naming;
  EXPECT_TRUE(qlbase::nameFrames(frames, naming, errors)) << allProblems(errors);
  return frames;
}

std::string gzipped(const std::string& bytes) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ImportTest, InfoManualBecomesFramesButtonsXRefsAndKeys) {
  qlbase::ImportResult r;
  ASSERT_TRUE(qlbase::importDocument(fixtures + "orchard.info", {}, r));
  EXPECT_EQ(r.kind, qlbase::ImportKind::info);
  std::vector<std::string> names;
  for (const auto& f : r.frames) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Top", "Apples", "Red apples", "Pear node", "Index"}));

  // Only the missing node is a problem: an external reference and the index cookie are not.
  ASSERT_EQ(r.problems.size(), 1u) << allProblems(r.problems);
  EXPECT_EQ(qlbase::formatDiagnostic(r.problems[0]),
            fixtures + "orchard.info:24: a reference names Plums, which is no node of this manual");

  // Top: Next on the first line; Apples and Index are buttons, the pears an XRef, since the
  // pears' Up (Red apples) lists them and so leads the button tree there.
  const qlbase::SourceFrame* top = frameNamed(r, "Top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text[0], "Next: Apples");
  EXPECT_EQ(top->text[10], "* The pears: Pear node.   Long and green.");
  EXPECT_EQ(marksOf(*top), (std::vector<std::string>{"R 1 7 0 12 Apples", "B 10 3 0 8 Apples", "R 11 14 0 22 Pear node",
                                                      "B 12 3 0 7 Index"}));

  // Apples: pointers, a reference broken over two lines, one with a label, the menu's button.
  const qlbase::SourceFrame* apples = frameNamed(r, "Apples");
  ASSERT_NE(apples, nullptr);
  EXPECT_EQ(apples->text[0], "Next: Pear node,  Prev: Top,  Up: Top");
  EXPECT_EQ(marksOf(*apples), (std::vector<std::string>{"R 1 7 0 15 Pear node", "R 1 25 0 27 Top", "R 1 35 0 37 Top",
                                                         "R 6 29 1 4 Pear node", "R 7 55 0 63 Pear node",
                                                         "B 12 3 0 12 Red apples"}));

  // Red apples: an anchor of the tag table leads to its node; the index terms sit on the
  // lines the index names, as whole-line XRefs.
  const qlbase::SourceFrame* red = frameNamed(r, "Red apples");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->text[5], "Red apples are sweet.");
  EXPECT_EQ(marksOf(*red), (std::vector<std::string>{"R 1 5 0 10 Apples", "R 7 40 0 48 Pear node",
                                                      "B 11 3 0 11 Pear node", "R 6 0 0 0 apples, red",
                                                      "R 7 0 0 0 cellar"}));

  // Index: no buttons (its entries are not a tree), the cookie gone, and Homeward leads Up
  // to Apples although Top's button leads here.
  const qlbase::SourceFrame* index = frameNamed(r, "Index");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->text[5], "");
  EXPECT_EQ(fieldOf(*index, "Home Name"), std::string("\0\x01", 2));
  EXPECT_TRUE(fieldOf(*frameNamed(r, "Pear node"), "Home Name").empty());

  // The frame source says the same and builds; the textbase answers the reader's finds.
  std::vector<qlbase::SourceFrame> again = sourceRoundTrip(r);
  ASSERT_EQ(again.size(), r.frames.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].text, r.frames[i].text);
    EXPECT_EQ(marksOf(again[i]), marksOf(r.frames[i]));
  }
  qlbase::BuildReport report;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(qlbase::importTextbase(r, dir + "/orchard", report, errors)) << allProblems(errors);
  ASSERT_EQ(textbase::openTextbase(dir + "/orchard"), 0);
  auto frames = [](const std::vector<Hit>& hits) {
    std::vector<std::string> out;
    for (const Hit& h : hits) out.push_back(h.frame);
    return out;
  };
  // Buttons: Top's Button Name is the byte 0; its second button leads to Index.
  EXPECT_EQ(frames(found(textbase::keyButton, std::string("\0\x02", 2))), (std::vector<std::string>{"Index"}));
  EXPECT_EQ(frames(found(textbase::keyButton, std::string("\0\x01\x01\x01", 4))), (std::vector<std::string>{"Pear node"}));
  // Homeward from Index: its Home Name is Apples' Button Name.
  EXPECT_EQ(frames(found(textbase::keyButton, std::string("\0\x01", 2))), (std::vector<std::string>{"Apples"}));
  // An index term finds its node first, with the cursor on the line the index names.
  std::vector<Hit> term = found(textbase::keyReference, "apples, red");
  ASSERT_FALSE(term.empty());
  EXPECT_EQ(term[0].frame, "Red apples");
  EXPECT_EQ(term[0].line, 6);
  // A node name finds the node first, then the frames that refer to it.
  EXPECT_EQ(frames(found(textbase::keyReference, "Pear node")),
            (std::vector<std::string>{"Pear node", "Top", "Apples", "Red apples", "Index"}));
}

TEST_F(ImportTest, SplitCompressedManualIsReadThroughItsIndirectTable) {
  // The orchard's nodes in a part file, compressed, named by a main file's Indirect table.
  std::string whole = fileBytes(fixtures + "orchard.info");
  std::size_t first = whole.find('\x1f');
  std::size_t tags = whole.find("\x1f\nTag Table:");
  write("split.info-1.gz", gzipped("This is split.info-1.\n" + whole.substr(first, tags - first)));
  std::string main = "This is split.info.\n\x1f\nIndirect:\nsplit.info-1: 30\nsplit.info-2: 2000\n" + whole.substr(tags);
  write("split.info.gz", gzipped(main));
  qlbase::ImportResult r;
  ASSERT_TRUE(qlbase::importDocument(dir + "/split.info.gz", {}, r));
  EXPECT_EQ(r.frames.size(), 5u);
  EXPECT_NE(allProblems(r.problems).find("cannot read split.info-2, a part of this manual; its nodes are missing"),
            std::string::npos)
      << allProblems(r.problems);
  const qlbase::SourceFrame* apples = frameNamed(r, "Apples");
  ASSERT_NE(apples, nullptr);
  EXPECT_EQ(marksOf(*apples).back(), "B 12 3 0 12 Red apples");
}

// Damaged manuals: each imports what can be read, reports the damage at its place and builds.
TEST_F(ImportTest, DamagedManualsImportWhatCanBeReadAndSayWhere) {
  const std::string header = "\x1f\nFile: bad.info,  Node: ";
  std::string longNode = header + "Long,  Up: Top\n\n";
  for (int i = 0; i < 60000; ++i) longNode += "line " + std::to_string(i + 1) + "\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string problem;  // what the report must say, with file and line
    std::size_t frames;
  };
  const Case cases[] = {
      {"no tag table", header + "Top\n\nText.\n", "bad.info: the manual has no tag table", 1},
      {"a node naming a missing node", header + "Top,  Next: Nowhere\n\n* Menu:\n\n* Gone::   away\n",
       "bad.info:6: a menu entry leads to Gone, which is no node of this manual", 1},
      {"a cycle of menus",
       header + "Top\n\n* Menu:\n\n* A::\n" + header + "A,  Up: B\n\n* Menu:\n\n* B::\n" + header +
           "B,  Up: A\n\n* Menu:\n\n* A::\n",
       "bad.info:18: the menus lead in a circle: A is above B already; the entry is an XRef", 3},
      {"a node of 60,000 lines", header + "Top\n\n* Menu:\n\n* Long::\n" + longNode,
       "bad.info:8: frame Long has 60002 lines; continued in 1 further frames", 3},
      {"binary bytes", header + "Top\n\nok\nbin\x01\x02\xff\xfe ary\n",
       "bad.info:5: binary bytes in the text, shown as ?", 1},
      {"a header without a name", header + "\n\nText.\n" + header + "Top\n\nMore.\n",
       "bad.info:2: a node header without a node name; the node is left out", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qlbase::ImportResult r;
    std::string path = write("bad.info", c.bytes);
    ASSERT_TRUE(qlbase::importDocument(path, {}, r));
    EXPECT_NE(allProblems(r.problems).find(dir + "/" + c.problem), std::string::npos) << allProblems(r.problems);
    EXPECT_EQ(r.frames.size(), c.frames);
    sourceRoundTrip(r);
  }
}

TEST_F(ImportTest, GzipThatEndsEarlyGivesWhatCameBefore) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "A line of plain text, number " + std::to_string(i) + ".\n";
  std::string gz = gzipped(text);
  std::string cut;
  EXPECT_FALSE(qlbase::inflateBytes(gz.substr(0, gz.size() / 2), cut, 1 << 20));
  EXPECT_GT(cut.size(), 0u);
  EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
  std::string whole;
  EXPECT_TRUE(qlbase::inflateBytes(gz + gz, whole, 1 << 20));  // two members one after the other
  EXPECT_EQ(whole, text + text);
  EXPECT_FALSE(qlbase::inflateBytes(gz, whole, 1000));  // never more than asked for
  EXPECT_EQ(whole.size(), 1000u);
}

// An import whose library cannot be loaded imports nothing and says which library it needs,
// rather than taking a compressed manual for damaged or a Markdown file for empty.
TEST_F(ImportTest, AnImportWithoutItsLibrarySaysWhichItNeeds) {
  struct Case {
    platform::Library library;
    const char* file;
    std::string bytes;
    const char* said;
  } cases[] = {
      {platform::Library::zlib, "gone.info.gz", gzipped("This is gone.info.\n\x1f\nFile: gone.info,  Node: Top\n\nText.\n"),
       "cannot read the file (compressed, and it needs libquillon-absent.so.0, which cannot be loaded"},
      {platform::Library::cmark, "gone.md", "# Title\n\nSome text.\n",
       "Markdown cannot be read: it needs libquillon-absent.so.0, which cannot be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = write(c.file, c.bytes);
    platform::setLibraryName(c.library, "libquillon-absent.so.0");
    qlbase::ImportResult r;
    EXPECT_FALSE(qlbase::importDocument(path, {}, r));
    platform::setLibraryName(c.library, nullptr);
    EXPECT_NE(allProblems(r.problems).find(c.said), std::string::npos) << allProblems(r.problems);
    EXPECT_TRUE(qlbase::importDocument(path, {}, r)) << allProblems(r.problems);
  }
}

TEST_F(ImportTest, MarkdownFolderBecomesContentsFilesAndSections) {
  qlbase::ImportResult r;
  ASSERT_TRUE(qlbase::importDocument(fixtures + "notes", {}, r));
  EXPECT_EQ(r.kind, qlbase::ImportKind::markdown);
  EXPECT_TRUE(r.problems.empty()) << allProblems(r.problems);
  std::vector<std::string> names;
  for (const auto& f : r.frames) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"notes", "README", "guide/setup", "First step", "Second step"}));

  const qlbase::SourceFrame& contents = r.frames[0];
  EXPECT_EQ(contents.text, (std::vector<std::string>{"Files in notes", "==============", "", "  README  Notes",
                                                      "  guide/setup  Setting up"}));
  EXPECT_EQ(marksOf(contents), (std::vector<std::string>{"B 4 3 0 8 README", "B 5 3 0 13 guide/setup"}));

  // Headings, reflowed paragraphs and list items, a quote, code; emphasis, strong emphasis,
  // code and the heading as hilites; links inside the folder as XRefs that name their frame
  // (a link text that is not the frame's name shows the name), outside ones their address.
  const qlbase::SourceFrame* readme = frameNamed(r, "README");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->text, (std::vector<std::string>{
                              "Notes",
                              "=====",
                              "",
                              "These are my notes, kept in plain files with code in them.",
                              "",
                              "* See the setup guide (guide/setup) before anything else.",
                              "* The first step is short.",
                              "* Outside: the project site <https://example.org/quillon>.",
                              "* A list item that is long enough to be reflowed onto a second line when it",
                              "  is laid out at the width of a frame.",
                              "",
                              "> A quoted line.",
                              "",
                              "    indented code stays as it is",
                          }));
  EXPECT_EQ(marksOf(*readme), (std::vector<std::string>{"H 1 1 0 5 15", "H 4 11 0 12 16", "H 4 29 0 33 15",
                                                         "H 4 46 0 49 12", "R 6 24 0 34 guide/setup",
                                                         "R 7 7 0 16 First step"}));

  // A long file is split at its second-level headings: the file's frame keeps what comes
  // before them and a button to each section; a link back names the README.
  const qlbase::SourceFrame* setup = frameNamed(r, "guide/setup");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(std::vector<std::string>(setup->text.end() - 3, setup->text.end()),
            (std::vector<std::string>{"Sections:", "  * First step", "  * Second step"}));
  EXPECT_EQ(marksOf(*setup), (std::vector<std::string>{"H 1 1 0 10 15", "B 7 5 0 14 First step", "B 8 5 0 15 Second step"}));
  const qlbase::SourceFrame* second = frameNamed(r, "Second step");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text[0], "Second step");
  EXPECT_EQ(second->text.back(), "Back to the notes (README).");
  EXPECT_EQ(marksOf(*second).back(), "R " + std::to_string(second->text.size()) + " 20 0 25 README");
  sourceRoundTrip(r);
}

TEST_F(ImportTest, MarkdownThatIsNotUtf8IsReadWithEachBadLineReported) {
  std::string path = write("latin.md", "# Caf\xe9\n\nFine line.\n\nna\xefve and \xa0 more\n");
  qlbase::ImportResult r;
  ASSERT_TRUE(qlbase::importDocument(path, {}, r));
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.frames[0].text[0], "Caf?");
  EXPECT_EQ(r.frames[0].text[5], "na?ve and ? more");
  EXPECT_EQ(allProblems(r.problems),
            path + ":1: not UTF-8; the bytes are shown as ?\n" + path + ":5: not UTF-8; the bytes are shown as ?\n");
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].bad, 3);
  EXPECT_EQ(qlbase::tallyLines(r), (std::vector<std::string>{path + ": 3 malformed or binary bytes shown as ?"}));
}

TEST_F(ImportTest, TextPagesAreFramesLinkedByPrevAndNext) {
  std::string path = write("memo.txt", "Page one.\n#WRAP\n\f\nPage two\xe2\x80\x94with a dash.\n\fPage three \xe2\x98\x83.\n");
  qlbase::ImportOptions options;
  options.pages = true;
  qlbase::ImportResult r;
  ASSERT_TRUE(qlbase::importDocument(path, options, r));
  EXPECT_EQ(r.kind, qlbase::ImportKind::text);
  ASSERT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(r.frames[1].name, "memo, page 2");
  EXPECT_EQ(r.frames[1].text, (std::vector<std::string>{"Page two--with a dash.", "", "Prev: memo   Next: memo, page 3"}));
  EXPECT_EQ(marksOf(r.frames[1]), (std::vector<std::string>{"R 3 7 0 10 memo", "R 3 20 0 31 memo, page 3"}));
  EXPECT_EQ(r.frames[0].text[1], "#WRAP");  // text, however much it looks like a directive
  EXPECT_EQ(r.frames[2].text[0], "Page three ?.");
  EXPECT_EQ(qlbase::tallyLines(r), (std::vector<std::string>{path + ": 1 characters without a glyph shown as ?"}));
  sourceRoundTrip(r);

  qlbase::ImportResult whole;
  ASSERT_TRUE(qlbase::importDocument(path, {}, whole));
  EXPECT_EQ(whole.frames.size(), 1u);
}

TEST_F(ImportTest, NamesAreCutAtAWordAndKeptDistinctAsTheIndexSeesThem) {
  qlbase::FrameSet set;
  const std::string long1 = "A node name that goes on well beyond the limit of a frame name";
  int a = qlbase::addFrame(set, long1, {});
  int b = qlbase::addFrame(set, long1, {});
  int c = qlbase::addFrame(set, "files", {});
  int d = qlbase::addFrame(set, "Files.", {});  // the same F key once the full stop is stripped
  int e = qlbase::addFrame(set, "---", {});     // nothing to find it by
  auto name = [&set](int f) { return set.frames[static_cast<std::size_t>(f)].source.name; };
  EXPECT_EQ(name(a), "A node name that goes on well beyond");
  EXPECT_EQ(name(b), "A node name that goes on well beyond-2");
  EXPECT_EQ(name(c), "files");
  EXPECT_EQ(name(d), "Files.-2");
  EXPECT_EQ(name(e), "Frame 5");
  for (int f : {a, b, c, d, e}) EXPECT_LE(name(f).size(), qlbase::maxFrameName);
  // The full name stays findable.
  ASSERT_EQ(set.frames[static_cast<std::size_t>(a)].source.refs.size(), 1u);
  EXPECT_EQ(set.frames[static_cast<std::size_t>(a)].source.refs[0].word, long1);
  // A word takes as many values as the index holds, and no more.
  int taken = 0;
  for (int i = 0; i < store::keySuffixes + 100; ++i) taken += qlbase::addReference(set, c, "popular", {}) ? 1 : 0;
  EXPECT_EQ(taken, store::keySuffixes);
  EXPECT_NE(allProblems(set.problems).find("more than 65536 references to popular"), std::string::npos);
}

TEST_F(ImportTest, ImportCommandWritesSourceThatBuildsOrATextbase) {
  std::string qlbaseProgram = std::string(QUILLON_BIN_DIR) + "/qlbase";
  std::string cmd = "cd '" + dir + "' && '" + qlbaseProgram + "' import '" + fixtures +
                    "orchard.info' > orchard.src 2> import.err && '" + qlbaseProgram +
                    "' build orchard.src a > /dev/null && '" + qlbaseProgram + "' import -t b '" + fixtures +
                    "orchard.info' > /dev/null 2>&1 && '" + qlbaseProgram + "' check a > /dev/null && '" + qlbaseProgram +
                    "' check b > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string err = fileBytes(dir + "/import.err");
  EXPECT_NE(err.find("orchard.info:24: a reference names Plums"), std::string::npos) << err;
  EXPECT_NE(err.find("imported " + fixtures + "orchard.info (an info manual): 5 frames"), std::string::npos) << err;
  EXPECT_NE(std::system(("'" + qlbaseProgram + "' import '" + dir + "/missing.info' 2> /dev/null").c_str()), 0);
}

}  // namespace
