// The conversion run in-process: failed reads and writes (through the file layer's fault
// plan) and the frame source as the textbase builder's reader sees it.
#include "quilmix/convert.h"

#include "base/lists.h"
#include "base/modules.h"
#include "base/switches.h"
#include "platform/files.h"
#include "store/modules.h"
#include "tests/quilmix/run.h"
#include "tests/support/faultloop.h"
#include "textbase/modules.h"

#include <cerrno>
#include <cstdio>
#include <set>
#include <sstream>

#include "base/strings.h"

#include "qlbase/source.h"

namespace {

class Convert : public quilmixtest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home = here;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    quilmix::initProgram();
    console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    quilmix::setConsole(console);
  }
  void TearDown() override {
    platform::clearFaults();
    quilmix::resetProgram();
    std::fclose(console);
    EXPECT_EQ(chdir(home.c_str()), 0);
    ScratchDir::TearDown();
  }

  // Runs the conversion of the command line and returns its status; said holds its console.
  int convert(const std::string& line) {
    base::parseCommandLine("quilmix " + line);
    std::rewind(console);
    const int status = quilmix::runQuilmix();
    const long size = std::ftell(console);
    said.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::rewind(console);
    if (!said.empty()) {
      EXPECT_EQ(std::fread(said.data(), 1, said.size(), console), said.size());
    }
    std::rewind(console);
    EXPECT_EQ(base::listsInUse(), 0);  // the run gives its lists back whatever the outcome
    return status;
  }

  // A catalog of n entries, large enough for several reads and writes.
  static std::string catalog(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
      text += "[]\nTitle:   Entry " + std::to_string(i) + "\nSome words about entry " + std::to_string(i) +
              ".\nKeywords: entry number" + std::to_string(i) + "\n\n";
    return text;
  }

  // Builds the textbase lib from LIB.stl with the qlbase program and judges it with qlbase's
  // checker: what went wrong, or "" when the build went through and the textbase is sound.
  std::string builtSound() {
    const quilmixtest::Result built = runProgram("qlbase", {"build", "LIB.stl", "lib"});
    if (built.status != 0) return "qlbase build: " + built.err;
    // The checker reads records by field name and the index through the index module.
    constexpr base::ModuleSet checkerModules[] = {{store::modules, store::modHash},
                                                  {textbase::modules, textbase::modTemplate}};
    base::startModules(checkerModules);
    std::vector<std::string> problems = faultloop::problems(path("lib"));
    base::stopModules(checkerModules);
    return problems.empty() ? "" : problems.front();
  }

  std::string home;
  std::FILE* console = nullptr;
  std::string said;
};

// Every failed write, from the first on, ends the run with status 1 and leaves neither output
// file; once no fault is met the run succeeds, and what it wrote builds a sound textbase.
TEST_F(Convert, AFailedWriteLeavesNoOutput) {
  put("cat.txt", catalog(400));
  int status = 0;
  faultloop::Loop loop;
  loop.body = [&](const faultloop::Run&) { status = convert("cat.txt lib me"); };
  loop.check = [&](const faultloop::Run& run) {
    if (run.injected) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(said.find("Can't write LIB."), std::string::npos) << said;
      for (const char* file : {"LIB.inc", "LIB.stl", "LIB.inc~", "LIB.stl~"}) EXPECT_FALSE(has(file)) << file;
      return;
    }
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(has("LIB.inc") && has("LIB.stl"));
    EXPECT_EQ(builtSound(), "");
  };
  for (int faulted : faultloop::run({{platform::FaultOp::write, faultloop::Mode::failOnce}}, loop)) {
    EXPECT_GT(faulted, 3);  // the run took several writes
  }
}

TEST_F(Convert, AShortWriteIsAFailureToo) {
  put("cat.txt", catalog(10));
  platform::setFault(platform::FaultOp::write, 1, 0, false, true);
  EXPECT_EQ(convert("cat.txt lib me"), 1);
  EXPECT_NE(said.find("Can't write LIB.inc"), std::string::npos) << said;
  EXPECT_FALSE(has("LIB.inc"));
}

