// Index keys over the hash index: normalisation, suffixes of the many-valued kinds, the five
// key requests, and the hold and settle of a frame's renumbered mark values.
//
// The suffixes of a many-valued key stay dense: 0000 up to the last one with no gap, so every
// walk over them stops at the first missing suffix, and an add finds the first free one by
// doubling and halving instead of walking (a 5,000th value costs 27 lookups, not
// 5,000). A drop closes its gap by moving each later value down one suffix: each move
// overwrites the value under the suffix below with it in place, and the last suffix goes at
// the end, so that a crash part way leaves the run without a gap and one value twice, never
// a value lost or the rest of the run cut off. For the same reason a rename stores the new
// key before it removes the old one: a failure at any point leaves the old key in place.
// The values of renumbered marks are rewritten in place, each by the key it stands under,
// before the drops of a settle move other values down to new suffixes; such rewrites leave
// the index sound in any order, so each phase of them is committed once.
#include "store/keys.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/strings.h"
#include "store/hashindex.h"

namespace store {

namespace {

constexpr std::size_t shortMax = 255;
constexpr std::size_t suffixedBase = 36;  // 36 characters + 4 suffix digits = 40 kept

// The index key of value n of a normalised many-valued key, in a buffer of its own: the walks
// over a word's suffixes look up thousands of them, and none needs the heap.
struct Suffixed {
  std::array<char, suffixedBase + 4> bytes{};
  std::size_t size = 0;
  operator std::string_view() const { return {bytes.data(), size}; }
};

Suffixed suffixed(std::string_view key, int n) {
  static constexpr char digits[] = "0123456789ABCDEF";
  Suffixed k;
  key = key.substr(0, suffixedBase);
  std::memcpy(k.bytes.data(), key.data(), key.size());
  for (int i = 0; i < 4; ++i) k.bytes[key.size() + static_cast<std::size_t>(i)] = digits[(n >> (12 - 4 * i)) & 15];
  k.size = key.size() + 4;
  return k;
}

// The frame key of the word of a normalised "R" key: "F" in place of its kind letter.
std::string frameNamed(std::string k) {
  k[0] = 'F';
  return k;
}

// The failure the index reported for the last operation on the slot, as a result code.
uint8_t faultOf(int slot) {
  const int16_t f = hashFault(slot);
  return f > 0 && f < 256 ? static_cast<uint8_t>(f) : (f == 0 ? 0 : 31);
}

// The value under key; present tells whether it was found.
FrameAddress lookup(int slot, std::string_view key, bool& present) {
  const FrameAddress a = lookupHash(slot, key);
  present = hashStatus(slot) == 0;
  return a;
}

// Inserts key -> a; 0, resKeyPresent, or the index's fault.
uint8_t insert(int slot, std::string_view key, FrameAddress a) {
  insertHash(slot, key, a);
  if (hashStatus(slot) == 0) return 0;
  const uint8_t f = faultOf(slot);
  return f != 0 ? f : resKeyPresent;
}

// Removes key; 0, resNoKey, or the index's fault.
uint8_t remove(int slot, std::string_view key) {
  deleteHash(slot, key);
  if (hashStatus(slot) == 0) return 0;
  const uint8_t f = faultOf(slot);
  return f != 0 ? f : resNoKey;
}

// Gives the present key a new value; 0, resNoKey, or the index's fault.
uint8_t replace(int slot, std::string_view key, FrameAddress a) {
  replaceHash(slot, key, a);
  if (hashStatus(slot) == 0) return 0;
  const uint8_t f = faultOf(slot);
  return f != 0 ? f : resNoKey;
}

// Appends the values of key's suffixes 0000 up to the first missing one.
uint8_t findSuffixes(int slot, std::string_view key, std::vector<FrameAddress>& hits) {
  for (int n = 0; n < keySuffixes; ++n) {
    bool present = false;
    const FrameAddress a = lookup(slot, suffixed(key, n), present);
    if (!present) return faultOf(slot);
    hits.push_back(a);
  }
  return 0;
}

// Adds a value at the first free suffix of a many-valued key.
uint8_t addSuffixed(int slot, std::string_view key, FrameAddress address) {
  uint8_t fault = 0;
  int n = firstFreeSuffix([&](int k) {
    bool present = false;
    lookup(slot, suffixed(key, k), present);
    if (!present && fault == 0) fault = faultOf(slot);
    return present && fault == 0;
  });
  if (fault != 0) return fault;
  // Should the suffix be taken after all (a writer that took no lock), the value goes to the
  // next one.
  for (; n < keySuffixes; ++n) {
    const uint8_t r = insert(slot, suffixed(key, n), address);
    if (r != resKeyPresent) return r;
  }
  return resKeyPresent;
}

// Removes value n of the many-valued key k and closes the gap: each later value moves down
// over the one below it, then the last suffix goes.
uint8_t closeRun(int slot, const std::string& k, int n) {
  bool present = false;
  int m = n + 1;
  for (; m < keySuffixes; ++m) {
    const FrameAddress a = lookup(slot, suffixed(k, m), present);
    if (!present) {
      if (const uint8_t f = faultOf(slot); f != 0) return f;
      break;
    }
    if (const uint8_t r = replace(slot, suffixed(k, m - 1), a); r != 0) return r;
  }
  return remove(slot, suffixed(k, m - 1));
}

// Removes the first value of the many-valued key k (normalised) that is address; 0 also
// when none is.
uint8_t dropValue(int slot, const std::string& k, FrameAddress address) {
  bool present = false;
  for (int n = 0; n < keySuffixes; ++n) {
    const FrameAddress a = lookup(slot, suffixed(k, n), present);
    if (!present) return faultOf(slot);
    if (a == address) return closeRun(slot, k, n);
  }
  return 0;
}

// The key without its suffix when key is a value of a many-valued key ("R" or "H" and four
// upper-case hexadecimal digits); empty otherwise.
std::string stemOf(const std::string& key) {
  if (key.size() < 5 || (key[0] != 'R' && key[0] != 'H')) return {};
  for (std::size_t i = key.size() - 4; i < key.size(); ++i) {
    const char c = key[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return {};
  }
  return key.substr(0, key.size() - 4);
}

// The run that holds stored mark n, or nullptr.
const MarkRun* runOf(const std::vector<MarkRun>& runs, int n) {
  for (const MarkRun& r : runs)
    if (r.first <= n && n <= r.last) return &r;
  return nullptr;
}

// The values of many-valued keys that name the frame at offset; 0 or the fault.
uint8_t markValuesOf(int slot, int32_t offset, std::vector<HashEntry>& values) {
  std::vector<HashEntry> all;
  entriesOfFrame(slot, offset, all);
  if (hashStatus(slot) != 0) {
    const uint8_t f = faultOf(slot);
    return f != 0 ? f : static_cast<uint8_t>(corruptIndex);
  }
  for (HashEntry& e : all)
    if (!stemOf(e.key).empty()) values.push_back(std::move(e));
  return 0;
}

// Ends the batch of one phase of a renumbering: result, or the fault of the batch's commit.
uint8_t endBatch(int slot, uint8_t result) {
  endHashBatch(slot);
  return result != 0 ? result : faultOf(slot);
}

}  // namespace

std::string encodeMarkRuns(const std::vector<MarkRun>& runs, std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < runs.size() && i < from + count; ++i) {
    for (int v : {runs[i].first, runs[i].last, runs[i].to}) {
      const auto u = static_cast<uint16_t>(v);
      text.push_back(static_cast<char>(u & 0xFF));
      text.push_back(static_cast<char>(u >> 8));
    }
  }
  return text;
}

std::vector<MarkRun> decodeMarkRuns(std::string_view text) {
  std::vector<MarkRun> runs;
  const auto at = [&](std::size_t i) {
    return static_cast<int>(static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | (static_cast<uint8_t>(text[i + 1]) << 8)));
  };
  for (std::size_t i = 0; i + 6 <= text.size(); i += 6) runs.push_back(MarkRun{at(i), at(i + 2), at(i + 4)});
  return runs;
}

