// Leaving a frame and quitting save the reader's changes, also while other programs work on
// the same textbase: qlbase compact replacing its files, a second reader saving the same
// frame, a lock held elsewhere. What is saved is read back with qlbase dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "reader/reader.h"
#include "store/protocol.h"
#include "tests/reader/qlread_fixture.h"
#include "textbase/frames.h"

namespace {

using readertest::Qlread;

// Second carries one hilite already, so that a save leaves dead space for compact to remove.
const char source[] =
    "#O Test\n#MARKUP ON\n#F Start\n\nGo [[on->Second]].\n#F Second\n\n[[Alpha#4]] beta gamma.\n";
const char preferences[] = "#O Test\n#F Preferences\n\nmakeMarks YES\nmakeHighlights YES\ncheckOnMark NO\n";

class Saves : public Qlread {
 protected:
  void SetUp() override {
    Qlread::SetUp();
    build("base", source);
    build("homeBase", preferences);
  }
  void start(harness::Terminal& u) {
    ASSERT_TRUE(harness::start(u, dir + "/qlread", {"base"}, 25, 80,
                               {"QUILLON_NO_PAUSE=1", "QUILLON_DATA_DIR=" + dir + "/nodata", "XDG_DATA_HOME=" + dir + "/userdata"},
                               dir));
    ASSERT_TRUE(harness::waitForText(u, "Go on."));
  }
  void press(harness::Terminal& u, std::string_view k) {
    harness::waitQuiet(u, 60);
    harness::sendKey(u, k);
  }
  // Follows the button from Start to Second.
  void toSecond(harness::Terminal& u) {
    harness::waitQuiet(u, 60);
    auto [r, c] = readertest::where(u, "on.");
    ASSERT_GT(r, 0) << harness::screenText(u);
    harness::click(u, r, c);
    ASSERT_TRUE(harness::waitForText(u, "beta gamma."));
  }
  void quit(harness::Terminal& u) {
    press(u, "M-F1");
    EXPECT_EQ(harness::waitExit(u), 0) << harness::screenText(u);
  }
  // The hilite lines of frame Second as qlbase dump writes them, and qlbase check's status.
  std::vector<std::string> hilites(const std::string& textbase = "base") {
    std::string out = dir + "/dump.txt";
    std::string cmd = "cd '" + dir + "' && '" + readertest::binDir + "/qlbase' dump '" + textbase + "' > dump.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    cmd = "cd '" + dir + "' && '" + readertest::binDir + "/qlbase' check '" + textbase + "' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "qlbase check finds problems";
    std::string text = fixture::fileBytes(out);
    std::vector<std::string> lines;
    std::size_t second = text.find("#F Second");
    for (std::size_t at = text.find("\n#H ", second); second != std::string::npos && at != std::string::npos;
         at = text.find("\n#H ", at + 1)) {
      lines.push_back(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
    }
    return lines;
  }
};

// "#H line column endLine endColumn colour [RECT]" of the hilites the tests make.
const std::string alpha = "#H 1 1 0 5 4", beta = "#H 1 7 0 10 5", gammaBox = "#H 1 12 0 17 5 RECT";

TEST_F(Saves, ASaveAfterCompactReplacedTheFilesLandsInTheNewOnes) {
  start(t);
  toSecond(t);
  readertest::hilite(t, "beta", "t");      // saved at once: the old mark line is dead space now
  readertest::hilite(t, "gamma.", "r");    // not yet saved
  std::string cmd = "cd '" + dir + "' && '" + readertest::binDir + "/qlbase' compact base > compact.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << fixture::fileBytes(dir + "/compact.txt");
  press(t, "F4");  // leaving saves: into the files compact put in place, not the old ones
  EXPECT_TRUE(shows("replaced by another program")) << harness::screenText(t);
  press(t, "Enter");
  // Every address into the old files is gone with them: the frame is shown from the new ones.
  EXPECT_TRUE(harness::waitForTextGone(t, "replaced by another program"));
  EXPECT_TRUE(shows("beta gamma.")) << harness::screenText(t);
  quit(t);
  EXPECT_EQ(hilites(), (std::vector<std::string>{alpha, beta, gammaBox}));
}

// An XRef whose typed value differs from a line-1 selection makes no slot and no save: only
// its index entry is written. After compact replaced the files it goes into the new ones, so
// that the word finds the frame after a restart, and the reader's own addresses follow the
// frame there (Push Frame, then Pop Frame, comes back to it).
TEST_F(Saves, AnXRefMadeAfterCompactReplacedTheFilesIsInTheNewOnes) {
  build("homeBase", std::string(preferences) + "makeReferences YES\n");
  start(t);
  readertest::hilite(t, "Go", "t");  // dead space in Start: compact moves Second
  toSecond(t);
  std::string cmd = "cd '" + dir + "' && '" + readertest::binDir + "/qlbase' compact base > compact.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << fixture::fileBytes(dir + "/compact.txt");
  harness::waitQuiet(t, 60);
  auto [r, c] = find("gamma");
  harness::mousePress(t, r, c, 3);
  harness::mouseDrag(t, r, c + 4, 3);
  harness::mouseRelease(t, r, c + 4, 3);
  ASSERT_TRUE(shows("Make XRef")) << harness::screenText(t);
  press(t, "5");
  ASSERT_TRUE(shows("Reference Value")) << harness::screenText(t);
  harness::sendText(t, "plum\r");
  EXPECT_TRUE(harness::waitForTextGone(t, "Reference Value")) << harness::screenText(t);
  EXPECT_TRUE(shows("replaced by another program")) << harness::screenText(t);
  press(t, "Enter");
  EXPECT_TRUE(harness::waitForTextGone(t, "replaced by another program"));
  press(t, "M-F7");
  press(t, "F3");
  ASSERT_TRUE(shows("Go on.")) << harness::screenText(t);
  press(t, "M-F8");
  EXPECT_TRUE(shows("beta gamma.")) << harness::screenText(t);
  quit(t);
  harness::stop(t);
  start(t);
  press(t, "F10");
  harness::waitQuiet(t, 60);
  harness::sendText(t, "plum\r");
  EXPECT_TRUE(shows("beta gamma.")) << harness::screenText(t);
  quit(t);
  EXPECT_EQ(hilites(), (std::vector<std::string>{alpha}));  // and check finds it sound
}

TEST_F(Saves, TwoReadersOnOneFrameChooseWhoseVersionStays) {
  struct Case {
    const char* answer;                // the button chosen in the second reader
    std::vector<std::string> saved;    // Second's hilites afterwards
  } cases[] = {
      {"Save over it", {alpha, gammaBox}},
      {"Keep theirs", {alpha, beta}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    build("base", source);
    harness::Terminal first;
    start(first);
    start(t);
    toSecond(first);
    toSecond(t);
    readertest::hilite(first, "beta", "t");   // the first reader saves
    readertest::hilite(t, "gamma.", "r");     // the second reader read the frame before that save
    press(t, "F4");
    ASSERT_TRUE(shows("Frame changed by another program since you read it")) << harness::screenText(t);
    harness::waitQuiet(t, 60);
    auto [r, col] = find(c.answer);
    ASSERT_GT(r, 0) << harness::screenText(t);
    harness::click(t, r, col);
    EXPECT_TRUE(shows("Go on.")) << harness::screenText(t);
    quit(t);
    quit(first);
    EXPECT_EQ(hilites(), c.saved);
    harness::stop(t);
  }
}

TEST_F(Saves, WriteFrameKeepsMineOnScreenWhenTheFrameChangedElsewhere) {
  harness::Terminal first;
  start(first);
  start(t);
  toSecond(first);
  toSecond(t);
  readertest::hilite(first, "beta", "t");
  readertest::hilite(t, "gamma.", "r");
  press(t, "F4");
  ASSERT_TRUE(shows("Frame changed by another program since you read it")) << harness::screenText(t);
  clickOn("Write Frame");
  EXPECT_TRUE(shows("Write frame to file")) << harness::screenText(t);
  press(t, "Esc");
  EXPECT_TRUE(harness::waitForTextGone(t, "Write frame to file"));
  EXPECT_TRUE(shows("beta gamma.")) << harness::screenText(t);  // still on the frame
  quit(first);
}

TEST_F(Saves, AFailedSaveSaysWhyAndKeepsTheChangesOnScreen) {
  start(t);
  toSecond(t);
  readertest::hilite(t, "gamma.", "r");
  auto [r, c] = find("gamma.");
  int marked = harness::cellAttr(t, r, c);
  // Another program holds the textbase's lock for as long as the reader waits for it.
  int32_t handle = platform::openPath(dir + "/base.qtb", platform::Access::readWrite);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(platform::lockHandle(handle, 0, 0, false), 0);
  press(t, "F4");
  // While it waits the reader says what for, over the frame it is leaving.
  ASSERT_TRUE(harness::waitForText(t, "Waiting for another program to finish with base", 3000))
      << harness::screenText(t);
  EXPECT_TRUE(shows("beta gamma."));
  ASSERT_TRUE(shows("Textbase is locked by another program; changes not saved")) << harness::screenText(t);
  EXPECT_EQ(harness::screenText(t).find("Waiting for another program"), std::string::npos);
  clickOn("Stay");
  EXPECT_TRUE(harness::waitForTextGone(t, "changes not saved"));
  EXPECT_TRUE(shows("beta gamma."));
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, r, c) == marked; }));
  EXPECT_EQ(platform::unlockHandle(handle, 0, 0), 0);
  platform::closeHandle(handle);
  press(t, "F4");  // the lock is gone: Backtrack again, and this time the save goes through
  EXPECT_TRUE(shows("Go on.")) << harness::screenText(t);
  quit(t);
  EXPECT_EQ(hilites(), (std::vector<std::string>{alpha, gammaBox}));
}

