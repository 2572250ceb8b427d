// The frame file's reads, appends and header rewrites (see qtb.h for the invariants).
#include "store/qtb.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "base/files.h"

namespace store {
namespace {

constexpr int32_t noPosition = std::numeric_limits<int32_t>::max();

// The file status the last file step left, as a failure: opened read-only is none.
int16_t lastFault() {
  const int16_t st = base::fileStatus();
  return st == base::openedReadOnly ? 0 : st;
}

// Refills the cache from pos of the file: '#' first, then whatever the file holds there.
int16_t fillCache(ReadCache& c, int owner, int32_t handle, int32_t pos) {
  c.bytes.fill('#');
  c.owner = owner;
  c.pos = pos;
  const int32_t got = base::readBlockAt(handle, pos, c.bytes);
  c.filled = got > 0 ? got : 0;
  // Reading past the end is how '#' bytes come about, not a failure.
  return base::fileStatus() == base::endOfFile ? 0 : lastFault();
}

// Remembers the first failure; false when there is one.
bool noted(Appends& a, int16_t fault) {
  if (a.error == 0) a.error = fault;
  return a.error == 0;
}

// Puts the bytes put(out) appends to out (one stored string or one header) at the end of the
// file; their offset or -1. Gathered bytes are made in the block itself.
template <typename Put>
int32_t append(Appends& a, int32_t handle, Put put) {
  if (a.error != 0) return -1;
  if (a.block == 0) {
    const int32_t at = base::seekPos(handle, 2, 0);
    if (at < 0) {
      noted(a, lastFault());
      return -1;
    }
    std::string bytes;
    put(bytes);
    base::writeBlock(handle, bytes);
    return noted(a, lastFault()) ? at : -1;
  }
  // The file is this program's alone: its end is known without asking, once the first byte
  // of a block has been placed.
  if (a.gathered.empty()) {
    a.gatheredAt = base::seekPos(handle, 2, 0);
    if (a.gatheredAt < 0) {
      noted(a, lastFault());
      return -1;
    }
  }
  const auto at = static_cast<int32_t>(a.gatheredAt + static_cast<int64_t>(a.gathered.size()));
  put(a.gathered);
  if (a.gathered.size() >= a.block && flushAppends(a, handle) != 0) return -1;
  return at;
}

}  // namespace

void emptyCache(ReadCache& cache) {
  cache.owner = -1;
  cache.pos = noPosition;
  cache.filled = 0;
}

int readStored(ReadCache& c, int owner, int32_t handle, int32_t& pos, int limit,
               std::string& text, int16_t& fault) {
  fault = 0;
  int64_t idx = static_cast<int64_t>(pos) - c.pos;
  const bool hit = c.owner == owner && c.pos != noPosition && idx >= 0 && idx < c.filled &&
                   idx + c.bytes[static_cast<std::size_t>(idx)] < cacheSize - 1 &&
                   idx + c.bytes[static_cast<std::size_t>(idx)] < c.filled;
  if (!hit) {
    fault = fillCache(c, owner, handle, pos);
    idx = 0;
  }
  const auto at = static_cast<std::size_t>(idx);
  const int length = c.bytes[at];
  text.assign(reinterpret_cast<const char*>(&c.bytes[at + 1]),
              static_cast<std::size_t>(length > limit ? limit : length));
  const int64_t next = static_cast<int64_t>(pos) + length + 1;
  pos = next > noPosition ? noPosition : static_cast<int32_t>(next);
  return length;
}

int readStoredRun(int32_t handle, int32_t& pos, int16_t& count, int limit, std::size_t most, std::string& out,
                  bool& cut, int16_t& fault) {
  fault = 0;
  int n = 0;
  std::size_t taken = 0;
  // A piece goes on only while a string of any length fits in what is left of most.
  while (count > 0 && pos >= 0 && taken + 256 <= most) {
    // Each piece is sized to what the strings left may need, so that a short run is not read
    // with a large block of the file behind it.
    const std::size_t want =
        std::min(most - taken, std::max<std::size_t>(cacheSize, static_cast<std::size_t>(count) * 64));
    // The piece is read straight into the end of out and the strings are cut where they
    // stand: cutting only ever moves bytes towards the front.
    const std::size_t start = out.size();
    out.resize(start + want);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data() + start);
    const int32_t got = base::readBlockAt(handle, pos, std::span<uint8_t>(bytes, want));
    const int16_t st = base::fileStatus() == base::endOfFile ? 0 : lastFault();
    if (got < 0 || st != 0) {
      out.resize(start);
      if (n == 0) fault = st;
      break;
    }
    const auto held = static_cast<std::size_t>(got);
    std::size_t from = 0, to = 0;
    int k = 0;
    while (k < count && from < held) {
      const std::size_t length = bytes[from];
      if (from + 1 + length > held) break;
      const std::size_t kept = std::min<std::size_t>(length, static_cast<std::size_t>(limit));
      if (kept < length) cut = true;
      bytes[to] = static_cast<uint8_t>(kept);
      if (to != from) std::memmove(bytes + to + 1, bytes + from + 1, kept);
      to += 1 + kept;
      from += 1 + length;
      ++k;
    }
    out.resize(start + to);
    const int64_t next = static_cast<int64_t>(pos) + static_cast<int64_t>(from);
    pos = next > noPosition ? noPosition : static_cast<int32_t>(next);
    count = static_cast<int16_t>(count - k);
    n += k;
    taken += from;
    // A read that came back short met the end of the file (or was cut short): what is left
    // of the run is not whole in it.
    if (k == 0 || held < want) break;
  }
  return n;
}

