// The hash index: bucket files, their lookups and the changes made to them.
//
// Invariants kept on every file this module writes:
// - every bucket is exactly 949 bytes at n * 949 and carries the table size;
// - inside a bucket the used entries come first (an insert takes the first empty entry, a
//   delete moves the entries after the deleted one down), so the full flag, not the presence
//   of gaps, tells whether a chain goes on: a bucket that once filled up keeps sending
//   lookups on to its overflow bucket;
// - a new overflow bucket is appended (and committed) before the bucket that links to it is
//   rewritten, so that a crash between the two writes leaves an unlinked bucket at the end of
//   the file, never a link that points past it.
// Nothing read from a file is trusted: bucket numbers are checked against the file's size
// and a chain walk stops after as many buckets as the file holds.
#include "store/hashindex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/files.h"
#include "platform/files.h"

namespace store {

namespace {

using Bucket = std::array<uint8_t, bucketBytes>;
using PaddedKey = std::array<uint8_t, hashKeyLength>;

constexpr int32_t sieveLimit = 32587;  // a prime: the table-size search ends inside the sieve
constexpr int32_t lastBucketNumber = INT32_MAX / bucketBytes - 1;  // offsets stay 32-bit
constexpr int32_t nextNone = -1;          // next-bucket number at the end of a chain
constexpr int32_t createChunk = 64;       // buckets written by one write during create

struct HashSlot {
  uint8_t status = 1;           // result of the last operation: 0 success or found, 1 not
  int32_t tableSize = -1;       // S, the number of primary buckets; -1 while the slot is free
  int32_t bufferBucket = -1;    // the bucket whose bytes are in buffer, -1 for none
  int32_t foundBucket = -1;     // where the last lookup found its key (-1: it did not)
  int foundEntry = -1;          //   and the entry there, 1 to 20
  int32_t emptyBucket = -1;     // the first empty entry the last lookup met (-1: none)
  int emptyEntry = -1;          //   and its entry number, 1 to 20
  int32_t lastBucket = -1;      // the bucket at which the last lookup's walk ended
  Bucket buffer{};              // the bucket being changed (or read, without a mapping)
  int handle = -1;              // the index file, -1 while closed
  bool readOnly = false;        // the file opened for reading only
  bool mapped = false;          // reads go through map (else through the handle)
  int16_t fault = 0;            // first failed file step of the last operation, or corruptIndex
  platform::Mapping map;        // the whole file, read-only and shared
  bool batched = false;         // in-place changes are committed by endHashBatch, not each
  bool unsynced = false;        //   and one of them has not been committed yet
};

// An index being built in memory (startHashBuild to writeHashBuild). Without deletes the
// used entries of a chain fill it front to back, so the first empty entry an insert into the
// file would find is always in the last bucket of its chain: tail names that bucket, and a
// full tail gets a new overflow bucket numbered as the file's next one.
struct HashBuild {
  bool open = false;            // a build is under way
  int32_t tableSize = 0;        // S of the index being built
  std::vector<uint8_t> bytes;   // every bucket as the file will hold it, primary ones first
  std::vector<int32_t> tail;    // per primary bucket: the last bucket of its chain
  std::vector<uint8_t> used;    // per bucket: entries in use (always the first ones)
  std::vector<uint64_t> set;    // open addressing over the stored keys: bucket * 20 + entry
                                // + 1 in the low 32 bits, 0 for a free place, and the high
                                // 32 bits of the key's set hash above (so that most probes
                                // need no look at the key); its size is a power of two
  int32_t keys = 0;             // keys stored
};

struct HashState {
  std::array<HashSlot, hashSlots + 1> slots;  // 0: scratch for create; 1..8: open indexes
  HashBuild build;                            // the index being built in memory, if any
  bool sticky = false;                        // a full slot table or a failed create, not
                                              // yet reported by hashStatus
  PaddedKey emptyKey{};                       // the 40 zero bytes of an empty entry's key
  bool mapping = true;                        // open maps the file (else reads buckets)
  int16_t openFault = 0;                      // why the last openHash failed (0: it did not)
};

HashState state;

uint8_t* entryAt(uint8_t* bucket, int e) { return bucket + bucketEntriesAt + e * entryBytes; }
const uint8_t* entryAt(const uint8_t* bucket, int e) { return bucket + bucketEntriesAt + e * entryBytes; }

PaddedKey padKey(std::string_view key) {
  PaddedKey k{};
  const std::size_t n = std::min<std::size_t>(key.size(), hashKeyLength);
  std::memcpy(k.data(), key.data(), n);
  return k;
}

// The sum of the key's bytes, each shifted left by its position (from 1) mod 7; the zero
// padding adds nothing. The weights repeat every 7 bytes, so the key is summed as six 7-byte
// pieces, two 16-bit lanes of a word per byte place (no lane exceeds 6 * 255), and the seven
// sums are weighted at the end: a dozen word operations instead of 40 byte steps.
uint32_t hashKey(const PaddedKey& k) {
  static_assert(std::endian::native == std::endian::little && hashKeyLength == 40);
  constexpr uint64_t lanes = 0x00FF00FF00FF00FFull;
  auto word = [&](std::size_t at) {
    uint64_t w;
    std::memcpy(&w, k.data() + at, sizeof w);
    return w;
  };
  constexpr uint64_t sevenBytes = 0x00FFFFFFFFFFFFFFull;
  uint64_t even = 0, odd = 0;  // byte places 0, 2, 4, 6 and 1, 3, 5 of the pieces
  auto add = [&](uint64_t piece) {
    even += piece & lanes;
    odd += (piece >> 8) & lanes;
  };
  add(word(0) & sevenBytes);
  add(word(7) & sevenBytes);
  add(word(14) & sevenBytes);
  add(word(21) & sevenBytes);
  add(word(28) & sevenBytes);
  add(word(32) >> 24);  // bytes 35 to 39
  auto lane = [](uint64_t v, int n) { return static_cast<uint32_t>(v >> (16 * n) & 0xFFFF); };
  return (lane(even, 0) << 1) + (lane(odd, 0) << 2) + (lane(even, 1) << 3) + (lane(odd, 1) << 4) +
         (lane(even, 2) << 5) + (lane(odd, 2) << 6) + lane(even, 3);
}

// A key made ready for a walk once: padded, hashed, and the 8 bytes that end it, which decide
// most comparisons with one load (keys of one kind share their first characters; suffixes and
// numbers come at the end).
struct Probe {
  PaddedKey key{};
  bool empty = true;      // the empty key: never stored, never found
  uint32_t hash = 0;
  std::size_t tail = 0;   // where the 8 bytes start
  uint64_t window = 0;    // the 8 bytes
};

Probe makeProbe(std::string_view key) {
  Probe p;
  std::size_t length = std::min<std::size_t>(key.size(), hashKeyLength);
  std::memcpy(p.key.data(), key.data(), length);
  while (length > 0 && p.key[length - 1] == 0) --length;  // a key's own zero bytes pad it too
  p.empty = length == 0;
  p.hash = hashKey(p.key);
  p.tail = length < 8 ? 0 : length - 8;
  std::memcpy(&p.window, p.key.data() + p.tail, sizeof p.window);
  return p;
}

bool isEmptyKey(const uint8_t* key) {
  return std::memcmp(key, state.emptyKey.data(), hashKeyLength) == 0;
}

Bucket freshBucket(int32_t tableSize) {
  Bucket b{};
  put32(b.data(), tableSize);
  put32(b.data() + bucketNextAt, nextNone);
  for (int e = 0; e < entriesPerBucket; ++e) entryAt(b.data(), e)[0] = hashKeyLength;
  return b;
}

std::string withExtension(std::string_view name) {
  std::string path(name);
  if (base::extensionOf(path).empty()) path += ".hsh";
  return path;
}

HashSlot* openSlot(int slot) {
  if (slot < 1 || slot > hashSlots) return nullptr;
  HashSlot& s = state.slots[static_cast<std::size_t>(slot)];
  return s.tableSize > 0 ? &s : nullptr;
}

void noteFault(HashSlot& s, int16_t code) {
  if (s.fault == 0) s.fault = code;
}

// Keeps the file status of the step just done when it failed; true when it succeeded.
bool stepDone(HashSlot& s) {
  const int16_t st = base::fileStatus();
  if (st == 0) return true;
  noteFault(s, st);
  return false;
}

// Whole buckets the file holds now (as far as the reader can see it).
int64_t bucketsHeld(HashSlot& s) {
  if (s.mapped) return s.map.size / bucketBytes;
  const int32_t size = base::fileSize(s.handle);
  return size < 0 ? 0 : size / bucketBytes;
}

// The bytes of bucket n, or nullptr when the file holds no such bucket. Through the mapping
// (followed to the file's new size when n lies beyond it), or read into the buffer.
const uint8_t* bucketAt(HashSlot& s, int32_t n) {
  if (n < 0 || n > lastBucketNumber) return nullptr;
  const int64_t start = static_cast<int64_t>(n) * bucketBytes;
  if (s.mapped) {
    if (start + bucketBytes <= s.map.size) return s.map.data + start;
    if (platform::remapHandle(s.handle, s.map) == 0 && s.map.data != nullptr) {
      return start + bucketBytes <= s.map.size ? s.map.data + start : nullptr;
    }
    s.mapped = false;  // the mapping could not follow; read through the handle from now on
  }
  const int32_t got = base::readBlockAt(s.handle, static_cast<int32_t>(start), s.buffer);
  if (got != bucketBytes) {
    s.bufferBucket = -1;
    return nullptr;
  }
  s.bufferBucket = n;
  return s.buffer.data();
}

// Brings bucket n into the buffer for a change; false (fault set) when the file lacks it.
bool loadBucket(HashSlot& s, int32_t n) {
  const uint8_t* p = bucketAt(s, n);
  if (p == nullptr) {
    noteFault(s, corruptIndex);
    return false;
  }
  if (p != s.buffer.data()) std::memcpy(s.buffer.data(), p, bucketBytes);
  s.bufferBucket = n;
  return true;
}

// Writes bucket n. A write that stops part way (a full disk may take half of it) would leave
// the bucket half new and half old, and after a delete's shift that pairs a key with its
// neighbour's value: the bytes the bucket held are put back.
bool writeBucket(HashSlot& s, int32_t n, std::span<const uint8_t> bytes) {
  Bucket old{};
  const int64_t start = static_cast<int64_t>(n) * bucketBytes;
  bool held = false;
  if (s.mapped && start + bucketBytes <= s.map.size) {
    std::memcpy(old.data(), s.map.data + start, bucketBytes);
    held = true;
  } else {
    held = base::readBlockAt(s.handle, n * bucketBytes, old) == bucketBytes;
  }
  base::seekFile(s.handle, 0, n * bucketBytes);
  if (!stepDone(s)) return false;
  base::writeBlock(s.handle, bytes);
  if (stepDone(s)) return true;
  if (held) {
    base::seekFile(s.handle, 0, n * bucketBytes);
    base::writeBlock(s.handle, old);
  }
  return false;
}

// Writes the file's changes through to the disk.
bool sync(HashSlot& s) {
  base::commitFile(s.handle);
  return stepDone(s);
}

// The commit after a change: at once, or inside a batch at its end.
bool commit(HashSlot& s) {
  if (!s.batched) return sync(s);
  s.unsynced = true;
  return true;
}

// Walks the key's chain from its home bucket. Records the hit, the bucket where the walk
// ended and, with recordEmpty (inserts need it, plain lookups do not), the first empty entry
// met; a broken chain sets the fault corruptIndex. The entry hit (valid until the next read
// of the file), or nullptr.
template <bool recordEmpty>
const uint8_t* findKey(HashSlot& s, const Probe& p) {
  s.foundBucket = -1;
  s.foundEntry = -1;
  s.emptyBucket = -1;
  s.emptyEntry = -1;
  s.lastBucket = -1;
  int32_t n = static_cast<int32_t>(p.hash % static_cast<uint32_t>(s.tableSize));
  for (int64_t visited = 0;; ++visited) {
    const uint8_t* b = bucketAt(s, n);
    // A chain longer than the file's bucket count loops.
    if (b == nullptr || visited >= bucketsHeld(s)) {
      noteFault(s, corruptIndex);
      return nullptr;
    }
    s.lastBucket = n;
    // Ask for every cache line of the bucket at once, so that the misses overlap instead of
    // following one another down the entries.
    for (int32_t line = 0; line < bucketBytes; line += 64) __builtin_prefetch(b + line);
    for (int e = 0; e < entriesPerBucket; ++e) {
      const uint8_t* key = entryAt(b, e) + entryKeyAt;
      uint64_t window = 0;
      std::memcpy(&window, key + p.tail, sizeof window);
      if (window == p.window && std::memcmp(key, p.key.data(), hashKeyLength) == 0) {
        s.foundBucket = n;
        s.foundEntry = e + 1;
        return key - 1;
      }
      if (recordEmpty && key[0] == 0 && s.emptyBucket < 0 && isEmptyKey(key)) {
        s.emptyBucket = n;
        s.emptyEntry = e + 1;
      }
    }
    if (b[bucketFullAt] == 0) return nullptr;
    const int32_t next = get32(b + bucketNextAt);
    if (next == nextNone) return nullptr;
    n = next;
  }
}

// Appends an empty overflow bucket and links the bucket in the buffer (the end of a chain)
// to it; the new bucket becomes the buffer's. Its number, or -1 (fault set) on failure.
int32_t appendOverflow(HashSlot& s) {
  const int32_t last = s.bufferBucket;
  const int32_t size = base::fileSize(s.handle);
  if (size < 0 || last < 0) {
    noteFault(s, size < 0 ? base::fileStatus() : corruptIndex);
    return -1;
  }
  // A bucket cut short by a crash at the end of the file is unlinked: the new one replaces it.
  const int32_t n = size / bucketBytes;
  if (n > lastBucketNumber) {
    noteFault(s, platform::dosDiskFull);
    return -1;
  }
  // The new bucket is on the disk before the link to it, also inside a batch.
  const Bucket fresh = freshBucket(s.tableSize);
  if (!writeBucket(s, n, fresh) || !sync(s)) return -1;
  put32(s.buffer.data() + bucketNextAt, n);
  s.buffer[bucketFullAt] = 1;  // it is full, or it would not need an overflow; lookups must go on
  if (!writeBucket(s, last, s.buffer) || !sync(s)) return -1;
  s.buffer = fresh;
  s.bufferBucket = n;
  return n;
}

int firstEmpty(const Bucket& b) {
  for (int e = 0; e < entriesPerBucket; ++e)
    if (isEmptyKey(entryAt(b.data(), e) + entryKeyAt)) return e;
  return -1;
}

void resetSlot(HashSlot& s) {
  platform::unmapHandle(s.map);
  s = HashSlot{};
}

// Where a key starts looking in the build's set: the format's own hash crowds similar keys
// into neighbouring values, so the set mixes all 40 bytes instead.
std::size_t setHome(const PaddedKey& k) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < hashKeyLength; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, k.data() + i, sizeof w);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return static_cast<std::size_t>(h);
}

