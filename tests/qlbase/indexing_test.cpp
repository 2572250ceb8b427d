// The search index as qlbase keeps it: written by build, compact and import, made again by
// qlbase index, judged by qlbase check; which frames give which words.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qlbase/stored.h"
#include "qlbase/tool.h"
#include "search/fulltext.h"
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

TEST_F(IndexingTest, AFailedFirstBuildLeavesNoIndex) {
  fixture::writeFileBytes(dir + "/bad.src", "#F Start\n\n#B 1 1 0 3 Nowhere\n");
  std::string said;
  EXPECT_EQ(qlbase("build '" + dir + "/bad.src' '" + name + "'", said), 1);
  EXPECT_FALSE(std::filesystem::exists(search::indexPath(name))) << said;
}

}  // namespace