FrameHeader readHeader(ReadCache& cache, int owner, int32_t handle, int32_t offset, bool& standing,
                       int16_t& fault) {
  int32_t pos = offset;
  std::string body;
  const int length = readStored(cache, owner, handle, pos, headerBodyBytes, body, fault);
  const FrameHeader h = decodeHeader(body);
  standing = length == headerBodyBytes && h.markPos != h.recordPos && h.recordPos != h.textPos;
  return h;
}

bool readHeaderFromFile(int32_t handle, int32_t offset, FrameHeader& header, int16_t& fault) {
  std::array<uint8_t, frameHeaderBytes> bytes{};
  // Below the first frame lies the file header, which no frame address may name.
  const int32_t got = offset >= firstFrame ? base::readBlockAt(handle, offset, bytes) : 0;
  fault = got < 0 ? lastFault() : 0;
  header = decodeHeader(std::string_view(reinterpret_cast<const char*>(&bytes[1]), headerBodyBytes));
  return got == frameHeaderBytes && bytes[0] == headerBodyBytes;
}

int32_t appendString(Appends& a, int32_t handle, std::string_view text) {
  return append(a, handle, [&](std::string& out) { appendStored(out, text); });
}

int32_t appendHeader(Appends& a, int32_t handle, const FrameHeader& header) {
  return append(a, handle, [&](std::string& out) { appendFrameHeader(out, header); });
}

int64_t appendsEnd(Appends& a, int32_t handle) {
  if (!a.gathered.empty()) return a.gatheredAt + static_cast<int64_t>(a.gathered.size());
  const int64_t end = base::seekPos(handle, 2, 0);
  if (end < 0) noted(a, lastFault());
  return end;
}

int16_t flushAppends(Appends& a, int32_t handle) {
  if (a.gathered.empty()) return 0;
  int16_t fault = 0;
  base::seekFile(handle, 0, a.gatheredAt);
  fault = lastFault();
  if (fault == 0) {
    base::writeBlock(handle, a.gathered);
    fault = lastFault();
  }
  a.gathered.clear();
  a.gatheredAt = -1;
  noted(a, fault);
  return fault;
}

void clearAppendError(Appends& a) { a.error = 0; }

int16_t rewriteHeader(Appends& a, ReadCache& cache, int owner, int32_t handle, int32_t offset,
                      const FrameHeader& header) {
  std::string bytes;
  appendFrameHeader(bytes, header);
  const int64_t gatheredEnd = a.gatheredAt + static_cast<int64_t>(a.gathered.size());
  if (!a.gathered.empty() && offset >= a.gatheredAt &&
      static_cast<int64_t>(offset) + frameHeaderBytes <= gatheredEnd) {
    // The header of a frame made since the last block went out is still in memory.
    a.gathered.replace(static_cast<std::size_t>(offset - a.gatheredAt), bytes.size(), bytes);
    return 0;
  }
  if (int16_t fault = flushAppends(a, handle); fault != 0) return fault;
  // The lines must be on the disk before the header that points at them.
  base::commitFile(handle);
  if (int16_t fault = lastFault(); fault != 0) return fault;
  std::array<uint8_t, frameHeaderBytes> old{};
  const int32_t got = base::readBlockAt(handle, offset, old);
  base::seekFile(handle, 0, offset);
  if (int16_t fault = lastFault(); fault != 0) return fault;
  base::writeBlock(handle, bytes);
  int16_t fault = lastFault();
  if (fault != 0) {
    // A header cut short would mix two frames: put the old bytes back.
    if (got == frameHeaderBytes) {
      base::seekFile(handle, 0, offset);
      base::writeBlock(handle, std::span<const uint8_t>(old.data(), old.size()));
    }
  } else {
    base::commitFile(handle);
    fault = lastFault();
  }
  if (cache.owner == owner) emptyCache(cache);
  return fault;
}

}  // namespace store