TEST_F(Convert, AFailedReadIsNotTakenForTheEndOfTheCatalog) {
  put("cat.txt", catalog(400));
  platform::setFault(platform::FaultOp::read, 2, EIO);
  EXPECT_EQ(convert("cat.txt lib me"), 1);
  EXPECT_NE(said.find("Can't read CAT.TXT\n"), std::string::npos) << said;
  EXPECT_FALSE(has("LIB.inc"));
}

// A file is read only so far: past its bounds the run ends with a message and writes nothing.
TEST_F(Convert, AFileBeyondTheInputLimitsEndsTheRun) {
  put("cat.txt", catalog(40));  // 200 lines, about 4,000 bytes
  struct Case {
    quilmix::InputLimits limits;
    const char* message;
  } cases[] = {
      {{65535, 1000, 1L << 24}, "File too long: CAT.TXT holds more than 1000 bytes\n"},
      {{65535, 1LL << 30, 150}, "File too long: CAT.TXT holds more than 150 lines\n"},
      {{20, 1LL << 30, 1L << 24}, "Line too long: line 3 of CAT.TXT has more than 20 characters\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    quilmix::setInputLimits(c.limits);
    EXPECT_EQ(convert("cat.txt lib me"), 1);
    EXPECT_TRUE(said.ends_with(c.message)) << said;
    for (const char* file : {"LIB.inc", "LIB.stl", "LIB.inc~", "LIB.stl~"}) EXPECT_FALSE(has(file)) << file;
  }
}

TEST_F(Convert, LongLinesWrapAtABlankOrAtTheLimit) {
  const std::string accents(300, '\x82');  // é as the frames hold it
  struct Case {
    const char* what;
    std::string line;
    std::vector<std::string> pieces;
  } cases[] = {
      {"short", "a b", {"a b"}},
      {"at the last blank that fits, the blanks there dropped",
       std::string(200, 'a') + "   " + std::string(100, 'b'), {std::string(200, 'a'), std::string(100, 'b')}},
      {"exactly a line", std::string(219, 'c'), {std::string(219, 'c')}},
      {"a word longer than a line fills the piece before it",
       "Keywords: " + std::string(300, 'k'), {"Keywords: " + std::string(209, 'k'), std::string(91, 'k')}},
      {"a character is a byte of the frames", accents, {accents.substr(0, 219), accents.substr(219)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> pieces;
    quilmix::wrapLine(c.line, pieces);
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST_F(Convert, RunsCanFollowEachOther) {
  put("cat.txt", "[]\nTitle:   Once\n\n");
  ASSERT_EQ(convert("cat.txt lib me"), 0);
  ASSERT_EQ(convert("cat.txt lib me"), 0);  // no name left from the run before: no Once-2
  EXPECT_EQ(get("LIB.inc"), "#O me\n#F Once\n\n[]\nTitle:   Once\n");
}

// The frames of the source file name in the scratch directory, as the builder reads them;
// false (with the first problem reported) when it does not read cleanly.
testing::AssertionResult parse(const std::string& file, std::vector<qlbase::SourceFrame>& frames) {
  auto read = [](const std::string& p, std::string& bytes) {
    if (!std::filesystem::exists(p)) return false;
    bytes = quilmixtest::slurp(p);
    return true;
  };
  std::vector<qlbase::Diagnostic> errors;
  if (qlbase::parseSource(file, read, frames, errors)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << (errors.empty() ? "" : qlbase::formatDiagnostic(errors[0]));
}

// The textbase builder's reader takes the contents frame first, then the included frames
// with their texts and keyword references.
TEST_F(Convert, TheBuilderReadsTheSource) {
  const std::string golden = std::string(QUILLON_SOURCE_DIR) + "/tests/quilmix/golden/";
  put("library.txt", quilmixtest::slurp(golden + "library.txt"));
  ASSERT_EQ(convert("library.txt library Desk video"), 0);
  std::vector<qlbase::SourceFrame> frames;
  ASSERT_TRUE(parse(path("LIBRARY.stl"), frames));
  std::vector<std::string> names;
  for (const auto& f : frames) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"VIDEO", "The_Blue_Planet", "How_to_Use_This_Catalog",
                                             "The_Blue_Planet-2", "Gardening_through_the_seasons",
                                             "A_Very_Long_Title_That_Goes_On_Beyon", "Index-2"}));
  for (const auto& f : frames) EXPECT_EQ(f.owner, "Desk") << f.name;
  ASSERT_EQ(frames.size(), 7u);
  const qlbase::SourceFrame& planet = frames[1];
  ASSERT_FALSE(planet.text.empty());
  EXPECT_EQ(planet.text.front(), "[VIDEO]");
  EXPECT_EQ(planet.text.back(), "Shelf: V-12");
  std::vector<std::string> words;
  for (const auto& m : planet.marks) {
    EXPECT_EQ(m.kind, qlbase::markXRef);
    words.push_back(m.word);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"OCEAN", "NATURE", "DOCUMENTARY", "SEA", "LIFE"}));
}

// The whole way: the catalog converted, the textbase built from the contents file, and the
// textbase written back as frame source holds every frame by name with its text and its
// keyword references.
TEST_F(Convert, ATextbaseIsBuiltFromTheOutput) {
  const std::string golden = std::string(QUILLON_SOURCE_DIR) + "/tests/quilmix/golden/";
  put("library.txt", quilmixtest::slurp(golden + "library.txt"));
  ASSERT_EQ(convert("library.txt library Desk video"), 0);
  const quilmixtest::Result built = runProgram("qlbase", {"build", "LIBRARY.stl", "lib"});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const quilmixtest::Result dumped = runProgram("qlbase", {"dump", "lib"});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  put("dump.stl", dumped.out);
  std::vector<qlbase::SourceFrame> source, back;
  ASSERT_TRUE(parse(path("LIBRARY.stl"), source));
  ASSERT_TRUE(parse(path("dump.stl"), back));
  ASSERT_EQ(back.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    SCOPED_TRACE(source[i].name);
    EXPECT_EQ(back[i].name, source[i].name);
    EXPECT_EQ(back[i].text, source[i].text);
    std::vector<std::string> want, got;
    for (const auto& m : source[i].marks) want.push_back(m.word);
    for (const auto& m : back[i].marks) got.push_back(m.word);
    EXPECT_EQ(got, want);
  }
}

// What the converter writes, the builder builds: long lines wrapped with no text lost; names
// the builder takes for a title repeated over 99 times, for a second long title that begins
// the same way, and for a title that is the contents frame's own name; and a contents frame
// that lists every frame once.
TEST_F(Convert, WhatItWritesTheBuilderBuilds) {
  const std::string stemA(36, 'A'), stemB = std::string(35, 'A') + "B";
  std::string longLine;
  for (int i = 0; i < 80; ++i) longLine += "word" + std::to_string(i) + " ";
  const std::string longWord(500, 'w');
  std::string text = "[]\nTitle:   Wrapped\n" + longLine + "\n" + longWord + "\n\n";
  for (int i = 0; i < 120; ++i) text += "[]\nTitle:   " + stemA + "\n\n";
  for (int i = 0; i < 105; ++i) text += "[]\nTitle:   " + stemB + "\n\n";
  text += "[]\nTitle:   Contents\n\n[]\nTitle:   contents\n\n";
  put("cat.txt", text);
  ASSERT_EQ(convert("cat.txt lib me"), 0) << said;
  ASSERT_EQ(builtSound(), "");

  std::vector<qlbase::SourceFrame> frames;
  ASSERT_TRUE(parse(path("LIB.stl"), frames));
  ASSERT_EQ(frames.size(), 1u + 1 + 120 + 105 + 2);
  std::set<std::string> names;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    EXPECT_LE(frames[i].name.size(), 39u) << frames[i].name;
    EXPECT_TRUE(names.insert(frames[i].name).second) << frames[i].name;
  }
  // The 100th of the second title: -100 to -120 of the shortened name are the first title's.
  EXPECT_EQ(frames[1 + 1 + 120 + 99].name, std::string(35, 'A') + "-121");
  EXPECT_EQ(frames[1 + 1 + 120 + 105].name, "Contents-2");
  // The contents frame lists each of them once.
  std::multiset<std::string> listed;
  for (const std::string& line : frames[0].text) {
    std::istringstream words(line);
    for (std::string w; words >> w;) listed.insert(w);
  }
  listed.erase("HELP");
  listed.erase("INDEX");
  std::multiset<std::string> made;
  for (const std::string& n : names) made.insert(base::upperCopy(n));
  std::multiset<std::string> listedUpper;
  for (const std::string& n : listed) listedUpper.insert(base::upperCopy(n));
  EXPECT_EQ(listedUpper, made);
  // Every text line is one the reader reads back whole, and together they hold every character.
  std::string joined;
  for (const std::string& line : frames[1].text) {
    EXPECT_LE(line.size(), 219u);
    joined += line + " ";
  }
  auto unblanked = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  EXPECT_EQ(unblanked(joined), unblanked("[]Title:   Wrapped" + longLine + longWord));
}

