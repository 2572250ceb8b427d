// The full-text index on its own: a small "textbase" whose frame file is only there to be
// stamped, rows made from frames given here, and the answers of the query language.
#include "search/fulltext.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/libraries.h"
#include "tests/support/fixture.h"

namespace {

// The frames of the fixture: offsets stand for where a textbase would hold them.
struct Frame {
  int32_t offset;
  const char* name;
  std::vector<std::string> lines;
  bool hidden = false;
};

std::vector<Frame> fixtureFrames() {
  std::string tenTimes;
  for (int i = 0; i < 10; ++i) tenTimes += "lantern ";
  return {
      {100, "Lighthouse", {"The keeper trims the lantern once a night.", "", "  Ships pass the red cliff."}},
      {200, "Storeroom", {"a first line", tenTimes}},
      {300, "Kitchen", {"Caf\x82 au lait and running water.", "cliff notes", "red"}},
      {400, "Diary", {"my secret lantern plans"}, true},
      {500, "Lantern Room", {"nothing here but glass"}},
  };
}

class FullTextTest : public testing::Test {
 protected:
  void SetUp() override {
    search::initSearch();
    dir = fixture::tempDir();
    name = dir + "/tb";
    writeQtb("frame file of the fixture");
  }
  void TearDown() override {
    search::resetSearch();
    fixture::removeTempDirs();
  }

  void writeQtb(const std::string& bytes, bool append = false) {
    std::ofstream(name + ".qtb", append ? std::ios::binary | std::ios::app : std::ios::binary) << bytes;
  }

  // Makes the index of the frames (the fixture's by default) and leaves it open in slot.
  void build(bool stemming = false, const std::vector<Frame>& frames = fixtureFrames()) {
    std::string problem;
    slot = search::openIndex(name, true, problem);
    ASSERT_NE(slot, 0) << problem;
    ASSERT_TRUE(search::beginRebuild(slot, stemming, static_cast<int>(frames.size()), problem)) << problem;
    int doc = 0;
    for (const Frame& f : frames) {
      search::FrameText t{f.offset, f.name, f.lines, f.hidden};
      search::Words w = search::wordsOf(t);
      search::addWords(slot, ++doc, w);
      search::addDocument(slot, doc, f.offset, w.sum);
    }
    ASSERT_TRUE(search::finishRebuild(slot, search::stampOf(name), problem)) << problem;
  }

  std::vector<int32_t> find(const std::string& query, search::Found expected = search::Found::hits) {
    std::vector<int32_t> offsets;
    std::string problem;
    EXPECT_EQ(search::searchIndex(slot, query, 100, offsets, problem), expected) << query << ": " << problem;
    return offsets;
  }