const uint8_t* builtKey(const HashBuild& b, uint64_t entry) {
  const auto p = static_cast<uint32_t>(entry) - 1;
  return entryAt(b.bytes.data() + static_cast<std::size_t>(p / entriesPerBucket) * bucketBytes,
                 static_cast<int>(p % entriesPerBucket)) + 1;
}

// Doubles the set and places every stored key again.
void growBuildSet(HashBuild& b) {
  std::vector<uint64_t> old = std::move(b.set);
  b.set.assign(old.size() * 2, 0);
  const std::size_t mask = b.set.size() - 1;
  for (uint64_t entry : old) {
    if (entry == 0) continue;
    std::size_t i = setHome(padKey(std::string_view(reinterpret_cast<const char*>(builtKey(b, entry)),
                                                    hashKeyLength))) & mask;
    while (b.set[i] != 0) i = (i + 1) & mask;
    b.set[i] = entry;
  }
}

}  // namespace

void initHash() {
  for (HashSlot& s : state.slots) s = HashSlot{};
  state.build = HashBuild{};
  state.sticky = false;
  state.emptyKey.fill(0);
  state.mapping = true;
}

void resetHash() {
  for (int i = 1; i <= hashSlots; ++i)
    if (openSlot(i) != nullptr) (void)closeHash(i);  // the slot goes, whatever the close says
  for (HashSlot& s : state.slots) resetSlot(s);
  state.build = HashBuild{};
  state.sticky = false;
  state.mapping = true;
}

