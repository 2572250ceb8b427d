// Index keys: normalisation, the suffixes of reference and hilite keys, and the five key
// requests over a real index file.
#include "store/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/modules.h"
#include "base/strings.h"
#include "platform/files.h"
#include "store/hashindex.h"
#include "store/modules.h"
#include "tests/support/faultloop.h"
#include "tests/support/fixture.h"
#include "textbase/modules.h"

namespace {

using store::FrameAddress;

const FrameAddress a1{100, 0}, a2{200, 3}, a3{300, 4}, a4{400, 5};

// The hash index over the files it stands on.
constexpr base::ModuleSet indexModules[] = {
    {base::modules, base::modStrings | base::modFiles},
    {store::modules, store::modHash},
};

class KeysTest : public testing::Test {
 protected:
  void SetUp() override {
    base::startModules(indexModules);
    base::setCommitOn(false);  // no disk flush per key: these files are thrown away
    path = fixture::tempDir() + "/keys.ndx";
    ASSERT_TRUE(store::createHash(path, 100));
    slot = store::openHash(path);
    ASSERT_GT(slot, 0);
  }
  void TearDown() override {
    platform::clearFaults();
    base::stopModules(indexModules);
    fixture::removeTempDirs();
  }

  // The value stored under the exact index key, or nothing.
  bool stored(const std::string& key, FrameAddress* value = nullptr) {
    const FrameAddress a = store::lookupHash(slot, key);
    if (value != nullptr) *value = a;
    return store::hashStatus(slot) == 0;
  }

  std::vector<FrameAddress> found(const std::string& key) {
    std::vector<FrameAddress> hits;
    EXPECT_EQ(store::findKeys(slot, key, hits), 0);
    return hits;
  }

  std::string tested(const std::string& key) {
    std::string kind = "junk";
    EXPECT_EQ(store::testKey(slot, key, kind), 0);
    return kind;
  }

