// Index keys over the hash index: normalisation, suffixes of the many-valued kinds and the
// five key requests.
//
// The suffixes of a many-valued key stay dense: 0000 up to the last one with no gap, so every
// walk over them stops at the first missing suffix, and an add finds the first free one by
// doubling and halving instead of walking (a 5,000th value costs 27 lookups, not
// 5,000). A drop closes its gap by moving each later value down one suffix: each move
// overwrites the value under the suffix below with it in place, and the last suffix goes at
// the end, so that a crash part way leaves the run without a gap and one value twice, never
// a value lost or the rest of the run cut off. For the same reason a rename stores the new
// key before it removes the old one: a failure at any point leaves the old key in place.
#include "textbase/keys.h"

#include <algorithm>

#include "base/strings.h"
#include "textbase/hashindex.h"

namespace textbase {

namespace {

constexpr std::size_t shortMax = 255;
constexpr std::size_t suffixedBase = 36;  // 36 characters + 4 suffix digits = 40 kept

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

// Inserts key -> a; 0, keyNotAdded, or the index's fault.
uint8_t insert(int slot, std::string_view key, FrameAddress a) {
  insertHash(slot, key, a);
  if (hashStatus(slot) == 0) return 0;
  const uint8_t f = faultOf(slot);
  return f != 0 ? f : keyNotAdded;
}

// Removes key; 0, keyMissing, or the index's fault.
uint8_t remove(int slot, std::string_view key) {
  deleteHash(slot, key);
  if (hashStatus(slot) == 0) return 0;
  const uint8_t f = faultOf(slot);
  return f != 0 ? f : keyMissing;
}

// Gives the present key a new value; 0, keyMissing, or the index's fault.
uint8_t replace(int slot, std::string_view key, FrameAddress a) {
  replaceHash(slot, key, a);
  if (hashStatus(slot) == 0) return 0;
  const uint8_t f = faultOf(slot);
  return f != 0 ? f : keyMissing;
}

// Appends the values of key's suffixes 0000 up to the first missing one.
uint8_t findSuffixes(int slot, std::string_view key, std::vector<FrameAddress>& hits) {
  for (int n = 0; n < keySuffixes; ++n) {
    bool present = false;
    const FrameAddress a = lookup(slot, suffixedKey(key, n), present);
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
    lookup(slot, suffixedKey(key, k), present);
    if (!present && fault == 0) fault = faultOf(slot);
    return present && fault == 0;
  });
  if (fault != 0) return fault;
  // Should the suffix be taken after all (a writer that took no lock), the value goes to the
  // next one.
  for (; n < keySuffixes; ++n) {
    const uint8_t r = insert(slot, suffixedKey(key, n), address);
    if (r != keyNotAdded) return r;
  }
  return keyNotAdded;
}

}  // namespace

std::string suffixedKey(std::string_view key, int n) {
  std::string k(key.substr(0, suffixedBase));
  k += base::hexText(n, 4);
  return k;
}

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
    lookup(hashSlot, suffixedKey(k, 0), present);
    if (present) kind = "H";
  } else if (k[0] == 'R') {
    lookup(hashSlot, "F" + k.substr(1), present);
    if (present) {
      kind = "F";
    } else {
      lookup(hashSlot, suffixedKey(k, 0), present);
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
    const FrameAddress named = lookup(hashSlot, "F" + k.substr(1), present);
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
  if (k.empty()) return keyMissing;
  bool present = false;
  if (k[0] != 'H' && k[0] != 'R') {
    const FrameAddress a = lookup(hashSlot, k, present);
    if (const uint8_t f = faultOf(hashSlot); f != 0) return f;
    if (!present || !(a == address)) return keyMissing;
    return remove(hashSlot, k);
  }
  int n = 0;
  for (; n < keySuffixes; ++n) {
    const FrameAddress a = lookup(hashSlot, suffixedKey(k, n), present);
    if (!present) return faultOf(hashSlot);
    if (a == address) break;
  }
  if (n == keySuffixes) return 0;
  // Each later value moves down over the one below it; then the last suffix goes.
  int m = n + 1;
  for (; m < keySuffixes; ++m) {
    const FrameAddress a = lookup(hashSlot, suffixedKey(k, m), present);
    if (!present) {
      if (const uint8_t f = faultOf(hashSlot); f != 0) return f;
      break;
    }
    if (const uint8_t r = replace(hashSlot, suffixedKey(k, m - 1), a); r != 0) return r;
  }
  return remove(hashSlot, suffixedKey(k, m - 1));
}

uint8_t renameKey(int hashSlot, std::string_view record) {
  const std::string from = normalKey(base::field(record, 1));
  const std::string to = normalKey(base::field(record, 2));
  bool present = false;
  const FrameAddress a = lookup(hashSlot, from, present);
  if (!present) {
    const uint8_t f = faultOf(hashSlot);
    return f != 0 ? f : keyMissing;
  }
  // The index keeps 40 characters: a new key equal to the old one there is the same key.
  if (from.substr(0, 40) == to.substr(0, 40)) return 0;
  if (const uint8_t r = insert(hashSlot, to, a); r != 0) return r;
  return remove(hashSlot, from);
}

}  // namespace textbase
