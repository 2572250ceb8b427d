/*
 * Drives the frame manager over textbases built fresh in a directory of their own for each test.
 * The usual path is to write frames with the builder of FrameTest, end with closeBuild, open the
 * base through the frame manager, read a frame into a numbered handle, and then compare its lists,
 * the published fields or the raw bytes of the file. Lists are edited through the one active list,
 * so edits stand between pushList and popList to give the former list back. UI hooks and save
 * checks outlive a single call, and the tests that set them put the defaults back at their end.
 */
#include "textbase/framefile.h"
#include "textbase/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>

#include "base/hooks.h"
#include "frames_setup.h"
#include "textbase/findexpr.h"

namespace {

using textbase::FindEntry;
using textbase::Mark;

// It stands at namespace scope because the hook that fills it is a lambda without captures.
std::vector<std::string> notices;  // what a notice hook was given

// Takes numbers rather than a literal so that zero bytes and values above 127 can stand anywhere
// in the string.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// A line as it lies in the file: one length byte, then the content. This holds for up to 255 bytes
// of content.
std::string stored(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// The lowest byte comes first: 100 gives 64 00 00 00 in hex.
std::string le32(int32_t v) {
  return bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF});
}

// A frame record from its thirteen field values.
std::string record(std::initializer_list<std::string> fields) {
  // The marker FF stands before a field, not between fields, so an empty field still leaves its
  // marker and thirteen empty fields make thirteen bytes.
  std::string r;
  for (const std::string& f : fields) r += "\xFF" + f;
  return r;
}