  std::string dir, name;
  int slot = 0;
};

TEST_F(FullTextTest, QueriesFindTheFramesThatSayIt) {
  build();
  struct Case {
    const char* query;
    std::vector<int32_t> frames;  // best first
  } cases[] = {
      {"keeper", {100}},                    // a word only in a frame's text
      {"\"red cliff\"", {100}},             // a phrase; Kitchen has both words, apart
      {"red AND cliff", {300, 100}},        // the shorter frame first
      {"run*", {300}},                      // a prefix
      {"cafe", {300}},                      // diacritics folded, from the PC character set
      {"CAF\xC3\x89", {300}},               // and typed in UTF-8, in capitals
      {"lantern", {500, 200, 100}},         // the name, then ten times, then once
      {"secret OR plans", {}},              // a private frame's text is not there
      {"diary", {400}},                     // its name is
      {"name:lantern", {500}},              // a column filter
      {"lantern NOT keeper", {500, 200}},
      {"running", {300}},
      {"runs", {}},                         // no stemming unless asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(find(c.query), c.frames);
  }
  for (const char* bad : {"\"unclosed", "AND", "red AND", "nosuchcolumn:red", "(red"}) {
    SCOPED_TRACE(bad);
    find(bad, search::Found::malformed);
  }
}

TEST_F(FullTextTest, EnglishStemmingIsAnOptionKeptInTheIndex) {
  build(true);
  EXPECT_TRUE(search::stemmed(slot));
  EXPECT_EQ(find("runs"), std::vector<int32_t>{300});
  EXPECT_EQ(find("trimming"), std::vector<int32_t>{100});
}

// The ranking is FTS5's bm25 with the column weights, taken with each row's length from
// memory instead of FTS5's per-row lookup: the two must put frames in the same order. The
// frames say "lantern" once, twice or three times amid more or fewer other words, so that
// a length read wrong reorders them.
TEST_F(FullTextTest, RankIsBm25) {
  std::vector<Frame> frames;
  for (int i = 0; i < 24; ++i) {
    std::string line = "glass";
    for (int k = 0; k < 1 + i % 3; ++k) line += " lantern";
    for (int k = 0; k < (i * 7) % 19; ++k) line += " filler";
    frames.push_back(Frame{100 * (i + 1), "Frame", {"keeper", line}});
  }
  build(false, frames);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(search::indexPath(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const char* q : {"lantern", "filler", "lantern OR glass OR keeper", "name:frame"}) {
    SCOPED_TRACE(q);
    std::vector<int32_t> expected;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT d.offset FROM words JOIN docs d ON d.doc = words.rowid WHERE words MATCH ?1 "
                                 "ORDER BY bm25(words, 1.0, 5.0, 10.0), d.offset",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, q, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) expected.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    EXPECT_EQ(find(q), expected);
  }
  sqlite3_close(db);
}

// The stamp's time: to the nanosecond, or to the second where the file now keeps no more
// (an installation, an archive).
TEST(Stamp, ATimeKeptToTheSecondIsComparedToTheSecond) {
  constexpr int64_t s = 1000000000;
  struct Case {
    search::Stamp made, now;
    bool same;
  } cases[] = {
      {{100, 5 * s + 123}, {100, 5 * s + 123}, true},
      {{100, 5 * s + 123}, {100, 5 * s}, true},        // installed, times cut to the second
      {{100, 5 * s + 123}, {100, 5 * s + 124}, false},  // written again within the second
      {{100, 5 * s + 123}, {100, 6 * s}, false},
      {{100, 5 * s}, {101, 5 * s}, false},             // a save appended to it
      {{100, 5 * s}, {-1, 0}, false},                  // gone
  };
  for (const Case& c : cases) EXPECT_EQ(search::sameStamp(c.made, c.now), c.same) << c.now.modified;
}

TEST_F(FullTextTest, StandingFollowsTheFrameFile) {
  std::string problem;
  slot = search::openIndex(name, false, problem);
  EXPECT_EQ(search::standing(slot), search::Standing::missing);
  search::closeIndex(slot);
  build();
  EXPECT_EQ(search::standing(slot), search::Standing::inStep);
  EXPECT_EQ(search::indexedFrames(slot), 5);
  // Another program saves a frame: the file grows, and the index no longer answers.
  writeQtb("a saved frame", true);
  EXPECT_EQ(search::standing(slot), search::Standing::outOfStep);
  find("keeper", search::Found::outOfStep);
  search::closeIndex(slot);
  // A file that is no index at all is damaged, and a rebuild makes it anew.
  std::ofstream(search::indexPath(name), std::ios::binary) << std::string(4096, 'x');
  slot = search::openIndex(name, false, problem);
  ASSERT_NE(slot, 0) << problem;
  EXPECT_EQ(search::standing(slot), search::Standing::damaged);
  search::closeIndex(slot);
  build();
  EXPECT_EQ(find("keeper"), std::vector<int32_t>{100});
}

// In one file or in parts (the fixture's five frames in three), a rebuild abandoned or killed
// before its commit leaves the old index answering, in step.
TEST_F(FullTextTest, AnAbandonedOrKilledRebuildLeavesTheOldIndex) {
  for (int perPart : {0, 2}) {
    SCOPED_TRACE(perPart);
    search::setFramesPerPart(perPart);
    build();
    const int parts = search::indexParts(slot);
    EXPECT_EQ(parts, perPart == 0 ? 1 : 3);
    std::string problem;
    ASSERT_TRUE(search::beginRebuild(slot, false, 5, problem));
    search::addWords(slot, 1, search::wordsOf(search::FrameText{100, "Other", {"nothing of the kind"}, false}));
    search::abandonRebuild(slot);
    EXPECT_EQ(find("keeper"), std::vector<int32_t>{100});
    search::closeIndex(slot);

    // A rebuild killed before its commit: SQLite's journal puts the old head back, and the
    // parts it was making never took the old ones' places.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      search::initSearch();
      search::setFramesPerPart(perPart);
      std::string p;
      int s = search::openIndex(name, true, p);
      if (s == 0 || !search::beginRebuild(s, false, 2000, p)) _exit(2);
      for (int i = 1; i <= 2000; ++i) {
        search::addWords(s, i, search::wordsOf(search::FrameText{i, "Filler", {"filler words " + std::to_string(i)}, false}));
      }
      for (int k = 2; k <= search::maxParts; ++k) search::commitPart(s, k);
      kill(getpid(), SIGKILL);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    slot = search::openIndex(name, false, problem);
    ASSERT_NE(slot, 0) << problem;
    EXPECT_EQ(search::standing(slot), search::Standing::inStep);
    EXPECT_EQ(search::indexParts(slot), parts);
    EXPECT_EQ(find("keeper"), std::vector<int32_t>{100});
    EXPECT_EQ(find("filler"), std::vector<int32_t>{});
    search::closeIndex(slot);
  }
}

TEST_F(FullTextTest, ASaveReplacesItsFramesRowOnlyWhenTheIndexWasInStep) {
  build();
  search::Stamp before = search::stampOf(name);
  // The save appends its text run where the file ended and is then stamped.
  writeQtb("the new text run", true);
  search::FrameText edited{300, "Kitchen", {"Tea and biscuits now."}, false};
  std::string problem;
  ASSERT_TRUE(search::updateFrame(slot, edited, {10, before.size}, search::stampOf(name), problem)) << problem;
  EXPECT_EQ(search::standing(slot), search::Standing::inStep);
  EXPECT_EQ(find("biscuits"), std::vector<int32_t>{300});
  EXPECT_EQ(find("cafe"), std::vector<int32_t>{});
  EXPECT_EQ(search::staleRows(slot), 1);
  EXPECT_EQ(search::indexedFrames(slot), 5);
  // A save of the marks alone (a header rewritten in place) leaves the row as it is.
  ASSERT_TRUE(search::updateFrame(slot, edited, {10}, search::stampOf(name), problem)) << problem;
  EXPECT_EQ(search::staleRows(slot), 1);
  // A frame the index leaves out loses its row.
  search::FrameText code{100, "Lighthouse", {}, false, true};
  ASSERT_TRUE(search::updateFrame(slot, code, {10}, search::stampOf(name), problem)) << problem;
  EXPECT_EQ(find("keeper OR lighthouse"), std::vector<int32_t>{});
  EXPECT_EQ(search::indexedFrames(slot), 4);

  // Another program appended first: this save's run starts past the stamped end.
  writeQtb("someone else's save", true);
  int64_t ours = search::stampOf(name).size;
  writeQtb("our run", true);
  edited.lines = {"Scones."};
  EXPECT_FALSE(search::updateFrame(slot, edited, {10, ours}, search::stampOf(name), problem));
  EXPECT_EQ(search::standing(slot), search::Standing::outOfStep);
}

TEST_F(FullTextTest, HitsInAFrameAreItsWordsAsShown) {
  build();
  const Frame lighthouse = fixtureFrames()[0];
  std::vector<search::TextHit> hits;
  ASSERT_TRUE(search::frameHits(slot, "\"red cliff\" OR trim*", 100, lighthouse.lines, hits));
  std::vector<std::tuple<int, int, int>> got;
  for (const search::TextHit& h : hits) got.emplace_back(h.line, h.column, h.endColumn);
  EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{{1, 12, 16}, {3, 18, 20}, {3, 22, 26}}));
  // Columns count characters of the PC set, one a byte, whatever their length in UTF-8.
  ASSERT_TRUE(search::frameHits(slot, "lait", 300, fixtureFrames()[2].lines, hits));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].column, 9);
  EXPECT_EQ(hits[0].endColumn, 12);
  // Blanks the reader adds at line ends and an empty last line change nothing.
  std::vector<std::string> padded = lighthouse.lines;
  padded[0] += "   ";
  padded.push_back("");
  EXPECT_TRUE(search::frameHits(slot, "keeper", 100, padded, hits));
  // Text the row was not made from has no hits: they might stand anywhere.
  EXPECT_FALSE(search::frameHits(slot, "keeper", 100, {"The keeper trims the lamp."}, hits));
  EXPECT_TRUE(hits.empty());
  EXPECT_FALSE(search::frameHits(slot, "keeper", 999, lighthouse.lines, hits));
}

