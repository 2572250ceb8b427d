// Marks deleted from a frame renumber the marks after them, and the index values that name
// those marks follow in the save: every remaining mark's word leads to that mark, a deleted
// mark's word no longer leads to the frame, and whatever write of the save fails, or wherever
// the saver dies, no word leads to another word's mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "frames_setup.h"
#include "qlbase/build.h"
#include "qlbase/stored.h"
#include "store/keys.h"
#include "store/modules.h"
#include "store/replace.h"
#include "tests/support/faultloop.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"

namespace {

// Page is the first frame (offset 32); Other refers to two of its words too.
const char* const source =
    "#O Test\n#MARKUP ON\n#F Page\n\n"
    "One [[alpha]] two [[gamma#5]] three.\n"
    "Four [[beta]] five [[delta#5]] six.\n"
    "Seven [[alpha]] eight [[omega]] nine.\n"
    "#F Other\n\nSee [[alpha]] and [[gamma#5]].\n";
constexpr int32_t page = 32;

// A mark of Page: the word that finds it and where its text starts.
struct PageMark {
  std::string word;  // a reference word, or a hilite's "Hilite N"
  int line = 0, column = 0;
};
const std::vector<PageMark> pageMarks = {{"alpha", 1, 5},  {"Hilite 5", 1, 15}, {"beta", 2, 6},
                                         {"Hilite 5", 2, 16}, {"alpha", 3, 7},  {"omega", 3, 19}};
const char* const words[] = {"alpha", "beta", "omega", "Hilite 5"};

// The key a word is stored under, without its suffix.
std::string stemOf(const std::string& word) {
  return store::normalKey(word.rfind("Hilite", 0) == 0 ? word : "R" + word);
}

// The frame manager's modules and the tool lock, which the builder takes.
constexpr base::ModuleSet renumberModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists | base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modServer | store::modReplace},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory |
                        textbase::modBases | textbase::modFrames},
};

class RenumberTest : public FrameTest {
 protected:
  RenumberTest() : FrameTest(renumberModules) {}

  std::string build(const std::string& name, const std::string& text = source) {
    std::string src = dir + "/" + name + ".src";
    std::ofstream(src, std::ios::binary) << text;
    qlbase::BuildReport report;
    std::vector<qlbase::Diagnostic> errors;
    EXPECT_TRUE(qlbase::buildTextbase(src, dir + "/" + name, report, errors));
    return dir + "/" + name;
  }

  // Where finding word puts the cursor in each frame it leads to (the find list holds each
  // frame once): the text position its mark gives, line 1 and column 1 for the frame itself.
  std::map<int32_t, std::pair<int, int>> reached(const std::string& word) {
    textbase::newFindList();
    bool hilite = word.rfind("Hilite", 0) == 0;
    textbase::findFrames(textbase::activeTextbase(), hilite ? textbase::keyAsGiven : textbase::keyReference, word);
    std::vector<textbase::FindEntry> found;
    base::pushList();
    base::activeList(textbase::findList());
    for (base::headLine(); base::aCurrentLine(); base::nextLine()) {
      textbase::FindEntry e;
      textbase::decodeFindEntry(base::lineText(), e);
      found.push_back(e);
      if (!base::aNextLine()) break;
    }
    base::popList();
    std::map<int32_t, std::pair<int, int>> places;
    for (const textbase::FindEntry& e : found) {
      int h = textbase::newFrameHandle();
      textbase::readFrame(e, h);
      const textbase::FrameHandle& f = textbase::frameHandle(h);
      places[e.address.offset] = {f.line, f.column};
      textbase::closeFrameHandle(h);
    }
    return places;
  }

  // Where each index value of Page puts the cursor, by the key it stands under (without its
  // suffix), sorted.
  std::map<std::string, std::vector<std::pair<int, int>>> pageValues(const std::string& path) {
    qlbase::StoredTextbase tb;
    EXPECT_TRUE(qlbase::readStoredTextbase(path, tb));
    int h = textbase::newFrameHandle();
    textbase::readFrame(entryAt(page), h);
    std::map<std::string, std::vector<std::pair<int, int>>> values;
    for (const qlbase::IndexEntry& e : tb.entries) {
      if (e.offset != page || (e.key[0] != 'R' && e.key[0] != 'H')) continue;
      textbase::Mark m = textbase::getMark(e.qualifier);
      values[e.key.substr(0, e.key.size() - 4)].push_back({m.startLine, m.startColumn});
    }
    textbase::closeFrameHandle(h);
    for (auto& [stem, places] : values) std::sort(places.begin(), places.end());
    return values;
  }
};

