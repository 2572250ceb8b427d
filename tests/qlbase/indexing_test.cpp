// The search index as qlbase keeps it: written by build, compact and import, made again by
// qlbase index, judged by qlbase check; which frames give which words.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qlbase/indexing.h"
#include "qlbase/stored.h"
#include "qlbase/tool.h"
#include "search/fulltext.h"
#include "store/replace.h"
#include "tests/support/faultloop.h"
#include "tests/support/fixture.h"

namespace {

const char* const source =
    "#O Ann\n#MARKUP ON\n"
    "#F Start\n\nWelcome aboard. See [[the lighthouse->Lighthouse]].\n"
    "#F Lighthouse\n\nThe keeper trims the lantern.\n"
    "#F Diary\n#SET Security =  private \n\nMy secret plans.\n"
    "#F Elsewhere\n#SET File Name = elsewhere.txt\n\nWords kept in a file of their own.\n"
    "#F Blocks\n#SET Frame Type = CODE\n\nCode blocks are never shown.\n";

class IndexingTest : public testing::Test {
 protected:
  void SetUp() override {
    qlbase::initModules();
    dir = fixture::tempDir();
    name = dir + "/tb";
    fixture::writeFileBytes(dir + "/tb.src", source);
  }
  void TearDown() override {
    qlbase::resetModules();
    std::error_code failed;
    std::filesystem::remove_all(dir, failed);
  }

  // Runs the qlbase program; its standard output and error together, and its status.
  int qlbase(const std::string& args, std::string& said) {
    std::string cmd = "'" QUILLON_BIN_DIR "/qlbase' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    said.clear();
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) said += buf;
    int status = p != nullptr ? pclose(p) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The frames a query finds, by name, best first.
  std::vector<std::string> found(const std::string& query) {
    qlbase::StoredTextbase tb;
    EXPECT_TRUE(qlbase::readStoredTextbase(name, tb));
    std::string problem;
    int slot = search::openIndex(name, false, problem);
    std::vector<int32_t> offsets;
    EXPECT_EQ(search::searchIndex(slot, query, 100, offsets, problem), search::Found::hits) << query << problem;
    search::closeIndex(slot);
    std::vector<std::string> names;
    for (int32_t o : offsets) names.push_back(qlbase::recordField(tb.frames[o].record, "Frame Name"));
    return names;
  }

  int32_t offsetOf(const std::string& frame) {
    qlbase::StoredTextbase tb;
    EXPECT_TRUE(qlbase::readStoredTextbase(name, tb));
    for (const auto& [offset, f] : tb.frames) {
      if (qlbase::recordField(f.record, "Frame Name") == frame) return offset;
    }
    ADD_FAILURE() << "no frame " << frame;
    return 0;
  }

  // Saves the frame with new text, and with the index told as the reader tells it once the
  // save is committed (the save appends its runs where the file ended).
  void saveAsTheReader(const std::string& frame, const std::vector<std::string>& text) {
    const int32_t offset = offsetOf(frame);
    const int64_t end = search::stampOf(name).size;
    int slot = fixture::openTextbase(name);
    fixture::FrameRead f = fixture::readFrame(slot, offset);
    ASSERT_EQ(fixture::saveFrame(slot, fixture::FrameSpec{f.record, f.marks, text, {}, static_cast<uint8_t>(f.buttonCount)}, offset),
              offset);
    fixture::closeTextbase(slot);
    std::string problem;
    int ix = search::openIndex(name, true, problem);
    ASSERT_TRUE(search::updateFrame(ix, search::FrameText{offset, frame, text, false}, {end}, search::stampOf(name), problem))
        << problem;
    search::closeIndex(ix);
  }

  search::Standing standing(int* stale = nullptr) {
    std::string problem;
    int slot = search::openIndex(name, false, problem);
    EXPECT_NE(slot, 0) << problem;
    search::Standing s = search::standing(slot);
    if (stale != nullptr) *stale = search::staleRows(slot);
    search::closeIndex(slot);
    return s;
  }