// Without SQLite no index opens, and the problem says which library is missing rather than
// that the index is damaged or cannot be opened.
TEST_F(FullTextTest, WithoutSqliteAnIndexDoesNotOpenAndSaysWhy) {
  platform::setLibraryName(platform::Library::sqlite, "libquillon-absent.so.0");
  std::string problem;
  EXPECT_EQ(search::openIndex(name, true, problem), 0);
  platform::setLibraryName(platform::Library::sqlite, nullptr);
  EXPECT_NE(problem.find("the search index " + dir + "/tb.fts: it needs libquillon-absent.so.0, which cannot be loaded"),
            std::string::npos)
      << problem;
  build();
  EXPECT_EQ(find("keeper").size(), 1u);
}

}  // namespace

namespace {

// The frames of the fixture and some thirty more, for an index in several parts.
std::vector<Frame> manyFrames() {
  std::vector<Frame> frames = fixtureFrames();
  for (int i = 0; i < 27; ++i) {
    std::string line = "glass";
    for (int k = 0; k < 1 + i % 3; ++k) line += " lantern";
    for (int k = 0; k < (i * 7) % 19; ++k) line += " filler";
    if (i % 5 == 0) line += " red cliff";
    frames.push_back(Frame{1000 + 100 * i, i % 4 == 0 ? "Keeper's Frame" : "Frame", {"keeper", line}, i % 9 == 4});
  }
  return frames;
}

std::vector<std::string> fileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// An index in parts answers as one table would: the same frames in the same order, with
// bm25's statistics summed over the parts (a phrase absent from a part still counts its rows
// elsewhere), ties in document order, and a save's row in the head.
TEST_F(FullTextTest, AnIndexInPartsRanksAsOneTableWould) {
  const std::vector<Frame> frames = manyFrames();
  build(false, frames);
  const int one = slot;
  const std::string single = name;
  name = dir + "/parted";
  writeQtb("frame file of the parted fixture");
  search::setFramesPerPart(4);
  build(false, frames);
  search::setFramesPerPart(0);
  const int parted = slot;
  ASSERT_EQ(search::indexParts(parted), 8);
  ASSERT_EQ(search::indexParts(one), 1);
  EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"parted.2.fts", "parted.3.fts", "parted.4.fts", "parted.5.fts",
                                                       "parted.6.fts", "parted.7.fts", "parted.8.fts", "parted.fts",
                                                       "parted.qtb", "tb.fts", "tb.qtb"}));
  const char* const queries[] = {
      "lantern", "filler", "keeper", "lantern OR glass OR keeper", "name:frame", "red AND cliff", "\"red cliff\"",
      "keeper NOT filler", "glass AND filler AND lantern", "run* OR cafe", "name:keeper OR filler", "NEAR(glass filler, 3)",
      "secret", "nothing AND here",
  };
  auto same = [&](const char* when) {
    for (const char* q : queries) {
      SCOPED_TRACE(std::string(when) + ": " + q);
      slot = one;
      std::vector<int32_t> expected = find(q);
      slot = parted;
      EXPECT_EQ(find(q), expected);
    }
    for (const char* bad : {"\"unclosed", "red AND", "nosuchcolumn:red", "(red", "red) OR (cliff"}) {
      SCOPED_TRACE(bad);
      slot = parted;
      find(bad, search::Found::malformed);
    }
  };
  same("as built");
  EXPECT_FALSE(find("lantern").empty());

  // A save lands in the head of either index, and both answer alike again.
  std::string problem;
  search::FrameText edited{1300, "Frame", {"keeper", "glass lantern biscuits"}, false};
  for (int s : {one, parted}) {
    name = s == one ? single : dir + "/parted";
    search::Stamp before = search::stampOf(name);
    writeQtb("the new text run", true);
    ASSERT_TRUE(search::updateFrame(s, edited, {10, before.size}, search::stampOf(name), problem)) << problem;
  }
  same("after a save");
  slot = parted;
  EXPECT_EQ(find("biscuits"), std::vector<int32_t>{1300});
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(k);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(search::partPath(dir + "/parted", k).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM words WHERE words MATCH 'biscuits'", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), k == 1 ? 1 : 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // The words of a frame are found in the part that holds its row.
  std::vector<search::TextHit> hits;
  ASSERT_TRUE(search::frameHits(parted, "filler", 1600, frames[11].lines, hits));
  EXPECT_EQ(hits.size(), 4u);
  ASSERT_TRUE(search::frameHits(parted, "biscuits", 1300, edited.lines, hits));
  EXPECT_EQ(hits.size(), 1u);
}