uint8_t holdMarks(int hashSlot, int32_t offset, const std::vector<MarkRun>& runs, bool first) {
  std::vector<HashEntry> values;
  if (const uint8_t f = markValuesOf(hashSlot, offset, values); f != 0) return f;
  // Every value held leaves the index sound alone, whichever of the others a crash keeps: one
  // commit for them all, before the caller writes the new marks.
  beginHashBatch(hashSlot);
  uint8_t result = 0;
  for (const HashEntry& e : values) {
    const int16_t q = e.value.qualifier;
    int16_t to = q;
    if (first && isHeldMark(q)) {
      to = lostMark;
    } else if (q >= 1 && runOf(runs, q) != nullptr) {
      to = heldMark(q);
    }
    if (to == q) continue;
    if ((result = replace(hashSlot, e.key, FrameAddress{offset, to})) != 0) break;
  }
  return endBatch(hashSlot, result);
}

uint8_t settleMarks(int hashSlot, int32_t offset, const std::vector<MarkRun>& runs) {
  std::vector<HashEntry> values;
  if (const uint8_t f = markValuesOf(hashSlot, offset, values); f != 0) return f;
  // Every renumbered value first, by the key it stands under, all of them with one commit
  // (each is sound alone, held or settled); then the drops, which move the values after them
  // down to other suffixes one write after another, each committed before the next.
  std::vector<const HashEntry*> drops;
  beginHashBatch(hashSlot);
  uint8_t result = 0;
  for (const HashEntry& e : values) {
    if (!isHeldMark(e.value.qualifier)) continue;
    const int n = heldNumber(e.value.qualifier);
    const MarkRun* run = runOf(runs, n);
    if (run == nullptr) continue;
    if (run->to == 0) {
      drops.push_back(&e);
      continue;
    }
    const auto to = static_cast<int16_t>(run->to + (n - run->first));
    if ((result = replace(hashSlot, e.key, FrameAddress{offset, to})) != 0) break;
  }
  if (const uint8_t r = endBatch(hashSlot, result); r != 0) return r;
  for (const HashEntry* e : drops) {
    if (const uint8_t r = dropValue(hashSlot, stemOf(e->key), e->value); r != 0) return r;
  }
  return 0;
}