int32_t tableSize(int32_t expectedKeys) {
  if (expectedKeys <= 0) return 0;
  const int64_t n = static_cast<int64_t>(expectedKeys) + expectedKeys / 4;
  const int64_t buckets64 = (n + entriesPerBucket - 1) / entriesPerBucket;
  if (buckets64 > maxBuckets) return 0;
  const auto b = static_cast<int32_t>(buckets64);
  // Integer square root by the iteration the files were always sized with.
  int32_t x = b / 2 + 1, y = 0;
  do {
    y = x;
    x = (b / y + y) / 2;
  } while (std::abs(x - y) >= 2);
  std::vector<uint8_t> candidate(static_cast<std::size_t>(sieveLimit) + 1, 1);
  for (int32_t i = 2; i <= x + 1; ++i) {
    if (candidate[static_cast<std::size_t>(i)] == 0) continue;
    for (int32_t j = i * i; j <= sieveLimit; j += i) candidate[static_cast<std::size_t>(j)] = 0;
  }
  int32_t s = b;
  while (s < sieveLimit && candidate[static_cast<std::size_t>(s)] == 0) ++s;
  return s;
}

bool createHash(std::string_view name, int32_t expectedKeys) {
  HashSlot& s = state.slots[0];
  resetSlot(s);
  const int32_t size = tableSize(expectedKeys);
  if (size > 0) {
    s.handle = base::createFile(withExtension(name));
    if (s.handle >= 0) {
      s.tableSize = size;
      const Bucket fresh = freshBucket(size);
      std::vector<uint8_t> chunk;
      for (int32_t i = 0; i < createChunk; ++i) chunk.insert(chunk.end(), fresh.begin(), fresh.end());
      bool ok = true;
      for (int32_t done = 0; ok && done < size; done += createChunk) {
        const int32_t count = std::min(createChunk, size - done);
        base::writeBlock(s.handle, std::span<const uint8_t>(chunk.data(), count * bucketBytes));
        ok = stepDone(s);
      }
      if (ok) commit(s);
      base::closeFile(s.handle, 0);
      stepDone(s);
      s.handle = -1;
      s.tableSize = -1;
    } else {
      noteFault(s, base::fileStatus());
    }
  }
  const bool ok = size > 0 && s.fault == 0;
  s.status = ok ? 0 : 1;
  if (!ok) state.sticky = true;
  return ok;
}

