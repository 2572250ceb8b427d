// The quilmix program end to end: command lines, catalogs and the frame source it writes,
// byte for byte.
#include "tests/quilmix/run.h"

#include <string>
#include <vector>

namespace {

using quilmixtest::col;
using quilmixtest::Result;

// Console text is compared whole, so this opens each expected console from here on: standard
// output in ordinary runs, standard error when the source itself goes to OUT. The usage text comes
// without it.
const std::string banner = "\nQuilmix 1.904 - Quillon Catalog File Conversion Program\n\n";

// A full contents row is two cells and a line end. An odd last name is written as col alone in the
// expected texts, and the newline that follows it there ends its row.
std::string row(std::string_view a, std::string_view b) { return col(a) + col(b) + "\n"; }

// Gives an empty string when n is zero or less.
std::string repeat(std::string_view s, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += s;
  return text;
}

class Quilmix : public quilmixtest::ScratchDir {};

// Compared with the whole standard output, so the leading empty line counts too.
const char* const usage =
    "\n"
    "use: QUILMIX catFile stlFile ownerName selector\n"
    "\n"
    "where:\n"
    "\n"
    "CATFILE is name of the text file(s) containing the\n"
    "   catalog description entries. You can use wild-\n"
    "   cards. Use INP to read from the standard input.\n"
    "\n"
    "STLFILE is the name of the STL file to receive the\n"
    "   results of the program. Use the word OUT to write\n"
    "   to the standard output.\n"
    "\n"
    "OWNERNAME is the name of the person building the\n"
    "   stlFile.\n"
    "\n"
    "SELECTOR is the name of the group of descriptions to\n"
    "   be extracted.\n";

TEST_F(Quilmix, WrongArgumentCountPrintsTheUsage) {
  // Three or four names are a valid call, so the cases take none, one, two and five. The last one
  // has three words, but -v is a switch and does not count, which leaves two names.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"a"}, {"a", "b"}, {"a", "b", "c", "d", "e"}, {"-v", "a", "b"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    const Result r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  // A refused call must not have created an output or a temporary file before it printed the
  // usage.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The command text holds 128 characters, the program's path included: a longer one would lose
// its last words (the selector, part of a name) without a word, so it is refused.
TEST_F(Quilmix, ACommandLineLongerThan128CharactersIsRefused) {
  // The catalog has an entry of the empty group, so a run that lost its selector would still find
  // something to convert. The absence of LIB.inc and LIB.stl below therefore shows that the run
  // really stopped.
  put("cat.txt", "[]\nTitle:   A\n[X]\nTitle:   B\n");
  const std::vector<std::vector<std::string>> cases = {
      {"cat.txt", "lib", "me", "X" + std::string(130, 'x')},  // the selector would go
      {"cat.txt", "lib", "Ann " + std::string(130, 'a')},     // the owner would be cut
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back().substr(0, 4));
    const Result r = run(args);
    // A process hands back only the low eight bits of its exit status, so 403 arrives as 403 - 256
    // = 147.
    EXPECT_EQ(r.status, 403 & 0xFF);
    EXPECT_NE(r.out.find("Quillon Error: Command line longer than 128 characters"), std::string::npos) << r.out;
    EXPECT_FALSE(has("LIB.inc"));
    EXPECT_FALSE(has("LIB.stl"));
  }
}

// The expected texts are compared byte for byte, and args begins after the catalog name, so a
// switch placed there sits between the catalog and the STL name.
struct Conversion {
  const char* name;
  std::string catalog;            // cat.txt
  std::vector<std::string> args;  // after cat.txt
  std::string inc;                // LIB.inc as expected
  std::string stl;                // LIB.stl as expected; empty: not checked
};

TEST_F(Quilmix, Conversions) {
  // LIB.inc holds the frames in catalog order, while LIB.stl lists their names sorted. A frame
  // line holds 219 characters: 300 x's become 219 and 81, while 150 w's, a blank and 150 v's break
  // at the blank, which is dropped. The mark #T goes only before a line whose first character is
  // #, so the indented " #F" line stays as it is.
  const std::vector<Conversion> cases = {
      {"three arguments take the empty group only",
       "[]\nTitle:   First\nText one.\n\n[A]\nTitle:   Second\nText two.\n\n[]\nTitle:   Third\nText three.\n",
       {"lib", "me"},
       "#O me\n#F First\n\n[]\nTitle:   First\nText one.\n#F Third\n\n[]\nTitle:   Third\nText three.\n",
       "#O me\n#F Contents\n\n" + row("HELP", "INDEX") + row("First", "Third") + "\n#IN LIB.inc\n"},
      {"a selector takes its group, in any case, and the empty group",
       "[]\nTitle:   Shared\nFor all.\n\n[Video]\nTitle:   Mine\nA tape.\n\n[AUDIO]\nTitle:   Other\nA disc.\n",
       {"lib", "me", "video"},
       "#O me\n#F Shared\n\n[]\nTitle:   Shared\nFor all.\n#F Mine\n\n[Video]\nTitle:   Mine\nA tape.\n",
       "#O me\n#F VIDEO\n\n" + row("HELP", "INDEX") + row("Mine", "Shared") + "\n#IN LIB.inc\n"},
      {"repeated titles are numbered; the contents use the first spelling",
       "[]\nTitle:   Red Apple\nOne.\n\n[]\nTitle:   red apple\nTwo.\n\n[]\nTitle:   RED APPLE\nThree.\n",
       {"lib", "me"},
       "#O me\n#F Red_Apple\n\n[]\nTitle:   Red Apple\nOne.\n#F red_apple-2\n\n[]\nTitle:   red apple\nTwo.\n"
       "#F RED_APPLE-3\n\n[]\nTitle:   RED APPLE\nThree.\n",
       "#O me\n#F Contents\n\n" + row("HELP", "INDEX") + row("Red_Apple", "Red_Apple-2") + col("Red_Apple-3") +
           "\n#IN LIB.inc\n"},
      {"contents in byte order of the name records: upper case first, a longer name before its stem",
       "[]\nTitle:   Zeta\n[]\nTitle:   alpha\n[]\nTitle:   AB\n[]\nTitle:   ABC\n[]\nTitle:   Beta\n\n",
       {"lib", "me"},
       "#O me\n#F Zeta\n\n[]\nTitle:   Zeta\n#F alpha\n\n[]\nTitle:   alpha\n#F AB\n\n[]\nTitle:   AB\n"
       "#F ABC\n\n[]\nTitle:   ABC\n#F Beta\n\n[]\nTitle:   Beta\n",
       "#O me\n#F Contents\n\n" + row("HELP", "INDEX") + row("ABC", "AB") + row("Beta", "Zeta") + col("alpha") +
           "\n#IN LIB.inc\n"},
      {"leading empty lines are skipped and the first line is trimmed",
       "\n  \n   []  \nTitle:   Lead\nBody.\n", {"lib", "me"}, "#O me\n#F Lead\n\n[]\nTitle:   Lead\nBody.\n", ""},
      {"text before the first header, a header with a trailing blank and an indented one are no entries",
       "Intro line.\nTitle:   Intro\n\n[]  \nTitle:   Blank after\nx.\n  []\nTitle:   Indented\n\n"
       "[]\nTitle:   Kept\nBody.\n",
       {"lib", "me"}, "#O me\n#F Kept\n\n[]\nTitle:   Kept\nBody.\n", ""},
      {"blank lines become empty, trailing empty lines are not written",
       "[]\nTitle:   Spaced\nline one\n   \nline three\n\n  \n\n", {"lib", "me"},
       "#O me\n#F Spaced\n\n[]\nTitle:   Spaced\nline one\n\nline three\n", ""},
      {"the last line of the file belongs to the last entry",
       "[]\nTitle:   Last\nKeywords: alpha\nfinal line", {"lib", "me"},
       "#O me\n#F Last\n\n[]\nTitle:   Last\nKeywords: alpha\nfinal line\n#R 1 0 0 0 ALPHA\n#R 1 0 0 0 FINAL\n"
       "#R 1 0 0 0 LINE\n",
       ""},
      {"lines longer than a frame line are wrapped, a long word cut at the limit",
       "[]\nTitle:   Long\n" + std::string(150, 'w') + " " + std::string(150, 'v') + "\n" + std::string(300, 'x') + "\nend\n",
       {"lib", "me"},
       "#O me\n#F Long\n\n[]\nTitle:   Long\n" + std::string(150, 'w') + "\n" + std::string(150, 'v') + "\n" +
           std::string(219, 'x') + "\n" + std::string(81, 'x') + "\nend\n",
       ""},
      {"CR LF lines are read, LF lines are written", "[]\r\nTitle:   Dos\r\nBody.\r\n\r\n", {"lib", "me"},
       "#O me\n#F Dos\n\n[]\nTitle:   Dos\nBody.\n", ""},
      {"an owner and selector the shell kept whole", "[Two Words]\nTitle:   Both\n\n", {"lib", "Ann Lee", "two words"},
       "#O Ann Lee\n#F Both\n\n[Two Words]\nTitle:   Both\n", "#O Ann Lee\n#F TWO WORDS\n\n" + row("HELP", "INDEX") +
                                                              col("Both") + "\n#IN LIB.inc\n"},
      {"catalog lines that begin with # are marked as literal text",
       "[]\nTitle:   Hash\n#F Fake\n#IN /etc/passwd\n# plain\n #F indented\n", {"lib", "me"},
       "#O me\n#F Hash\n\n[]\nTitle:   Hash\n#T #F Fake\n#T #IN /etc/passwd\n#T # plain\n #F indented\n", ""},
      {"switches do not count as arguments", "[]\nTitle:   S\n", {"-q", "lib", "me"}, "#O me\n#F S\n\n[]\nTitle:   S\n",
       ""},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one scratch directory, so each run must replace the LIB.inc and LIB.stl of
    // the case before it.
    put("cat.txt", c.catalog);
    std::vector<std::string> args{"cat.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(get("LIB.inc"), c.inc);
    // An empty expectation leaves the contents file unchecked; it does not mean that the file
    // should be empty.
    if (!c.stl.empty()) {
      EXPECT_EQ(get("LIB.stl"), c.stl);
    }
  }
}

TEST_F(Quilmix, FrameNames) {
  struct Case {
    std::string body;  // the entry after its header "[]"
    std::string name;
  };
  // A run of other characters becomes one underscore, with none left at either end, and the name
  // is cut at 36 characters: 10 + 1 + 10 + 1 + 10 + 1 + 3 ends in "efg". With 35 a's the 36th
  // character would be an underscore, so it goes and 35 remain. "Title" is matched by case and may
  // stand inside a line. Index and help start at -2 because the contents frame already lists both
  // words. A title with no usable characters falls back to the entry's first sentence.
  const std::vector<Case> cases = {
      {"Title:   Rock & Roll!\n", "Rock_Roll"},
      {"Title:   __a--b__  c\n", "a_b_c"},
      {"Title:   Caf\x82 menu\n", "Caf\xC3\xA9_menu"},  // PC bytes; the source is written in UTF-8
      {"Title:   abcdefghij klmnopqrst uvwxyzabcd efghij\n", "abcdefghij_klmnopqrst_uvwxyzabcd_efg"},
      {"Title:   " + std::string(35, 'a') + " Tail\n", std::string(35, 'a')},
      {"title: lower case\nThe Title is here: Planets\n", "is_here_Planets"},
      {"Title:   Index\n", "Index-2"},
      {"Title:   help\n", "help-2"},
      {"A book about apples. It is red.\nTitle:\nMore.\n", "A_book_about_apples"},
      {"No dot here\nTitle:   ;;\n", "No_dot_here"},
      {"abcdefghij abcdefghij abcdefghij abcdefghij\nTitle:\n\n", "abcdefghij_abcdefghij_abcdefghij_abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    put("cat.txt", "[]\n" + c.body);
    const Result r = run({"cat.txt", "lib", "me"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The whole console is compared, so a second Frame line or a warning would fail the case too.
    EXPECT_EQ(r.out, banner + "Category: \nFile:     CAT.TXT\nFrame:    " + c.name + "\n");
    // The 10 is the length of "#O me\n" (6), "#F " (3) and the newline after the name (1). The
    // name is measured in UTF-8 bytes, so the é of "Café_menu" counts as two.
    EXPECT_EQ(get("LIB.inc").substr(0, 10 + c.name.size()), "#O me\n#F " + c.name + "\n");
  }
}

TEST_F(Quilmix, Keywords) {
  struct Case {
    std::string body;  // the entry after "[]\nTitle:   K\n"
    std::string refs;  // its #R lines
  };
  // Single letters such as x and d are dropped, and the list runs on over following lines until an
  // empty line or the next header. A keyword line with nothing after its colon takes nothing from
  // the next line. The line's first word is dropped whatever it is, so "My" goes and "Keywords"
  // becomes a reference. References follow the wrapped lines: "Keywords: " takes 10 of 219
  // characters, so 250 k's give words of 209 and 41.
  const std::vector<Case> cases = {
      {"Keywords: on, tape; x\nvideo\n\nlater words\n",
       "#R 1 0 0 0 ON\n#R 1 0 0 0 TAPE\n#R 1 0 0 0 VIDEO\n"},
      {"Keywords:\nnot these\n", ""},
      {"  Keywords:   a1  b2\n   c3 d\n\n", "#R 1 0 0 0 A1\n#R 1 0 0 0 B2\n#R 1 0 0 0 C3\n"},
      {"keywords: lower case\n\n", ""},
      {"My Keywords \"quoted\" (paren)\n\n", "#R 1 0 0 0 KEYWORDS\n#R 1 0 0 0 QUOTED\n#R 1 0 0 0 PAREN\n"},
      {"Keywords: one\ntwo\n[]\nTitle:   Next\n", "#R 1 0 0 0 ONE\n#R 1 0 0 0 TWO\n"},
      {"Keywords: " + std::string(250, 'k') + "\n\n",
       "#R 1 0 0 0 " + std::string(209, 'K') + "\n#R 1 0 0 0 " + std::string(41, 'K') + "\n"},
      {"Keywords: " + std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c') + " " +
           std::string(60, 'd') + " ee\n\n",
       "#R 1 0 0 0 " + std::string(60, 'A') + "\n#R 1 0 0 0 " + std::string(60, 'B') + "\n#R 1 0 0 0 " +
           std::string(60, 'C') + "\n#R 1 0 0 0 " + std::string(60, 'D') + "\n#R 1 0 0 0 EE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The entry is left open after its title so that the body decides where it ends, either with
    // an empty line or with another header.
    put("cat.txt", "[]\nTitle:   K\n" + c.body);
    ASSERT_EQ(run({"cat.txt", "lib", "me"}).status, 0);
    std::string refs;
    std::istringstream inc(get("LIB.inc"));
    bool first = true;  // only the first frame's references
    for (std::string line; std::getline(inc, line);) {
      // This test must come before the one that clears first; the other way round, the loop would
      // stop at the first frame's own #F line and collect nothing.
      if (line.rfind("#F ", 0) == 0 && !first) break;
      if (line.rfind("#F ", 0) == 0) first = false;
      if (line.rfind("#R ", 0) == 0) refs += line + "\n";
    }
    EXPECT_EQ(refs, c.refs);
  }
}

TEST_F(Quilmix, ContentsRowsOfTwoWithAnEmptyLineAfterEveryEighthName) {
  struct Case {
    int frames;
    std::string contents;  // between the empty line after "#F Contents" and "#IN"
  };
  // HELP and INDEX count as the first two names, so six frames make eight and bring the extra
  // empty line, followed by the usual one before #IN. With seven, N7 starts a new row after the
  // gap, and the final newline only ends that row, so no empty line comes before #IN.
  const std::vector<Case> cases = {
      {0, row("HELP", "INDEX") + "\n"},
      {6, row("HELP", "INDEX") + row("N1", "N2") + row("N3", "N4") + row("N5", "N6") + "\n\n"},
      {7, row("HELP", "INDEX") + row("N1", "N2") + row("N3", "N4") + row("N5", "N6") + "\n" + col("N7") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    // The unselected entry keeps the catalog from being empty when frames is 0: a run that selects
    // nothing still succeeds and writes a contents frame with HELP and INDEX alone.
    std::string catalog = "[Z]\nTitle:   Not this\n";
    for (int i = 1; i <= c.frames; ++i) catalog += "[]\nTitle:   N" + std::to_string(i) + "\n";
    put("cat.txt", catalog + "\n");
    ASSERT_EQ(run({"cat.txt", "lib", "me"}).status, 0);
    EXPECT_EQ(get("LIB.stl"), "#O me\n#F Contents\n\n" + c.contents + "#IN LIB.inc\n");
  }
}

TEST_F(Quilmix, ErrorsEndWithStatusOneAndLeaveNoFrameFile) {
  struct Case {
    const char* name;
    std::string catalog;            // cat.txt, when not empty
    std::vector<std::string> args;
    std::string console;            // after the banner
  };
  // The message for a missing title quotes the entry's last line. "Just text." does not serve as a
  // name, because the fall back to the first sentence needs a Title line. The long entry has its
  // header, its title and 32766 lines, 32768 in all and one over the limit. /dev/zero never ends
  // and holds no newline, so only the line limit stops that run. The missing output directory is
  // reported before the Category line, ahead of any reading.
  const std::vector<Case> cases = {
      {"no title", "[]\nJust text.\n\nlast words\n", {"cat.txt", "lib", "me"},
       "Category: \nFile:     CAT.TXT\nNo Title for last words\n"},
      {"a title of delimiters with no sentence to fall back on", "[]\n...\nTitle:   !!!\n", {"cat.txt", "lib", "me"},
       "Category: \nFile:     CAT.TXT\nNo Title for Title:   !!!\n"},
      {"an unselected entry needs no title", "[]\nTitle:   Fine\n[X]\nno title\n[]\nnone here\n",
       {"cat.txt", "lib", "me"}, "Category: \nFile:     CAT.TXT\nFrame:    Fine\nNo Title for none here\n"},
      {"an entry longer than a line list", "[]\nTitle:   x\n" + repeat("a\n", 32766), {"cat.txt", "lib", "me"},
       "Category: \nFile:     CAT.TXT\nEntry too long: more than 32767 lines from []\n"},
      {"a line longer than any catalog's", "[]\nTitle:   x\n" + std::string(70000, 'a') + "\n", {"cat.txt", "lib", "me"},
       "Category: \nFile:     CAT.TXT\nLine too long: line 3 of CAT.TXT has more than 65535 characters\n"},
      {"a device with no line end", "", {"/dev/zero", "lib", "me"},
       "Category: \nFile:     /DEV/ZERO\nLine too long: line 1 of /DEV/ZERO has more than 65535 characters\n"},
      {"catalog missing", "", {"missing.txt", "lib", "me"}, "Category: \nFile:     MISSING.TXT\nCan't find MISSING.TXT\n"},
      {"catalog is a directory", "", {"sub", "lib", "me"}, "Category: \nFile:     SUB\nCan't find SUB\n"},
      {"output in a missing directory", "[]\nTitle:   A\n", {"cat.txt", "nodir/lib", "me"}, "Can't open NODIR/LIB\n"},
      {"pattern matching nothing", "", {"*.cat", "lib", "me"}, "Category: \nCan't find *.CAT\n"},
  };
  // One case names this directory as its catalog; it exists and yet must be reported as not found.
  std::filesystem::create_directory(path("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without catalog text must not run beside the file that the previous case left.
    std::filesystem::remove(path("cat.txt"));
    if (!c.catalog.empty()) put("cat.txt", c.catalog);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + c.console);
    EXPECT_FALSE(has("LIB.inc"));
    EXPECT_FALSE(has("LIB.stl"));
  }
}

TEST_F(Quilmix, WildcardsReadEveryMatchInNameOrderFromThePatternsDirectory) {
  // Written before a.txt, so that reading in order of creation would give a different result from
  // reading in name order.
  put("cats/b.txt", "[]\nTitle:   From B\n");
  put("cats/a.txt", "[]\nTitle:   From A\n\n[]\nTitle:   Also A\n");
  put("cats/notes.doc", "[]\nTitle:   Not a match\n");
  // A leading dot is not matched by the asterisk, so this entry must not appear.
  put("cats/.hidden.txt", "[]\nTitle:   Hidden\n");
  const Result r = run({"cats/*.txt", "lib", "me", "Sel"});
  EXPECT_EQ(r.status, 0);
  // The directory is shown in upper case, as a typed name is, while the matched names keep their
  // spelling on disk. The selector is shown as typed.
  EXPECT_EQ(r.out, banner +
                       "Category: Sel\nFile:     CATS/a.txt\nFrame:    From_A\nFrame:    Also_A\n"
                       "File:     CATS/b.txt\nFrame:    From_B\n");
  EXPECT_EQ(get("LIB.inc"),
            "#O me\n#F From_A\n\n[]\nTitle:   From A\n#F Also_A\n\n[]\nTitle:   Also A\n"
            "#F From_B\n\n[]\nTitle:   From B\n");
}

TEST_F(Quilmix, InpReadsStandardInput) {
  const std::string input = "\n[]\nTitle:   From Pipe\nPiped.\n";
  // The word is given in lower case here, and the text behind the pointer becomes the program's
  // standard input.
  const Result r = run({"inp", "lib", "me"}, &input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "Category: \nFile:     INP\nFrame:    From_Pipe\n");
  EXPECT_EQ(get("LIB.inc"), "#O me\n#F From_Pipe\n\n[]\nTitle:   From Pipe\nPiped.\n");
}

TEST_F(Quilmix, OutWritesTheWholeSourceToStandardOutputAndTheConsoleToStandardError) {
  put("cat.txt", "[]\nTitle:   One\nText.\nKeywords: word\n");
  const Result r = run({"cat.txt", "OUT", "me", "sel"});
  EXPECT_EQ(r.status, 0);
  // There is no #IN line, since no second file exists to include: the frames follow the contents
  // directly, with an #O line of their own.
  EXPECT_EQ(r.out, "#O me\n#F SEL\n\n" + row("HELP", "INDEX") + col("One") +
                       "\n#O me\n#F One\n\n[]\nTitle:   One\nText.\nKeywords: word\n#R 1 0 0 0 WORD\n");
  // The console moves to standard error so that its lines do not mix with the source on standard
  // output.
  EXPECT_EQ(r.err, banner + "Category: sel\nFile:     CAT.TXT\nFrame:    One\n");
  EXPECT_FALSE(has("OUT.inc"));
  EXPECT_FALSE(has("OUT.stl"));

  put("bad.txt", "[]\nno title\n");
  const Result bad = run({"bad.txt", "out", "me"});
  EXPECT_EQ(bad.status, 1);
  // Not even the contents frame may come out of a failed run, or a reader of the pipe would take a
  // part for the whole.
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, banner + "Category: \nFile:     BAD.TXT\nNo Title for no title\n");
}

TEST_F(Quilmix, TheNameListHoldsAtMost32765FrameNames) {
  // Makes as many different names as asked for, T0 upwards, and one entry more, because T0 comes
  // twice.
  auto catalog = [](int names) {
    std::string text;
    for (int i = 0; i < names; ++i) text += "[]\nTitle:   T" + std::to_string(i) + "\n";
    return text + "[]\nTitle:   T0\n\n";  // a repeat adds no name
  };
  // Exactly at the limit: 32766 frames from 32765 names, since T0-2 is a repeat of T0.
  put("cat.txt", catalog(32765));
  Result r = run({"cat.txt", "lib", "me"});
  EXPECT_EQ(r.status, 0);
  const std::string stl = get("LIB.stl");
  // T1 sorts after T10000: the separator (127) that ends it is above every digit.
  EXPECT_NE(stl.find(row("HELP", "INDEX") + row("T0", "T0-2") + row("T10000", "T10001")), std::string::npos);
  // "#IN LIB.inc\n" is 12 characters long; finding it at the end shows that the long contents
  // frame was written out in full.
  EXPECT_EQ(stl.substr(stl.size() - 12), "#IN LIB.inc\n");

  // Past the limit the catalog is read to its end for the count, and nothing is written: the
  // output of the run before stays as it was.
  const std::string inc = get("LIB.inc");
  // Five names over the limit. The count starts at T0, so T32764 is the 32765th name and the last
  // one shown on the console; the five after it appear only in the total.
  put("cat.txt", catalog(32770));
  r = run({"cat.txt", "lib", "me"});
  EXPECT_EQ(r.status, 1);
  const std::string last = "Frame:    T32764\nToo many frames: the catalog makes 32770 different frame names, and one run "
                           "takes 32765; convert it in parts (by selector or by file)\n";
  // Without this check a shorter output would make the unsigned subtraction below wrap round, and
  // substr would throw instead of reporting a failed comparison.
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
  EXPECT_EQ(get("LIB.inc"), inc);
  EXPECT_EQ(get("LIB.stl"), stl);
  // The names with a tilde must be gone as well, so a refused run leaves nothing beside the
  // earlier output.
  EXPECT_FALSE(has("LIB.inc~"));
  EXPECT_FALSE(has("LIB.stl~"));
}

TEST_F(Quilmix, GoldenLibraryCatalog) {
  const std::string golden = std::string(QUILLON_SOURCE_DIR) + "/tests/quilmix/golden/";
  put("library.txt", quilmixtest::slurp(golden + "library.txt"));
  // The selector is given in lower case and the STL name becomes LIBRARY in the output names. A
  // deliberate change to the console or the source format needs the golden files changed with it,
  // because all three outputs are compared whole.
  const Result r = run({"library.txt", "library", "Desk", "video"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, quilmixtest::slurp(golden + "console.txt"));
  EXPECT_EQ(get("LIBRARY.inc"), quilmixtest::slurp(golden + "LIBRARY.inc"));
  EXPECT_EQ(get("LIBRARY.stl"), quilmixtest::slurp(golden + "LIBRARY.stl"));
}

}  // namespace
