#include "store/hashindex.h"
#include "store/server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/errors.h"
#include "base/files.h"
#include "base/hooks.h"
#include "base/strings.h"
#include "tasks/tasks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/fixture.h"

namespace {

using namespace store;
using fixture::send;

// The 32-byte file header of a new textbase, written from the format's table.
const std::string newHeader = std::string("\x0F") + "VER 1.9        " + "\x0F" + "[00000000,0000]";

class Server : public testing::Test {
 protected:
  void SetUp() override {
    fixture::startServer();
    dir = fixture::tempDir();
    ASSERT_FALSE(dir.empty());
    path = dir + "/tb";
  }
  void TearDown() override { fixture::stopServer(); }
  std::string dir;
  std::string path;
};

TEST_F(Server, NewTextbaseHeaderAndFrameAreByteExact) {
  int slot = fixture::createTextbase(path);
  ASSERT_GT(slot, 0);
  EXPECT_EQ(fixture::fileBytes(path + ".qtb"), newHeader);

  fixture::FrameSpec saved;
  saved.record = "rec";
  saved.marks = {"m1"};
  saved.text = {"t1", "t2"};
  saved.buttonCount = 3;
  int32_t at = fixture::saveFrame(slot, saved);
  ASSERT_EQ(at, 32);
  // Header at 32 (17 bytes), then the record line at 49, the mark line at 53, text at 56.
  std::string frame = std::string("\x10", 1) +
                      std::string("\x35\x00\x00\x00", 4) +  // markPos 53
                      std::string("\x01\x03", 2) +          // markLines 1, buttonCount 3
                      std::string("\x31\x00\x00\x00", 4) +  // recordPos 49
                      std::string("\x38\x00\x00\x00", 4) +  // textPos 56
                      std::string("\x02\x00", 2) +          // textLines 2
                      "\x03rec" "\x02m1" "\x02t1" "\x02t2";
  EXPECT_EQ(fixture::fileBytes(path + ".qtb"), newHeader + frame);

  fixture::FrameRead f = fixture::readFrame(slot, at);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.record, "rec");
  EXPECT_EQ(f.marks, std::vector<std::string>{"m1"});
  EXPECT_EQ(f.text, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(f.buttonCount, 3);
}

TEST_F(Server, VersionLineVariants) {
  struct Case {
    const char* line;   // the first stored string's text
    bool check;         // version check on
    uint8_t result;     // openBase's answer
  } cases[] = {
      {"VER 1.9        ", true, 0},
      {"  VER 1.9", true, 0},            // blanks at both ends are ignored
      {"ver 1.9", true, 0},              // only the rest after four characters counts
      {"VER 1.904      ", true, resNoBase},
      {"VER  1.9       ", true, resNoBase},
      {"VER 1.8        ", true, resNoBase},
      {"VER 1.904      ", false, 0},
      {"", true, resNoBase},
  };
  ASSERT_EQ(send(req::createBase, 0, path, 10).result, 0);  // the index beside it
  static std::string shown;
  base::UiHooks hooks;
  hooks.notify = [](std::string_view t) { shown = std::string(t); };
  base::setUiHooks(hooks);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    fixture::writeFileBytes(path + ".qtb", std::string(1, static_cast<char>(line.size())) + line +
                                               "\x0F[0000001A,00FF]");
    setVersionCheck(c.check);
    shown.clear();
    Request r = send(req::openBase, 0, path + ".qtb");
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.text, path);
    if (c.result == resNoBase) {
      EXPECT_EQ(shown, path + " is the wrong version, please rebuild it");
    } else {
      EXPECT_EQ(shown, "");
      EXPECT_EQ(fixture::closeTextbase(r.slot), 0);
    }
  }
}

TEST_F(Server, NameIsCutAtTheFirstPointOfItsLastPart) {
  ASSERT_GT(fixture::createTextbase(path), 0);
  for (std::string given : {path, path + ".qtb", path + ".x.y"}) {
    SCOPED_TRACE(given);
    Request r = send(req::openBase, 0, given);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text, path);
  }
}