TEST_F(Saves, QuitSavesOrAsksAsLeavingTheFrameDoes) {
  struct Case {
    const char* checkOnMark;  // the preference
    const char* answer;       // to "Do you want to save your changes?" (nullptr: not asked)
    std::vector<std::string> saved;
  } cases[] = {
      {"NO", nullptr, {alpha, gammaBox}},
      {"YES", "Yes", {alpha, gammaBox}},
      {"YES", "No", {alpha}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.checkOnMark) + " " + (c.answer != nullptr ? c.answer : "-"));
    build("base", source);
    build("homeBase", std::string("#O Test\n#F Preferences\n\nmakeMarks YES\nmakeHighlights YES\ncheckOnMark ") +
                          c.checkOnMark + "\n");
    start(t);
    toSecond(t);
    readertest::hilite(t, "gamma.", "r");
    press(t, "M-F1");
    if (c.answer != nullptr) {
      ASSERT_TRUE(shows("Do you want to save your changes?")) << harness::screenText(t);
      clickOn(c.answer);
    }
    EXPECT_EQ(harness::waitExit(t), 0) << harness::screenText(t);
    EXPECT_EQ(hilites(), c.saved);
    harness::stop(t);
  }
}

TEST_F(Saves, ADamagedIndexIsReportedAsDamage) {
  auto damage = [&](const std::string& name) {
    std::string ndx = fixture::fileBytes(dir + "/" + name + ".ndx");
    ASSERT_GT(ndx.size(), 4u);
    ndx.replace(0, 4, std::string(4, '\0'));  // the table size: no bucket to look in
    fixture::writeFileBytes(dir + "/" + name + ".ndx", ndx);
  };
  // Without its preferences the reader goes on, once the user knows why.
  damage("homeBase");
  run({"base"});
  EXPECT_TRUE(shows("The textbase homeBase is damaged: run qlbase check homeBase")) << harness::screenText(t);
  key("Enter");
  EXPECT_TRUE(shows("Go on.")) << harness::screenText(t);
  key("M-F1");
  EXPECT_EQ(harness::waitExit(t), 0);
  harness::stop(t);
  // The textbase to read is not there to read: the program ends, naming the check to run.
  build("homeBase", preferences);
  damage("base");
  run({"base"});
  EXPECT_EQ(harness::waitExit(t), 401 & 0xFF);
  EXPECT_TRUE(shows("Quillon Error: The textbase base is damaged: run qlbase check base")) << harness::screenText(t);
}