  std::string path;
  int slot = -1;
};

TEST(KeyNormalisation, BlanksCaseAndEnds) {
  struct Case {
    const char* key;
    const char* normal;
  } cases[] = {
      {"RGood Morning.", "RGOODMORNING"},   // capitals, a blank, a full stop
      {"rgoodmorning", "RGOODMORNING"},      // run together in lower case
      {"F  main menu!!", "FMAINMENU"},
      {"...Rword", "RWORD"},                 // the kind letter is what is left in front
      {"R-word-", "R-WORD"},                 // inside characters stay
      {"Rwhat?", "RWHAT?"},                  // "?" is a word character
      {"T Mixed Case ", "T Mixed Case "},    // button names as given
      {"", ""},
      {"!!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store::normalKey(c.key), c.normal);
  }
}

TEST_F(KeysTest, OneValuedKinds) {
  EXPECT_EQ(store::addKey(slot, "Fmain menu", a1), 0);
  EXPECT_TRUE(stored("FMAINMENU"));
  EXPECT_EQ(store::addKey(slot, "F MAIN MENU", a2), store::resKeyPresent);
  FrameAddress v;
  ASSERT_TRUE(stored("FMAINMENU", &v));
  EXPECT_EQ(v, a1);

  // Button names keep case and blanks: these are two keys.
  EXPECT_EQ(store::addKey(slot, "TGo Home", a1), 0);
  EXPECT_EQ(store::addKey(slot, "TGO HOME", a2), 0);
  EXPECT_EQ(found("TGo Home"), std::vector<FrameAddress>{a1});
  EXPECT_EQ(found("TGO HOME"), std::vector<FrameAddress>{a2});
  EXPECT_EQ(tested("TGohome"), "");

  // "D" words become one "R" entry without a suffix.
  EXPECT_EQ(store::addKey(slot, "Dsome word", a3), 0);
  EXPECT_TRUE(stored("RSOMEWORD"));
  EXPECT_FALSE(stored("RSOMEWORD0000"));
  EXPECT_EQ(store::addKey(slot, "Dsomeword", a3), store::resKeyPresent);

  // Other kinds are not indexed.
  EXPECT_EQ(store::addKey(slot, "Xother", a1), 0);
  EXPECT_FALSE(stored("XOTHER"));
  EXPECT_EQ(store::addKey(slot, "", a1), 0);
}

TEST_F(KeysTest, ReferencesFillSuffixesAndCloseGaps) {
  for (const FrameAddress& a : {a1, a2, a3}) EXPECT_EQ(store::addKey(slot, "Rword", a), 0);
  FrameAddress v;
  ASSERT_TRUE(stored("RWORD0000", &v));
  EXPECT_EQ(v, a1);
  ASSERT_TRUE(stored("RWORD0001", &v));
  EXPECT_EQ(v, a2);
  ASSERT_TRUE(stored("RWORD0002", &v));
  EXPECT_EQ(v, a3);

  EXPECT_EQ(store::dropKey(slot, "R word", a2), 0);
  ASSERT_TRUE(stored("RWORD0001", &v));
  EXPECT_EQ(v, a3);
  EXPECT_FALSE(stored("RWORD0002"));
  EXPECT_EQ(found("Rword"), (std::vector<FrameAddress>{a1, a3}));

  // The qualifier counts: same offset, another mark is another value.
  EXPECT_EQ(store::dropKey(slot, "Rword", FrameAddress{a1.offset, 9}), 0);
  EXPECT_EQ(found("Rword").size(), 2u);
  EXPECT_EQ(store::dropKey(slot, "Rword", a1), 0);
  EXPECT_EQ(store::dropKey(slot, "Rword", a3), 0);
  EXPECT_EQ(found("Rword").size(), 0u);
  EXPECT_EQ(store::addKey(slot, "Rword", a4), 0);  // starts again at 0000
  EXPECT_TRUE(stored("RWORD0000"));
}

// A drop in the middle of a run, with each of its writes failed in turn and with the program
// killed at each of its file calls: the run is left without a gap and with every other value
// in its order (one perhaps twice), never with a value lost or a tail cut off.
TEST_F(KeysTest, ADropCutShortLeavesTheRunWhole) {
  const std::vector<FrameAddress> before{a1, a2, a3, a4, FrameAddress{500, 6}, FrameAddress{600, 7}};
  std::vector<FrameAddress> after = before;
  after.erase(after.begin() + 1);
  faultloop::Loop loop;
  loop.textbase = path.substr(0, path.size() - 4);  // the index alone: keys.ndx
  loop.indexOnly = true;
  loop.prepare = [&](const faultloop::Run&) {
    ASSERT_TRUE(store::closeHash(slot));
    ASSERT_TRUE(store::createHash(path, 100));
    slot = store::openHash(path);
    ASSERT_GT(slot, 0);
    for (const FrameAddress& a : before) ASSERT_EQ(store::addKey(slot, "Rword", a), 0);
  };
  // Cut short on purpose: the check judges what the drop left.
  loop.body = [&](const faultloop::Run&) { (void)store::dropKey(slot, "Rword", a2); };
  loop.check = [&](const faultloop::Run& run) {
    (void)store::closeHash(slot);  // after a fault, perhaps in the close itself: opened afresh
    slot = store::openHash(path);
    ASSERT_GT(slot, 0);
    std::vector<FrameAddress> run1 = found("Rword"), firsts;
    for (int n = static_cast<int>(run1.size()); n < 10; ++n) EXPECT_FALSE(stored(store::suffixedKey("RWORD", n))) << n;
    for (const FrameAddress& a : run1)
      if (std::find(firsts.begin(), firsts.end(), a) == firsts.end()) firsts.push_back(a);
    EXPECT_TRUE(firsts == before || firsts == after) << run1.size() << " values";
    EXPECT_LE(run1.size(), firsts.size() + 1);
    if (!run.injected) {
      EXPECT_EQ(run1, after);
    }
  };
  std::vector<faultloop::Plan> plans = faultloop::writePlans();
  plans.push_back({platform::FaultOp::write, faultloop::Mode::killed});
  faultloop::run(plans, loop);
}

// A renumbering of a frame's marks holds their values, then settles them; values left held
// by one that never settled are not taken for its own, and other frames' values and the
// frame's own reference (mark 0) are left alone.
TEST_F(KeysTest, HoldAndSettleRenumberOnlyTheirOwnValues) {
  const int32_t f = 500;
  ASSERT_EQ(store::addKey(slot, "Rword", FrameAddress{f, 1}), 0);        // mark 1: deleted
  ASSERT_EQ(store::addKey(slot, "Rword", FrameAddress{f, 0}), 0);        // the frame itself
  ASSERT_EQ(store::addKey(slot, "Rword", FrameAddress{f, 3}), 0);        // mark 3: now 2
  ASSERT_EQ(store::addKey(slot, "Rword", FrameAddress{600, 3}), 0);      // another frame
  ASSERT_EQ(store::addKey(slot, "Hilite 5", FrameAddress{f, 2}), 0);     // mark 2: now 1
  ASSERT_EQ(store::addKey(slot, "Rleft", FrameAddress{f, store::heldMark(2)}), 0);  // left held
  const std::vector<store::MarkRun> runs = {{1, 1, 0}, {2, 3, 1}};
  ASSERT_EQ(store::holdMarks(slot, f, runs, true), 0);
  EXPECT_EQ(found("Rword"), (std::vector<FrameAddress>{{f, store::heldMark(1)}, {f, 0}, {f, store::heldMark(3)}, {600, 3}}));
  EXPECT_EQ(found("Hilite 5"), (std::vector<FrameAddress>{{f, store::heldMark(2)}}));
  EXPECT_EQ(found("Rleft"), (std::vector<FrameAddress>{{f, store::lostMark}}));
  ASSERT_EQ(store::settleMarks(slot, f, runs), 0);
  EXPECT_EQ(found("Rword"), (std::vector<FrameAddress>{{f, 0}, {f, 2}, {600, 3}}));
  EXPECT_EQ(found("Hilite 5"), (std::vector<FrameAddress>{{f, 1}}));
  EXPECT_EQ(found("Rleft"), (std::vector<FrameAddress>{{f, store::lostMark}}));
}

TEST_F(KeysTest, TestAndFindAReferencedFrameName) {
  EXPECT_EQ(tested("Rintro"), "");
  for (const FrameAddress& a : {a2, a3, a4}) ASSERT_EQ(store::addKey(slot, "Rintro", a), 0);
  EXPECT_EQ(tested("Rintro"), "R");
  ASSERT_EQ(store::addKey(slot, "Fintro", a1), 0);
  EXPECT_EQ(tested("Rintro"), "F");  // the frame of that name wins
  EXPECT_EQ(tested("Fintro"), "F");
  EXPECT_EQ(found("RIntro."), (std::vector<FrameAddress>{a1, a2, a3, a4}));
  EXPECT_EQ(found("Fintro"), std::vector<FrameAddress>{a1});

  EXPECT_EQ(tested("Hred"), "");
  ASSERT_EQ(store::addKey(slot, "Hred", a2), 0);
  ASSERT_EQ(store::addKey(slot, "Hred", a3), 0);
  EXPECT_EQ(tested("Hred"), "H");
  EXPECT_EQ(found("Hred"), (std::vector<FrameAddress>{a2, a3}));
  EXPECT_EQ(found("Hblue").size(), 0u);
}

TEST_F(KeysTest, DropOneValuedKeyNeedsItsAddress) {
  ASSERT_EQ(store::addKey(slot, "Fpage", a1), 0);
  EXPECT_EQ(store::dropKey(slot, "Fpage", a2), store::resNoKey);
  EXPECT_EQ(store::dropKey(slot, "Fpage", FrameAddress{a1.offset, -1}), store::resNoKey);
  EXPECT_TRUE(stored("FPAGE"));
  EXPECT_EQ(store::dropKey(slot, "F page", a1), 0);
  EXPECT_FALSE(stored("FPAGE"));
  EXPECT_EQ(store::dropKey(slot, "Fpage", a1), store::resNoKey);
}

TEST_F(KeysTest, RenameMovesTheValueOrLeavesTheOldKey) {
  ASSERT_EQ(store::addKey(slot, "Fold name", a1), 0);
  ASSERT_EQ(store::addKey(slot, "Ftaken", a2), 0);
  EXPECT_EQ(store::renameKey(slot, "|Fold name|Fnew name"), 0);
  FrameAddress v;
  EXPECT_FALSE(stored("FOLDNAME"));
  ASSERT_TRUE(stored("FNEWNAME", &v));
  EXPECT_EQ(v, a1);

  EXPECT_EQ(store::renameKey(slot, "|Fmissing|Fother"), store::resNoKey);
  EXPECT_FALSE(stored("FOTHER"));
  EXPECT_EQ(store::renameKey(slot, "|Fnew name|Ftaken"), store::resKeyPresent);
  ASSERT_TRUE(stored("FNEWNAME", &v));
  EXPECT_EQ(v, a1);
  ASSERT_TRUE(stored("FTAKEN", &v));
  EXPECT_EQ(v, a2);
  EXPECT_EQ(store::renameKey(slot, "|Fnew name|F NEW NAME"), 0);  // the same key
  EXPECT_TRUE(stored("FNEWNAME"));
}

// The first free suffix of a dense run is found in about 2 log2 n probes, at both ends of
// the range as well.
TEST(FirstFreeSuffix, DoublesThenHalves) {
  const int full = store::keySuffixes;
  for (int taken : {0, 1, 2, 3, 4, 5, 1000, 1024, 5000, full - 1, full}) {
    SCOPED_TRACE(taken);
    int probes = 0;
    const int n = store::firstFreeSuffix([&](int k) {
      ++probes;
      EXPECT_GE(k, 0);
      EXPECT_LT(k, full);
      return k < taken;
    });
    EXPECT_EQ(n, taken);
    EXPECT_LE(probes, 2 * std::bit_width(static_cast<unsigned>(taken)) + 1);
  }
}

// 65,536 suffixes, 0000 to FFFF: all are found, the 65,537th add is refused and changes
// nothing. A run written when the limit was 1,024 goes on at 0400.
TEST_F(KeysTest, SuffixesRunOut) {
  ASSERT_TRUE(store::closeHash(slot));
  ASSERT_TRUE(store::createHash(path, store::keySuffixes + 100));
  slot = store::openHash(path);
  ASSERT_GT(slot, 0);
  for (int i = 0; i < 0x400; ++i) store::insertHash(slot, store::suffixedKey("HFULL", i), FrameAddress{i + 1, 0});
  EXPECT_EQ(store::addKey(slot, "Hfull", FrameAddress{0x401, 0}), 0);
  EXPECT_TRUE(stored("HFULL0400"));
  for (int i = 0x401; i < store::keySuffixes; ++i)
    ASSERT_EQ(store::addKey(slot, "Hfull", FrameAddress{i + 1, 0}), 0) << i;
  EXPECT_TRUE(stored("HFULLFFFF"));
  EXPECT_EQ(store::addKey(slot, "Hfull", a1), store::resKeyPresent);
  const std::vector<FrameAddress> hits = found("Hfull");
  ASSERT_EQ(hits.size(), 65536u);
  EXPECT_EQ(hits.back().offset, 65536);
  EXPECT_EQ(hits[0x400].offset, 0x401);
}

// The index keeps 40 characters: a long word keeps its suffix, so its references stay apart.
TEST_F(KeysTest, LongWordsKeepTheirSuffix) {
  const std::string word(50, 'W');
  ASSERT_EQ(store::addKey(slot, "R" + word, a1), 0);
  ASSERT_EQ(store::addKey(slot, "R" + word, a2), 0);
  EXPECT_TRUE(stored("R" + std::string(35, 'W') + "0001"));
  EXPECT_EQ(found("R" + word), (std::vector<FrameAddress>{a1, a2}));
}

// Failures of the index itself come back as the result: a write refused by a read-only file,
// a chain that loops in a damaged one.
TEST_F(KeysTest, IndexFaultsAreTheResult) {
  ASSERT_EQ(store::addKey(slot, "Fkept", a1), 0);
  ASSERT_TRUE(store::closeHash(slot));
  platform::setFault(platform::FaultOp::open, 1, EACCES);  // read/write refused, read-only not
  slot = store::openHash(path);
  platform::clearFaults();
  ASSERT_GT(slot, 0);
  EXPECT_EQ(found("Fkept"), std::vector<FrameAddress>{a1});
  EXPECT_EQ(store::addKey(slot, "Fnew", a2), 5);
  EXPECT_EQ(store::addKey(slot, "Rword", a2), 5);
  EXPECT_EQ(store::dropKey(slot, "Fkept", a1), 5);
  EXPECT_EQ(store::renameKey(slot, "|Fkept|Fother"), 5);
  EXPECT_EQ(found("Fkept"), std::vector<FrameAddress>{a1});
  ASSERT_TRUE(store::closeHash(slot));

  // Every primary bucket full and linked to itself.
  std::vector<uint8_t> bytes(7 * 949, 0);
  for (int n = 0; n < 7; ++n) {
    uint8_t* b = bytes.data() + n * 949;
    b[0] = 7;
    b[4] = static_cast<uint8_t>(n);
    b[8] = 1;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  slot = store::openHash(path);
  ASSERT_GT(slot, 0);
  std::vector<FrameAddress> hits;
  EXPECT_EQ(store::findKeys(slot, "Rword", hits), store::corruptIndex);
  EXPECT_TRUE(hits.empty());
  std::string kind;
  EXPECT_EQ(store::testKey(slot, "Fkept", kind), store::corruptIndex);
  EXPECT_EQ(store::addKey(slot, "Fkept", a1), store::corruptIndex);
  EXPECT_EQ(store::dropKey(slot, "Hred", a1), store::corruptIndex);
}

}  // namespace