TEST_F(Server, NinthTextbaseFailsForWantOfAnIndexSlot) {
  ASSERT_GT(fixture::createTextbase(path), 0);
  int opened = 1;
  Request r;
  for (;;) {
    r = send(req::openBase, 0, path);
    if (r.result != 0) break;
    ++opened;
  }
  // Only 8 indexes can be open at once, well before the 16 server slots run out.
  EXPECT_EQ(opened, 8);
  EXPECT_EQ(r.result, resNoBase);
  // A failed open leaves its slot free: closing one makes room again.
  EXPECT_EQ(fixture::closeTextbase(3), 0);
  EXPECT_EQ(send(req::openBase, 0, path).slot, 3);
}

TEST_F(Server, NewFrameHeaderIsNotAFrameUntilSaved) {
  int slot = fixture::createTextbase(path);
  Request w = send(req::openFrame, slot, "W", 0);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.offset, 32);  // the end of the file before the append
  Request h = send(req::getHeader, slot, {}, 32);
  EXPECT_EQ(h.count, 16);
  EXPECT_EQ(h.text, std::string("\x01\0\0\0\0\0\x01\0\0\0\x01\0\0\0\0\0", 16));
  EXPECT_EQ(send(req::openFrame, slot, "R", 32).result, resNotFrame);
  // A header read past the end of the file is '#' bytes: not a frame either.
  EXPECT_EQ(send(req::openFrame, slot, "R", 5000).result, resNotFrame);
  // Whatever the address, the frame is entered, so the reads after it do not stop the program.
  for (int32_t at : {-1, -32768, 0x7FFFFFFF}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(send(req::openFrame, slot, "R", at).result, resNotFrame);
    EXPECT_EQ(send(req::getHeader, slot, {}, at).count, 16);
    send(req::readRecordLine, slot, {}, at);
  }
}

TEST_F(Server, SavingTwiceKeepsBothCopiesAndTheHeaderDecides) {
  int slot = fixture::createTextbase(path);
  int32_t at = fixture::saveFrame(slot, {"one", {}, {"a", "b"}, {}, 0});
  std::size_t size1 = fixture::fileBytes(path + ".qtb").size();
  EXPECT_EQ(fixture::saveFrame(slot, {"two", {"mk"}, {"c"}, {}, 0}, at), at);
  std::string bytes = fixture::fileBytes(path + ".qtb");
  EXPECT_EQ(bytes.size(), size1 + 4 + 3 + 2);  // new record, mark and text lines appended
  EXPECT_NE(bytes.find("\x03one"), std::string::npos);
  fixture::FrameRead f = fixture::readFrame(slot, at);
  EXPECT_EQ(f.record, "two");
  EXPECT_EQ(f.marks, std::vector<std::string>{"mk"});
  EXPECT_EQ(f.text, std::vector<std::string>{"c"});
  // Closed and opened again, the file says the same.
  EXPECT_EQ(fixture::closeTextbase(slot), 0);
  slot = fixture::openTextbase(path);
  EXPECT_EQ(fixture::readFrame(slot, at).record, "two");
}

