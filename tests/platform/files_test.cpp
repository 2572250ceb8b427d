/*
 * Checks the platform layer's file calls against real files and, for the user data folder, against
 * changed environment variables. Cases that touch files get a fresh temporary directory each, and
 * mostly prepare their files through the standard library, apart from the calls under test. Calls
 * that yield a handle, a count or a position return a DOS error code negated, while calls that
 * only succeed or fail return it positive, with 0 for success. The fault plan and the environment
 * outlive a single case, so both are reset afterwards.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FileLayer : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillon-platform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // A plan left by a case that stopped early at an ASSERT would otherwise fail calls in the next
    // one.
    platform::clearFaults();
    fs::remove_all(dir_);
  }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  // The temporary stream closes at the end of the statement, so the bytes are in the file on
  // return. Going round the platform layer also keeps these writes out of the fault counts.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  // The span only borrows the characters; a temporary string passed here lives just until the end
  // of the calling statement.
  static std::span<const uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }
  std::string dir_;
};

TEST(DosErrors, FromErrno) {
  // Several errno values share one code, such as EACCES, EPERM and EISDIR with 5, so a code cannot
  // be turned back into its errno.
  const std::pair<int, int> cases[] = {
      {0, 0},       {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},  {EACCES, 5},  {EPERM, 5},
      {EISDIR, 5},  {EBADF, 6},  {EXDEV, 17},  {EROFS, 19},  {ENOSPC, 20}, {EDQUOT, 20},
      {EAGAIN, 33}, {EEXIST, 80}, {EINVAL, 87}, {EIO, 31},
  };
  for (auto [err, code] : cases) {
    SCOPED_TRACE(err);
    EXPECT_EQ(platform::dosError(err), code);
  }
}

TEST_F(FileLayer, OpenReportsWhatIsMissing) {
  fs::create_directory(at("d"));
  // A missing last name gives 2, but a missing directory on the way to it gives 3.
  EXPECT_EQ(platform::openPath(at("none"), platform::Access::readOnly), -2);
  EXPECT_EQ(platform::openPath(at("nodir/none"), platform::Access::readOnly), -3);
  EXPECT_EQ(platform::openPath(at("d"), platform::Access::readOnly), -5);
  EXPECT_EQ(platform::createPath(at("nodir/new")), -3);
  std::array<uint8_t, 4> buf{};
  EXPECT_EQ(platform::readHandle(-1, buf), -6);
  EXPECT_EQ(platform::closeHandle(-1), 6);
}

TEST_F(FileLayer, ResolvesNamesWhateverTheirCase) {
  fs::create_directories(at("Text/Base"));
  put("Text/Base/Home.QTB", "");
  // This name and the next differ only in case and must be two files, so the temporary directory
  // needs a case-sensitive file system.
  put("Text/Base/home.ndx", "");
  put("Text/Base/HOME.NDX", "");
  struct Case {
    const char* given;
    const char* real;
  };
  // Each part of the path is matched in turn. For Home.Ndx neither spelling is exact, and HOME.NDX
  // wins because 'H' (0x48) sorts before 'h' (0x68). In text/none/New.Qtb the first part still
  // becomes Text, though the rest has no match.
  const Case cases[] = {
      {"Text/Base/Home.QTB", "Text/Base/Home.QTB"},
      {"TEXT/BASE/HOME.QTB", "Text/Base/Home.QTB"},
      {"text\\base\\home.qtb", "Text/Base/Home.QTB"},
      {"text/base/home.ndx", "Text/Base/home.ndx"},  // the exact name first
      {"text/base/Home.Ndx", "Text/Base/HOME.NDX"},  // else the first in byte order
      {"text/base/New.Qtb", "Text/Base/New.Qtb"},    // no match: as given
      {"text/none/New.Qtb", "Text/none/New.Qtb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(platform::resolvePath(at(c.given)), at(c.real));
  }
}

TEST_F(FileLayer, ReadWriteSeekAndPositionedReads) {
  int32_t h = platform::createPath(at("f"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::writeHandle(h, bytes("0123456789")), 10);
  // The second argument is the origin: 0 the start, 1 the current position, 2 the end. From 2,
  // three on gives 5; one before the end of 10 bytes gives 9.
  EXPECT_EQ(platform::seekHandle(h, 0, 2), 2);
  EXPECT_EQ(platform::seekHandle(h, 1, 3), 5);
  EXPECT_EQ(platform::seekHandle(h, 2, -1), 9);
  // A position before the start and an unknown origin are refused, and the position stays at 9, as
  // the query below confirms.
  EXPECT_EQ(platform::seekHandle(h, 0, -1), -25);
  EXPECT_EQ(platform::seekHandle(h, 7, 0), -87);
  std::array<uint8_t, 4> buf{};
  EXPECT_EQ(platform::readHandleAt(h, 3, buf), 4);
  EXPECT_EQ(buf[0], '3');
  EXPECT_EQ(platform::seekHandle(h, 1, 0), 9);  // untouched by the positioned read
  // Only the byte at 9 is left, so a buffer of four gets a count of 1; the next read returns 0 for
  // the end of the file, not an error.
  EXPECT_EQ(platform::readHandle(h, buf), 1);
  EXPECT_EQ(platform::readHandle(h, buf), 0);
  EXPECT_EQ(platform::handleSize(h), 10);
  EXPECT_EQ(platform::syncHandle(h), 0);
  EXPECT_EQ(platform::resizeHandle(h, 4), 0);
  EXPECT_EQ(platform::handleSize(h), 4);
  EXPECT_EQ(platform::closeHandle(h), 0);
  // Existing names are found whatever their case here too: F renames f, and G removes g.
  EXPECT_EQ(platform::renamePath(at("F"), at("g")), 0);
  EXPECT_EQ(platform::removePath(at("G")), 0);
  EXPECT_EQ(platform::removePath(at("g")), 2);
}

TEST_F(FileLayer, DirectoryListingIsSortedAndComplete) {
  put("b", "123");
  put("a", "");
  fs::create_directory(at("c"));
  // A link whose target does not exist is left out of the listing expected below.
  fs::create_symlink(at("nowhere"), at("dangling"));
  std::vector<platform::DirEntry> entries;
  ASSERT_EQ(platform::listDirectory(dir_, entries), 0);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.directory ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "a", "b", "c/"}));
  EXPECT_EQ(entries[3].size, 3);
  EXPECT_GE(entries[3].modified.year, 2020);
  EXPECT_EQ(platform::listDirectory(at("none"), entries), 3);
}

// The way the textbase tests use the plan: fail call 1, 2, 3, ... of a sequence until a
// run goes through without a fault.
TEST_F(FileLayer, FaultPlanFailsTheNthCallOnceOrFromThenOn) {
  int32_t h = platform::createPath(at("f"));
  auto threeWrites = [&] {
    int failed = 0;
    for (int i = 0; i < 3; ++i)
      if (platform::writeHandle(h, bytes("ab")) < 0) ++failed;
    return failed;
  };
  int k = 1;
  // The loop ends when call k is never reached: k = 1, 2 and 3 each fail one of the three writes,
  // and k = 4 injects nothing. The count of 3 shows that a failed call is counted as well.
  for (;; ++k) {
    platform::clearFaults();
    platform::setFault(platform::FaultOp::write, k, ENOSPC);
    int failed = threeWrites();
    if (platform::faultsInjected() == 0) break;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(platform::faultCalls(platform::FaultOp::write), 3);
  }
  EXPECT_EQ(k, 4);

  // With the fourth argument true, call 2 and those after it fail. Setting a plan restarts the
  // count; otherwise all three writes would be past call 2 and fail.
  platform::setFault(platform::FaultOp::write, 2, EIO, true);
  EXPECT_EQ(threeWrites(), 2);
  // The last argument asks for a short write instead of an error: 2 of the 4 bytes are reported
  // written.
  platform::setFault(platform::FaultOp::write, 1, 0, false, true);
  EXPECT_EQ(platform::writeHandle(h, bytes("abcd")), 2);
  platform::setFault(platform::FaultOp::sync, 1, EIO);
  EXPECT_EQ(platform::syncHandle(h), 31);
  platform::setFault(platform::FaultOp::open, 1, EROFS);
  EXPECT_EQ(platform::openPath(at("f"), platform::Access::readWrite), -19);
  platform::setFault(platform::FaultOp::remove, 1, EBUSY);
  EXPECT_EQ(platform::removePath(at("f")), 5);

  // Off: nothing is counted or injected.
  platform::clearFaults();
  EXPECT_EQ(threeWrites(), 0);
  EXPECT_EQ(platform::faultCalls(platform::FaultOp::write), 0);
  EXPECT_EQ(platform::faultsInjected(), 0);
  platform::closeHandle(h);
}

TEST_F(FileLayer, MappingFollowsTheFileAsItGrows) {
  int32_t w = platform::createPath(at("ndx"));
  int32_t r = platform::openPath(at("ndx"), platform::Access::readOnly);
  platform::Mapping m;
  // An empty file maps successfully, with a null pointer and size 0, so the size must be checked
  // before data is read.
  ASSERT_EQ(platform::mapHandle(r, m), 0);
  EXPECT_EQ(m.data, nullptr);
  EXPECT_EQ(m.size, 0);

  std::string page(4096, 'a');
  ASSERT_EQ(platform::writeHandle(w, bytes(page)), 4096);
  ASSERT_EQ(platform::remapHandle(r, m), 0);
  ASSERT_EQ(m.size, 4096);
  EXPECT_EQ(m.data[4095], 'a');

  // A write in place shows through the shared mapping at once.
  ASSERT_EQ(platform::seekHandle(w, 0, 10), 10);
  ASSERT_EQ(platform::writeHandle(w, bytes("Z")), 1);
  EXPECT_EQ(m.data[10], 'Z');

  // The write in place left the position at 11, so without this seek the next bytes would
  // overwrite the first page. Appended at 4096, 5000 bytes make 9096.
  ASSERT_EQ(platform::seekHandle(w, 2, 0), 4096);
  ASSERT_EQ(platform::writeHandle(w, bytes(std::string(5000, 'b'))), 5000);
  ASSERT_EQ(platform::remapHandle(r, m), 0);
  EXPECT_EQ(m.size, 9096);
  EXPECT_EQ(m.data[9095], 'b');
  EXPECT_EQ(m.data[10], 'Z');
  // Unchanged size: the mapping stays.
  const uint8_t* now = m.data;
  ASSERT_EQ(platform::remapHandle(r, m), 0);
  EXPECT_EQ(m.data, now);

  platform::unmapHandle(m);
  EXPECT_EQ(m.data, nullptr);
  EXPECT_EQ(platform::mapHandle(-1, m), 6);
  platform::closeHandle(w);
  platform::closeHandle(r);
}

TEST_F(FileLayer, MakesTheDirectoriesOnTheWayPrivateToTheUser) {
  ASSERT_EQ(platform::makeDirectories(at("a/b/c/")), 0);
  EXPECT_TRUE(fs::is_directory(at("a/b/c")));
  EXPECT_EQ(fs::status(at("a/b")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(platform::makeDirectories(at("a/b/c")), 0);  // there already
  put("file", "x");
  // A plain file gives 3 both as a parent and as the last name, unlike an existing directory,
  // which counts as success.
  EXPECT_EQ(platform::makeDirectories(at("file/d")), 3);
  EXPECT_EQ(platform::makeDirectories(at("file")), 3);
  // Making a directory counts as an open call, and those already there do not count. So x is call
  // 1 and x/y is call 2, which fails; x is not removed again.
  platform::setFault(platform::FaultOp::open, 2, ENOSPC);
  EXPECT_EQ(platform::makeDirectories(at("x/y/z")), 20);
  EXPECT_TRUE(fs::is_directory(at("x")));
  EXPECT_FALSE(fs::exists(at("x/y")));
}

TEST(UserData, TheFolderFollowsTheXdgRuleAndTheHomeFolder) {
  struct Case {
    const char* xdg;   // nullptr: unset
    const char* home;
    const char* expected;
  };
  // A slash at the end of HOME is not doubled, and a HOME that is not absolute gives an empty
  // result.
  const Case cases[] = {
      {"/data/me", "/home/me", "/data/me/quillon"},
      {nullptr, "/home/me", "/home/me/.local/share/quillon"},
      {"", "/home/me/", "/home/me/.local/share/quillon"},
      {"relative/dir", "/home/me", "/home/me/.local/share/quillon"},  // not absolute: ignored
      {nullptr, "/", "/.local/share/quillon"},
      {nullptr, "nowhere", ""},
  };
  // The values are copied because setenv and unsetenv may invalidate the pointers that getenv
  // returned.
  std::string keptXdg = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
  std::string keptHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg != nullptr ? c.xdg : "(unset)") + " " + c.home);
    if (c.xdg != nullptr) setenv("XDG_DATA_HOME", c.xdg, 1);
    else unsetenv("XDG_DATA_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(platform::userDataDirectory(), c.expected);
  }
  if (keptXdg.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", keptXdg.c_str(), 1);
  setenv("HOME", keptHome.c_str(), 1);
}

TEST_F(FileLayer, ACopyTakesTheChangeTimeOfItsOriginal) {
  put("old", "abc");
  // Fifty hours back sets the two files' times clearly apart, so they can only agree if the time
  // was copied.
  fs::last_write_time(at("old"), fs::file_time_type::clock::now() - std::chrono::hours(50));
  put("new", "abc");
  int32_t from = platform::openPath(at("old"), platform::Access::readOnly);
  int32_t to = platform::openPath(at("new"), platform::Access::readWrite);
  ASSERT_EQ(platform::copyChangeTime(from, to), 0);
  platform::closeHandle(from);
  platform::closeHandle(to);
  EXPECT_EQ(fs::last_write_time(at("new")), fs::last_write_time(at("old")));
  EXPECT_EQ(platform::copyChangeTime(-1, -1), 6);
}

}  // namespace
