// Finding frames through the index: key kinds, the shortening of references, the home
// textbase, find expressions through the evaluator task, and background frames.
#include <gtest/gtest.h>

#include "frames_setup.h"
#include "textbase/findexpr.h"
#include "textbase/frames.h"

namespace {

std::string frameRecord(const std::string& name, const std::string& button,
                        const std::string& background = "") {
  std::string r;
  for (const std::string& f :
       {name, std::string(), background, std::string(), std::string("Text"), std::string(),
        std::string(), std::string(), std::string(), button, std::string(), std::string(),
        std::string()}) {
    r += "\xFF" + f;
  }
  return r;
}

class FindingTest : public FrameTest {
 protected:
  // The offsets of the find list in order, and the list emptied for the next search.
  std::vector<int32_t> found() {
    std::vector<int32_t> out;
    for (const std::string& line : listLines(textbase::findList())) {
      textbase::FindEntry e;
      textbase::decodeFindEntry(line, e);
      out.push_back(e.address.offset);
    }
    textbase::newFindList();
    return out;
  }
};

TEST_F(FindingTest, KeyKindsAndTheShorteningOfReferences) {
  std::string path = createBase("kinds");
  int32_t dog = addFrame(frameRecord("Big red dog", "Dog1"), {}, {"d"});
  int32_t red = addFrame(frameRecord("Red things", "Red1"), {}, {"r"});
  int32_t big = addFrame(frameRecord("Big things", "Big1"), {}, {"b"});
  addKey("FBig red dog", dog);
  addKey("TDog1", dog);
  addKey("Rbig red", red, 2);
  addKey("Rbig", big, 1);
  addKey("Rbig", red, 3);
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  textbase::TextbaseHandle h = textbase::activeTextbase();
  textbase::newFindList();
  struct Case {
    int kind;
    const char* key;
    std::vector<int32_t> offsets;
  } cases[] = {
      {textbase::keyFrame, "big red dog.", {dog}},
      {textbase::keyButton, "Dog1", {dog}},
      {textbase::keyButton, "dog1", {}},  // button names keep their case
      {textbase::keyAsGiven, "TDog1", {dog}},
      // The whole phrase (the frame of that name), then "big red", then "big".
      {textbase::keyReference, "Big red dog", {dog, red, big, red}},
      {textbase::keyReference, "big, red", {big, red}},  // the comma stays in the whole key
      {textbase::keyFrame, "big", {}},  // only references are shortened
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    textbase::findFrames(h, c.kind, c.key);
    EXPECT_EQ(found(), c.offsets);
  }
  EXPECT_TRUE(textbase::keyExists(h, textbase::keyReference, "big red"));
  EXPECT_TRUE(textbase::keyExists(h, textbase::keyFrame, "BIG RED DOG"));
  EXPECT_FALSE(textbase::keyExists(h, textbase::keyFrame, "big red"));
}

TEST_F(FindingTest, AddAndDropKeysOfTheCurrentFrame) {
  std::string path = createBase("keys");
  int32_t at = addFrame(frameRecord("Keyed", ""), {}, {"k"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  textbase::TextbaseHandle h = textbase::activeTextbase();
  int n = textbase::newFrameHandle();
  textbase::readFrame(entryAt(at), n);
  textbase::addFrameKey(textbase::keyReference, " .. ", 1);
  EXPECT_EQ(textbase::lastError(), 64);
  textbase::addFrameKey(textbase::keyReference, "widget", 1);
  EXPECT_EQ(textbase::lastError(), 0);
  textbase::newFindList();
  textbase::findFrames(h, textbase::keyReference, "Widget");
  ASSERT_EQ(textbase::findCount(), 1);
  textbase::FindEntry e;
  textbase::currentFindEntry(e);
  EXPECT_EQ(e.address.offset, at);
  EXPECT_EQ(e.address.qualifier, 1);
  textbase::dropFrameKey(textbase::keyReference, "widget", 1);
  EXPECT_FALSE(textbase::keyExists(h, textbase::keyReference, "widget"));
}

TEST_F(FindingTest, NamesMissingHereAreLookedUpInTheHomeTextbase) {
  std::string homePath = createBase("home");
  int32_t help = addFrame(frameRecord("Help", ""), {}, {"help"});
  int32_t about = addFrame(frameRecord("About", ""), {}, {"about"});
  addKey("FHelp", help, -1);
  addKey("FAbout", about, 0);
  closeBuild();
  std::string rootPath = createBase("root");
  addFrame(frameRecord("Start", ""), {}, {"start"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(homePath), 0);
  textbase::TextbaseHandle home = textbase::activeTextbase();
  textbase::setHomeTextbase(home);
  ASSERT_EQ(textbase::openTextbase(rootPath), 0);
  textbase::TextbaseHandle root = textbase::activeTextbase();
  textbase::newFindList();
  textbase::findFrames(root, textbase::keyFrame, "help");
  ASSERT_EQ(textbase::findCount(), 1);  // a fixed frame of the home textbase is kept
  textbase::FindEntry e;
  textbase::currentFindEntry(e);
  EXPECT_EQ(e.textbase, home);
  EXPECT_EQ(e.address.offset, help);
  textbase::newFindList();
  textbase::findFrames(root, textbase::keyFrame, "about");
  EXPECT_EQ(textbase::findCount(), 0);  // an ordinary one is not
}

TEST_F(FindingTest, ExpressionsAreEvaluatedByTheEvaluatorTask) {
  std::string path = createBase("expr");
  int32_t a = addFrame(frameRecord("Alpha", ""), {}, {"a"});
  int32_t b = addFrame(frameRecord("Beta", ""), {}, {"b"});
  int32_t c = addFrame(frameRecord("Gamma", ""), {}, {"c"});
  addKey("Rcat", a);
  addKey("Rcat", b);
  addKey("Rdog", b);
  addKey("Rdog", c);
  addKey("Rbig cat", c);  // a quoted term loses its blank in the key
  addKey("FAlpha", a);
  closeBuild();
  tasks::createTask(1500, textbase::serverTask);
  tasks::createTask(1500, textbase::findEvaluatorTask);
  ASSERT_EQ(textbase::openTextbase(path), 0);
  struct Case {
    const char* expression;
    std::vector<int32_t> offsets;
  } cases[] = {
      {"cat", {b, a}},  // the server's order reversed
      {"cat AND dog", {b}},
      {"cat OR dog", {c, a, b}},  // dog's new frames, then cat's
      {"cat BUTNOT dog", {a}},
      {"'big cat' + alpha", {a, c}},  // "alpha" names a frame
      {"nothing", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    textbase::newFindList();
    textbase::evaluateFind(k.expression);
    EXPECT_EQ(textbase::lastError(), 0);
    EXPECT_EQ(found(), k.offsets);
  }
}

TEST_F(FindingTest, TheBackgroundFrameIsLoadedIntoHandleZero) {
  std::string path = createBase("bg");
  int32_t back = addFrame(frameRecord("Backdrop", "Back1"), {}, {"behind"});
  int32_t front = addFrame(frameRecord("Front", "Front1", "Backdrop"), {}, {"in front"});
  int32_t lone = addFrame(frameRecord("Lone", "", "Nowhere"), {}, {"alone"});
  addKey("FBackdrop", back);
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::setDisplayFrame(n);
  textbase::newFindList();
  textbase::addFindEntry(entryAt(front));
  textbase::addFindEntry(entryAt(lone));
  textbase::showFindEntry();
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(textbase::published().backgroundName, "Backdrop");
  EXPECT_EQ(textbase::published().backgroundButton, "Back1");
  EXPECT_EQ(listLines(textbase::published().backgroundText),
            (std::vector<std::string>{"behind", ""}));
  EXPECT_EQ(textbase::frameHandle(textbase::backgroundHandle).address.offset, back);
  EXPECT_EQ(textbase::findCount(), 2);  // the search for the background used its own list

  base::pushList();
  base::activeList(textbase::findList());
  base::gotoLine(2);
  base::popList();
  testing::internal::CaptureStdout();
  textbase::showFindEntry();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** bkgnd frame Nowhere missing.\n");
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(textbase::published().name, "Lone");
  EXPECT_EQ(textbase::published().backgroundName, "");
  EXPECT_EQ(textbase::published().backgroundText, 0);
}

}  // namespace