TEST_F(Server, WritingAtAnAddressThatHoldsNoHeaderNeverOverwritesIt) {
  int slot = fixture::createTextbase(path);
  int32_t at = fixture::saveFrame(slot, {"rec", {}, {"t"}, {}, 0});
  std::string before = fixture::fileBytes(path + ".qtb");
  for (int32_t bad : {1, 16, at + 1, at + 17, 100000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(send(req::openFrame, slot, "W", bad).result, resNotFrame);
    send(req::writeRecordLine, slot, "x", bad);
    EXPECT_EQ(send(req::writeHeader, slot, std::string(16, '\0'), bad).result, resNotFrame);
  }
  std::string after = fixture::fileBytes(path + ".qtb");
  EXPECT_EQ(after.substr(0, before.size()), before);  // only appended to
  EXPECT_EQ(fixture::readFrame(slot, at).record, "rec");
}

TEST_F(Server, LinesLongerThan219AreCut) {
  int slot = fixture::createTextbase(path);
  std::string l219(219, 'x'), l220(220, 'y'), l255(255, 'z');
  int32_t at = fixture::saveFrame(slot, {l220, {}, {l219, l220, l255}, {}, 0});
  ASSERT_GT(at, 0);
  send(req::openFrame, slot, "R", at);
  Request rec = send(req::readRecordLine, slot, {}, at);
  EXPECT_EQ(rec.result, resTooLong);
  EXPECT_EQ(rec.text, std::string(219, 'y'));
  struct Case {
    std::string expected;
    uint8_t result;
  } cases[] = {{l219, 0}, {std::string(219, 'y'), resTooLong}, {std::string(219, 'z'), resTooLong}};
  for (const Case& c : cases) {
    Request t = send(req::readTextLine, slot, {}, at);
    EXPECT_EQ(t.result, c.result);
    EXPECT_EQ(t.text, c.expected);
    EXPECT_EQ(t.count, 219);
  }
  EXPECT_EQ(send(req::readTextLine, slot, {}, at).result, resEndOfText);
}

// The text lines of the frame at, read with readTextLines until the end: each line with the
// result of the request that brought it, and the number of requests.
struct BlockRead {
  std::vector<std::string> lines;
  std::vector<int> results;
  int requests = 0;
  int last = 0;  // the result that ended the text
};
BlockRead readInBlocks(int slot, int32_t at) {
  BlockRead b;
  for (;;) {
    std::string lines;
    Request r = fixture::request(req::readTextLines, slot, {}, at);
    r.lines = &lines;
    handleRequest(r);
    ++b.requests;
    if ((r.result != 0 && r.result != resTooLong) || lines.empty()) {
      b.last = r.result;
      return b;
    }
    int n = 0;
    for (std::size_t i = 0; i < lines.size(); i += 1 + static_cast<uint8_t>(lines[i]), ++n) {
      b.lines.push_back(lines.substr(i + 1, static_cast<uint8_t>(lines[i])));
      b.results.push_back(r.result);
    }
    EXPECT_EQ(n, r.count);
  }
}

TEST_F(Server, TextLinesInBlocksAreTheLinesReadOneByOne) {
  int slot = fixture::createTextbase(path);
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back(std::string(static_cast<std::size_t>(i % 250), 'a' + i % 26));
  struct Case {
    const char* what;
    std::vector<std::string> text;
    int mostRequests;  // at most this many readTextLines to the end
  } cases[] = {
      {"none", {}, 1},
      {"a few", {"one", "", "three  "}, 2},
      {"cut to the limit", {std::string(219, 'x'), std::string(220, 'y'), "z", std::string(255, 'w')}, 2},
      {"over 300,000 bytes", many, 7},
  };
  std::vector<int32_t> at;
  // Each frame is followed by the next, so that a run is read with more of the file behind it.
  for (const Case& c : cases) at.push_back(fixture::saveFrame(slot, {"r", {"m"}, c.text, {}, 0}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_GT(at[i], 0);
    send(req::openFrame, slot, "R", at[i]);
    std::vector<std::string> expected;
    std::vector<int> results;
    for (;;) {
      Request t = send(req::readTextLine, slot, {}, at[i]);
      if (t.result != 0 && t.result != resTooLong) break;
      expected.push_back(t.text);
      results.push_back(t.result);
    }
    send(req::openFrame, slot, "R", at[i]);
    BlockRead b = readInBlocks(slot, at[i]);
    EXPECT_EQ(b.lines, expected);
    EXPECT_EQ(b.last, resEndOfText);
    EXPECT_LE(b.requests, cases[i].mostRequests);
    // A request that cut a line says so; one that cut none says nothing.
    for (std::size_t k = 0; k < b.lines.size() && k < results.size(); ++k) {
      if (results[k] == resTooLong) {
        EXPECT_EQ(b.results[k], resTooLong) << k;
      }
    }
    if (std::find(results.begin(), results.end(), resTooLong) == results.end()) {
      EXPECT_EQ(std::count(b.results.begin(), b.results.end(), resTooLong), 0);
    }
  }
  // Line by line and in blocks mix: each goes on where the other stopped.
  send(req::openFrame, slot, "R", at[1]);
  EXPECT_EQ(send(req::readTextLine, slot, {}, at[1]).text, "one");
  EXPECT_EQ(readInBlocks(slot, at[1]).lines, (std::vector<std::string>{"", "three  "}));
}

TEST_F(Server, TextLinesInBlocksOfAFileCutShortEndAsLineByLine) {
  int slot = fixture::createTextbase(path);
  int32_t at = fixture::saveFrame(slot, {"r", {}, {"first", "second", "the last line"}, {}, 0});
  ASSERT_GT(at, 0);
  std::string bytes = fixture::fileBytes(path + ".qtb");
  // The last line loses its last five bytes: the whole lines come in a block, the rest as the
  // line-by-line read makes it out of the cache ('#' where the file ends).
  fixture::writeFileBytes(path + ".qtb", bytes.substr(0, bytes.size() - 5));
  send(req::openFrame, slot, "R", at);
  std::vector<std::string> expected;
  for (;;) {
    Request t = send(req::readTextLine, slot, {}, at);
    if (t.result != 0 && t.result != resTooLong) break;
    expected.push_back(t.text);
  }
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[2], "the last#####");
  send(req::openFrame, slot, "R", at);
  EXPECT_EQ(readInBlocks(slot, at).lines, expected);
  // A read that fails is the request's result, not text.
  send(req::openFrame, slot, "R", at);
  platform::setFault(platform::FaultOp::read, 1, EIO);
  BlockRead failed = readInBlocks(slot, at);
  platform::clearFaults();
  EXPECT_TRUE(failed.lines.empty());
  EXPECT_NE(failed.last, 0);
  EXPECT_NE(failed.last, resEndOfText);
}

TEST_F(Server, ReadsPastTheEndGiveHashes) {
  int slot = fixture::createTextbase(path);
  int32_t at = fixture::saveFrame(slot, {"r", {}, {}, {}, 0});
  // Point the record line past the end of the file.
  std::string bytes = fixture::fileBytes(path + ".qtb");
  bytes[static_cast<std::size_t>(at) + 7] = '\x00';
  bytes[static_cast<std::size_t>(at) + 8] = '\x40';  // recordPos 0x4000
  fixture::writeFileBytes(path + ".qtb", bytes);
  Request o = send(req::openFrame, slot, "R", at);
  EXPECT_EQ(o.result, 0);
  Request r = send(req::readRecordLine, slot, {}, at);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.text, std::string(35, '#'));  // '#' is also the length byte: 35
}