int openHash(std::string_view name) {
  int slot = 1;
  while (slot <= hashSlots && state.slots[static_cast<std::size_t>(slot)].tableSize != -1) ++slot;
  state.openFault = 0;
  if (slot > hashSlots) {
    state.sticky = true;
    return -1;
  }
  HashSlot& s = state.slots[static_cast<std::size_t>(slot)];
  resetSlot(s);
  s.handle = base::openFile(withExtension(name));
  if (s.handle < 0) {
    state.openFault = base::fileStatus();
    resetSlot(s);
    state.sticky = true;
    return -1;
  }
  s.readOnly = base::fileStatus() == base::openedReadOnly;
  s.mapped = state.mapping && platform::mapHandle(s.handle, s.map) == 0 && s.map.data != nullptr;
  const uint8_t* first = bucketAt(s, 0);
  const int32_t size = first == nullptr ? 0 : get32(first);
  // A table size that is not positive, or names more primary buckets than the file holds,
  // would send lookups nowhere (or divide by zero): such a file does not open.
  if (size <= 0 || size > INT16_MAX || size > bucketsHeld(s)) {
    state.openFault = corruptIndex;
    platform::unmapHandle(s.map);
    base::closeFile(s.handle, 0);
    resetSlot(s);
    state.sticky = true;
    return -1;
  }
  s.tableSize = size;
  s.status = 0;
  return slot;
}