TEST_F(RenumberTest, EveryRemainingWordLeadsToItsOwnMarkAfterADeletion) {
  struct Case {
    const char* name;
    std::vector<int> deleted;  // mark numbers, each as the table numbers its marks at the time
  } cases[] = {
      {"the first mark", {1}},
      {"a middle mark", {3}},
      {"the last mark", {6}},
      {"two marks before one save", {4, 1}},
      {"every mark", {1, 1, 1, 1, 1, 1}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = build("base" + std::to_string(++round));
    ASSERT_EQ(textbase::openTextbase(path), 0);
    std::map<int32_t, std::pair<int, int>> before[std::size(words)];
    for (std::size_t w = 0; w < std::size(words); ++w) before[w] = reached(words[w]);
    int n = textbase::newFrameHandle();
    textbase::readFrame(entryAt(page), n);
    ASSERT_EQ(textbase::countMarks(), 6);
    std::vector<PageMark> left = pageMarks;
    for (int d : c.deleted) {
      textbase::deleteMark(d);
      left.erase(left.begin() + (d - 1));
    }
    ASSERT_EQ(textbase::saveFrame(false), 0);
    textbase::closeFrameHandle(n);

    // Every value of Page names a mark of its word, and every remaining mark has its value.
    std::map<std::string, std::vector<std::pair<int, int>>> want;
    for (const PageMark& m : left) want[stemOf(m.word)].push_back({m.line, m.column});
    for (auto& [stem, places] : want) std::sort(places.begin(), places.end());
    EXPECT_EQ(pageValues(path), want);
    // Finding a word reaches the same frames as before; in Page, a mark of that word.
    for (std::size_t w = 0; w < std::size(words); ++w) {
      SCOPED_TRACE(words[w]);
      std::map<int32_t, std::pair<int, int>> now = reached(words[w]);
      std::map<int32_t, std::pair<int, int>> others = before[w];
      others.erase(page);
      auto in = now.find(page);
      const std::vector<std::pair<int, int>>& places = want[stemOf(words[w])];
      if (places.empty()) {
        EXPECT_TRUE(in == now.end());
      } else {
        ASSERT_TRUE(in != now.end());
        EXPECT_NE(std::find(places.begin(), places.end(), in->second), places.end());
        now.erase(in);
      }
      EXPECT_EQ(now, others);
    }
    textbase::closeTextbase();
    std::vector<std::string> problems = faultloop::problems(path);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

// Every second of 90 marks deleted: more runs of renumbered marks than one request carries,
// and marks moving from one mark line to the one before.
TEST_F(RenumberTest, ManyScatteredDeletionsInOneSave) {
  std::string text = "#O Test\n#MARKUP ON\n#F Page\n\n";
  std::vector<PageMark> marks;
  for (int line = 1; line <= 30; ++line) {
    std::string shown = "x";
    text += "x";
    for (int k = 0; k < 3; ++k) {
      std::string word = "w" + std::to_string(static_cast<int>(marks.size()) + 1);
      marks.push_back({word, line, static_cast<int>(shown.size()) + 2});
      shown += " " + word;
      text += " [[" + word + "]]";
    }
    text += "\n";
  }
  std::string path = build("many", text);
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::readFrame(entryAt(page), n);
  ASSERT_EQ(textbase::countMarks(), 90);
  std::map<std::string, std::vector<std::pair<int, int>>> want;
  for (int k = 90; k >= 1; --k) {
    const PageMark& m = marks[static_cast<std::size_t>(k - 1)];
    if (k % 2 == 1) {
      textbase::deleteMark(k);
    } else {
      want[stemOf(m.word)].push_back({m.line, m.column});
    }
  }
  ASSERT_EQ(textbase::saveFrame(false), 0);
  textbase::closeFrameHandle(n);
  EXPECT_EQ(pageValues(path), want);
  textbase::closeTextbase();
  std::vector<std::string> problems = faultloop::problems(path);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// Two readers delete a mark each; the second saves over the first's save. The values follow
// the first reader's marks then: those both versions hold go where the second reader has
// them, the one the second deleted goes; the one the first deleted is the second's again,
// without its value, which qlbase check names.
TEST_F(RenumberTest, SavedOverAnotherReadersSaveTheValuesFollowTheMarksBothHold) {
  std::string path = build("both");
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int first = textbase::newFrameHandle();
  textbase::readFrame(entryAt(page), first);
  int second = textbase::newFrameHandle();
  textbase::readFrame(entryAt(page), second);
  textbase::setCurrentFrame(first);
  textbase::deleteMark(1);
  ASSERT_EQ(textbase::saveFrame(false), 0);
  textbase::setCurrentFrame(second);
  textbase::deleteMark(6);
  ASSERT_EQ(textbase::saveFrame(false), textbase::saveChanged);
  ASSERT_EQ(textbase::saveFrameOver(), 0);
  textbase::closeFrameHandle(first);
  textbase::closeFrameHandle(second);
  std::map<std::string, std::vector<std::pair<int, int>>> want;
  for (std::size_t i = 1; i < 5; ++i) want[stemOf(pageMarks[i].word)].push_back({pageMarks[i].line, pageMarks[i].column});
  for (auto& [stem, places] : want) std::sort(places.begin(), places.end());
  EXPECT_EQ(pageValues(path), want);
  textbase::closeTextbase();
  EXPECT_EQ(faultloop::problems(path), (std::vector<std::string>{"frame Page: XRef mark 1 has no reference key"}));
}

TEST_F(RenumberTest, AFailedOrKilledSaveNeverLeavesAWordOnAnotherWordsMark) {
  const std::string path = dir + "/faulted";
  std::vector<PageMark> after = pageMarks;
  after.erase(after.begin() + 3);
  after.erase(after.begin());
  int n = 0, result = 0;
  faultloop::Loop loop;
  loop.prepare = [&](const faultloop::Run&) {
    build("faulted");
    ASSERT_EQ(textbase::openTextbase(path), 0);
    n = textbase::newFrameHandle();
    textbase::readFrame(entryAt(page), n);
    textbase::deleteMark(4);
    textbase::deleteMark(1);
  };
  loop.body = [&](const faultloop::Run&) { result = textbase::saveFrame(false); };
  loop.check = [&](const faultloop::Run& run) {
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    ASSERT_EQ(textbase::openTextbase(path), 0);
    int h = textbase::newFrameHandle();
    textbase::readFrame(entryAt(page), h);
    int count = textbase::countMarks();
    textbase::closeFrameHandle(h);
    textbase::closeTextbase();
    ASSERT_TRUE(count == 6 || count == 4) << count;  // the old frame or the new
    const std::vector<PageMark>& marks = count == 6 ? pageMarks : after;

    qlbase::StoredTextbase tb;
    ASSERT_TRUE(qlbase::readStoredTextbase(path, tb));
    int held = 0;
    std::map<int, std::string> named;  // mark -> the word of the value naming it
    for (const qlbase::IndexEntry& e : tb.entries) {
      if (e.offset != page || (e.key[0] != 'R' && e.key[0] != 'H')) continue;
      SCOPED_TRACE(e.key);
      if (store::isHeldMark(e.qualifier) || e.qualifier == store::lostMark) {
        ++held;
        continue;
      }
      ASSERT_GE(e.qualifier, 1);
      ASSERT_LE(e.qualifier, static_cast<int>(marks.size()));
      std::string stem = e.key.substr(0, e.key.size() - 4);
      EXPECT_EQ(stemOf(marks[static_cast<std::size_t>(e.qualifier - 1)].word), stem);
      // A drop cut short may leave one value twice; never two words on one mark.
      auto [at, fresh] = named.emplace(e.qualifier, stem);
      EXPECT_TRUE(fresh || at->second == stem);
    }
    // What qlbase check finds is what a cut-short renumbering leaves, and only that.
    for (const std::string& p : faultloop::problems(path)) {
      bool expected = p.find("held back") != std::string::npos || p.find("has no reference key") != std::string::npos ||
                      p.find("has no Hilite key") != std::string::npos || p.find("names too") != std::string::npos;
      EXPECT_TRUE(expected) << p;
    }
    if (!run.injected) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(count, 4);
      EXPECT_EQ(held, 0);
      EXPECT_EQ(named.size(), after.size());
      EXPECT_TRUE(faultloop::problems(path).empty());
    }
  };
  std::vector<faultloop::Plan> plans = faultloop::writePlans();
  plans.push_back({platform::FaultOp::write, faultloop::Mode::killed});
  for (int faulted : faultloop::run(plans, loop)) EXPECT_GE(faulted, 10);
}

}  // namespace