TEST_F(Server, TenthFrameEvictsRoundRobinAndReopeningReplaces) {
  int slot = fixture::createTextbase(path);
  std::vector<int32_t> at;
  for (int i = 0; i < 10; ++i) at.push_back(fixture::saveFrame(slot, {"f" + std::to_string(i), {}, {}, {}, 0}));
  // The frames were opened for writing in order; the tenth took the first entry.
  for (int i = 1; i < 10; ++i) {
    EXPECT_EQ(send(req::readRecordLine, slot, {}, at[static_cast<std::size_t>(i)]).result, 0) << i;
  }
  // Opening an open frame again takes its old entry back, evicting nothing.
  for (int i = 1; i < 10; ++i) send(req::openFrame, slot, "R", at[static_cast<std::size_t>(i)]);
  EXPECT_EQ(send(req::getHeader, slot, {}, at[1]).result, 0);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        send(req::getHeader, slot, {}, at[0]);
      },
      testing::ExitedWithCode(212), "Quillon Error: Lost your lid\n");
}

TEST_F(Server, FrameNeverOpenedIsLostYourLid) {
  int slot = fixture::createTextbase(path);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        send(req::readTextLine, slot, {}, 32);
      },
      testing::ExitedWithCode(212), "Quillon Error: Lost your lid\n");
}