  std::string dir, name;
};

using Names = std::vector<std::string>;

TEST_F(IndexingTest, BuildIndexesWhatTheReaderShowsAndNoPrivateText) {
  std::string said;
  ASSERT_EQ(qlbase(std::string("build '") + dir + "/tb.src' '" + name + "'", said), 0) << said;
  struct Case {
    const char* query;
    Names frames;
  } cases[] = {
      {"keeper", {"Lighthouse"}},           // a word of a frame's text
      {"lighthouse", {"Lighthouse", "Start"}},
      {"secret OR plans", {}},              // a private frame's text never goes in
      {"diary", {"Diary"}},                 // its name does
      {"words OR file", {}},                // a text kept in a file of its own is not followed
      {"elsewhere", {"Elsewhere"}},
      {"blocks OR code", {}},               // a CODE frame is never shown, so never found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(found(c.query), c.frames);
  }
}

TEST_F(IndexingTest, CheckSaysWhetherTheIndexMatches) {
  std::string said;
  const std::string tb = "'" + name + "'";
  ASSERT_EQ(qlbase("build '" + dir + "/tb.src' " + tb, said), 0) << said;
  struct Step {
    const char* what;
    std::function<void()> change;
    int status;
    const char* says;
  } steps[] = {
      {"as built", [] {}, 0, "the search index of " },
      {"a frame saved by a program that does not update the index",
       [&] {
         int slot = fixture::openTextbase(name);
         fixture::FrameRead first = fixture::readFrame(slot, 32);
         first.text[0] = "A new welcome.";
         fixture::saveFrame(slot, fixture::FrameSpec{first.record, first.marks, first.text, {}, static_cast<uint8_t>(first.buttonCount)}, 32);
         fixture::closeTextbase(slot);
       },
       0, "is out of step"},
      {"made again", [&] { ASSERT_EQ(qlbase("index " + tb, said), 0) << said; }, 0, "is in step: 4 frames"},
      {"rows that claim other text",
       [&] {
         sqlite3* db = nullptr;
         sqlite3_open(search::indexPath(name).c_str(), &db);
         sqlite3_exec(db, "UPDATE docs SET sum = sum + 1 WHERE offset = 32", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       1, "does not match the textbase: 0 frames missing, 0 rows for no frame, 1 with other text (frame Start)"},
      {"no file", [&] { std::filesystem::remove(search::indexPath(name)); }, 0, "has no search index"},
      {"not a database", [&] { fixture::writeFileBytes(search::indexPath(name), std::string(5000, 'x')); }, 0,
       "is damaged"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(qlbase("check " + tb, said), s.status) << said;
    EXPECT_NE(said.find(s.says), std::string::npos) << said;
  }
  // The reader's new welcome is found once the index is made again, the old one no more.
  ASSERT_EQ(qlbase("index " + tb, said), 0) << said;
  EXPECT_EQ(found("welcome"), Names{"Start"});
  EXPECT_EQ(found("aboard"), Names{});
}

TEST_F(IndexingTest, CompactAndImportKeepTheIndexInStep) {
  std::string said;
  const std::string tb = "'" + name + "'";
  ASSERT_EQ(qlbase("build '" + dir + "/tb.src' " + tb, said), 0) << said;
  int slot = fixture::openTextbase(name);
  fixture::FrameRead first = fixture::readFrame(slot, 32);
  fixture::saveFrame(slot, fixture::FrameSpec{first.record, first.marks, first.text, {}, static_cast<uint8_t>(first.buttonCount)}, 32);
  fixture::closeTextbase(slot);
  // Compact moves every frame: the index follows them to their new places.
  ASSERT_EQ(qlbase("compact " + tb, said), 0) << said;
  EXPECT_EQ(qlbase("check " + tb, said), 0) << said;
  EXPECT_NE(said.find("is in step: 4 frames"), std::string::npos) << said;
  EXPECT_EQ(found("keeper"), Names{"Lighthouse"});
  fixture::writeFileBytes(dir + "/page.txt", "A page about tidal pools.\n");
  ASSERT_EQ(qlbase("import -t '" + dir + "/pools' '" + dir + "/page.txt'", said), 0) << said;
  ASSERT_EQ(qlbase("check '" + dir + "/pools'", said), 0) << said;
  EXPECT_NE(said.find("is in step"), std::string::npos) << said;
}

TEST_F(IndexingTest, StemmingIsKeptUntilSaidOtherwise) {
  std::string said;
  const std::string build = "build '" + dir + "/tb.src' '" + name + "'";
  ASSERT_EQ(qlbase(build, said), 0) << said;
  EXPECT_EQ(found("trimming"), Names{});
  ASSERT_EQ(qlbase("index -e '" + name + "'", said), 0) << said;
  EXPECT_NE(said.find("English words stemmed"), std::string::npos) << said;
  ASSERT_EQ(qlbase(build, said), 0) << said;
  EXPECT_EQ(found("trimming"), Names{"Lighthouse"});
  ASSERT_EQ(qlbase("index -n '" + name + "'", said), 0) << said;
  EXPECT_EQ(found("trimming"), Names{});
}

TEST_F(IndexingTest, AnIndexThatCannotBeWrittenIsSaidAndTheTextbaseIsBuiltAllTheSame) {
  std::filesystem::create_directory(search::indexPath(name));
  std::string said;
  EXPECT_EQ(qlbase("build '" + dir + "/tb.src' '" + name + "'", said), 1);
  EXPECT_NE(said.find("the textbase is built but its search index is not"), std::string::npos) << said;
  EXPECT_EQ(qlbase("check '" + name + "'", said), 0) << said;
  // Without the index, nothing is tried and nothing is said.
  EXPECT_EQ(qlbase("build -n '" + dir + "/tb.src' '" + name + "'", said), 0) << said;
  EXPECT_EQ(said.find("search index"), std::string::npos) << said;
}

// An index in parts (here one for each frame, four files beside the head) is written by build,
// followed by a save and by compact, made again by qlbase index, and checked part by part.
TEST_F(IndexingTest, AnIndexInPartsIsKeptAndCheckedPartByPart) {
  setenv("QUILLON_INDEX_PART_FRAMES", "1", 1);
  std::string said;
  const std::string tb = "'" + name + "'", build = "build '" + dir + "/tb.src' " + tb;
  ASSERT_EQ(qlbase(build, said), 0) << said;
  auto parts = [&] {
    int n = 0;
    for (int k = 2; k <= search::maxParts; ++k) n += std::filesystem::exists(search::partPath(name, k)) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(parts(), 4);
  auto inStep = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(qlbase("check " + tb, said), 0) << said;
    EXPECT_NE(said.find("is in step: 4 frames"), std::string::npos) << said;
  };
  inStep("built");
  EXPECT_EQ(found("keeper"), Names{"Lighthouse"});
  EXPECT_EQ(found("lighthouse"), (Names{"Lighthouse", "Start"}));
  EXPECT_EQ(found("secret OR plans OR blocks"), Names{});
  saveAsTheReader("Lighthouse", {"The keeper lights the beacon."});
  inStep("saved");
  EXPECT_EQ(found("beacon"), Names{"Lighthouse"});
  EXPECT_EQ(found("trims"), Names{});
  ASSERT_EQ(qlbase("compact " + tb, said), 0) << said;
  inStep("compacted");
  EXPECT_EQ(found("beacon"), Names{"Lighthouse"});
  EXPECT_EQ(found("welcome"), Names{"Start"});

  // Each part must be of the build its head names, and every one must be there.
  const std::string third = search::partPath(name, 3), older = fixture::fileBytes(third);
  ASSERT_EQ(qlbase(build, said), 0) << said;
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* says;
  } cases[] = {
      {"a part of another build", [&] { fixture::writeFileBytes(third, older); }, "tb.3.fts is not of the build its head names"},
      {"a part missing", [&] { std::filesystem::remove(third); }, "tb.3.fts is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    EXPECT_EQ(qlbase("check " + tb, said), 0) << said;
    EXPECT_NE(said.find(std::string("is out of step: its part ") + name + "." + "3.fts"), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    ASSERT_EQ(qlbase("index " + tb, said), 0) << said;
    inStep("made again");
  }
  // Made again for a textbase that needs one part, the index keeps only its head.
  unsetenv("QUILLON_INDEX_PART_FRAMES");
  ASSERT_EQ(qlbase("index " + tb, said), 0) << said;
  EXPECT_EQ(parts(), 0);
  inStep("in one part");
  EXPECT_EQ(found("keeper"), Names{"Lighthouse"});
}

TEST_F(IndexingTest, AFailedFirstBuildLeavesNoIndex) {
  fixture::writeFileBytes(dir + "/bad.src", "#F Start\n\n#B 1 1 0 3 Nowhere\n");
  std::string said;
  EXPECT_EQ(qlbase("build '" + dir + "/bad.src' '" + name + "'", said), 1);
  EXPECT_FALSE(std::filesystem::exists(search::indexPath(name))) << said;
}

}  // namespace

namespace {

// Compact moves frames and keeps their text, so an index in step with the textbase follows
// them: its rows get the new offsets, its superseded words (of the Lighthouse's old text) are
// kept. Any other index is made again, and that sheds them.
TEST_F(IndexingTest, CompactMovesTheRowsOfAnIndexInStepAndMakesAnyOtherAgain) {
  std::string said;
  const std::string tb = "'" + name + "'";
  struct Case {
    const char* what;
    std::function<void()> change;
    bool followed;
  } cases[] = {
      {"in step", [] {}, true},
      {"superseded rows past a quarter of its frames", [&] { saveAsTheReader("Start", {"Welcome ashore."}); }, false},
      {"out of step: a save the index was not told of",
       [&] {
         int slot = fixture::openTextbase(name);
         fixture::FrameRead f = fixture::readFrame(slot, 32);
         fixture::saveFrame(slot, fixture::FrameSpec{f.record, f.marks, f.text, {}, static_cast<uint8_t>(f.buttonCount)}, 32);
         fixture::closeTextbase(slot);
       },
       false},
      {"in step by its stamp, with a row made from other text",
       [&] {
         sqlite3* db = nullptr;
         sqlite3_open(search::indexPath(name).c_str(), &db);
         sqlite3_exec(db, "UPDATE docs SET sum = sum + 1 WHERE offset = 32", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       false},
      {"missing", [&] { std::filesystem::remove(search::indexPath(name)); }, false},
      {"not a database", [&] { fixture::writeFileBytes(search::indexPath(name), std::string(5000, 'x')); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(qlbase("build '" + dir + "/tb.src' " + tb, said), 0) << said;
    saveAsTheReader("Lighthouse", {"The keeper polishes the brass."});
    const int32_t diary = offsetOf("Diary");
    c.change();
    ASSERT_EQ(qlbase("compact " + tb, said), 0) << said;
    ASSERT_NE(offsetOf("Diary"), diary);
    EXPECT_EQ(qlbase("check " + tb, said), 0) << said;
    EXPECT_NE(said.find("is in step: 4 frames"), std::string::npos) << said;
    for (const auto& [query, frames] : {std::pair<const char*, Names>{"polishes", {"Lighthouse"}},
                                        {"trims", {}},
                                        {"diary", {"Diary"}},
                                        {"elsewhere", {"Elsewhere"}}}) {
      EXPECT_EQ(found(query), frames) << query;
    }
    int stale = -1;
    EXPECT_EQ(standing(&stale), search::Standing::inStep);
    EXPECT_EQ(stale, c.followed ? 1 : 0);
  }
}

// SQLite's files through a layer that ends the process at its nth write or sync, as a kill
// does, or fails its nth write as a full disk does; the calls before and after it go through.
struct Stop {
  int nth = 0;
  bool kill = false;
  int calls = 0;
};
Stop stop;
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs stoppingVfs;
sqlite3_io_methods stoppingMethods;

struct StoppingFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<StoppingFile*>(f)->real; }

bool stopHere() {
  if (++stop.calls != stop.nth) return false;
  if (stop.kill) kill(getpid(), SIGKILL);
  return true;
}

int stoppingOpen(sqlite3_vfs*, const char* path, sqlite3_file* file, int flags, int* out) {
  auto* f = reinterpret_cast<StoppingFile*>(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  int rc = realVfs->xOpen(realVfs, path, f->real, flags, out);
  f->base.pMethods = f->real->pMethods != nullptr ? &stoppingMethods : nullptr;
  return rc;
}

void stopSqliteAt(int nth, bool kill) {
  stop = Stop{nth, kill, 0};
  realVfs = sqlite3_vfs_find(nullptr);
  stoppingVfs = *realVfs;
  stoppingVfs.zName = "stopping";
  stoppingVfs.szOsFile = static_cast<int>(sizeof(StoppingFile)) + realVfs->szOsFile;
  stoppingVfs.xOpen = stoppingOpen;
  sqlite3_io_methods& m = stoppingMethods;
  m = sqlite3_io_methods{};
  m.iVersion = 1;
  m.xClose = [](sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); };
  m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return realOf(f)->pMethods->xRead(realOf(f), b, n, at); };
  m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
    return stopHere() ? SQLITE_FULL : realOf(f)->pMethods->xWrite(realOf(f), b, n, at);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); };
  m.xSync = [](sqlite3_file* f, int flags) {
    return stopHere() ? SQLITE_IOERR_FSYNC : realOf(f)->pMethods->xSync(realOf(f), flags);
  };
  m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); };
  m.xLock = [](sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); };
  m.xUnlock = [](sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); };
  m.xCheckReservedLock = [](sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); };
  m.xFileControl = [](sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); };
  m.xSectorSize = [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); };
  m.xDeviceCharacteristics = [](sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); };
  sqlite3_vfs_register(&stoppingVfs, 1);
}

