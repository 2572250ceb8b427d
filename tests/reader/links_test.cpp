// The shipped textbases as built: a walk from the first frame of the guide and of the help
// textbase along every button, following every reference and hilite the way F9 follows a
// word, finds a frame for each; the words the texts promise lead somewhere, and every part of
// the screen has its help.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "display/names.h"
#include "store/format.h"
#include "tests/textbase/frames_setup.h"
#include "textbase/framefile.h"
#include "textbase/history.h"
#include "textbase/template.h"

namespace {

const std::string dataDir = std::string(QUILLON_BIN_DIR) + "/../data";

class ShippedLinks : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // As the reader opens them: homeBase first, which searches fall back to.
    ASSERT_EQ(textbase::openTextbase(dataDir + "/homeBase"), 0);
    textbase::setHomeTextbase(textbase::activeTextbase());
  }
  textbase::TextbaseHandle open(const std::string& name) {
    EXPECT_EQ(textbase::openTextbase(dataDir + "/" + name), 0) << name;
    return textbase::activeTextbase();
  }
  // The names of the frames findFrames finds.
  std::vector<std::string> found(textbase::TextbaseHandle tb, int kind, const std::string& key) {
    textbase::newFindList();
    textbase::findFrames(tb, kind, key);
    std::vector<std::string> names;
    base::pushList();
    base::activeList(textbase::findList());
    base::headLine();
    for (int i = 1; i <= base::nrLines(); ++i) {
      textbase::FindEntry e;
      textbase::decodeFindEntry(base::lineText(), e);
      int h = textbase::newFrameHandle();
      textbase::readFrame(e, h);
      names.push_back(textbase::frameHandle(h).name);
      textbase::closeFrameHandle(h);
      base::nextLine();
    }
    base::popList();
    return names;
  }
  // Visits every frame the buttons lead to from the first one; a problem per mark that leads
  // nowhere. Returns the number of frames visited.
  int walk(textbase::TextbaseHandle tb, std::vector<std::string>& problems) {
    std::deque<store::FrameAddress> todo{{store::firstFrame, 0}};
    std::set<int32_t> seen;
    while (!todo.empty()) {
      store::FrameAddress at = todo.front();
      todo.pop_front();
      if (!seen.insert(at.offset).second) continue;
      textbase::FindEntry e;
      e.textbase = tb;
      e.address = at;
      int h = textbase::newFrameHandle();
      textbase::readFrame(e, h);
      textbase::setCurrentFrame(h);
      const textbase::FrameHandle& f = textbase::frameHandle(h);
      std::string frame = f.name, buttonName = textbase::frameField(f.record, "Button Name");
      int text = f.textList;
      std::vector<textbase::Mark> marks;
      for (int i = 1; i <= textbase::countMarks(); ++i) marks.push_back(textbase::getMark(i));
      for (const textbase::Mark& m : marks) {
        if (m.kind == textbase::markButton) {
          textbase::newFindList();
          textbase::findFrames(tb, textbase::keyButton, buttonName + static_cast<char>(m.id));
          textbase::FindEntry target;
          if (textbase::findCount() != 1 || !textbase::currentFindEntry(target)) {
            problems.push_back(frame + ": button " + std::to_string(m.id) + " leads to no frame");
          } else {
            todo.push_back(target.address);
          }
          continue;
        }
        // F9 on the mark's first character: the phrase there, shortened until it finds.
        int line = m.startLine, column = std::max(1, m.startColumn), endLine = display::noLimit,
            endColumn = display::noLimit;
        std::string topic = display::nameAt(text, line, column, endLine, endColumn);
        if (topic.empty() || found(tb, textbase::keyReference, topic).empty())
          problems.push_back(frame + ": following \"" + topic + "\" finds nothing");
      }
      textbase::closeFrameHandle(h);
    }
    return static_cast<int>(seen.size());
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }
};

TEST_F(ShippedLinks, EveryButtonAndReferenceOfTheGuideFindsAFrame) {
  textbase::TextbaseHandle guide = open("guide");
  std::vector<std::string> problems;
  EXPECT_GE(walk(guide, problems), 15);  // all but the background page
  EXPECT_TRUE(problems.empty()) << joined(problems);
  // The words the guide tells the reader to follow.
  struct Case {
    const char* words;
    const char* frame;
  } cases[] = {{"preferences of the reader", "Setting Preferences"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> names = found(guide, textbase::keyReference, c.words);
    EXPECT_NE(std::find(names.begin(), names.end(), c.frame), names.end()) << joined(names);
  }
}

TEST_F(ShippedLinks, EveryButtonOfTheHelpFindsAFrameAndEveryAreaHasItsHelp) {
  textbase::TextbaseHandle help = open("help");
  std::vector<std::string> problems;
  EXPECT_GE(walk(help, problems), 32);
  EXPECT_TRUE(problems.empty()) << joined(problems);
  // F1 with the cursor or the pointer on a part of the screen looks its name up.
  for (const char* area : {"backtrack button", "homeward button", "name window", "previous button", "find list",
                           "next button", "back window", "text window", "command window", "elevator"}) {
    EXPECT_FALSE(found(help, textbase::keyReference, area).empty()) << area;
  }
}

}  // namespace