bool closeHash(int slot) {
  HashSlot* s = openSlot(slot);
  if (s == nullptr) return false;
  platform::unmapHandle(s->map);
  base::closeFile(s->handle, 0);
  const bool ok = base::fileStatus() == 0;
  resetSlot(*s);
  s->status = 0;
  return ok;
}

FrameAddress lookupHash(int slot, std::string_view key) {
  HashSlot* s = openSlot(slot);
  if (s == nullptr) return {};
  s->fault = 0;
  s->status = 1;
  const Probe p = makeProbe(key);
  if (p.empty) return {};
  const uint8_t* hit = findKey<false>(*s, p);
  if (hit == nullptr) return {};
  s->status = 0;
  return unpackAddress(hit + entryValueAt);
}

void insertHash(int slot, std::string_view key, FrameAddress value) {
  HashSlot* s = openSlot(slot);
  if (s == nullptr) return;
  s->fault = 0;
  s->status = 1;
  const Probe p = makeProbe(key);
  const PaddedKey& k = p.key;
  if (p.empty || findKey<true>(*s, p) != nullptr || s->fault != 0) return;
  if (s->readOnly) {
    noteFault(*s, platform::dosAccessDenied);
    return;
  }
  // The first empty entry the lookup met; without one, a new overflow bucket linked from the
  // bucket where the lookup stopped, so that the next lookup comes to it.
  int32_t n = s->emptyBucket >= 0 ? s->emptyBucket : s->lastBucket;
  if (!loadBucket(*s, n)) return;
  if (s->emptyBucket < 0 && (n = appendOverflow(*s)) < 0) return;
  // Normally the bucket in hand has room; one that another program filled meanwhile sends
  // the insert on along the chain, as far as lookups go.
  int e = firstEmpty(s->buffer);
  for (int64_t visited = 0; e < 0; ++visited) {
    if (visited >= bucketsHeld(*s)) {
      noteFault(*s, corruptIndex);
      return;
    }
    const int32_t next = get32(s->buffer.data() + bucketNextAt);
    const bool end = next == nextNone || s->buffer[bucketFullAt] == 0;
    n = end ? appendOverflow(*s) : (loadBucket(*s, next) ? next : -1);
    if (n < 0) return;
    e = firstEmpty(s->buffer);
  }
  uint8_t* entry = entryAt(s->buffer.data(), e);
  entry[0] = hashKeyLength;
  std::memcpy(entry + entryKeyAt, k.data(), hashKeyLength);
  packAddress(value, entry + entryValueAt);
  if (e == entriesPerBucket - 1) s->buffer[bucketFullAt] = 1;
  if (writeBucket(*s, n, s->buffer) && commit(*s)) s->status = 0;
}