std::string frameRecord(const std::string& name, const std::string& button,
                        const std::string& security = "", const std::string& password = "",
                        const std::string& file = "", const std::string& home = "") {
  // The arguments do not come in the order of the record: file is the second field, security the
  // seventh, button the tenth, home the eleventh and password the twelfth.
  return record({name, file, "", "", "Text", "", security, "", "", button, home, password, ""});
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char above 127 may be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The path of the file called name in dir, whatever the case of its name.
std::string anyCase(const std::string& dir, const std::string& name) {
  // Only the directory's side is lowered, so name must be given in lower case. With no match the
  // plain path comes back, and reading it then gives an empty string that fails the comparison.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (lower(e.path().filename().string()) == name) return e.path().string();
  }
  return dir + "/" + name;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class FramesTest : public FrameTest {};

TEST_F(FramesTest, AFailedOpenKeepsThePreviousTextbaseActive) {
  std::string path = createBase("first");
  closeBuild();
  // The path may carry the extension; the other tests open by the bare path.
  ASSERT_EQ(textbase::openTextbase(path + ".qtb"), 0);
  textbase::TextbaseHandle first = textbase::activeTextbase();
  EXPECT_EQ(textbase::textbaseRecord(first).name, "first");
  EXPECT_EQ(textbase::textbaseRecord(first).level, 0);
  // No frame was added, yet the start frame is 32: the file opens with two lines of 15 characters,
  // each with its length byte, and the first frame comes right after them.
  EXPECT_EQ(textbase::textbaseRecord(first).startFrame.offset, 32);
  // The failed open must leave no trace: the checks that follow cover the active textbase, the top
  // of the stack and the count.
  EXPECT_NE(textbase::openTextbase(dir + "/missing"), 0);
  EXPECT_EQ(textbase::activeTextbase(), first);
  EXPECT_EQ(textbase::topTextbase(), first);
  EXPECT_EQ(textbase::textbaseCount(), 1);
  EXPECT_EQ(textbase::closeTextbase(), 0);
  EXPECT_EQ(textbase::activeTextbase(), 0);
  EXPECT_FALSE(textbase::validTextbase(first));  // a closed handle is stale
}

TEST_F(FramesTest, SixteenFrameHandlesAndNoMore) {
  std::string path = createBase("tb");
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  // The login must be set before the handles are made, since a new frame takes its owner and
  // password from it.
  textbase::setLogin("Ann", "pw");
  for (int n = 1; n <= 16; ++n) {
    ASSERT_EQ(textbase::newFrameHandle(), n);
    EXPECT_EQ(textbase::currentFrame(), n);
  }
  EXPECT_EQ(textbase::countOpenFrames(), 16);
  // With sixteen handles open the seventeenth request gives -1 and error 62, and does not end the
  // program as a bad handle number does.
  EXPECT_EQ(textbase::newFrameHandle(), -1);
  EXPECT_EQ(textbase::lastError(), 62);
  EXPECT_EQ(textbase::closeFrameHandle(5), 0);
  // Closing a handle that is not the current one leaves the current one alone.
  EXPECT_EQ(textbase::currentFrame(), 16);
  EXPECT_EQ(textbase::closeFrameHandle(5), 62);
  EXPECT_FALSE(textbase::frameOpen(5));
  // The freed number is handed out again, with a fresh record in which the login and the defaults
  // are filled in.
  EXPECT_EQ(textbase::newFrameHandle(), 5);
  const textbase::FrameHandle& f = textbase::frameHandle(5);
  EXPECT_EQ(textbase::frameField(f.record, "Frame Type"), "Text");
  EXPECT_EQ(textbase::frameField(f.record, "Owner Name"), "Ann");
  EXPECT_EQ(textbase::frameField(f.record, "Security"), "Public");
  EXPECT_EQ(textbase::frameField(f.record, "Password"), "pw");
  EXPECT_EQ(textbase::frameField(f.record, "Change Date").size(), 10u);
  EXPECT_EQ(f.header, store::FrameHeader{});
  EXPECT_EQ(f.header.markPos, 1);  // a fresh header names no real data
}

TEST_F(FramesTest, FatalErrorsOfHandlesAndTheFrameStack) {
  struct Case {
    // A plain function pointer is enough, as the lambdas below capture nothing.
    const char* name;
    void (*run)();
    int code;
    const char* message;
  } cases[] = {
      {"stale textbase", [] { textbase::textbaseRecord(0x105); }, 310, "Bad textbase handle"},
      {"closed frame", [] { textbase::setCurrentFrame(3); }, 315, "Frame not open"},
      {"outside the table", [] { textbase::frameHandle(17); }, 315, "Frame not open"},
      {"stack overflow",
       [] {
         // Seventeen pushes with no pop between them must go past the limit.
         for (int i = 0; i < 17; ++i) textbase::pushFrame();
       },
       317, "Frame stack overflow"},
      {"stack underflow", [] { textbase::popFrame(); }, 318, "Frame stack underflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so the exit does not end the test program. An exit
    // status keeps only the low eight bits, hence the mask: code 310 arrives as 54 and 318 as 62.
    EXPECT_EXIT(
        {
          reportToStderr();
          c.run();
        },
        testing::ExitedWithCode(c.code & 0xFF), std::string("Quillon Error: ") + c.message);
  }
}

TEST_F(FramesTest, AFrameIsReadChangedSavedAndReadBackAsTheFileSays) {
  std::string path = createBase("round");
  const std::string rec = frameRecord("Intro", "Intro1");
  const std::string mark1 = bytes({1, 1, 1, 0, 1, 0, 5});  // button 1 on line 1, columns 1..5
  // The two blanks after World are kept in the file but are gone once the frame is read.
  int32_t at = addFrame(rec, {mark1}, {"Hello", "World  "}, 1);
  closeBuild();
  EXPECT_EQ(at, 32);

  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::setDisplayFrame(n);
  // The result is the frame type in upper case; the record says "Text".
  EXPECT_EQ(textbase::readFrame(entryAt(at), n), "TEXT");
  ASSERT_EQ(textbase::lastError(), 0);
  textbase::FrameHandle& f = textbase::frameHandle(n);
  EXPECT_EQ(f.name, "Intro");
  EXPECT_EQ(f.record, rec);
  EXPECT_EQ(f.line, 1);
  EXPECT_EQ(f.column, 1);
  // Reading drops trailing blanks and leaves one empty line after the last line of text.
  EXPECT_EQ(listLines(f.textList), (std::vector<std::string>{"Hello", "World", ""}));
  EXPECT_EQ(listLines(f.marks.list), (std::vector<std::string>{mark1}));
  // Loading fills both lists, but must not count as a change, or an untouched frame would look
  // edited.
  EXPECT_FALSE(base::changedList(f.textList));
  EXPECT_FALSE(base::changedList(f.marks.list));

  // The result is the number of the new mark, 2 after the one read from the file.
  EXPECT_EQ(textbase::addMark(Mark{textbase::markXRef, 0, 2, 1, 0, 5}), 2);
  base::pushList();
  base::activeList(f.textList);
  base::gotoLine(2);
  base::putLine("Earth");
  base::popList();
  // saveFrame takes no handle: it works on the current frame, which is still n.
  EXPECT_EQ(textbase::saveFrame(false), 0);
  EXPECT_FALSE(f.marks.edited);

  // A save appends. The old mark and text lines stay where they were, and only the frame header is
  // rewritten in place. The header takes 17 bytes with its length byte, so the record is at 49;
  // the record has 28 bytes, which puts the old mark line at 78, the old text at 86, the new mark
  // line at 100 and the new text at 114.
  const int32_t recordPos = 32 + 17;
  const int32_t mark1Pos = recordPos + 1 + static_cast<int32_t>(rec.size());
  const int32_t text1Pos = mark1Pos + 1 + 7;
  const int32_t mark2Pos = text1Pos + 6 + 8;
  const int32_t text2Pos = mark2Pos + 1 + 13;
  // A mark line starts with the number of its marks, followed by six bytes for each. The new line
  // therefore repeats the six bytes of the first mark and adds six for the second, thirteen with
  // the count.
  const std::string mark2 = mark1.substr(1) + bytes({0, 2, 0, 1, 0, 5});
  std::string expected = stored("VER 1.9        ") + stored("[00000000,0000]");
  // The header holds the mark position, the number of mark lines, the number of buttons, the
  // record position, the text position and the number of text lines. Both marks share one mark
  // line, so that number stays 1, and an XRef does not add to the buttons.
  expected += stored(le32(mark2Pos) + bytes({1, 1}) + le32(recordPos) + le32(text2Pos) +
                     bytes({2, 0}));
  expected += stored(rec) + stored(mark1) + stored("Hello") + stored("World  ");
  // The first text line is written padded with blanks, the second as it is.
  expected += stored(bytes({2}) + mark2) + stored("Hello           ") + stored("Earth");
  EXPECT_EQ(fileBytes(path + ".qtb"), expected);

  // A second handle is used so that what is compared comes from the file and not from the lists
  // just edited. The padding of the first line is dropped again on reading.
  int m = textbase::newFrameHandle();
  textbase::readFrame(entryAt(at), m);
  const textbase::FrameHandle& g = textbase::frameHandle(m);
  EXPECT_EQ(listLines(g.textList), (std::vector<std::string>{"Hello", "Earth", ""}));
  EXPECT_EQ(textbase::countMarks(textbase::frameHandle(m).marks), 2);
  EXPECT_EQ(g.marks.buttonCount, 1);
}

TEST_F(FramesTest, AnEmptyTextIsStoredAsSixteenBlanksAndANewFrameIsNeverSaved) {
  std::string path = createBase("empty");
  int32_t at = addFrame(frameRecord("E", ""), {}, {"x"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::readFrame(entryAt(at), n);
  textbase::FrameHandle& f = textbase::frameHandle(n);
  base::pushList();
  base::activeList(f.textList);
  // Clearing and then adding one empty line leaves a text of a single empty line.
  base::clearList(f.textList);
  base::newLine("");
  base::popList();
  std::size_t before = fileBytes(path + ".qtb").size();
  EXPECT_EQ(textbase::saveFrame(true), 0);
  std::string after = fileBytes(path + ".qtb");
  // The file grows by 17, the sixteen blanks and their length byte; no mark line or record is
  // appended.
  EXPECT_EQ(after.size(), before + 17);
  EXPECT_EQ(after.substr(before), stored(std::string(16, ' ')));

  int fresh = textbase::newFrameHandle();
  textbase::ensureFrameLists(fresh);
  textbase::FrameHandle& nf = textbase::frameHandle(fresh);
  base::pushList();
  base::activeList(nf.textList);
  base::newLine("never stored");
  base::popList();
  // The fresh handle became the current frame when it was made. It has no place in the file, so
  // the save reports success, writes nothing and still clears the changed flag.
  EXPECT_EQ(textbase::saveFrame(true), 0);
  EXPECT_EQ(fileBytes(path + ".qtb").size(), after.size());
  EXPECT_FALSE(base::changedList(nf.textList));
}

TEST_F(FramesTest, PrivateFramesNeedThePasswordInAnyCase) {
  std::string path = createBase("private");
  int32_t secret = addFrame(frameRecord("Secret", "", "Private", "OPEN sesame"), {}, {"inside"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::setLogin("Bob", "wrong");
  textbase::readFrame(entryAt(secret), n);
  EXPECT_EQ(textbase::lastError(), 5);
  // A refused read leaves the handle as newFrameHandle made it, with offset 0.
  EXPECT_EQ(textbase::frameHandle(n).address.offset, 0);  // the handle is not changed
  // The login is compared when the frame is read, so a new one takes effect without opening the
  // textbase again.
  textbase::setLogin("Bob", "open SESAME");
  textbase::readFrame(entryAt(secret), n);
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(listLines(textbase::frameHandle(n).textList), (std::vector<std::string>{"inside", ""}));
}

TEST_F(FramesTest, ExternalTextIsReadFromTheTextbaseDirectoryAndWrittenBack) {
  std::string path = createBase("ext");
  // A file name in the record means that the text lies in that file, so the frame is added with no
  // text lines.
  int32_t at = addFrame(frameRecord("Outside", "", "", "", "notes.txt"), {}, {});
  int32_t lost = addFrame(frameRecord("Lost", "", "", "", "absent.txt"), {}, {});
  closeBuild();
  {
    std::ofstream out(dir + "/notes.txt");
    out << "first line\r\nsecond  \r\n";
  }
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::readFrame(entryAt(at), n);
  textbase::FrameHandle& f = textbase::frameHandle(n);
  EXPECT_EQ(listLines(f.textList), (std::vector<std::string>{"first line", "second", ""}));
  base::pushList();
  base::activeList(f.textList);
  base::headLine();
  base::putLine("changed");
  base::popList();
  // The save writes the whole file anew: lines end in CR LF, the blanks dropped on reading stay
  // dropped, and a byte 1A closes the file. The former content is kept beside it with the
  // extension bak.
  EXPECT_EQ(textbase::saveFrame(false), 0);
  // The server takes file names as DOS did, in upper case; the files are found in any case.
  EXPECT_EQ(fileBytes(anyCase(dir, "notes.txt")), "changed\r\nsecond\r\n\x1A");
  EXPECT_EQ(fileBytes(anyCase(dir, "notes.bak")), "first line\r\nsecond  \r\n");

  // A file elsewhere is found through the directories of the setting "ext_path"; a
  // directory that is a setting key stands for that setting's value.
  std::filesystem::create_directory(dir + "/docs");
  {
    std::ofstream out(dir + "/docs/absent.txt");
    out << "found\n";
  }
  base::pushList();
  base::activeList(textbase::settingsList());
  // The value lists directories separated by blanks. The first does not exist, so the search must
  // go on to docsdir, which the next line turns into a real path.
  base::newLine("|ext_path|/nonexistent/ docsdir");
  base::newLine("|docsdir|" + dir + "/docs/");
  base::popList();
  textbase::readFrame(entryAt(lost), n);
  EXPECT_EQ(listLines(textbase::frameHandle(n).textList), (std::vector<std::string>{"found", ""}));
  // With the file gone the same frame and settings now lead nowhere, which gives the message
  // checked below.
  std::filesystem::remove(dir + "/docs/absent.txt");

  testing::internal::CaptureStdout();
  textbase::readFrame(entryAt(lost), n);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Could not find absent.txt from " + dir + "/\n");
  // A missing file leaves one empty line, not the text the handle held from the read before.
  EXPECT_EQ(listLines(textbase::frameHandle(n).textList), (std::vector<std::string>{""}));

  // With the screen set up the same words come as a notice, not as nothing at all.
  base::UiHooks hooks;
  hooks.notify = [](std::string_view message) { notices.emplace_back(message); };
  base::setUiHooks(hooks);
  notices.clear();
  // Standard output is captured here to show that nothing reaches it once a notify hook is set.
  testing::internal::CaptureStdout();
  textbase::readFrame(entryAt(lost), n);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  base::setUiHooks(base::UiHooks{});
  EXPECT_EQ(notices, (std::vector<std::string>{"Could not find absent.txt from " + dir + "/"}));
}

TEST_F(FramesTest, ShowFindEntryPublishesTheFrameAndItsHomeName) {
  std::string path = createBase("show");
  int32_t a = addFrame(frameRecord("Alpha", "Chap12"), {}, {"a"});
  int32_t b = addFrame(frameRecord("Beta", "Chap3", "", "", "", "Home"), {}, {"b"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::setDisplayFrame(n);
  // Shown with no list at all, this must fail with 62 and not stop the program.
  textbase::showFindEntry();
  EXPECT_EQ(textbase::lastError(), 62);  // no find list yet
  textbase::newFindList();
  FindEntry ea = entryAt(a);
  ea.line = 1;
  ea.regionLine = 1;
  ea.regionSpan = 0;
  ea.regionColumn = 1;
  ea.regionEndColumn = 1;
  textbase::addFindEntry(ea);
  textbase::addFindEntry(entryAt(b));
  // Adding entries does not move the current line of the find list, so the first entry is the one
  // shown.
  textbase::showFindEntry();
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(textbase::published().name, "Alpha");
  EXPECT_EQ(textbase::published().buttonName, "Chap12");
  // Alpha has no home field, so the home name is derived from its button: Chap12 gives Chap1. Beta
  // names its home, and that name is used although it has a button too.
  EXPECT_EQ(textbase::published().homeName, "Chap1");
  int l1, c1, l2, c2;
  base::pushList();
  base::activeList(textbase::frameHandle(n).textList);
  base::getRegion(l1, c1, l2, c2);
  base::popList();
  EXPECT_EQ(l1, 1);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(l2, 1);
  EXPECT_EQ(c2, 2);
  base::pushList();
  base::activeList(textbase::findList());
  // showFindEntry takes its entry from the current line of the find list, so moving that line
  // selects the next frame to show.
  base::gotoLine(2);
  base::popList();
  textbase::showFindEntry();
  EXPECT_EQ(textbase::published().name, "Beta");
  EXPECT_EQ(textbase::published().homeName, "Home");
}

// Counts the calls of answerNo, to tell a save that asked from one that did not.
int questions = 0;
// Refuses the save, and also checks the wording of the question.
bool answerNo(std::string_view question) {
  EXPECT_EQ(question, "Do you want to save your changes?");
  ++questions;
  return false;
}

TEST_F(FramesTest, ASaveRefusedAfterMarkEditsWritesOnlyTheHeader) {
  std::string path = createBase("ask");
  int32_t at = addFrame(frameRecord("Asked", ""), {}, {"text"});
  closeBuild();
  textbase::setSaveChecks(true, false);  // the reader's checkOnMark
  base::UiHooks hooks;
  hooks.ask = answerNo;
  base::setUiHooks(hooks);
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::readFrame(entryAt(at), n);
  std::string before = fileBytes(path + ".qtb");
  EXPECT_GT(textbase::addMark(Mark{textbase::markHilite, 5, 1, 1, 0, 4}), 0);
  questions = 0;
  // With true the save may ask. The refusal is not an error: the result is 0 and the mark list no
  // longer counts as changed.
  EXPECT_EQ(textbase::saveFrame(true), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(fileBytes(path + ".qtb"), before);  // the header is rewritten as it was
  EXPECT_FALSE(base::changedList(textbase::frameHandle(n).marks.list));
  // Right after making a mark the application does not ask.
  EXPECT_GT(textbase::addMark(Mark{textbase::markHilite, 5, 1, 1, 0, 4}), 0);
  // With false no question is put, so the count stays at 1 and the new mark line is appended.
  EXPECT_EQ(textbase::saveFrame(false), 0);
  EXPECT_EQ(questions, 1);
  EXPECT_GT(fileBytes(path + ".qtb").size(), before.size());
  // Hooks and save checks are set back so that a later test is not asked questions by this one.
  base::setUiHooks(base::UiHooks{});
  textbase::setSaveChecks(false, false);
}

TEST_F(FramesTest, ClosingATextbaseTakesItsEntriesAndHistoryAlong) {
  std::string lower = createBase("lower");
  int32_t a = addFrame(frameRecord("A", ""), {}, {"a"});
  int32_t a2 = addFrame(frameRecord("A2", ""), {}, {"a2"});
  closeBuild();
  std::string upper = createBase("upper");
  int32_t b = addFrame(frameRecord("B", ""), {}, {"b"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(lower), 0);
  // entryAt takes the active textbase, so the entries for the lower base must be made before the
  // upper one is opened over it.
  FindEntry ea = entryAt(a);
  FindEntry ea2 = entryAt(a2);
  ASSERT_EQ(textbase::openTextbase(upper), 0);
  FindEntry eb = entryAt(b);
  EXPECT_EQ(textbase::textbaseRecord(eb.textbase).level, 1);
  textbase::newFindList();
  textbase::addFindEntry(eb);
  // The history now holds a list with nothing but a frame of the upper textbase, so closing that
  // textbase must empty the history.
  textbase::remember();
  textbase::newFindList();
  textbase::addFindEntry(ea);
  textbase::addFindEntry(eb);
  textbase::addFindEntry(ea2);
  base::pushList();
  base::activeList(textbase::findList());
  // The current entry is the third, ea2, behind the entry that closing removes. Afterwards two
  // entries are left and the current one still belongs to the lower textbase.
  base::gotoLine(3);
  base::popList();
  EXPECT_EQ(textbase::closeTextbase(), 0);
  EXPECT_EQ(textbase::activeTextbase(), ea.textbase);
  EXPECT_EQ(textbase::findCount(), 2);
  FindEntry current;
  ASSERT_TRUE(textbase::currentFindEntry(current));
  EXPECT_EQ(current.textbase, ea.textbase);
  EXPECT_EQ(textbase::deepestLevel(), -1);
  EXPECT_FALSE(textbase::backtrack());
}

TEST_F(FramesTest, TakeFrameForMoveTellsWhereTheTextLies) {
  std::string path = createBase("move");
  int32_t at = addFrame(frameRecord("Mover", "Mv1"), {}, {"one", "two", "three"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  ASSERT_GE(textbase::newFrameHandle(), 1);
  textbase::newFindList();
  textbase::addFindEntry(entryAt(at));
  // record line at 49, then the three text lines
  const int32_t textPos = 49 + 1 + static_cast<int32_t>(frameRecord("Mover", "Mv1").size());
  // The record has 25 bytes, thirteen markers and twelve letters, and there are no marks, so the
  // text starts at 75, hex 4B. The last part is the number of text lines.
  EXPECT_EQ(textbase::takeFrameForMove(),
            "|" + base::hexText(textPos, 8) + "|0003");
}

TEST_F(FramesTest, RequestsTravelThroughTheServerTask) {
  std::string path = createBase("tasks");
  int32_t at = addFrame(frameRecord("Tasked", ""), {}, {"through the port"});
  closeBuild();
  // The frames above were built by direct calls. The tasks are created before the textbase is
  // opened, so that opening, reading and finding go through them.
  tasks::createTask(1500, store::serverTask);
  tasks::createTask(1500, textbase::findEvaluatorTask);
  // The two tasks just created and the one that runs the test.
  ASSERT_EQ(tasks::taskTotal(), 3);
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  EXPECT_EQ(textbase::readFrame(entryAt(at), n), "TEXT");
  EXPECT_EQ(listLines(textbase::frameHandle(n).textList),
            (std::vector<std::string>{"through the port", ""}));
  textbase::newFindList();
  // Terms that match nothing give an empty find list, not an error.
  textbase::evaluateFind("nothing AND nowhere");
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(textbase::findCount(), 0);
  EXPECT_EQ(textbase::closeTextbase(), 0);
}

TEST_F(FramesTest, ACodeFrameLeavesTheDisplayedFrameAsItWas) {
  std::string path = createBase("code");
  int32_t text = addFrame(frameRecord("Shown", "Sh1"), {bytes({1, 1, 1, 0, 1, 0, 5})}, {"t"}, 1);
  std::string codeRecord = frameRecord("Code", "");
  // frameRecord writes the type Text, so it is replaced in the finished record.
  textbase::setFrameField(codeRecord, "Frame Type", "code");
  int32_t code = addFrame(codeRecord, {}, {"code text"});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  textbase::setDisplayFrame(n);
  textbase::newFindList();
  textbase::addFindEntry(entryAt(code));
  textbase::addFindEntry(entryAt(text));
  base::pushList();
  base::activeList(textbase::findList());
  base::gotoLine(2);
  base::popList();
  textbase::showFindEntry();
  ASSERT_EQ(textbase::published().name, "Shown");
  // The type is reported, but the display handle keeps the name, marks and text of the frame it
  // showed.
  EXPECT_EQ(textbase::readFrame(entryAt(code), n), "CODE");
  EXPECT_EQ(textbase::lastError(), 0);
  const textbase::FrameHandle& f = textbase::frameHandle(n);
  EXPECT_EQ(f.name, "Shown");
  EXPECT_EQ(textbase::countMarks(f.marks), 1);
  EXPECT_EQ(listLines(f.textList), (std::vector<std::string>{"t", ""}));
  base::pushList();
  base::activeList(textbase::findList());
  // The code frame is the first entry; showing it must not replace what is published.
  base::headLine();
  base::popList();
  textbase::showFindEntry();
  EXPECT_EQ(textbase::published().name, "Shown");
  // Into another handle a code frame is read with its fields.
  int other = textbase::newFrameHandle();
  EXPECT_EQ(textbase::readFrame(entryAt(code), other), "CODE");
  EXPECT_EQ(textbase::frameHandle(other).name, "Code");
}

TEST_F(FramesTest, ATextOfManyBlocksIsReadWholeAndInOrder) {
  // Over 200 KB: several blocks from the server, and several from a file.
  std::vector<std::string> text, expected;
  std::string file;
  for (int i = 0; i < 2000; ++i) {
    // Lines run from 67 to 169 characters before the two blanks are added, so they fit the one
    // length byte and block ends fall at changing places within them.
    const std::string line = "Line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(60 + i % 100), 'x');
    text.push_back(line + "  ");
    file += line + "  \r\n";
    expected.push_back(line);
  }
  expected.push_back("");
  std::string path = createBase("big");
  int32_t stored = addFrame(frameRecord("Stored", "", "", "", ""), {}, text);
  int32_t inFile = addFrame(frameRecord("InFile", "", "", "", "big.txt"), {}, {});
  closeBuild();
  // The stream is a temporary that ends with the statement, so the file is written and closed
  // before it is read.
  std::ofstream(dir + "/big.txt") << file;
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  // Both frames are read into the same handle, so the second read must also replace the whole text
  // of the first.
  for (int32_t at : {stored, inFile}) {
    SCOPED_TRACE(at);
    textbase::readFrame(entryAt(at), n);
    EXPECT_EQ(listLines(textbase::frameHandle(n).textList), expected);
  }
}

TEST_F(FramesTest, ExternalTextIsNeverWrittenOutsideTheTextbasesDirectories) {
  std::filesystem::create_directory(dir + "/base");
  std::filesystem::create_directory(dir + "/other");
  std::filesystem::create_directory(dir + "/base/sub");
  std::string path = createBase("base/tb");
  int32_t escape = addFrame(frameRecord("Escape", "", "", "", "../other/victim.txt"), {}, {});
  // The path has a step up but ends inside the folder of the textbase, so saving is allowed: where
  // the path leads decides, not how it is spelled.
  int32_t inner = addFrame(frameRecord("Inner", "", "", "", "sub/../own.txt"), {}, {});
  // Links inside the folder that lead out of it: a folder on the way, and the file itself.
  int32_t throughLink = addFrame(frameRecord("Linked", "", "", "", "lnk/victim.txt"), {}, {});
  int32_t fileLink = addFrame(frameRecord("FileLink", "", "", "", "alias.txt"), {}, {});
  closeBuild();
  for (const char* name : {"/other/victim.txt", "/base/own.txt", "/other/aliased.txt"}) {
    std::ofstream out(dir + name);
    out << "original\r\n";
  }
  // A relative link target counts from the folder of the link, so this one leads from base to
  // other.
  std::filesystem::create_directory_symlink("../other", dir + "/base/lnk");
  std::filesystem::create_symlink("../other/aliased.txt", dir + "/base/alias.txt");
  ASSERT_EQ(textbase::openTextbase(path), 0);
  int n = textbase::newFrameHandle();
  struct Case {
    int32_t frame;
    const char* file;
    int result;
    const char* content;
  } cases[] = {{escape, "/other/victim.txt", textbase::saveOutside, "original\r\n"},
               {throughLink, "/other/victim.txt", textbase::saveOutside, "original\r\n"},
               {fileLink, "/other/aliased.txt", textbase::saveOutside, "original\r\n"},
               {inner, "/base/own.txt", 0, "edited\r\n\x1A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Reading works in all four cases, the refused ones included; only the save looks at where the
    // file lies.
    textbase::readFrame(entryAt(c.frame), n);
    EXPECT_EQ(listLines(textbase::frameHandle(n).textList),
              (std::vector<std::string>{"original", ""}));
    base::pushList();
    base::activeList(textbase::frameHandle(n).textList);
    base::headLine();
    base::putLine("edited");
    base::popList();
    EXPECT_EQ(textbase::saveFrame(false), c.result);
    EXPECT_EQ(fileBytes(anyCase(dir + std::filesystem::path(c.file).parent_path().string(),
                                std::filesystem::path(c.file).filename().string())),
              c.content);
    // A refused save keeps the change, to be written elsewhere.
    EXPECT_EQ(textbase::frameChanged(n), c.result != 0);
    // The refused change is dropped by hand, so that the next case starts with nothing unsaved in
    // the handle.
    if (c.result != 0) textbase::dropFrameChanges();
  }
  // Nothing was made outside the folder either (no backup, no new file).
  std::vector<std::string> outside;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/other")) outside.push_back(e.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"aliased.txt", "victim.txt"}));
}

}  // namespace
