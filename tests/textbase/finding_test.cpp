// Finding frames through the index: key kinds, the shortening of references, the home
// textbase, find expressions through the evaluator task, and background frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "frames_setup.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "textbase/findexpr.h"
#include "textbase/framefile.h"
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

// The set logic of find expressions written out as it is specified, over lists of frame
// offsets: each operation puts nodes at the front of a new set, membership is a walk of the
// other set. The brute force that the evaluator's hashed sets must agree with.
using Frames = std::vector<int32_t>;
bool holds(const Frames& s, int32_t f) { return std::find(s.begin(), s.end(), f) != s.end(); }
Frames termSet(const Frames& serverOrder) {
  std::deque<int32_t> out;
  for (int32_t f : serverOrder) out.push_front(f);
  return Frames(out.begin(), out.end());
}
Frames andOf(const Frames& a, const Frames& b) {
  std::deque<int32_t> out;
  if (!a.empty() && !b.empty())
    for (int32_t f : a)
      if (holds(b, f)) out.push_front(f);
  return Frames(out.begin(), out.end());
}
Frames orOf(const Frames& a, const Frames& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  std::deque<int32_t> out;
  for (int32_t f : a) out.push_front(f);
  for (int32_t f : b)
    if (!holds(a, f)) out.push_front(f);
  return Frames(out.begin(), out.end());
}
Frames butNot(const Frames& a, const Frames& b) {
  if (a.empty() || b.empty()) return a;
  std::deque<int32_t> out;
  for (int32_t f : a)
    if (!holds(b, f)) out.push_front(f);
  return Frames(out.begin(), out.end());
}
// What the find list makes of a result: each frame once, where it first comes.
Frames once(const Frames& s) {
  Frames out;
  for (int32_t f : s)
    if (!holds(out, f)) out.push_back(f);
  return out;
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
  addKey("Rbig red dog", dog, 1);  // found by its name and by this reference: listed once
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
      // The whole phrase (the frame of that name), then "big red", then "big"; a frame
      // found again keeps its first place.
      {textbase::keyReference, "Big red dog", {dog, red, big}},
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
  addKey("Ralpha", a);  // the term gives Alpha twice, the find list takes it once
  closeBuild();
  tasks::createTask(1500, store::serverTask);
  tasks::createTask(1500, textbase::findEvaluatorTask);
  ASSERT_EQ(textbase::openTextbase(path), 0);
  struct Case {
    std::string expression;
    std::vector<int32_t> offsets;
  } cases[] = {
      {"cat", {b, a}},  // the server's order reversed
      {"cat AND dog", {b}},
      {"cat OR dog", {c, a, b}},  // dog's new frames, then cat's
      {"cat BUTNOT dog", {a}},
      {"'big cat' + alpha", {a, c}},  // "alpha" names a frame
      {"nothing", {}},
      // The deepest nesting accepted runs on the evaluator task's stack (as the reader
      // makes it), also in the sanitizer build, whose frames are several times larger.
      {std::string(textbase::maxFindNesting, '(') + "cat AND dog" + std::string(textbase::maxFindNesting, ')'), {b}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    textbase::newFindList();
    textbase::evaluateFind(k.expression);
    EXPECT_EQ(textbase::lastError(), 0);
    EXPECT_EQ(found(), k.offsets);
  }
}

// A word with 5,000 references and another with 4,300 over 4,000 frames, added in a
// shuffled order: finds keep the order and the repeats the set logic gives, a reference
// saved with a frame goes to suffix 5000, and a drop in the middle closes the gap.
TEST_F(FindingTest, WordsWithThousandsOfReferences) {
  std::string path = createBase("big", 12000);
  base::setCommitOn(false);  // thousands of index writes; these files are thrown away
  std::vector<int32_t> frame;
  for (int i = 0; i < 6000; ++i) frame.push_back(addFrame(frameRecord(i == 0 ? "Big" : "P" + std::to_string(i), ""), {}, {"x"}));
  addKey("FBig", frame[0]);
  std::vector<int> order(6000);
  for (int i = 0; i < 6000; ++i) order[static_cast<std::size_t>(i)] = i;
  uint32_t seed = 14;
  for (int i = 5999; i > 0; --i) {
    seed = seed * 1103515245u + 12345u;
    std::swap(order[static_cast<std::size_t>(i)], order[(seed >> 8) % static_cast<uint32_t>(i + 1)]);
  }
  Frames bigHits{frame[0]}, otherHits;  // the server's order: the named frame, then suffixes
  for (int i : order) {
    if (i >= 5000) continue;
    addKey("Rbig", frame[static_cast<std::size_t>(i)], 1);
    bigHits.push_back(frame[static_cast<std::size_t>(i)]);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i : order) {
      if (i < 2000 || (pass == 1 && i >= 2300)) continue;  // frames 2000-2299 twice
      addKey("Rother", frame[static_cast<std::size_t>(i)], static_cast<int16_t>(pass + 1));
      otherHits.push_back(frame[static_cast<std::size_t>(i)]);
    }
  }
  closeBuild();
  tasks::createTask(1500, store::serverTask);
  tasks::createTask(1500, textbase::findEvaluatorTask);
  ASSERT_EQ(textbase::openTextbase(path), 0);
  textbase::TextbaseHandle h = textbase::activeTextbase();

  textbase::newFindList();
  textbase::findFrames(h, textbase::keyReference, "big");
  EXPECT_EQ(found(), once(bigHits));
  EXPECT_EQ(once(bigHits).size(), 5000u);

  const Frames big = termSet(bigHits), other = termSet(otherHits);
  struct Case {
    const char* expression;
    Frames frames;
  } cases[] = {
      {"big AND other", andOf(big, other)},
      {"big OR other", orOf(big, other)},
      {"big BUTNOT other", butNot(big, other)},
      {"other BUTNOT big", butNot(other, big)},
      {"(big OR other) AND big", andOf(orOf(big, other), big)},
      {"other AND big OR big - other", butNot(orOf(andOf(other, big), big), other)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    textbase::newFindList();
    textbase::evaluateFind(c.expression);
    EXPECT_EQ(found(), once(c.frames));
  }

  // A frame read, given an XRef to the word and saved, as the reader does it.
  int n = textbase::newFrameHandle();
  const int32_t fresh = frame[5999];
  textbase::readFrame(entryAt(fresh), n);
  int mark = textbase::addMark(textbase::Mark{textbase::markXRef, 0, 1, 1, 0, 1});
  ASSERT_GT(mark, 0);
  ASSERT_EQ(textbase::saveFrame(false), 0);
  textbase::addFrameKey(textbase::keyReference, "big", mark);
  ASSERT_EQ(textbase::lastError(), 0);
  int index = store::openHash(path + ".ndx");
  ASSERT_GT(index, 0);
  EXPECT_EQ(store::lookupHash(index, "RBIG1388"), (store::FrameAddress{fresh, static_cast<int16_t>(mark)}));

  // Dropping the reference in the middle closes the gap.
  const int32_t middle = bigHits[2500];
  textbase::readFrame(entryAt(middle), n);
  textbase::dropFrameKey(textbase::keyReference, "big", 1);
  ASSERT_EQ(textbase::lastError(), 0);
  store::lookupHash(index, "RBIG1388");
  EXPECT_NE(store::hashStatus(index), 0);
  EXPECT_EQ(store::lookupHash(index, "RBIG1387"), (store::FrameAddress{fresh, static_cast<int16_t>(mark)}));
  ASSERT_TRUE(store::closeHash(index));
  Frames after = bigHits;
  after.erase(after.begin() + 2500);
  after.push_back(fresh);
  textbase::newFindList();
  textbase::findFrames(h, textbase::keyReference, "big");
  EXPECT_EQ(found(), once(after));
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