// A compact stopped anywhere: in its own file steps (the switch among them), or in the
// index's transaction. The index is then in step with the files under the name and holds
// exactly their frames, or it is out of step and the next compact makes it again; it never
// claims to describe files it does not.
TEST_F(IndexingTest, ACompactStoppedAnywhereLeavesTheIndexInStepOrKnownOutOfStep) {
  std::string said;
  ASSERT_EQ(qlbase("build '" + dir + "/tb.src' '" + name + "'", said), 0) << said;
  saveAsTheReader("Lighthouse", {"The keeper polishes the brass."});
  const std::string qtb = fixture::fileBytes(name + ".qtb"), ndx = fixture::fileBytes(name + ".ndx"),
                    fts = fixture::fileBytes(search::indexPath(name));
  const auto changed = std::filesystem::last_write_time(name + ".qtb");
  const int32_t diary = offsetOf("Diary");
  auto prepare = [&] {
    std::filesystem::remove(search::indexPath(name) + "-journal");
    fixture::writeFileBytes(name + ".qtb", qtb);
    fixture::writeFileBytes(name + ".ndx", ndx);
    fixture::writeFileBytes(search::indexPath(name), fts);
    // The index's stamp is of the frame file as it was: so it is again.
    std::filesystem::last_write_time(name + ".qtb", changed);
    ASSERT_EQ(standing(), search::Standing::inStep);
  };
  int followed = 0, madeAgain = 0;
  auto judge = [&] {
    ASSERT_EQ(store::settleTextbase(name), 0);
    if (standing() == search::Standing::outOfStep) {
      ++madeAgain;
      std::vector<qlbase::Diagnostic> errors;
      ASSERT_EQ(qlbase::compactCommand(name, errors), 0);
    } else {
      ++followed;
    }
    ASSERT_EQ(standing(), search::Standing::inStep);
    qlbase::StoredTextbase tb;
    ASSERT_TRUE(qlbase::readStoredTextbase(name, tb));
    qlbase::checkSearchIndex(tb);
    EXPECT_TRUE(tb.problems.empty()) << tb.problems.front().text;
    EXPECT_EQ(found("polishes"), Names{"Lighthouse"});
    EXPECT_EQ(found("diary"), Names{"Diary"});
  };

  // The compact's own file steps, killed or failing.
  faultloop::Loop loop;
  loop.textbase = name;
  loop.prepare = [&](const faultloop::Run&) { prepare(); };
  loop.body = [&](const faultloop::Run&) {
    std::vector<qlbase::Diagnostic> errors;
    (void)qlbase::compactCommand(name, errors);
  };
  loop.check = [&](const faultloop::Run&) { judge(); };
  using faultloop::Mode;
  std::vector<int> faulted = faultloop::run({{platform::FaultOp::write, Mode::killed}, {platform::FaultOp::write, Mode::failOnce}}, loop);
  EXPECT_GT(faulted[0], 10);

  // SQLite's writes and syncs, in the index's transaction: killed, or failing once (the
  // compact then makes the index anew and says nothing, since it succeeds).
  for (bool kill : {true, false}) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(kill ? "killed" : "failed") + " at SQLite's write or sync " + std::to_string(nth));
      prepare();
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        stopSqliteAt(nth, kill);
        std::vector<qlbase::Diagnostic> errors;
        int status = qlbase::compactCommand(name, errors);
        _exit(status + (stop.calls >= nth ? 10 : 0));
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const bool met = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) >= 10);
      if (!kill) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) % 10, 0);
      }
      EXPECT_NE(offsetOf("Diary"), diary);
      judge();
      if (!met || nth > 200 || HasFatalFailure()) break;
    }
  }
  // Both ways were walked: stops that left the rows moved and stops that left them to be made again.
  EXPECT_GT(followed, 0);
  EXPECT_GT(madeAgain, 0);
}

}  // namespace
