// Hash index: the file layout byte for byte (expected bytes written out from the layout, not
// produced by the module), table sizing, overflow chains, deletes and the gaps they leave,
// slot limits, corrupt files and the order of writes when a chain grows.
#include "store/hashindex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/modules.h"
#include "base/strings.h"
#include "platform/files.h"
#include "store/modules.h"
#include "tests/support/faultloop.h"
#include "tests/support/fixture.h"
#include "textbase/modules.h"

namespace {

using Bytes = std::vector<uint8_t>;
using store::FrameAddress;

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An empty bucket as the layout gives it: table size, next -1, full flag 0, then 20 entries of
// length byte 40, 40 zero key bytes and a zero value.
Bytes emptyBucket(uint8_t tableSize) {
  Bytes b = {tableSize, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  for (int e = 0; e < 20; ++e) {
    b.push_back(0x28);
    b.insert(b.end(), 46, 0x00);
  }
  return b;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
  if (from + n > b.size()) return {};
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// Key "K00" .. "K99".
std::string key(int i) {
  return "K" + std::string(1, static_cast<char>('0' + i / 10)) + static_cast<char>('0' + i % 10);
}

// The hash index over the files it stands on.
constexpr base::ModuleSet indexModules[] = {
    {base::modules, base::modStrings | base::modFiles},
    {store::modules, store::modHash},
};

// Every case runs twice: reading through the mapping, and bucket by bucket through the handle.
class HashIndexTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    base::startModules(indexModules);
    store::setHashMapping(GetParam());
    dir = fixture::tempDir();
    ASSERT_FALSE(dir.empty());
    path = dir + "/test.ndx";
  }
  void TearDown() override {
    platform::clearFaults();
    base::stopModules(indexModules);
    fixture::removeTempDirs();
  }

  // A fresh index for n keys, opened; the slot.
  int made(int32_t n) {
    EXPECT_TRUE(store::createHash(path, n));
    int slot = store::openHash(path);
    EXPECT_GT(slot, 0);
    return slot;
  }

  std::string dir;
  std::string path;
};

TEST(HashTableSize, FollowsTheSieve) {
  struct Case {
    int32_t keys;
    int32_t size;
  } cases[] = {
      {1, 1},        // one bucket: every key in one chain
      {8, 1},        // n = 10, B = 1
      {17, 2},       // n = 21, B = 2
      {50, 5},       // n = 62, B = 4, 4 struck
      {100, 7},      // n = 125, B = 7
      {1000, 67},    // n = 1250, B = 63; 63 to 66 struck
      {521376, 32587},  // B = 32586, the largest accepted
      {521377, 0},   // B = 32587: too large
      {0, 0},
      {-5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(store::tableSize(c.keys), c.size);
  }
  EXPECT_GT(store::tableSize(store::maxExpectedKeys), 0);
  EXPECT_EQ(store::tableSize(store::maxExpectedKeys + 1), 0);
}

TEST_P(HashIndexTest, CreateWritesEmptyPrimaryBuckets) {
  ASSERT_TRUE(store::createHash(path, 100));
  EXPECT_EQ(store::hashStatus(0), 0);
  const Bytes file = readAll(path);
  ASSERT_EQ(file.size(), 7u * 949u);
  for (std::size_t n = 0; n < 7; ++n) EXPECT_EQ(slice(file, n * 949, 949), emptyBucket(7)) << n;

  // Without an extension the file gets ".hsh".
  ASSERT_TRUE(store::createHash(dir + "/plain", 1));
  EXPECT_EQ(readAll(dir + "/plain.hsh"), emptyBucket(1));
}

TEST_P(HashIndexTest, CreateRefusesBadCounts) {
  for (int32_t n : {0, -1, 521377}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(store::createHash(path, n));
    EXPECT_EQ(store::hashStatus(0), 1);
    EXPECT_FALSE(base::fileExists(path));
  }
}

TEST_P(HashIndexTest, EntryBytesAndHomeBucket) {
  const int slot = made(100);  // S = 7
  // "A": 65 << 1 = 130, 130 mod 7 = 4.
  store::insertHash(slot, "A", FrameAddress{0x12345678, -2});
  EXPECT_EQ(store::hashStatus(slot), 0);
  // "ABCDEFGH": 130 + 264 + 536 + 1088 + 2208 + 4480 + 71 + 144 = 8921, mod 7 = 3.
  store::insertHash(slot, "ABCDEFGH", FrameAddress{32, 0});
  EXPECT_EQ(store::hashStatus(slot), 0);

  const Bytes file = readAll(path);
  Bytes entryA = {0x28, 'A'};
  entryA.insert(entryA.end(), 39, 0x00);
  entryA.insert(entryA.end(), {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF});
  EXPECT_EQ(slice(file, 4 * 949 + 9, 47), entryA);
  Bytes entryH = {0x28, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  entryH.insert(entryH.end(), 32, 0x00);
  entryH.insert(entryH.end(), {0x20, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(slice(file, 3 * 949 + 9, 47), entryH);
  // The rest of both buckets is untouched.
  EXPECT_EQ(slice(file, 4 * 949, 9), slice(emptyBucket(7), 0, 9));
  EXPECT_EQ(slice(file, 4 * 949 + 56, 893), slice(emptyBucket(7), 56, 893));

  EXPECT_EQ(store::lookupHash(slot, "A"), (FrameAddress{0x12345678, -2}));
  EXPECT_EQ(store::hashStatus(slot), 0);
  EXPECT_EQ(store::foundBucket(slot), 4);
  EXPECT_EQ(store::foundEntry(slot), 1);
  store::lookupHash(slot, "ABCDEFGH");
  EXPECT_EQ(store::foundBucket(slot), 3);
}

// Every position of the key weighs in, bytes above 127 too, and nothing after the 40th: the
// home bucket of keys of every length, against the sum worked out here byte by byte.
TEST_P(HashIndexTest, HomeBucketOfKeysOfEveryLength) {
  const int slot = made(10000);
  const auto size = static_cast<uint32_t>(store::tableSize(10000));
  for (int length = 1; length <= 42; ++length) {
    std::string key;
    for (int i = 0; i < length; ++i) key += static_cast<char>((i * 37 + length * 11) % 255 + 1);
    uint32_t sum = 0;
    for (int i = 1; i <= std::min(length, 40); ++i) sum += static_cast<uint32_t>(static_cast<uint8_t>(key[i - 1])) << (i % 7);
    SCOPED_TRACE(length);
    store::insertHash(slot, key, FrameAddress{length, 0});
    EXPECT_EQ(store::lookupHash(slot, key), (FrameAddress{length, 0}));
    EXPECT_EQ(store::foundBucket(slot), static_cast<int32_t>(sum % size));
  }
}

TEST_P(HashIndexTest, KeysArePaddedCutAndCaseSensitive) {
  const int slot = made(100);
  const std::string forty(40, 'X');
  store::insertHash(slot, forty + "1", FrameAddress{100, 1});
  EXPECT_EQ(store::hashStatus(slot), 0);
  EXPECT_EQ(store::lookupHash(slot, forty + "2"), (FrameAddress{100, 1}));
  EXPECT_EQ(store::hashStatus(slot), 0);
  store::insertHash(slot, forty, FrameAddress{200, 0});  // the same 40 characters
  EXPECT_EQ(store::hashStatus(slot), 1);
  EXPECT_EQ(store::lookupHash(slot, forty), (FrameAddress{100, 1}));

  store::lookupHash(slot, std::string(40, 'x'));
  EXPECT_EQ(store::hashStatus(slot), 1);
  // A key with trailing zero bytes is the same key.
  store::insertHash(slot, "Key", FrameAddress{300, 0});
  EXPECT_EQ(store::lookupHash(slot, std::string("Key\0\0", 5)), (FrameAddress{300, 0}));
  // The empty key would match every empty entry: never stored, never found.
  store::insertHash(slot, "", FrameAddress{400, 0});
  EXPECT_EQ(store::hashStatus(slot), 1);
  EXPECT_EQ(store::lookupHash(slot, ""), FrameAddress{});
  EXPECT_EQ(store::hashStatus(slot), 1);
}

TEST_P(HashIndexTest, DeleteRemovesOnlyPresentKeys) {
  const int slot = made(100);
  store::insertHash(slot, "one", FrameAddress{1, 0});
  store::deleteHash(slot, "two");
  EXPECT_EQ(store::hashStatus(slot), 1);
  store::deleteHash(slot, "one");
  EXPECT_EQ(store::hashStatus(slot), 0);
  store::lookupHash(slot, "one");
  EXPECT_EQ(store::hashStatus(slot), 1);
  for (std::size_t n = 0; n < 7; ++n) EXPECT_EQ(slice(readAll(path), n * 949, 949), emptyBucket(7));
}

// With one primary bucket every key shares a chain: the 21st goes to a new overflow bucket
// numbered by the old file length; deleting from the full bucket leaves a gap that the next
// insert takes, while lookups still follow the chain.
TEST_P(HashIndexTest, OverflowChainAndGapReuse) {
  base::setCommitOn(false);
  const int slot = made(1);
  for (int i = 0; i < 21; ++i) {
    store::insertHash(slot, key(i), FrameAddress{1000 + i, static_cast<int16_t>(i)});
    ASSERT_EQ(store::hashStatus(slot), 0) << i;
  }
  Bytes file = readAll(path);
  ASSERT_EQ(file.size(), 2u * 949u);
  EXPECT_EQ(slice(file, 0, 9), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 1}));  // next 1, full
  EXPECT_EQ(slice(file, 949, 9), (Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
  Bytes k20 = {0x28, 'K', '2', '0'};
  k20.insert(k20.end(), 37, 0);
  k20.insert(k20.end(), {0xFC, 0x03, 0, 0, 20, 0});
  EXPECT_EQ(slice(file, 949 + 9, 47), k20);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(store::lookupHash(slot, key(i)), (FrameAddress{1000 + i, static_cast<int16_t>(i)}));
  }
  EXPECT_EQ(store::foundBucket(slot), 1);
  EXPECT_EQ(store::foundEntry(slot), 1);

  store::deleteHash(slot, key(4));
  ASSERT_EQ(store::hashStatus(slot), 0);
  file = readAll(path);
  EXPECT_EQ(file[8], 1);  // the full flag stays
  EXPECT_EQ(slice(file, 9 + 4 * 47, 4), (Bytes{0x28, 'K', '0', '5'}));    // entries moved down
  EXPECT_EQ(slice(file, 9 + 18 * 47, 4), (Bytes{0x28, 'K', '1', '9'}));
  EXPECT_EQ(slice(file, 9 + 19 * 47, 47), slice(emptyBucket(1), 9, 47));  // entry 20 empty
  EXPECT_EQ(store::lookupHash(slot, key(20)).offset, 1020);  // still reached

  store::insertHash(slot, "NEW", FrameAddress{7, 7});
  ASSERT_EQ(store::hashStatus(slot), 0);
  store::lookupHash(slot, "NEW");
  EXPECT_EQ(store::foundBucket(slot), 0);
  EXPECT_EQ(store::foundEntry(slot), 20);
  EXPECT_EQ(readAll(path).size(), 2u * 949u);  // no bucket added
}

TEST_P(HashIndexTest, NinthOpenFailsAndIsReportedOnce) {
  ASSERT_TRUE(store::createHash(path, 10));
  int slots[8];
  for (int i = 0; i < 8; ++i) {
    slots[i] = store::openHash(path);
    ASSERT_EQ(slots[i], i + 1);
  }
  EXPECT_EQ(store::openHash(path), -1);
  EXPECT_EQ(store::hashStatus(1), 1);  // the sticky flag, once
  EXPECT_EQ(store::hashStatus(1), 0);
  EXPECT_TRUE(store::closeHash(slots[3]));
  EXPECT_EQ(store::openHash(path), 4);  // the freed slot is taken again
  EXPECT_EQ(store::openHash(dir + "/missing.ndx"), -1);
}

TEST_P(HashIndexTest, CorruptFilesDoNotOpen) {
  ASSERT_TRUE(store::createHash(path, 1));
  const Bytes good = readAll(path);
  auto withSize = [&](Bytes b, std::initializer_list<uint8_t> size) {
    std::copy(size.begin(), size.end(), b.begin());
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"table size 0", withSize(good, {0, 0, 0, 0})},
      {"table size -1", withSize(good, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"table size 2 in one bucket", withSize(good, {2, 0, 0, 0})},
      {"table size 2^31-1", withSize(good, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"table size 65537", withSize(good, {1, 0, 1, 0})},
      {"truncated bucket", slice(good, 0, 500)},
      {"empty file", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(path, c.bytes);
    EXPECT_EQ(store::openHash(path), -1);
    EXPECT_EQ(store::hashStatus(1), 1);
  }
}

TEST_P(HashIndexTest, BrokenChainsGiveAFault) {
  ASSERT_TRUE(store::createHash(path, 1));
  Bytes one = readAll(path);
  one[8] = 1;  // full: lookups follow the next-bucket number
  auto linked = [](Bytes b, int32_t next) {
    b[4] = static_cast<uint8_t>(next);
    b[5] = static_cast<uint8_t>(next >> 8);
    b[6] = static_cast<uint8_t>(next >> 16);
    b[7] = static_cast<uint8_t>(next >> 24);
    return b;
  };
  Bytes twoLoop = linked(one, 1);
  const Bytes second = linked(one, 0);
  twoLoop.insert(twoLoop.end(), second.begin(), second.end());
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"bucket links to itself", linked(one, 0)},
      {"two buckets link to each other", twoLoop},
      {"link past the end", linked(one, 5)},
      {"negative link", linked(one, -7)},
      {"link to a bucket cut short", [&] {
         Bytes b = linked(one, 1);
         b.insert(b.end(), 300, 0);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(path, c.bytes);
    const int slot = store::openHash(path);
    ASSERT_GT(slot, 0);
    store::lookupHash(slot, "absent");
    EXPECT_EQ(store::hashStatus(slot), 1);
    EXPECT_EQ(store::hashFault(slot), store::corruptIndex);
    store::insertHash(slot, "absent", FrameAddress{1, 0});
    EXPECT_EQ(store::hashStatus(slot), 1);
    EXPECT_EQ(store::hashFault(slot), store::corruptIndex);
    store::deleteHash(slot, "absent");
    EXPECT_EQ(store::hashStatus(slot), 1);
    EXPECT_TRUE(store::closeHash(slot));
    EXPECT_EQ(readAll(path), c.bytes);  // nothing was written
  }
}

// A crash once left a bucket cut short at the end of the file: the next overflow bucket
// takes its place instead of being appended behind it at an offset no bucket number names.
TEST_P(HashIndexTest, OverflowReplacesAPartialLastBucket) {
  base::setCommitOn(false);
  int slot = made(1);
  for (int i = 0; i < 20; ++i) store::insertHash(slot, key(i), FrameAddress{i + 1, 0});
  ASSERT_TRUE(store::closeHash(slot));
  Bytes b = readAll(path);
  b.insert(b.end(), 500, 0xAA);
  writeAll(path, b);
  slot = store::openHash(path);
  ASSERT_GT(slot, 0);
  store::insertHash(slot, key(20), FrameAddress{21, 0});
  ASSERT_EQ(store::hashStatus(slot), 0);
  const Bytes file = readAll(path);
  ASSERT_EQ(file.size(), 2u * 949u);
  EXPECT_EQ(slice(file, 4, 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(store::lookupHash(slot, key(20)).offset, 21);
}

// A bucket with all 20 entries used but no full flag (another writer's slip): the key that
// overflows is linked so that lookups reach it.
TEST_P(HashIndexTest, OverflowFromABucketWithoutItsFullFlag) {
  base::setCommitOn(false);
  int slot = made(1);
  for (int i = 0; i < 20; ++i) store::insertHash(slot, key(i), FrameAddress{i + 1, 0});
  ASSERT_TRUE(store::closeHash(slot));
  Bytes b = readAll(path);
  b[8] = 0;
  writeAll(path, b);
  slot = store::openHash(path);
  ASSERT_GT(slot, 0);
  store::insertHash(slot, key(20), FrameAddress{21, 0});
  ASSERT_EQ(store::hashStatus(slot), 0);
  EXPECT_EQ(store::lookupHash(slot, key(20)).offset, 21);
  EXPECT_EQ(readAll(path)[8], 1);

  // Same slip with a link already there: lookups stop at the bucket, so the new key must not
  // go down the link into bucket 1 but into a bucket that the lookups will reach.
  ASSERT_TRUE(store::closeHash(slot));
  b = readAll(path);
  b[8] = 0;
  writeAll(path, b);
  slot = store::openHash(path);
  store::insertHash(slot, "NEW", FrameAddress{22, 0});
  ASSERT_EQ(store::hashStatus(slot), 0);
  EXPECT_EQ(store::lookupHash(slot, "NEW").offset, 22);
}

// A second reader of the same file sees every change at once, including the buckets that
// were appended after it opened.
TEST_P(HashIndexTest, AnotherReaderSeesChangesAndGrowth) {
  base::setCommitOn(false);
  const int writer = made(1);
  const int reader = store::openHash(path);
  ASSERT_GT(reader, 0);
  for (int i = 0; i < 45; ++i) {
    store::insertHash(writer, key(i), FrameAddress{i + 1, 0});
    ASSERT_EQ(store::hashStatus(writer), 0);
    EXPECT_EQ(store::lookupHash(reader, key(i)).offset, i + 1) << i;
  }
  EXPECT_EQ(readAll(path).size(), 3u * 949u);
  store::deleteHash(reader, key(44));
  EXPECT_EQ(store::hashStatus(reader), 0);
  store::lookupHash(writer, key(44));
  EXPECT_EQ(store::hashStatus(writer), 1);
}

TEST_P(HashIndexTest, ReadOnlyFileAnswersLookupsAndRefusesChanges) {
  int slot = made(10);
  store::insertHash(slot, "kept", FrameAddress{5, 0});
  ASSERT_TRUE(store::closeHash(slot));
  // The read/write open fails, the read-only one succeeds.
  platform::setFault(platform::FaultOp::open, 1, EACCES);
  slot = store::openHash(path);
  platform::clearFaults();
  ASSERT_GT(slot, 0);
  EXPECT_EQ(store::lookupHash(slot, "kept").offset, 5);
  const Bytes before = readAll(path);
  store::insertHash(slot, "new", FrameAddress{6, 0});
  EXPECT_EQ(store::hashStatus(slot), 1);
  EXPECT_EQ(store::hashFault(slot), 5);
  store::deleteHash(slot, "kept");
  EXPECT_EQ(store::hashStatus(slot), 1);
  EXPECT_EQ(readAll(path), before);
}

// Every write of an insert that grows a chain is failed in turn. Afterwards the file always
// opens, keeps every earlier key and has no link past its end: the new bucket is appended
// before it is linked.
TEST_P(HashIndexTest, FailedWritesNeverLeaveABrokenChain) {
  base::setCommitOn(false);
  int slot = made(1);
  for (int i = 0; i < 20; ++i) store::insertHash(slot, key(i), FrameAddress{i + 1, 0});
  ASSERT_TRUE(store::closeHash(slot));
  const Bytes full = readAll(path);
  faultloop::Loop loop;
  loop.textbase = dir + "/test";
  loop.indexOnly = true;
  loop.prepare = [&](const faultloop::Run&) {
    writeAll(path, full);
    slot = store::openHash(path);
    ASSERT_GT(slot, 0);
  };
  loop.body = [&](const faultloop::Run&) { store::insertHash(slot, key(20), FrameAddress{21, 0}); };
  loop.check = [&](const faultloop::Run& run) {
    if (run.injected) {
      EXPECT_EQ(store::hashStatus(slot), 1);
      EXPECT_EQ(store::hashFault(slot), 20);  // disk full
    }
    ASSERT_TRUE(store::closeHash(slot));
    const Bytes after = readAll(path);
    if (run.nth == 2) {  // the link failed: the new bucket is there, unlinked
      EXPECT_EQ(after.size(), 2u * 949u);
      EXPECT_EQ(slice(after, 4, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    }
    slot = store::openHash(path);
    ASSERT_GT(slot, 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(store::lookupHash(slot, key(i)).offset, i + 1);
    store::lookupHash(slot, key(20));
    EXPECT_EQ(store::hashFault(slot), 0);
    EXPECT_EQ(store::hashStatus(slot) == 0, !run.injected);
    ASSERT_TRUE(store::closeHash(slot));
  };
  faultloop::run({{platform::FaultOp::write, faultloop::Mode::failOnce}}, loop);
}

// A change whose bucket write stops half way (as on a full disk) leaves the bucket as it was:
// a delete's shift cut off in the middle would pair keys with their neighbours' values.
TEST_P(HashIndexTest, AWriteCutShortLeavesTheBucketAsItWas) {
  int slot = made(1);
  for (int i = 0; i < 20; ++i) store::insertHash(slot, key(i), FrameAddress{i + 1, 0});
  const Bytes before = readAll(path);
  for (bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "delete" : "replace");
    platform::setFault(platform::FaultOp::write, 1, 0, false, true);
    if (remove) {
      store::deleteHash(slot, key(3));
    } else {
      store::replaceHash(slot, key(3), FrameAddress{99, 9});
    }
    EXPECT_EQ(platform::faultsInjected(), 1);
    platform::clearFaults();
    EXPECT_EQ(store::hashStatus(slot), 1);
    EXPECT_EQ(readAll(path), before);
  }
}

// An index built in memory is the file that inserting the same keys one by one makes: the
// same buckets, overflow numbers and links, and the same refusals.
TEST_P(HashIndexTest, BuildInMemoryWritesWhatInsertsWrite) {
  struct Case {
    const char* what;
    int32_t expected;           // the count the table is sized for
    std::vector<std::string> keys;
  };
  std::vector<std::string> crowd;  // one home bucket: chains of 4 buckets
  for (int i = 0; i < 70; ++i) crowd.push_back(key(i));
  std::vector<std::string> mixed;  // repeats, keys equal in their first 40 bytes, the empty key
  for (int i = 0; i < 300; ++i) mixed.push_back("RWORD" + base::hexText(i % 250, 4));
  mixed.push_back(std::string(40, 'L') + "one");
  mixed.push_back(std::string(40, 'L') + "two");
  mixed.push_back("");
  for (int i = 0; i < 90; ++i) mixed.push_back("F" + std::to_string(i * 7919 % 1000));
  const Case cases[] = {
      {"one bucket", 1, crowd},
      {"sized table", 400, mixed},
      {"table too small", 20, mixed},
  };
  base::setCommitOn(false);  // thousands of single inserts need no disk syncs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int slot = made(c.expected);
    ASSERT_TRUE(store::startHashBuild(c.expected));
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      FrameAddress a{static_cast<int32_t>(100 + i), static_cast<int16_t>(i % 7)};
      store::insertHash(slot, c.keys[i], a);
      const bool inserted = store::hashStatus(slot) == 0;
      const store::BuildResult r = store::buildHashKey(c.keys[i], a);
      EXPECT_EQ(r == store::BuildResult::added, inserted) << i;
    }
    ASSERT_TRUE(store::closeHash(slot));
    ASSERT_TRUE(store::writeHashBuild(dir + "/built.ndx"));
    EXPECT_TRUE(readAll(dir + "/built.ndx") == readAll(path));
  }
  EXPECT_FALSE(store::startHashBuild(store::maxExpectedKeys + 1));

  // A write that fails is reported with its file status.
  ASSERT_TRUE(store::startHashBuild(1));
  EXPECT_EQ(store::buildHashKey("K1", FrameAddress{32, 0}), store::BuildResult::added);
  platform::setFault(platform::FaultOp::write, 1, ENOSPC, false);
  EXPECT_FALSE(store::writeHashBuild(dir + "/full.ndx"));
  platform::clearFaults();
  EXPECT_EQ(store::hashFault(0), 20);
}

INSTANTIATE_TEST_SUITE_P(Reads, HashIndexTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "mapped" : "read";
                         });

}  // namespace