namespace {

// The slot with the bucket that holds key loaded into its buffer, ready for that entry to be
// changed; nullptr when the key is not there, the index is read-only or the bucket cannot be
// read (the slot's status and fault say which).
HashSlot* bucketOfKey(int slot, std::string_view key) {
  HashSlot* s = openSlot(slot);
  if (s == nullptr) return nullptr;
  s->fault = 0;
  s->status = 1;
  const Probe p = makeProbe(key);
  if (p.empty || findKey<false>(*s, p) == nullptr) return nullptr;
  if (s->readOnly) {
    noteFault(*s, platform::dosAccessDenied);
    return nullptr;
  }
  if (!loadBucket(*s, s->foundBucket)) return nullptr;
  return s;
}

}  // namespace

void deleteHash(int slot, std::string_view key) {
  HashSlot* s = bucketOfKey(slot, key);
  if (s == nullptr) return;
  const int32_t n = s->foundBucket;
  const int e = s->foundEntry - 1;
  // The entries after the deleted one keep their order; the last becomes empty. The full
  // flag stays: lookups still go on to the overflow chain.
  uint8_t* at = entryAt(s->buffer.data(), e);
  std::memmove(at, at + entryBytes, static_cast<std::size_t>(entriesPerBucket - 1 - e) * entryBytes);
  uint8_t* last = entryAt(s->buffer.data(), entriesPerBucket - 1);
  std::memset(last, 0, entryBytes);
  last[0] = hashKeyLength;
  if (writeBucket(*s, n, s->buffer) && commit(*s)) s->status = 0;
}