TEST_F(Server, ExternalTextFilesInEachMode) {
  int slot = fixture::createTextbase(path);
  int32_t at = fixture::saveFrame(slot, {"r", {}, {}, {}, 0});
  send(req::openFrame, slot, "R", at);
  const std::string sep = "\xFF";
  struct Case {
    char mode;
    std::string bytes;  // the file as written, by hand from the record forms
  } cases[] = {
      {'T', "one\r\ntwo\r\n\x1A"},
      {'S', "\x03one\x03two\x1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string name = "ext" + std::string(1, c.mode) + ".txt";
    // No old file to move aside: the backup step reports 2, and the file is made all the same.
    EXPECT_EQ(send(req::frameFile, slot, sep + "O" + sep + name + sep + c.mode, at).result, 2);
    EXPECT_EQ(send(req::writeTextLine, slot, "one", at).result, 0);
    EXPECT_EQ(send(req::writeTextLine, slot, "two", at).result, 0);
    EXPECT_EQ(send(req::frameFile, slot, sep + "T", at).result, 0);
    // Names are upper-cased and completed with the textbase's directory.
    std::string real = dir + "/" + base::upperCopy(name);
    EXPECT_EQ(fixture::fileBytes(real), c.bytes);
    EXPECT_EQ(send(req::frameFile, slot, sep + "I" + sep + name + sep + c.mode, at).result, 0);
    EXPECT_EQ(send(req::readTextLine, slot, {}, at).text, "one");
    Request two = send(req::readTextLine, slot, {}, at);
    EXPECT_EQ(two.text, "two");
    EXPECT_EQ(two.count, 3);
    EXPECT_EQ(send(req::frameFile, slot, sep + "C", at).result, 0);
    // Rewriting moves the old file aside first.
    EXPECT_EQ(send(req::frameFile, slot, sep + "O" + sep + name + sep + c.mode, at).result, 0);
    EXPECT_EQ(send(req::frameFile, slot, sep + "T", at).result, 0);
    EXPECT_EQ(fixture::fileBytes(base::nameOnly(real) + ".bak"), c.bytes);
  }
  // A last line without its line end is a line; the end-of-file mark is not.
  fixture::writeFileBytes(dir + "/LAST.TXT", "a\r\nb");
  fixture::writeFileBytes(dir + "/MARK.TXT", "a\r\n\x1A");
  for (const char* name : {"last.txt", "mark.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(send(req::frameFile, slot, sep + "I" + sep + name + sep + "T", at).result, 0);
    EXPECT_EQ(send(req::readTextLine, slot, {}, at).text, "a");
    if (std::string(name) == "last.txt") {
      Request b = send(req::readTextLine, slot, {}, at);
      EXPECT_EQ(b.result, 0);
      EXPECT_EQ(b.text, "b");
    }
    Request end = send(req::readTextLine, slot, {}, at);
    EXPECT_EQ(end.result, resEndOfText);
    EXPECT_EQ(end.text, "");
    send(req::frameFile, slot, sep + "C", at);
  }
  // Mode G reads nothing: the text ends at once.
  fixture::writeFileBytes(dir + "/G.TXT", "data");
  EXPECT_EQ(send(req::frameFile, slot, sep + "I" + sep + "g.txt" + sep + "G", at).result, 0);
  Request g = send(req::readTextLine, slot, {}, at);
  EXPECT_EQ(g.result, resEndOfText);
  EXPECT_EQ(g.text, "");
  EXPECT_EQ(send(req::frameFile, slot, sep + "X", at).result, resBadCommand);
  EXPECT_EQ(send(req::frameFile, slot, "", at).result, resBadCommand);
}

TEST_F(Server, WritingToAnOutputFileThatFailedIsFatal) {
  int slot = fixture::createTextbase(path);
  int32_t at = fixture::saveFrame(slot, {"r", {}, {}, {}, 0});
  send(req::openFrame, slot, "W", at);
  const std::string sep = "\xFF";
  Request o = send(req::frameFile, slot, sep + "O" + sep + dir + "/no/such/dir/x.txt" + sep + "T", at);
  EXPECT_NE(o.result, 0);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        send(req::writeTextLine, slot, "line", at);
      },
      testing::ExitedWithCode(213), "Quillon Error: Output file not opened\n");
}

TEST_F(Server, UnknownCodesComeBackUntouchedAndBadSlotsAreRefused) {
  Request r = send(99, 3, "keep");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.text, "keep");
  EXPECT_EQ(send(req::getHeader, 3, {}, 32).result, resBadSlot);
  EXPECT_EQ(send(req::closeBase, 200).result, resBadSlot);
}

TEST_F(Server, DeferredCommitsWaitForCommitBase) {
  int slot = fixture::createTextbase(path);
  base::setCommitOn(false);
  platform::setFault(platform::FaultOp::sync, 1000000, 5);  // never fires; counts the commits
  for (int i = 0; i < 5; ++i) fixture::saveFrame(slot, {"r", {}, {"t"}, {}, 0});
  EXPECT_EQ(platform::faultCalls(platform::FaultOp::sync), 0);
  base::setCommitOn(true);
  EXPECT_EQ(send(req::commitBase, slot).result, 0);
  EXPECT_EQ(platform::faultCalls(platform::FaultOp::sync), 1);
  platform::clearFaults();
}

