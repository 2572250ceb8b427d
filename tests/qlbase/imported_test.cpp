// Documents kept as textbases: the names they are kept under, knowing when one is in step
// with its document, and importing again with the user's marks carried over: each goes with
// its line, and what cannot be placed is kept in the frame "Marks not carried over". A
// re-import stopped at any file step leaves the old textbase or the new one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "qlbase/build.h"
#include "qlbase/imported.h"
#include "qlbase/naming.h"
#include "qlbase/tool.h"
#include "store/replace.h"
#include "tests/support/faultloop.h"
#include "tests/support/fixture.h"

namespace {

// An info manual of three nodes, and the same manual changed: lines added at the top of Top,
// one of its lines changed, a line of Tools changed, the node Gone removed.
const std::string firstManual =
    "This is manual.info.\n\n\x1f\nFile: manual.info,  Node: Top,  Next: Tools,  Up: (dir)\n\n"
    "The Manual\n**********\n\nStays the same here.\nThis line changes later.\n\n* Menu:\n\n"
    "* Tools::   The tools.\n* Gone::    Removed later.\n\n"
    "\x1f\nFile: manual.info,  Node: Tools,  Next: Gone,  Prev: Top,  Up: Top\n\nTools\n=====\n\n"
    "Hammers drive nails.\nSaws cut wood; *note Top:: for more.\nChisels shape.\n\n"
    "\x1f\nFile: manual.info,  Node: Gone,  Prev: Tools,  Up: Top\n\nGone\n====\n\nSoon to be gone.\n";
const std::string secondManual =
    "This is manual.info.\n\n\x1f\nFile: manual.info,  Node: Top,  Next: Tools,  Up: (dir)\n\n"
    "The Manual\n**********\n\nA new first paragraph,\nover two lines.\n\nStays the same here.\n"
    "This line has changed.\n\n* Menu:\n\n* Tools::   The tools.\n\n"
    "\x1f\nFile: manual.info,  Node: Tools,  Prev: Top,  Up: Top\n\nTools\n=====\n\n"
    "Hammers drive nails.\nSaws cut wood well; *note Top:: for more.\nChisels shape.\n";

using qlbase::SourceFrame;
using qlbase::SourceMark;

SourceFrame* frameNamed(std::vector<SourceFrame>& frames, const std::string& name);

class ImportedTest : public testing::Test {
 protected:
  void SetUp() override {
    qlbase::initModules();
    dir = fixture::tempDir();
    folder = dir + "/imported";
    ASSERT_EQ(platform::makeDirectories(folder), 0);
  }
  void TearDown() override {
    platform::clearFaults();
    qlbase::resetModules();
    std::error_code failed;
    std::filesystem::remove_all(dir, failed);
    EXPECT_FALSE(failed) << dir << ": " << failed.message();
  }
  std::string write(const std::string& file, const std::string& bytes) {
    fixture::writeFileBytes(dir + "/" + file, bytes);
    return qlbase::documentPath(dir + "/" + file);
  }
  // The textbase read back as frames (its dump, parsed).
  std::vector<SourceFrame> framesOf(const std::string& name) {
    std::string text;
    std::vector<qlbase::Diagnostic> errors;
    EXPECT_TRUE(qlbase::dumpText(name, text, errors));
    std::vector<SourceFrame> frames;
    auto read = [&text](const std::string&, std::string& bytes) {
      bytes = text;
      return true;
    };
    EXPECT_TRUE(qlbase::parseSource("dump.src", read, frames, errors));
    return frames;
  }
  // Builds the frames over the textbase, as the reader's saves would have changed it.
  void rebuild(const std::vector<SourceFrame>& frames, const std::string& name) {
    std::vector<qlbase::FrameNaming> naming;
    std::vector<qlbase::Diagnostic> errors;
    ASSERT_TRUE(qlbase::nameFrames(frames, naming, errors));
    qlbase::BuildReport report;
    ASSERT_TRUE(qlbase::writeTextbase(frames, naming, name, report, errors)) << errors[0].message;
  }
  // Imports the first manual, makes the user's changes to its frames (as the reader's saves
  // would make them) and changes the manual: source and name are the document and its
  // textbase.
  void importAndChange(const std::function<void(std::vector<SourceFrame>&)>& change) {
    source = write("manual.info", firstManual);
    name = qlbase::keptName(folder, source);
    qlbase::KeptImport out;
    ASSERT_TRUE(qlbase::keepImported(source, name, out)) << out.failure;
    EXPECT_TRUE(out.imported);
    EXPECT_EQ(out.frames, 3);
    std::vector<SourceFrame> frames = framesOf(name);
    ASSERT_EQ(frames.size(), 3u);
    change(frames);
    rebuild(frames, name);
    ASSERT_TRUE(qlbase::keptInStep(name, source));
    fixture::writeFileBytes(source, secondManual);
    ASSERT_FALSE(qlbase::keptInStep(name, source));
  }
  std::string dir, folder, source, name;
};

SourceFrame* frameNamed(std::vector<SourceFrame>& frames, const std::string& name) {
  for (SourceFrame& f : frames) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

int lineOf(const SourceFrame& f, const std::string& text) {
  for (std::size_t i = 0; i < f.text.size(); ++i) {
    if (f.text[i] == text) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A mark over word on the line that reads line: a text hilite of colour, or an XRef under
// xref when it is given.
void markWord(SourceFrame& f, const std::string& line, const std::string& word, int colour, const std::string& xref = "") {
  SourceMark m;
  m.kind = xref.empty() ? qlbase::markHilite : qlbase::markXRef;
  m.line = lineOf(f, line);
  ASSERT_GT(m.line, 0) << line;
  m.column = static_cast<int>(line.find(word)) + 1;
  m.endColumn = m.column + static_cast<int>(word.size()) - 1;
  m.colour = colour;
  m.word = xref;
  f.marks.push_back(m);
}

// The user's marks of a frame (its hilites and XRefs), as "line column-end what".
std::vector<std::string> userMarks(const SourceFrame& f) {
  std::vector<std::string> out;
  for (const SourceMark& m : f.marks) {
    if (m.kind == qlbase::markButton) continue;
    if (m.kind == qlbase::markXRef && m.word != "MINE") continue;
    out.push_back(std::to_string(m.line) + " " + std::to_string(m.column) + "-" + std::to_string(m.endColumn) + " " +
                  (m.kind == qlbase::markXRef ? m.word : "Hilite " + std::to_string(m.colour)));
  }
  return out;
}

TEST_F(ImportedTest, NamesFollowTheDocumentAndEachDocumentKeepsItsOwn) {
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"coreutils.info.gz", "coreutils"}, {"find.info-1.gz", "find"}, {"gcc-info", "gcc"},
      {"README.md", "README"},            {"notes.v2.txt", "notes_v2"}, {"my file.md", "my_file"},
      {"Makefile", "Makefile"},           {"..md", "document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(qlbase::keptName(folder, write(c.file, "text\n")), folder + "/" + c.name);
  }
  // Two documents of one name are kept apart, each under the name it got first.
  ASSERT_EQ(platform::makeDirectories(dir + "/a"), 0);
  ASSERT_EQ(platform::makeDirectories(dir + "/b"), 0);
  const std::string a = write("a/README.md", "# A\n\nFirst.\n"), b = write("b/README.md", "# B\n\nSecond.\n");
  qlbase::KeptImport out;
  ASSERT_TRUE(qlbase::keepImported(a, qlbase::keptName(folder, a), out)) << out.failure;
  EXPECT_EQ(qlbase::keptName(folder, b), folder + "/README-2");
  EXPECT_EQ(qlbase::keptName(folder, a), folder + "/README");
  // In step until the document changes; an import in step does nothing.
  EXPECT_TRUE(qlbase::keptInStep(folder + "/README", a));
  EXPECT_FALSE(qlbase::keptInStep(folder + "/README", b));
  ASSERT_TRUE(qlbase::keepImported(a, folder + "/README", out));
  EXPECT_FALSE(out.imported);
  fixture::writeFileBytes(a, "# A\n\nFirst, and more.\n");
  EXPECT_FALSE(qlbase::keptInStep(folder + "/README", a));
}

TEST_F(ImportedTest, AReimportCarriesTheUsersMarksWithTheirLinesAndKeepsTheRest) {
  importAndChange([](std::vector<SourceFrame>& frames) {
    SourceFrame& top = *frameNamed(frames, "Top");
    SourceFrame& tools = *frameNamed(frames, "Tools");
    markWord(top, "Stays the same here.", "Stays", 5);                 // its line moves down
    markWord(top, "Stays the same here.", "same", 0, "MINE");          // an XRef of the user's, too
    markWord(top, "This line changes later.", "changes", 7);           // its line changes
    markWord(tools, "Hammers drive nails.", "Hammers", 3);             // stays where it was
    markWord(*frameNamed(frames, "Gone"), "Soon to be gone.", "Soon", 2);  // its frame goes
    tools.text[static_cast<std::size_t>(lineOf(tools, "Chisels shape.") - 1)] = "Chisels shape oak.";
  });
  qlbase::KeptImport out;
  ASSERT_TRUE(qlbase::keepImported(source, name, out)) << out.failure;
  EXPECT_TRUE(out.imported);
  EXPECT_EQ(out.carried, 3);
  EXPECT_EQ(out.notCarried, 2);
  EXPECT_EQ(out.changedFrames, 1);
  EXPECT_EQ(out.notCarriedFrame, "Marks not carried over");
  EXPECT_TRUE(qlbase::keptInStep(name, source));
  EXPECT_TRUE(faultloop::problems(name).empty());

  std::vector<SourceFrame> frames = framesOf(name);
  ASSERT_EQ(frames.size(), 3u);  // Top, Tools and the marks not carried over
  SourceFrame* top = frameNamed(frames, "Top");
  SourceFrame* tools = frameNamed(frames, "Tools");
  SourceFrame* kept = frameNamed(frames, "Marks not carried over");
  ASSERT_TRUE(top != nullptr && tools != nullptr && kept != nullptr);
  const std::string stays = std::to_string(lineOf(*top, "Stays the same here."));
  EXPECT_EQ(userMarks(*top), (std::vector<std::string>{stays + " 1-5 Hilite 5", stays + " 11-14 MINE"}));
  const std::string hammers = std::to_string(lineOf(*tools, "Hammers drive nails."));
  EXPECT_EQ(userMarks(*tools), (std::vector<std::string>{hammers + " 1-7 Hilite 3"}));
  EXPECT_EQ(lineOf(*tools, "Chisels shape oak."), 0);

  // Each mark not carried over over a copy of its text, under what it was and where; the
  // changed line after them. The import's own XRef on the changed line of Tools is none of them.
  const int changes = lineOf(*kept, "This line changes later.");
  const int soon = lineOf(*kept, "Soon to be gone.");
  ASSERT_GT(changes, 1);
  ASSERT_GT(soon, 1);
  EXPECT_EQ(kept->text[static_cast<std::size_t>(changes - 2)], "Hilite 7 in Top, line 7:");
  EXPECT_EQ(kept->text[static_cast<std::size_t>(soon - 2)], "Hilite 2 in Gone, line 6:");
  const int chisels = lineOf(*kept, "Chisels shape oak.");
  ASSERT_GT(chisels, 1);
  EXPECT_EQ(kept->text[static_cast<std::size_t>(chisels - 2)], "Lines you changed in Tools:");
  EXPECT_EQ(userMarks(*kept), (std::vector<std::string>{std::to_string(changes) + " 11-17 Hilite 7",
                                                        std::to_string(soon) + " 1-4 Hilite 2"}));
  EXPECT_EQ(kept->refs.size(), 1u);
  for (const std::string& line : kept->text) EXPECT_EQ(line.find("Saws"), std::string::npos) << line;

  // The next import carries that frame over whole and adds nothing to it.
  const std::vector<std::string> keptText = kept->text, keptMarks = userMarks(*kept);
  fixture::writeFileBytes(source, secondManual + "More at the end.\n");
  ASSERT_TRUE(qlbase::keepImported(source, name, out)) << out.failure;
  EXPECT_EQ(out.carried, 3);
  EXPECT_EQ(out.notCarried, 0);
  EXPECT_EQ(out.changedFrames, 0);
  frames = framesOf(name);
  kept = frameNamed(frames, "Marks not carried over");
  ASSERT_TRUE(kept != nullptr);
  EXPECT_EQ(kept->text, keptText);
  EXPECT_EQ(userMarks(*kept), keptMarks);
}

// The textbase as its dump gives it, without what changes from one build to the next (the
// build's date and time, the date of the import again).
std::string dumpShape(const std::string& name) {
  std::string text, out;
  std::vector<qlbase::Diagnostic> errors;
  if (!qlbase::dumpText(name, text, errors)) return "(no textbase)";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("#SET Change ") || line.starts_with("Imported again on ")) continue;
    out += line + "\n";
  }
  return out;
}

TEST_F(ImportedTest, AReimportStoppedAnywhereLeavesTheOldTextbaseOrTheNew) {
  importAndChange([](std::vector<SourceFrame>& frames) {
    markWord(*frameNamed(frames, "Top"), "Stays the same here.", "Stays", 5);
    markWord(*frameNamed(frames, "Top"), "This line changes later.", "changes", 7);
  });
  qlbase::KeptImport out;
  const std::vector<std::string> parts = {".qtb", ".ndx", ".fts", ".imp"};
  std::vector<std::string> saved;
  for (const std::string& p : parts) saved.push_back(fixture::fileBytes(name + p));
  const std::string old = dumpShape(name);
  auto restore = [&] {
    std::filesystem::remove_all(folder);
    ASSERT_EQ(platform::makeDirectories(folder), 0);
    for (std::size_t i = 0; i < parts.size(); ++i) fixture::writeFileBytes(name + parts[i], saved[i]);
  };
  ASSERT_TRUE(qlbase::keepImported(source, name, out)) << out.failure;
  const std::string fresh = dumpShape(name);
  ASSERT_NE(old, fresh);
  ASSERT_NE(fresh.find("Hilite 7 in Top"), std::string::npos) << fresh;

  bool imported = false;
  faultloop::Loop loop;
  loop.textbase = name;
  loop.prepare = [&](const faultloop::Run&) { restore(); };
  loop.body = [&](const faultloop::Run&) {
    imported = qlbase::keepImported(source, name, out);
  };
  loop.check = [&](const faultloop::Run& run) {
    // As the next program to open it finds it: a switch cut off is finished first.
    ASSERT_EQ(store::settleTextbase(name), 0);
    const std::string now = dumpShape(name);
    EXPECT_TRUE(now == old || now == fresh) << now;
    // The record never says that the old textbase is in step with the new document.
    if (qlbase::keptInStep(name, source)) {
      EXPECT_EQ(now, fresh);
    }
    if (run.plan.mode != faultloop::Mode::killed) {
      EXPECT_EQ(imported, out.failure.empty());
      if (imported) {
        EXPECT_EQ(now, fresh);
      }
      if (!run.injected) {
        EXPECT_TRUE(imported && qlbase::keptInStep(name, source));
      }
    }
  };
  using faultloop::Mode;
  using platform::FaultOp;
  const std::vector<faultloop::Plan> plans = {
      {FaultOp::write, Mode::killed},     {FaultOp::write, Mode::failOnce},  {FaultOp::write, Mode::cutShort},
      {FaultOp::sync, Mode::failOnce},    {FaultOp::open, Mode::failOnce},   {FaultOp::read, Mode::failOnce},
      {FaultOp::read, Mode::cutShort},    {FaultOp::remove, Mode::failOnce},
  };
  for (int faulted : faultloop::run(plans, loop)) EXPECT_GE(faulted, 1);
}

// Two children import the document at source into name at once; each must end with the
// textbase in step.
void importTwiceAtOnce(const std::string& source, const std::string& name) {
  std::fflush(nullptr);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      qlbase::KeptImport mine;
      _exit(qlbase::keepImported(source, name, mine) && qlbase::keptInStep(name, source) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_TRUE(faultloop::problems(name).empty());
}

TEST_F(ImportedTest, TwoReadersImportingAtOnceBothOpenTheNewTextbase) {
  // The first import of a document, and then imports again over the user's marks.
  const std::string other = write("other.info", secondManual);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string name = folder + "/first" + std::to_string(round);
    importTwiceAtOnce(other, name);
    EXPECT_EQ(framesOf(name).size(), 2u);
  }
  importAndChange([](std::vector<SourceFrame>& frames) {
    markWord(*frameNamed(frames, "Top"), "Stays the same here.", "Stays", 5);
  });
  std::vector<SourceFrame> frames;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    importTwiceAtOnce(source, name);
    frames = framesOf(name);
    const SourceFrame* top = frameNamed(frames, "Top");
    ASSERT_TRUE(top != nullptr);
    const std::string stays = std::to_string(lineOf(*top, "Stays the same here."));
    EXPECT_EQ(userMarks(*top), (std::vector<std::string>{stays + " 1-5 Hilite 5"}));
    // Again from a document changed once more.
    fixture::writeFileBytes(source, secondManual + std::string(static_cast<std::size_t>(round + 1), '\n') + "More.\n");
  }
}

}  // namespace