void replaceHash(int slot, std::string_view key, FrameAddress value) {
  HashSlot* s = bucketOfKey(slot, key);
  if (s == nullptr) return;
  const int32_t n = s->foundBucket;
  packAddress(value, entryAt(s->buffer.data(), s->foundEntry - 1) + entryValueAt);
  if (writeBucket(*s, n, s->buffer) && commit(*s)) s->status = 0;
}

void beginHashBatch(int slot) {
  HashSlot* s = openSlot(slot);
  if (s == nullptr) return;
  s->batched = true;
  s->unsynced = false;
}

void endHashBatch(int slot) {
  HashSlot* s = openSlot(slot);
  if (s == nullptr) return;
  s->fault = 0;
  s->status = 0;
  if (s->batched && s->unsynced && !sync(*s)) s->status = 1;
  s->batched = false;
  s->unsynced = false;
}

void entriesOfFrame(int slot, int32_t offset, std::vector<HashEntry>& out) {
  HashSlot* s = openSlot(slot);
  if (s == nullptr) return;
  s->fault = 0;
  s->status = 1;
  const int64_t held = bucketsHeld(*s);
  for (int32_t home = 0; home < s->tableSize; ++home) {
    int32_t n = home;
    for (int64_t visited = 0;; ++visited) {
      const uint8_t* b = bucketAt(*s, n);
      if (b == nullptr || visited >= held) {
        noteFault(*s, corruptIndex);
        return;
      }
      for (int e = 0; e < entriesPerBucket; ++e) {
        const uint8_t* entry = entryAt(b, e);
        if (isEmptyKey(entry + entryKeyAt)) continue;
        const FrameAddress value = unpackAddress(entry + entryValueAt);
        if (value.offset != offset) continue;
        std::size_t length = hashKeyLength;
        while (length > 0 && entry[length] == 0) --length;
        out.push_back(HashEntry{std::string(reinterpret_cast<const char*>(entry) + entryKeyAt, length), value});
      }
      if (b[bucketFullAt] == 0) break;
      const int32_t next = get32(b + bucketNextAt);
      if (next == nextNone) break;
      n = next;
    }
  }
  s->status = 0;
}

uint8_t hashStatus(int slot) {
  uint8_t r = state.sticky ? 1 : 0;
  state.sticky = false;
  if (slot == 0) return static_cast<uint8_t>(r | state.slots[0].status);
  const HashSlot* s = openSlot(slot);
  return static_cast<uint8_t>(r | (s == nullptr ? 1 : s->status));
}

void setHashMapping(bool on) { state.mapping = on; }

int16_t openHashFault() { return state.openFault; }

int32_t hashHandle(int slot) {
  const HashSlot* s = openSlot(slot);
  return s == nullptr ? -1 : s->handle;
}

int16_t hashFault(int slot) {
  if (slot < 0 || slot > hashSlots) return 0;
  return state.slots[static_cast<std::size_t>(slot)].fault;
}

int32_t foundBucket(int slot) {
  const HashSlot* s = openSlot(slot);
  return s == nullptr ? -1 : s->foundBucket;
}

int foundEntry(int slot) {
  const HashSlot* s = openSlot(slot);
  return s == nullptr ? -1 : s->foundEntry;
}

bool startHashBuild(int32_t expectedKeys) {
  HashBuild& b = state.build;
  b = HashBuild{};
  const int32_t size = tableSize(expectedKeys);
  if (size <= 0) return false;
  b.open = true;
  b.tableSize = size;
  const Bucket fresh = freshBucket(size);
  // An overflow bucket is added only when a chain's last bucket holds 20 keys, so there are
  // never more than expectedKeys / 20 of them: room for all at once, and the buckets are
  // never copied as they grow (the room not used is never touched, so it costs no memory).
  b.bytes.reserve((static_cast<std::size_t>(size) + static_cast<std::size_t>(expectedKeys) / entriesPerBucket + 1) *
                  bucketBytes);
  for (int32_t i = 0; i < size; ++i) b.bytes.insert(b.bytes.end(), fresh.begin(), fresh.end());
  b.tail.resize(static_cast<std::size_t>(size));
  for (int32_t i = 0; i < size; ++i) b.tail[static_cast<std::size_t>(i)] = i;
  b.used.assign(static_cast<std::size_t>(size), 0);
  std::size_t places = 64;
  while (places < static_cast<std::size_t>(expectedKeys) * 2) places *= 2;
  b.set.assign(places, 0);
  return true;
}