// A real catalog is UTF-8 with characters the frames cannot show, or a DOS file of PC bytes.
// Both build: typographic punctuation becomes ASCII, a character with no form in the PC
// character set "?", counted on the console for the file it was in; the frames hold the PC
// bytes of the rest.
TEST_F(Convert, CharactersOutsideTheFramesBecomeQuestionMarksCountedPerFile) {
  put("cat1.txt",
      "[]\r\nTitle:   Caf\xC3\xA9 \xE2\x80\x9C" "Euro\xE2\x80\x9D\r\n"
      "Price: 5 \xE2\x82\xAC \xE2\x80\x94 T\xC5\x8Dky\xC5\x8D \xE6\x9D\xB1\xE4\xBA\xAC\r\n"
      "Shelf:\tA-1\r\nKeywords: caf\xC3\xA9 \xE2\x82\xACuro\r\n\r\n"
      "[]\r\nTitle:   \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\r\n");
  put("cat2.txt", "[]\nTitle:   Men\x81\nBox \xC9\xCD\xBB\n");
  ASSERT_EQ(convert("cat?.txt lib me"), 0) << said;
  EXPECT_NE(said.find("Frame:    Caf\xC3\xA9_Euro\nFrame:    ????\xCE\xB4\xCE\xB1\n"
                      "Replaced: 10 characters in cat1.txt with \"?\" (no form in the PC character set)\n"
                      "File:     cat2.txt\nFrame:    Men\xC3\xBC\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("characters in cat2.txt"), std::string::npos) << said;
  ASSERT_EQ(builtSound(), "");

  std::vector<qlbase::SourceFrame> frames;
  ASSERT_TRUE(parse(path("LIB.stl"), frames));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1].name, "Caf\x82_Euro");
  EXPECT_EQ(frames[1].text, (std::vector<std::string>{"[]", "Title:   Caf\x82 \"Euro\"", "Price: 5 ? -- T?ky? ??",
                                                      "Shelf:  A-1", "Keywords: caf\x82 ?uro"}));
  std::vector<std::string> words;
  for (const auto& m : frames[1].marks) words.push_back(m.word);
  EXPECT_EQ(words, (std::vector<std::string>{"CAF\x82", "?URO"}));
  EXPECT_EQ(frames[2].name, "????\xEB\xE0");
  EXPECT_EQ(frames[3].name, "Men\x81");
  EXPECT_EQ(frames[3].text, (std::vector<std::string>{"[]", "Title:   Men\x81", "Box \xC9\xCD\xBB"}));
}

// Catalog text that looks like a directive stays text of its frame.
TEST_F(Convert, TheBuilderReadsDirectiveLikeLinesAsText) {
  put("cat.txt", "[]\nTitle:   Hash\n#F Fake\n#IN cat.txt\n#O other\n");
  ASSERT_EQ(convert("cat.txt lib me"), 0);
  std::vector<qlbase::SourceFrame> frames;
  ASSERT_TRUE(parse(path("LIB.stl"), frames));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].name, "Hash");
  EXPECT_EQ(frames[1].owner, "me");
  EXPECT_EQ(frames[1].text,
            (std::vector<std::string>{"[]", "Title:   Hash", "#F Fake", "#IN cat.txt", "#O other"}));
}

}  // namespace