std::string suffixedKey(std::string_view key, int n) { return std::string(std::string_view(suffixed(key, n))); }

std::string normalKey(std::string_view key) {
  std::string k(key.substr(0, shortMax));
  if (k.empty() || k[0] == 'T') return k;
  k.erase(std::remove(k.begin(), k.end(), ' '), k.end());
  base::upperText(k);
  base::trimDelimiters(k);
  return k;
}

uint8_t addKey(int hashSlot, std::string_view key, FrameAddress address) {
  std::string k = normalKey(key);
  if (k.empty()) return 0;
  switch (k[0]) {
    case 'D':
      k[0] = 'R';
      return insert(hashSlot, k, address);
    case 'F':
    case 'T':
      return insert(hashSlot, k, address);
    case 'H':
    case 'R':
      return addSuffixed(hashSlot, k, address);
    default:
      return 0;
  }
}

uint8_t testKey(int hashSlot, std::string_view key, std::string& kind) {
  kind.clear();
  const std::string k = normalKey(key);
  if (k.empty()) return 0;
  bool present = false;
  if (k[0] == 'H') {
    lookup(hashSlot, suffixed(k, 0), present);
    if (present) kind = "H";
  } else if (k[0] == 'R') {
    lookup(hashSlot, frameNamed(k), present);
    if (present) {
      kind = "F";
    } else {
      lookup(hashSlot, suffixed(k, 0), present);
      if (present) kind = "R";
    }
  } else {
    lookup(hashSlot, k, present);
    if (present) kind = k.substr(0, 1);
  }
  return faultOf(hashSlot);
}

uint8_t findKeys(int hashSlot, std::string_view key, std::vector<FrameAddress>& hits) {
  const std::string k = normalKey(key);
  if (k.empty()) return 0;
  bool present = false;
  if (k[0] == 'H') return findSuffixes(hashSlot, k, hits);
  if (k[0] == 'R') {
    const FrameAddress named = lookup(hashSlot, frameNamed(k), present);
    if (present) hits.push_back(named);
    if (const uint8_t f = faultOf(hashSlot); f != 0) return f;
    return findSuffixes(hashSlot, k, hits);
  }
  const FrameAddress a = lookup(hashSlot, k, present);
  if (present) hits.push_back(a);
  return faultOf(hashSlot);
}

uint8_t dropKey(int hashSlot, std::string_view key, FrameAddress address) {
  const std::string k = normalKey(key);
  if (k.empty()) return resNoKey;
  bool present = false;
  if (k[0] != 'H' && k[0] != 'R') {
    const FrameAddress a = lookup(hashSlot, k, present);
    if (const uint8_t f = faultOf(hashSlot); f != 0) return f;
    if (!present || !(a == address)) return resNoKey;
    return remove(hashSlot, k);
  }
  return dropValue(hashSlot, k, address);
}

uint8_t renameKey(int hashSlot, std::string_view record) {
  const std::string from = normalKey(base::field(record, 1));
  const std::string to = normalKey(base::field(record, 2));
  bool present = false;
  const FrameAddress a = lookup(hashSlot, from, present);
  if (!present) {
    const uint8_t f = faultOf(hashSlot);
    return f != 0 ? f : resNoKey;
  }
  // The index keeps 40 characters: a new key equal to the old one there is the same key.
  if (from.substr(0, 40) == to.substr(0, 40)) return 0;
  if (const uint8_t r = insert(hashSlot, to, a); r != 0) return r;
  return remove(hashSlot, from);
}

}  // namespace store