// The textbases as a package installs them: in a folder of their own that the user cannot
// write (the files read-only), found through the data directory; the reader runs elsewhere.
// Every user's changes go to their own copy, in the folder XDG_DATA_HOME names.
class OwnCopies : public Saves {
 protected:
  void SetUp() override {
    Saves::SetUp();
    installed = dir + "/installed";
    ASSERT_EQ(std::system(("mkdir '" + installed + "' '" + dir + "/elsewhere' && cd '" + dir +
                           "' && mv base.qtb base.ndx homeBase.qtb homeBase.ndx '" + installed + "' && chmod 444 '" +
                           installed + "'/* && chmod 555 '" + installed + "'")
                              .c_str()),
              0);
    for (const char* f : shippedFiles) shipped.push_back(fixture::fileBytes(installed + "/" + f));
  }
  void TearDown() override {
    EXPECT_EQ(std::system(("chmod 755 '" + installed + "'").c_str()), 0);
    Saves::TearDown();
  }
  void startInstalled(harness::Terminal& u, const std::string& userData) {
    ASSERT_TRUE(harness::start(u, dir + "/qlread", {"base"}, 25, 80,
                               {"QUILLON_NO_PAUSE=1", "QUILLON_DATA_DIR=" + installed, "XDG_DATA_HOME=" + userData},
                               dir + "/elsewhere"));
    ASSERT_TRUE(harness::waitForText(u, "Go on.")) << harness::screenText(u);
  }
  bool installedAsShipped() {
    for (std::size_t i = 0; i < shipped.size(); ++i) {
      if (fixture::fileBytes(installed + "/" + shippedFiles[i]) != shipped[i]) return false;
    }
    return true;
  }
  static constexpr const char* shippedFiles[] = {"base.qtb", "base.ndx", "homeBase.qtb", "homeBase.ndx"};
  std::string installed;
  std::vector<std::string> shipped;
};