TEST_F(Server, BulkWritesGiveTheSameFileInFewWrites) {
  // The same frames saved plainly and in bulk give byte-identical frame files.
  std::string bulkPath = dir + "/bulk";
  int plain = fixture::createTextbase(path);
  int bulk = fixture::createTextbase(bulkPath);
  std::vector<int32_t> offsets;
  for (int pass = 0; pass < 2; ++pass) {
    store::setBulkWrites(pass == 1);
    platform::clearFaults();
    platform::setFault(platform::FaultOp::write, 1000000, 5);  // never fires; counts the writes
    for (int i = 0; i < 40; ++i) {
      fixture::FrameSpec frame{"\xff" + std::to_string(i), {std::string("\x01") + std::string(6, '\x02')},
                              {"line one of " + std::to_string(i), "", "last"}, {"F" + std::to_string(i)}, 1};
      int32_t at = fixture::saveFrame(pass == 0 ? plain : bulk, frame);
      if (pass == 0) offsets.push_back(at);
      else EXPECT_EQ(at, offsets[static_cast<std::size_t>(i)]);
    }
    int writes = platform::faultCalls(platform::FaultOp::write);
    // Plainly every stored string and header is a write of its own; in bulk each frame's
    // block goes out at the commit that ends its save, beside its index entry.
    if (pass == 0) EXPECT_GE(writes, 40 * 8);
    else EXPECT_LE(writes, 40 * 2);
    platform::clearFaults();
  }
  store::setBulkWrites(false);
  // The frames read back, also through the cache, while bulk writes are on.
  store::setBulkWrites(true);
  fixture::FrameRead f = fixture::readFrame(bulk, offsets[7]);
  EXPECT_EQ(f.record, "\xff" "7");
  EXPECT_EQ(f.text, (std::vector<std::string>{"line one of 7", "", "last"}));
  store::setBulkWrites(false);
  fixture::closeTextbase(plain);
  fixture::closeTextbase(bulk);
  EXPECT_EQ(fixture::fileBytes(path + ".qtb"), fixture::fileBytes(bulkPath + ".qtb"));
}

TEST_F(Server, BulkWriteFailureSurfacesAtTheCommit) {
  int slot = fixture::createTextbase(path);
  std::string before = fixture::fileBytes(path + ".qtb");
  store::setBulkWrites(true);
  base::setCommitOn(false);
  int32_t at = send(req::openFrame, slot, "W").offset;
  EXPECT_EQ(send(req::writeRecordLine, slot, "\xffr", at).result, 0);
  EXPECT_EQ(send(req::writeTextLine, slot, "t", at).result, 0);
  EXPECT_EQ(send(req::writeHeader, slot, std::string(16, '\0'), at).result, 0);
  platform::setFault(platform::FaultOp::write, 1, 28, true);  // ENOSPC from now on
  EXPECT_EQ(send(req::commitBase, slot).result, 20);
  platform::clearFaults();
  base::setCommitOn(true);
  store::setBulkWrites(false);
  fixture::closeTextbase(slot);
  EXPECT_EQ(fixture::fileBytes(path + ".qtb"), before);
}

TEST_F(Server, LockWithinOneProcessAlwaysSucceeds) {
  int slot = fixture::createTextbase(path);
  EXPECT_EQ(send(req::lockFrame, slot, {}, 0, 1).result, 0);
  EXPECT_EQ(send(req::lockFrame, slot, {}, 0, 0).result, 0);
  EXPECT_EQ(send(req::unlockFrame, slot, {}, 0).result, 0);
}