// Every part must be there and of the build the head names, and no part more: otherwise the
// index is out of step (or damaged), and the next rebuild makes it whole again, with the
// files of parts it no longer has removed.
TEST_F(FullTextTest, APartMissingMoreOrOfAnotherBuildPutsTheIndexOutOfStep) {
  const std::vector<Frame> frames = manyFrames();
  search::setFramesPerPart(12);  // three parts
  build(false, frames);
  search::closeIndex(slot);
  const std::string third = search::partPath(name, 3);
  const std::string older = fixture::fileBytes(third);
  build(false, frames);
  search::closeIndex(slot);
  struct Case {
    const char* what;
    std::function<void()> spoil;
    search::Standing standing;
  } cases[] = {
      {"a part missing", [&] { std::filesystem::remove(third); }, search::Standing::outOfStep},
      {"a part of another build", [&] { fixture::writeFileBytes(third, older); }, search::Standing::outOfStep},
      {"a part more", [&] { fixture::writeFileBytes(search::partPath(name, 6), older); }, search::Standing::outOfStep},
      {"a part that is no database", [&] { fixture::writeFileBytes(third, std::string(5000, 'x')); }, search::Standing::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    std::string problem;
    slot = search::openIndex(name, false, problem);
    ASSERT_NE(slot, 0) << problem;
    EXPECT_EQ(search::standing(slot), c.standing);
    EXPECT_FALSE(search::partsTrouble(slot).empty());
    find("keeper", c.standing == search::Standing::damaged ? search::Found::failed : search::Found::outOfStep);
    search::closeIndex(slot);
    build(false, frames);
    EXPECT_EQ(search::standing(slot), search::Standing::inStep);
    EXPECT_FALSE(find("keeper").empty());
    EXPECT_FALSE(std::filesystem::exists(search::partPath(name, 6)));
    search::closeIndex(slot);
  }
  // A textbase that needs fewer parts than its index has keeps only those.
  search::setFramesPerPart(0);
  build(false, frames);
  EXPECT_EQ(search::indexParts(slot), 1);
  EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"tb.fts", "tb.qtb"}));
  EXPECT_EQ(search::standing(slot), search::Standing::inStep);
  EXPECT_FALSE(find("keeper").empty());
}