BuildResult buildHashKey(std::string_view key, FrameAddress value) {
  HashBuild& b = state.build;
  const PaddedKey k = padKey(key);
  if (!b.open || isEmptyKey(k.data())) return BuildResult::present;
  const std::size_t mask = b.set.size() - 1;
  const std::size_t h = setHome(k);
  const uint64_t tag = static_cast<uint64_t>(h >> 32) << 32;
  std::size_t i = h & mask;
  for (; b.set[i] != 0; i = (i + 1) & mask) {
    if ((b.set[i] & 0xFFFFFFFF00000000ull) == tag &&
        std::memcmp(builtKey(b, b.set[i]), k.data(), hashKeyLength) == 0) {
      return BuildResult::present;
    }
  }
  const auto home = static_cast<std::size_t>(hashKey(k) % static_cast<uint32_t>(b.tableSize));
  auto n = static_cast<std::size_t>(b.tail[home]);
  if (b.used[n] == entriesPerBucket) {
    // The chain is full: a new overflow bucket at the end of the file, linked from its tail
    // (whose full flag is already set).
    const std::size_t fresh = b.used.size();
    if (fresh > static_cast<std::size_t>(lastBucketNumber)) return BuildResult::full;
    const Bucket empty = freshBucket(b.tableSize);
    b.bytes.insert(b.bytes.end(), empty.begin(), empty.end());
    put32(b.bytes.data() + n * bucketBytes + bucketNextAt, static_cast<int32_t>(fresh));
    b.used.push_back(0);
    b.tail[home] = static_cast<int32_t>(fresh);
    n = fresh;
  }
  uint8_t* bucket = b.bytes.data() + n * bucketBytes;
  const int e = b.used[n]++;
  uint8_t* entry = entryAt(bucket, e);
  std::memcpy(entry + entryKeyAt, k.data(), hashKeyLength);
  packAddress(value, entry + entryValueAt);
  if (e == entriesPerBucket - 1) bucket[bucketFullAt] = 1;
  b.set[i] = tag | static_cast<uint32_t>(n * entriesPerBucket + static_cast<std::size_t>(e) + 1);
  ++b.keys;
  if (static_cast<std::size_t>(b.keys) * 2 > b.set.size()) growBuildSet(b);
  return BuildResult::added;
}

int32_t builtKeys() { return state.build.keys; }

bool writeHashBuild(std::string_view name) {
  HashSlot& s = state.slots[0];
  resetSlot(s);
  HashBuild& b = state.build;
  if (!b.open) {
    noteFault(s, corruptIndex);
    return false;
  }
  s.handle = base::createFile(withExtension(name));
  if (s.handle < 0) {
    noteFault(s, base::fileStatus());
    s.handle = -1;
  } else {
    // In blocks of a megabyte: a short write is reported at once, not at the end.
    constexpr std::size_t block = std::size_t{1} << 20;
    bool ok = true;
    for (std::size_t done = 0; ok && done < b.bytes.size(); done += block) {
      const std::size_t count = std::min(block, b.bytes.size() - done);
      base::writeBlock(s.handle, std::span<const uint8_t>(b.bytes.data() + done, count));
      ok = stepDone(s);
    }
    if (ok) commit(s);
    base::closeFile(s.handle, 0);
    stepDone(s);
    s.handle = -1;
  }
  b = HashBuild{};
  s.status = s.fault == 0 ? 0 : 1;
  return s.fault == 0;
}

void dropHashBuild() { state.build = HashBuild{}; }

}  // namespace store
