/*
 * Exercises the file layer on a real file system, from path handling through handles, records,
 * text files and locks to directory search, unique names and mapping. Calls leave their result in
 * one shared status, so fileStatus has to be read before the next call replaces it. Refusals, full
 * disks and short transfers are planned with platform::setFault just before the call that should
 * meet them. Some calls also use the process's current directory, which is why the fixture sets it
 * and puts it back.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/dates.h"
#include "base/errors.h"
#include "base/strings.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Every test runs in a fresh directory of its own, made current, and leaves no fault plan.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillon-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    base::initFiles();
  }
  // The fault plan goes first so that it cannot outlive the test. The old current directory is
  // restored before the temporary one is deleted, since a process standing in a deleted directory
  // would fail at the next current_path().
  void TearDown() override {
    platform::clearFaults();
    base::resetFiles();
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file on return. An existing file is replaced.
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
  // also proves that the file is there.
  static std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path saved_;
  std::string dir_;
};

TEST(Paths, SplitPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"/dir/sub/file.ext", "/dir/sub/", "file.ext"},
      {"FILE", "", "FILE"},
      {"dir/", "dir/", "*.*"},
      {"", "", "*.*"},
      {"/", "/", "*.*"},
      {"\\DIR\\SUB\\FILE.EXT", "/DIR/SUB/", "FILE.EXT"},
      {"C:", "", "C:"},  // no drive letters: ":" is part of a name
      {"../x.qtb", "../", "x.qtb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The name goes in holding the whole path and comes back as its last part. The drive starts as
    // junk to show that splitPath clears it.
    std::string drive = "junk", dir, name = c.path;
    base::splitPath(drive, dir, name);
    EXPECT_EQ(drive, "");
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(name, c.name);
  }
}

TEST(Paths, JoinPath) {
  struct Case {
    const char* dir;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"/dir/sub/", "f.x", "/dir/sub/f.x"},
      {"/dir/sub", "f.x", "/dir/sub/f.x"},
      {"", "f.x", "f.x"},
      {"/", "f.x", "/f.x"},
      {"dir", "", "dir/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(base::joinPath("", c.dir, c.name), c.joined);
  }
  // 200 + 1 + 200 characters would be 401; the joined path is cut at 255.
  EXPECT_EQ(base::joinPath("", std::string(200, 'd'), std::string(200, 'n')).size(), 255u);
}

TEST_F(Files, FullPathFillsOnlyAnEmptyDirectory) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(base::fullPath("a.qtb"), cwd + "/a.qtb");
  EXPECT_EQ(base::fullPath(""), cwd + "/*.*");
  EXPECT_EQ(base::fullPath("/etc/x"), "/etc/x");
  // A relative directory counts as a directory, so this path is returned as it came and not made
  // absolute.
  EXPECT_EQ(base::fullPath("sub/x"), "sub/x");
  EXPECT_EQ(base::driveOf("C:\\X"), "");
  int number = 0;
  EXPECT_EQ(base::driveInfo(number), 1);
  EXPECT_EQ(number, 1);
}

// directoryOf moves the process into the directory it finds, so the order of these calls matters:
// each one starts where the one before ended.
TEST_F(Files, DirectoryOfChangesOnlyWithASeparator) {
  fs::create_directory("sub");
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(base::directoryOf(""), cwd + "/");
  EXPECT_EQ(base::directoryOf("sub/file"), cwd + "/sub/");
  EXPECT_EQ(fs::current_path().string(), cwd + "/sub");
  EXPECT_EQ(base::directoryOf("/x"), "/");
  // The directory does not exist, so the process stays in "/" where the call before left it, and
  // that is the answer, with status 3.
  EXPECT_EQ(base::directoryOf("/nowhere/at/all/x"), "/");
  EXPECT_EQ(base::fileStatus(), 3);
}

TEST(Paths, NamesExtensionsAndWildcards) {
  struct Case {
    const char* path;
    const char* stem;
    const char* ext;
  };
  // The split is at the first dot after the last slash: "a.b.c" gives "a" and "b.c", while the
  // dots in "../data" and "/a.d" are passed over.
  const Case cases[] = {
      {"FILE.EXT", "FILE", "EXT"},
      {"a.b.c", "a", "b.c"},
      {"noext", "noext", ""},
      {"../data/x.qtb", "../data/x", "qtb"},
      {"/a.d/file", "/a.d/file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(base::nameOnly(c.path), c.stem);
    EXPECT_EQ(base::extensionOf(c.path), c.ext);
  }
  struct Match {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Case is ignored, and "*.*" or "home.*" also matches a name without a dot. A "?" needs exactly
  // one character, so "h?me.*" rejects "hme.qtb".
  const Match matches[] = {
      {"*.*", "README", true},      {"*.*", "a.b", true},        {"*.QTB", "home.qtb", true},
      {"*.qtb", "home.ndx", false}, {"h?me.*", "HOME.QTB", true}, {"h?me.*", "hme.qtb", false},
      {"home.*", "home", true},     {"*", ".x", true},           {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},   {"", "", true},              {"x", "", false},
  };
  for (const Match& m : matches) {
    SCOPED_TRACE(std::string(m.pattern) + " " + m.name);
    EXPECT_EQ(base::matchesWildcard(m.pattern, m.name), m.matches);
  }
  EXPECT_TRUE(base::hasWildcards("a?"));
  EXPECT_TRUE(base::hasWildcards("*"));
  EXPECT_FALSE(base::hasWildcards("a.b"));
}

TEST_F(Files, StatusCodesByName) {
  fs::create_directory("dir");
  put("here.txt", "x");
  struct Case {
    const char* name;
    bool exists;
    int status;
  };
  // A missing file gives 2, a missing directory on the way to it 3. A directory is not accepted as
  // a file and gives 5.
  const Case cases[] = {
      {"", false, 2},
      {"missing.txt", false, 2},
      {"nodir/missing.txt", false, 3},
      {"here.txt", true, 0},
      {"HERE.TXT", true, 0},
      {"dir", false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::fileExists(c.name), c.exists);
    EXPECT_EQ(base::fileStatus(), c.status);
  }
  base::deleteFile("missing.txt");
  EXPECT_EQ(base::fileStatus(), 2);
  base::deleteFile("");
  EXPECT_EQ(base::fileStatus(), 2);
  base::deleteFile("Here.Txt");
  EXPECT_EQ(base::fileStatus(), 0);
  EXPECT_FALSE(fs::exists("here.txt"));
}

// Root ignores permission bits, so refusals come from the fault plan.
TEST_F(Files, OpenFallsBackToReadOnlyAndReportsRefusals) {
  put("f.qtb", "abc");
  // The fault hits the first open and then is spent. openFile tries again for reading, so the
  // handle is usable and status 21 tells the caller that writing is not possible.
  platform::setFault(platform::FaultOp::open, 1, EACCES);
  int h = base::openFile("f.qtb");
  EXPECT_GE(h, 0);
  EXPECT_EQ(base::fileStatus(), 21);
  base::writeBlock(h, "x");
  EXPECT_EQ(base::fileStatus(), 5);
  EXPECT_TRUE(base::lockRegion(h, 0, 0));  // a read lock on a read-only handle
  base::closeFile(h, 0);
  EXPECT_EQ(get("f.qtb"), "abc");

  // The last argument makes the fault stay, so the read-only attempt fails as well and no handle
  // comes back.
  platform::setFault(platform::FaultOp::open, 1, EACCES, true);
  EXPECT_EQ(base::openFile("f.qtb"), -1);
  EXPECT_EQ(base::fileStatus(), 5);
  EXPECT_FALSE(base::fileExists("f.qtb"));
  // fileExists answers false for a refused file too; the status separates refused (5) from absent
  // (2).
  EXPECT_EQ(base::fileStatus(), 5);

  platform::setFault(platform::FaultOp::open, 1, EMFILE);
  EXPECT_EQ(base::createFile("g.qtb"), -1);
  EXPECT_EQ(base::fileStatus(), 4);
  platform::clearFaults();

  EXPECT_EQ(base::openFile("missing.qtb"), -1);
  EXPECT_EQ(base::fileStatus(), 2);
  EXPECT_EQ(base::openFile(""), -1);
  EXPECT_EQ(base::fileStatus(), 2);
  // A handle that was never opened is reported as status 6, the same as one already closed.
  base::closeFile(-1, 0);
  EXPECT_EQ(base::fileStatus(), 6);
}

TEST_F(Files, WriteAndCommitFaults) {
  int h = base::createFile("f.ndx");
  ASSERT_GE(h, 0);
  struct Case {
    const char* what;
    platform::FaultOp op;
    int error;
    bool shorten;
    int status;
  };
  // The short write carries no error number, yet it must end in the same status 20 as a full disk,
  // because part of the data is not in the file.
  const Case cases[] = {
      {"full disk", platform::FaultOp::write, ENOSPC, false, 20},
      {"short write", platform::FaultOp::write, 0, true, 20},
      {"refused", platform::FaultOp::write, EACCES, false, 5},
      {"commit", platform::FaultOp::sync, EIO, false, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The plan is good for one call, so it is set again for each row right before the write or
    // commit it is meant for.
    platform::setFault(c.op, 1, c.error, false, c.shorten);
    if (c.op == platform::FaultOp::sync)
      base::commitFile(h);
    else
      base::writeBlock(h, "0123456789");
    EXPECT_EQ(base::fileStatus(), c.status);
  }
  platform::clearFaults();
  // The handle must still work after the failures; neither a failed write nor a failed commit
  // closes it.
  base::writeBlock(h, "ok");
  EXPECT_EQ(base::fileStatus(), 0);
  base::commitFile(h);
  EXPECT_EQ(base::fileStatus(), 0);

  // With commits switched off nothing reaches the disk layer.
  platform::setFault(platform::FaultOp::sync, 1, EIO);
  base::setCommitOn(false);
  base::commitFile(h);
  EXPECT_EQ(base::fileStatus(), 0);
  // A count of zero shows that the sync was skipped. The status alone could not tell that from an
  // error that was swallowed.
  EXPECT_EQ(platform::faultsInjected(), 0);
  // The switch takes no handle and so is not tied to this file; it is turned on again before the
  // test ends.
  base::setCommitOn(true);
  base::closeFile(h, 0);
}

TEST_F(Files, ReadFaultsAndShortReads) {
  put("f", "0123456789");
  int h = base::openFile("f");
  std::array<uint8_t, 10> buf{};
  platform::setFault(platform::FaultOp::read, 1, EIO);
  EXPECT_EQ(base::readBlock(h, buf), 0);
  EXPECT_EQ(base::fileStatus(), 31);
  // A shortened read delivers half of the ten bytes with status 0, so callers have to look at the
  // returned count and not at the status alone.
  platform::setFault(platform::FaultOp::read, 1, 0, false, true);
  EXPECT_EQ(base::readBlock(h, buf), 5);
  EXPECT_EQ(base::fileStatus(), 0);
  platform::clearFaults();
  // Two of the ten bytes lie at or after offset 8. Offset 10 is the end of the file and gives no
  // bytes and status 7.
  EXPECT_EQ(base::readBlockAt(h, 8, buf), 2);
  EXPECT_EQ(buf[0], '8');
  EXPECT_EQ(base::readBlockAt(h, 10, buf), 0);
  EXPECT_EQ(base::fileStatus(), 7);
  base::closeFile(h, 0);
}

// Mode 'T' ends a record with CR LF, mode 'S' puts a count byte in front and so holds at most 255
// bytes, and mode 'G' transfers nothing.
TEST_F(Files, RecordsRoundTripAndEndOfFileInEveryMode) {
  int h = base::createFile("r");
  base::writeRecord(h, 'T', "line one");
  base::writeRecord(h, 'T', "");
  base::writeRecord(h, 'G', "ignored");
  base::writeRecord(h, 'S', "abc");
  base::writeRecord(h, 'S', std::string(300, 'z'));
  base::closeFile(h, 0);
  // The literal is split after \x03 because a hex escape runs on through hex digits and would take
  // in the letters of "abc".
  std::string expected = "line one\r\n\r\n\x03"
                         "abc\xFF" +
                         std::string(255, 'z');
  EXPECT_EQ(get("r"), expected);

  h = base::openFile("r");
  std::string s;
  base::readRecord(h, 'T', s);
  EXPECT_EQ(s, "line one");
  base::readRecord(h, 'T', s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(base::fileStatus(), 0);
  // The LF after the last CR is dropped by the next text read, so counted strings
  // start right after it.
  EXPECT_EQ(base::seekPos(h, 1, 0), 11);
  // The first record takes 10 bytes and the CR of the second makes 11, where reading stopped.
  // Going to 12 steps over the LF, which a counted read would otherwise take as a length of 10.
  base::seekFile(h, 0, 12);
  // A 'G' read leaves the position alone too, since the next counted read still finds "abc".
  base::readRecord(h, 'G', s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(base::fileStatus(), 0);
  base::readRecord(h, 'S', s);
  EXPECT_EQ(s, "abc");
  base::readRecord(h, 'S', s);
  EXPECT_EQ(s, std::string(255, 'z'));
  base::readRecord(h, 'S', s);
  EXPECT_EQ(base::fileStatus(), 7);
  base::readRecord(h, 'T', s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(base::fileStatus(), 7);
  EXPECT_EQ(base::readByte(h), 0);
  EXPECT_EQ(base::fileStatus(), 7);
  base::closeFile(h, 0);

  struct Case {
    const char* what;
    std::string bytes;
    int skip;  // records read first
    char mode;
    std::string text;
    int status;
  };
  // Data that runs out early is still handed over, together with status 7: "last" has no CR, and a
  // count of 5 is followed by just two bytes. A caller that drops the text on status 7 would lose
  // the end of such a file.
  const Case cases[] = {
      {"last line without break", "a\r\nlast", 1, 'T', "last", 7},
      {"line feeds dropped", "\n\nx\ny\r", 0, 'T', "xy", 0},
      {"text line cut at 255", std::string(300, 'q') + "\r", 0, 'T', std::string(255, 'q'), 0},
      {"counted string cut short", "\x05" "ab", 0, 'S', "ab", 7},
      {"nothing left", "", 0, 'S', "", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("c", c.bytes);
    h = base::openFile("c");
    for (int i = 0; i < c.skip; ++i) base::readRecord(h, c.mode, s);
    base::readRecord(h, c.mode, s);
    EXPECT_EQ(s, c.text);
    EXPECT_EQ(base::fileStatus(), c.status);
    base::closeFile(h, 0);
  }
}

// Long lines are kept whole up to the limit; past it the reader stops with status 22, also
// where no line end ever comes (/dev/zero gives nothing but NUL bytes).
TEST_F(Files, LongLinesAreReadUpToTheirLimit) {
  // The limit counts the characters of the line without its end, so 600 characters followed by CR
  // LF still pass with status 0.
  struct Case {
    const char* what;
    std::string file;
    std::string line;
    int status;
  } cases[] = {
      {"exactly the limit", std::string(600, 'a') + "\nnext", std::string(600, 'a'), 0},
      {"the limit and CR LF", std::string(600, 'b') + "\r\nnext", std::string(600, 'b'), 0},
      {"one over", std::string(601, 'c') + "\nnext", std::string(600, 'c'), 22},
      {"no line end, long", std::string(70000, 'd'), std::string(600, 'd'), 22},
      {"last line without its end", "short", "short", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("long.txt", c.file);
    base::TextFile f;
    base::openText(f, "long.txt");
    std::string s;
    // The call returns true for a cut line as well; status 22 is the sign that characters are
    // missing.
    EXPECT_TRUE(base::readLongLine(f, s, 600));
    EXPECT_EQ(s, c.line);
    EXPECT_EQ(base::fileStatus(), c.status);
    // The next read must start right behind the line end, with neither CR nor LF left over. Rows
    // that were cut are left out here.
    if (c.status == 0 && c.file.ends_with("next")) {
      EXPECT_TRUE(base::readLongLine(f, s, 600));
      EXPECT_EQ(s, "next");
    }
    base::closeText(f);
  }
  base::TextFile zero;
  base::openText(zero, "/dev/zero");
  std::string s;
  EXPECT_TRUE(base::readLongLine(zero, s, 65535));
  EXPECT_EQ(s.size(), 65535u);
  EXPECT_EQ(base::fileStatus(), 22);
  base::closeText(zero);
}

TEST_F(Files, CloseWithModeTwoEndsTheFileWithCtrlZ) {
  int h = base::createFile("z");
  base::writeBlock(h, "ab");
  base::closeFile(h, 2);
  EXPECT_EQ(base::fileStatus(), 0);
  EXPECT_EQ(get("z"), "ab\x1A");
  // Closing makes the handle invalid, so asking for its position gives -1 and status 6.
  EXPECT_EQ(base::seekPos(h, 0, 0), -1);
  EXPECT_EQ(base::fileStatus(), 6);
}

TEST_F(Files, TextFiles) {
  // Both line ends are accepted. The rest of the 300-character line is dropped and does not turn
  // up as a line of its own, and the byte 1A ends the text, so "hidden" is not delivered.
  put("in.txt", "one\r\ntwo\n" + std::string(300, 'w') + "\nlast\x1Ahidden");
  base::TextFile f;
  base::openText(f, "IN.TXT");
  ASSERT_EQ(base::fileStatus(), 0);
  std::string s;
  std::vector<std::string> lines;
  while (!base::endOfText(f) && base::readLine(f, s)) lines.push_back(s);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", std::string(255, 'w'), "last"}));
  EXPECT_FALSE(base::readLine(f, s));
  EXPECT_EQ(base::fileStatus(), 7);
  base::closeText(f);

  base::createText(f, "out.txt");
  base::writeLine(f, "a");
  base::writeText(f, "b");
  base::closeText(f);
  EXPECT_EQ(base::fileStatus(), 0);
  // writeText added no line end after "b", so the appended "c" lands on the same line and gives
  // "bc".
  base::appendText(f, "out.txt");
  base::writeLine(f, "c");
  base::closeText(f);
  EXPECT_EQ(get("out.txt"), "a\nbc\n");

  base::appendText(f, "");
  EXPECT_EQ(base::fileStatus(), 2);
  EXPECT_EQ(f.handle, -1);
  base::openText(f, "none.txt");
  EXPECT_EQ(base::fileStatus(), 2);

  // A full disk shows when the buffered lines go out, at the latest on close.
  base::createText(f, "full.txt");
  // The fault is made to stay because the write may happen in writeLine or in closeText; the
  // status is therefore read after the close.
  platform::setFault(platform::FaultOp::write, 1, ENOSPC, true);
  base::writeLine(f, "x");
  base::closeText(f);
  EXPECT_EQ(base::fileStatus(), 20);
}

TEST_F(Files, FindsNamesWhateverTheirCase) {
  fs::create_directories("Data/Sub");
  put("Data/Sub/Home.QTB", "old");
  EXPECT_TRUE(base::fileExists("DATA/SUB/HOME.QTB"));
  EXPECT_TRUE(base::fileExists("data\\sub\\home.qtb"));
  // Creating reuses the existing file's real name rather than making a twin.
  int h = base::createFile("data/sub/HOME.qtb");
  base::writeBlock(h, "new");
  base::closeFile(h, 0);
  EXPECT_EQ(get("Data/Sub/Home.QTB"), "new");
  // A new file takes the name as given, in the real directory.
  base::createEmpty("DATA/sub/New.NDX");
  EXPECT_TRUE(fs::exists("Data/Sub/New.NDX"));
  // The exact name wins over other spellings.
  put("Data/Sub/home.qtb", "exact");
  h = base::openFile("Data/Sub/home.qtb");
  std::array<uint8_t, 8> buf{};
  // Five bytes are "exact"; the file with the other spelling holds the three bytes of "new", so
  // the count tells which one was opened.
  EXPECT_EQ(base::readBlock(h, buf), 5);
  base::closeFile(h, 0);
}

TEST_F(Files, DirectorySearchListsSortedEntries) {
  put("b.qtb", "12345");
  put("A.QTB", "");
  put("c.ndx", "");
  put(".hidden.qtb", "");
  fs::create_directory("zdir");
  fs::create_directory("adir");
  // The pipe matches "*.qtb" but is neither a regular file nor a directory, so no listing may
  // contain it.
  ASSERT_EQ(mkfifo("pipe.qtb", 0600), 0);
  fs::last_write_time("b.qtb", fs::file_time_type::clock::now());

  // The string carries the search: it goes in as the pattern, comes back as the entry's fields and
  // is passed on to findNextEntry. Status 18 marks the end, also when nothing matched at all.
  auto all = [](std::string pattern, bool filesOnly) {
    std::vector<std::string> names;
    std::string info = pattern;
    for (bool more = base::findFirstEntry(info, filesOnly); more; more = base::findNextEntry(info))
      names.push_back(base::field(info, 1));
    EXPECT_EQ(base::fileStatus(), 18);
    return names;
  };
  // Names sort by byte value, capitals before small letters, and the name starting with a dot is
  // left out.
  EXPECT_EQ(all("*.qtb", true), (std::vector<std::string>{"A.QTB", "b.qtb"}));
  EXPECT_EQ(all("*.*", true), (std::vector<std::string>{"A.QTB", "b.qtb", "c.ndx"}));
  // With filesOnly false the search lists directories instead of files, not both together.
  EXPECT_EQ(all("*.*", false), (std::vector<std::string>{".", "..", "adir", "zdir"}));
  EXPECT_EQ(all(dir_ + "/Z*", false), (std::vector<std::string>{"zdir"}));
  EXPECT_EQ(all("*.none", true), std::vector<std::string>{});
  for (const std::string& n : all("/*.*", false)) EXPECT_TRUE(n != "." && n != "..");

  // Asking in another case returns the name as it stands on disk, followed by date, time and size.
  std::string info = "B.QTB";
  ASSERT_TRUE(base::findFirstEntry(info, true));
  EXPECT_EQ(base::fieldCount(info), 4);
  EXPECT_EQ(base::field(info, 1), "b.qtb");
  EXPECT_EQ(base::field(info, 2), base::currentDate());
  EXPECT_EQ(base::field(info, 3).size(), 8u);
  EXPECT_EQ(base::field(info, 4), "5");

  info = "nodir/*.*";
  EXPECT_FALSE(base::findFirstEntry(info, true));
  // A failed start clears the string, so the pattern is gone and a retry has to set it again.
  EXPECT_EQ(info, "");
  EXPECT_EQ(base::fileStatus(), 3);
}

TEST_F(Files, UniqueNameFollowsTheChecksumAndAvoidsExistingFiles) {
  fs::create_directory("tmp");
  const std::string cwd = fs::current_path().string();
  std::string name, date, time;
  do {  // the sum depends on the clock: retry across a change of second
    date = base::currentDate();
    time = base::currentTime();
    name = base::uniqueName("tmp/abc*.tmp");
  } while (base::currentTime() != time || base::currentDate() != date);
  EXPECT_EQ(base::fileStatus(), 0);
  // The search takes place in tmp, but the current directory must be back where it was afterwards.
  EXPECT_EQ(fs::current_path().string(), cwd);
  // The expected name is worked out here independently: 3 + 10 + 8 = 21 characters are padded with
  // blanks to 24 and added up as six 32-bit words, high byte first. The sum may wrap around, which
  // does no harm since its low four hex digits are all that enter the name.
  std::string text = "abc" + date + time;
  while (text.size() % 4) text += ' ';
  uint32_t sum = 0;
  for (std::size_t i = 0; i < text.size(); i += 4)
    sum += (uint32_t(uint8_t(text[i])) << 24) | (uint32_t(uint8_t(text[i + 1])) << 16) |
           (uint32_t(uint8_t(text[i + 2])) << 8) | uint8_t(text[i + 3]);
  EXPECT_EQ(name, cwd + "/tmp/abc" + base::valueText(int32_t(sum), -4) + ".tmp");

  // Taken names are skipped, directories too.
  fs::create_directory(name);
  // Each name is put on disk before the next is asked for, so 20 rounds force uniqueName past the
  // names already taken.
  for (int i = 0; i < 20; ++i) {
    std::string next = base::uniqueName("tmp/abc*.tmp");
    EXPECT_FALSE(fs::exists(next));
    std::string drive, dir, file = next;
    base::splitPath(drive, dir, file);
    // Three letters from the pattern, four hex digits and ".tmp" make 11 characters; stepping past
    // taken names must not lengthen the name.
    EXPECT_EQ(file.size(), 3u + 4u + 4u);
    put(next, "");
  }
  EXPECT_EQ(fs::current_path().string(), cwd);
  EXPECT_EQ(base::uniqueName("nodir/x.tmp").substr(0, 6), "nodir/");
  EXPECT_EQ(base::fileStatus(), 3);
  // Without a "*" in the pattern, the first four letters of the given name begin the new one.
  EXPECT_EQ(base::uniqueName("QUILLONTMP").substr(cwd.size() + 1, 4), "QUIL");
}

TEST_F(Files, BackupFileMovesTheOldVersionAside) {
  put("frame.txt", "current");
  put("frame.bak", "older");
  base::backupFile("frame.txt", "bak");
  EXPECT_EQ(base::fileStatus(), 0);
  // The file is moved, not copied, and replaces the older backup.
  EXPECT_FALSE(fs::exists("frame.txt"));
  EXPECT_EQ(get("frame.bak"), "current");
  // A file that already has the backup name is kept, not deleted.
  base::backupFile("FRAME.BAK", "bak");
  EXPECT_EQ(get("frame.bak"), "current");
  base::backupFile("missing.txt", "bak");
  EXPECT_EQ(base::fileStatus(), 2);
}

TEST_F(Files, MappedFileFollowsWrites) {
  int h = base::createFile("x.ndx");
  base::writeBlock(h, "abcd");
  base::FileMap m;
  base::mapFile(h, m);
  EXPECT_EQ(base::fileStatus(), 0);
  ASSERT_EQ(m.size, 4);
  base::writeBlock(h, "efgh");
  // The mapping is brought up to the new length, from 4 to 8 bytes. The size is asserted before
  // the data is read, because reading past the mapping could end the process.
  base::remapFile(h, m);
  ASSERT_EQ(m.size, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data), 8), "abcdefgh");
  base::unmapFile(m);
  base::closeFile(h, 0);
  base::mapFile(h, m);
  EXPECT_EQ(base::fileStatus(), 6);
}

// The limit counts one place more than the text may fill: 7 leaves six characters whole, 6 cuts
// them to five with status 22. This test is outside the fixture and so sets up and resets the file
// layer itself.
TEST(Text, CutText) {
  base::initFiles();
  std::string s = "abcdef";
  base::cutText(s, 7);
  EXPECT_EQ(s, "abcdef");
  EXPECT_EQ(base::fileStatus(), 0);
  base::cutText(s, 6);
  EXPECT_EQ(s, "abcde");
  EXPECT_EQ(base::fileStatus(), 22);
  base::resetFiles();
}

// A lock held by another process makes a non-blocking lock fail at once and a blocking one
// wait until it is released.
TEST_F(Files, LocksKeepTwoProcessesApart) {
  put("tb.qtb", std::string(64, 'x'));
  // One pipe tells the parent that the child has its lock, the other tells the child to end;
  // without them the result would depend on which process runs first.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the file itself and takes its lock through its own handle.
    int h = base::openFile("tb.qtb");
    bool locked = base::lockRegion(h, 0, 0);
    char c = locked ? 'L' : 'F';
    // _exit leaves without running the exit handlers and buffers copied from the test program; 2
    // and 3 show which pipe step failed.
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) != 1) _exit(3);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  int h = base::openFile("tb.qtb");
  // The child's 0, 0 lock covers the whole file, so this small region is refused as well, with
  // status 33.
  EXPECT_FALSE(base::tryLockRegion(h, 10, 4));
  EXPECT_EQ(base::fileStatus(), 33);
  // This must come before the blocking lock, or parent and child would wait for each other without
  // end.
  ASSERT_EQ(write(release[1], "r", 1), 1);
  EXPECT_TRUE(base::lockRegion(h, 0, 0));  // waits for the child to end
  EXPECT_EQ(base::fileStatus(), 0);
  base::unlockRegion(h, 0, 0);
  EXPECT_EQ(base::fileStatus(), 0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  base::closeFile(h, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