TEST_F(OwnCopies, AHiliteOnAnInstalledTextbaseIsTheUsersOwnAndSurvivesARestart) {
  startInstalled(t, dir + "/userdata");
  toSecond(t);
  auto [r, c] = readertest::where(t, "beta");
  int plain = harness::cellAttr(t, r, c);
  readertest::hilite(t, "beta", "t");    // saved at once, with its index key
  readertest::hilite(t, "gamma.", "r");  // saved when the frame is left
  int marked = harness::cellAttr(t, r, c);
  EXPECT_NE(marked, plain);
  quit(t);
  harness::stop(t);
  EXPECT_TRUE(installedAsShipped());
  EXPECT_EQ(hilites(dir + "/userdata/quillon/base"), (std::vector<std::string>{alpha, beta, gammaBox}));
  // The next run finds the user's copy first and shows what they made.
  startInstalled(t, dir + "/userdata");
  toSecond(t);
  EXPECT_EQ(harness::cellAttr(t, r, c), marked) << harness::screenText(t);
  // Find Hilite finds it by its colour through the index key saved with it.
  press(t, "F4");
  ASSERT_TRUE(shows("Go on."));
  press(t, "M-F4");
  ASSERT_TRUE(shows("Pick outside menu to escape")) << harness::screenText(t);
  clickOn("Hilite 5");
  EXPECT_TRUE(shows("beta gamma.")) << harness::screenText(t);
  quit(t);
  EXPECT_TRUE(installedAsShipped());
}

TEST_F(OwnCopies, WhereNoCopyCanBeMadeTheSaveSaysWhyAndTheHiliteStays) {
  fixture::writeFileBytes(dir + "/afile", "");  // the user's folder cannot be made under a file
  startInstalled(t, dir + "/afile");
  toSecond(t);
  readertest::hilite(t, "gamma.", "r");
  auto [r, c] = readertest::where(t, "gamma.");
  int marked = harness::cellAttr(t, r, c);
  press(t, "F4");
  // The whole reason is there to read, over the box's two lines.
  std::string said = "Can't make your copy of base in " + dir + "/afile/quillon: a file stands in the way";
  ASSERT_TRUE(shows(said.substr(0, 64))) << harness::screenText(t);
  EXPECT_TRUE(shows(said.substr(64) + "; changes not saved")) << harness::screenText(t);
  clickOn("Stay");
  EXPECT_TRUE(harness::waitForTextGone(t, "changes not saved"));
  EXPECT_TRUE(shows("beta gamma."));
  EXPECT_EQ(harness::cellAttr(t, r, c), marked);
  press(t, "M-F1");
  ASSERT_TRUE(shows("changes not saved")) << harness::screenText(t);
  clickOn("Drop changes");
  EXPECT_EQ(harness::waitExit(t), 0) << harness::screenText(t);
  EXPECT_TRUE(installedAsShipped());
}