TEST_F(Server, LockHeldByAnotherProcessGives53WithoutWaiting) {
  int slot = fixture::createTextbase(path);
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // The child opens the textbase on its own and holds the whole-file lock until told.
    fixture::restartServer();
    int s2 = fixture::openTextbase(path);
    char c = send(req::lockFrame, s2, {}, 0, 1).result == 0 ? 'L' : 'F';
    if (write(toParent[1], &c, 1) != 1) _exit(3);
    if (read(toChild[0], &c, 1) != 1) _exit(4);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  EXPECT_EQ(send(req::lockFrame, slot, {}, 0, 0).result, resNoLock);
  EXPECT_EQ(send(req::lockFrame, slot, {}, 32, 0).result, resNoLock);
  EXPECT_EQ(write(toChild[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(send(req::lockFrame, slot, {}, 0, 1).result, 0);
}

std::vector<FindHit> hooked;
TEST_F(Server, KeyRequestsReachTheIndex) {
  int slot = fixture::createTextbase(path);
  int32_t home = fixture::saveFrame(slot, {"home", {}, {}, {"FHome Frame", "TGo Home"}, 0});
  int32_t other = fixture::saveFrame(slot, {"other", {}, {}, {}, 0});
  ASSERT_GT(home, 0);
  EXPECT_EQ(send(req::addKey, slot, "FHome Frame", other).result, resKeyPresent);
  Request t = send(req::testKey, slot, "RhomeFrame.");
  EXPECT_EQ(t.text, "F");
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(send(req::testKey, slot, "Tgo home").text, "");  // button names keep their case
  for (int32_t at : {other, home, other}) EXPECT_EQ(send(req::addKey, slot, "RHome Frame", at).result, 0);

  Request f = fixture::request(req::findKeys, slot, "RHOMEFRAME");
  f.textbase = 77;
  handleRequest(f);
  EXPECT_EQ(f.count, 4);  // the frame of that name first, then the three references
  ASSERT_EQ(findHits().size(), 4u);
  EXPECT_EQ(findHits()[0].offset, home);
  EXPECT_EQ(findHits()[0].textbase, 77);
  EXPECT_EQ(findHits()[1].offset, other);
  clearFindHits();
  setFindHook([](const FindHit& h) { hooked.push_back(h); });
  EXPECT_EQ(send(req::findKeys, slot, "TGo Home").count, 1);
  EXPECT_TRUE(findHits().empty());
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(hooked[0].offset, home);
  setFindHook(nullptr);

  EXPECT_EQ(send(req::dropKey, slot, "FHome Frame", other).result, resNoKey);
  EXPECT_EQ(send(req::renameKey, slot, "|FHome Frame|FNew Name").result, 0);
  EXPECT_EQ(send(req::testKey, slot, "FNew Name").text, "F");
  EXPECT_EQ(send(req::dropKey, slot, "FNew Name", home).result, 0);
  EXPECT_EQ(send(req::testKey, slot, "FNew Name").text, "");
}

TEST_F(Server, WaitingLockPollsUntilTheOtherProcessLetsGo) {
  int slot = fixture::createTextbase(path);
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  pid_t pid = fork();
  if (pid == 0) {
    fixture::restartServer();
    int s2 = fixture::openTextbase(path);
    char c = send(req::lockFrame, s2, {}, 0, 1).result == 0 ? 'L' : 'F';
    if (write(toParent[1], &c, 1) != 1) _exit(3);
    usleep(300 * 1000);
    _exit(0);  // the lock goes with the process
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  int64_t start = platform::monotonicMillis();
  EXPECT_EQ(send(req::lockFrame, slot, {}, 0, 1).result, 0);
  // It waited for the child to let go, well short of the deadline of about 5.5 s.
  int64_t waited = platform::monotonicMillis() - start;
  EXPECT_GE(waited, 150);
  EXPECT_LT(waited, 5000);
  waitpid(pid, nullptr, 0);
}

// Through the task: the server on port 0 answers on the client's port.
TEST_F(Server, RequestsTravelThroughPortZero) {
  tasks::Mailbox answers;
  tasks::registerPort(tasks::readerPort, answers);
  tasks::createTask(1500, serverTask);
  Request r = fixture::request(req::createBase, 0, path, 50);
  r.head.destination = tasks::readerPort;
  r.head.source = tasks::serverPort;
  tasks::reply(&r.head);
  EXPECT_EQ(tasks::receive(answers), &r.head);
  EXPECT_EQ(r.result, 0);
  r.code = req::openBase;
  r.text = path;
  tasks::reply(&r.head);
  tasks::receive(answers);
  EXPECT_EQ(r.result, 0);
  EXPECT_GT(r.slot, 0);
  EXPECT_EQ(r.readOnly, 0);
}

}  // namespace