// A textbase in the current directory that the user cannot write: the first change makes their
// own copy, and the next run, from the same directory, finds the copy first. Root writes any
// file, so as root the reader runs as nobody.
TEST_F(Saves, AnUnwritableTextbaseHereIsChangedInTheUsersCopyFoundFirstFromThenOn) {
  ASSERT_EQ(std::system(("cd '" + dir + "' && mkdir run userdata && mv base.qtb base.ndx homeBase.qtb homeBase.ndx run/ && " +
                         "chmod 444 run/* && chmod 555 run && chmod 755 .")
                            .c_str()),
            0);
  std::vector<std::string> command = {dir + "/qlread", "base"};
  std::string program = command.front();
  if (geteuid() == 0) {
    ASSERT_EQ(std::system(("chown nobody:nogroup '" + dir + "/userdata'").c_str()), 0);
    program = "/usr/bin/setpriv";
    command = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", dir + "/qlread", "base"};
  } else {
    command.erase(command.begin());
  }
  const std::string shipped = fixture::fileBytes(dir + "/run/base.qtb");
  auto run = [&] {
    ASSERT_TRUE(harness::start(t, program, command, 25, 80,
                               {"QUILLON_NO_PAUSE=1", "QUILLON_DATA_DIR=" + dir + "/nodata",
                                "XDG_DATA_HOME=" + dir + "/userdata"},
                               dir + "/run"));
    ASSERT_TRUE(harness::waitForText(t, "Go on.")) << harness::screenText(t);
    toSecond(t);
  };
  run();
  readertest::hilite(t, "beta", "t");
  auto [r, c] = readertest::where(t, "beta");
  int marked = harness::cellAttr(t, r, c);
  quit(t);
  harness::stop(t);
  EXPECT_EQ(fixture::fileBytes(dir + "/run/base.qtb"), shipped);
  EXPECT_EQ(hilites(dir + "/userdata/quillon/base"), (std::vector<std::string>{alpha, beta}));
  run();
  EXPECT_EQ(harness::cellAttr(t, r, c), marked) << harness::screenText(t);
  quit(t);
  EXPECT_EQ(std::system(("chmod 755 '" + dir + "/run'").c_str()), 0);
}

// Where a textbase named without a folder is looked for: the current directory, the user's
// own folder, beside the program, the data directory; homeBase the same way.
TEST_F(Saves, ATextbaseIsLookedForInTheUsersFolderBeforeTheSharedPlaces) {
  struct Case {
    std::vector<std::string> places;  // folders (under the test's) holding a textbase "one"
    std::string shown;                // the place whose copy shows
  } cases[] = {
      {{"run", "userdata/quillon", ".", "data"}, "run"},
      {{"userdata/quillon", ".", "data"}, "userdata/quillon"},
      {{".", "data"}, "."},
      {{"data"}, "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(std::system(("cd '" + dir + "' && rm -rf run userdata data one.* && mkdir -p run userdata/quillon data")
                              .c_str()),
              0);
    bool beside = false;  // "." is where qlread and the builds are: made last
    for (const std::string& place : c.places) {
      beside = beside || place == ".";
      if (place == ".") continue;
      build("one", "#O Test\n#F First\n\nThis one is in " + place + ".\n");
      ASSERT_EQ(std::system(("cd '" + dir + "' && mv one.qtb one.ndx '" + place + "/'").c_str()), 0);
    }
    if (beside) build("one", "#O Test\n#F First\n\nThis one is in ..\n");
    // homeBase is found the same way: the user's own preferences over the shared ones.
    build("homeBase", "#O Test\n#F Preferences\n\nrootBase nothing\n");
    ASSERT_EQ(std::system(("cd '" + dir + "' && mv homeBase.qtb homeBase.ndx data/").c_str()), 0);
    build("homeBase", "#O Test\n#F Preferences\n\nrootBase one\n");
    ASSERT_EQ(std::system(("cd '" + dir + "' && mv homeBase.qtb homeBase.ndx userdata/quillon/").c_str()), 0);
    ASSERT_TRUE(harness::start(t, dir + "/qlread", {}, 25, 80,
                               {"QUILLON_NO_PAUSE=1", "QUILLON_DATA_DIR=" + dir + "/data",
                                "XDG_DATA_HOME=" + dir + "/userdata"},
                               dir + "/run"));
    EXPECT_TRUE(shows("This one is in " + c.shown + ".")) << harness::screenText(t);
    quit(t);
    harness::stop(t);
  }
}

}  // namespace
