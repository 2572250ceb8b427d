// The full-text index. Owns the 16 slots of open index databases; each slot's statements
// live as long as its connection. Every failure of SQLite reaches the caller as a problem
// text naming the file, never as a silent empty answer.
#include "search/fulltext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>

#include "base/strings.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/sqlitecalls.h"

namespace search {
namespace {

constexpr int schemaVersion = 1;
// The words of a frame's name count most, then those of its title, then its text.
// The text is the table's first column: FTS5 writes a column number before the positions of
// every other column, two bytes for each word of each frame, a third of the index. Words in
// the title count five times, words in the name ten times as much as words in the text.
constexpr double columnWeights[] = {1.0, 5.0, 10.0};

// What a search needs of every document, held in memory: FTS5 finds each row's length in a
// table of its own, a lookup per hit that costs three times the ranking itself, and the frame
// offsets would otherwise be joined in row by row. Read again whenever meta shows that the
// index changed (another program's update included).
struct Documents {
  bool loaded = false;
  int64_t size = -1, modified = 0, lastDocument = -1, stale = -1;  // the meta they were read under
  std::vector<int32_t> offset;   // by document number; 0: superseded, or no such document
  std::vector<int32_t> tokens;   // by document number: tokens in all its columns
};

struct Slot {
  sqlite3* db = nullptr;          // the connection; nullptr while the slot is free or missing
  std::string name;               // the textbase (path without extension)
  std::string path;               // the index file
  bool open = false;              // the slot is in use
  bool writable = false;          // the connection may write
  bool missing = false;           // opened for reading where there is no index
  bool created = false;           // opened for writing where there was none: a file that
                                  //   never received a rebuild is removed again at close
  bool committed = false;         // a rebuild has been committed through this slot
  bool rebuilding = false;        // between beginRebuild and finish or abandon
  bool stemming = false;          // the rebuild in progress stems English words
  std::string problem;            // the first failure of the rebuild in progress
  int documents = 0;              // documents added by the rebuild in progress
  int lastDocument = 0;           // the highest document number it added
  sqlite3_stmt* addWords = nullptr;     // the rebuild's inserts
  sqlite3_stmt* addDocument = nullptr;
  Documents known;           // the documents as searches see them
};

struct State {
  std::array<Slot, indexSlots + 1> slots;  // slot 0 is never used
};

State state;

Slot* slotOf(int slot) {
  if (slot < 1 || slot > indexSlots || !state.slots[slot].open) return nullptr;
  return &state.slots[slot];
}

// What connect answers when SQLite itself cannot be loaded: no code of SQLite's.
constexpr int noLibrary = -1;

// The cause of a failure as messages name it.
std::string causeOf(sqlite3* db, int code) {
  if (code == noLibrary) {
    std::string why;
    return platform::loadLibrary(platform::Library::sqlite, why) ? "it cannot be opened" : why;
  }
  switch (code & 0xFF) {
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_READONLY: return "it cannot be written here";
    case SQLITE_CANTOPEN: return "it cannot be opened";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "another program is writing it";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "it is damaged";
    case SQLITE_PERM: return "access denied";
    default: return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  }
}

std::string problemOf(const Slot& s, int code) { return "the search index " + s.path + ": " + causeOf(s.db, code); }

bool exec(sqlite3* db, const char* sql, int& code) {
  code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK;
}

// A statement that is finalised when it goes out of scope.
struct Statement {
  sqlite3_stmt* st = nullptr;
  ~Statement() { sqlite3_finalize(st); }
};

int prepare(sqlite3* db, const std::string& sql, Statement& s) {
  return sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s.st, nullptr);
}

void bindText(sqlite3_stmt* st, int i, std::string_view text) {
  sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The values of the meta table, or false with the SQLite code when it cannot be read.
struct Meta {
  int64_t schema = 0, size = -1, modified = 0, stemming = 0, frames = 0, stale = 0;
  int64_t lastDocument = 0;  // the highest document number ever given: numbers are never
                             //   used twice, since superseded words keep theirs
};

int readMeta(sqlite3* db, Meta& m) {
  Statement s;
  int code = prepare(db, "SELECT key, value FROM meta", s);
  if (code != SQLITE_OK) return code;
  while ((code = sqlite3_step(s.st)) == SQLITE_ROW) {
    std::string_view key(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s.st, 0)));
    int64_t v = sqlite3_column_int64(s.st, 1);
    if (key == "schema") m.schema = v;
    else if (key == "size") m.size = v;
    else if (key == "modified") m.modified = v;
    else if (key == "stemming") m.stemming = v;
    else if (key == "frames") m.frames = v;
    else if (key == "stale") m.stale = v;
    else if (key == "lastdoc") m.lastDocument = v;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

int writeMeta(sqlite3* db, const Meta& m) {
  Statement s;
  int code = prepare(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)", s);
  if (code != SQLITE_OK) return code;
  const std::pair<const char*, int64_t> values[] = {{"schema", m.schema},     {"size", m.size},
                                                   {"modified", m.modified}, {"stemming", m.stemming},
                                                   {"frames", m.frames},     {"stale", m.stale},
                                                   {"lastdoc", m.lastDocument}};
  for (const auto& [key, value] : values) {
    sqlite3_bind_text(s.st, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s.st, 2, value);
    code = sqlite3_step(s.st);
    sqlite3_reset(s.st);
    if (code != SQLITE_DONE) return code;
  }
  return SQLITE_OK;
}

// The lines as the index sees them: trailing blanks and trailing empty lines carry no words,
// and the reader pads and appends them where the builder did not.
std::vector<std::string_view> canonical(const std::vector<std::string>& lines) {
  std::vector<std::string_view> out;
  out.reserve(lines.size());
  for (const std::string& l : lines) {
    std::string_view v(l);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    out.push_back(v);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// A 64-bit fingerprint of the lines, eight bytes at a time (read as little-endian words, so
// that every machine computes the same value for the same text).
uint64_t sumOf(const std::vector<std::string_view>& lines) {
  uint64_t sum = 0x9E3779B97F4A7C15ull;
  auto mix = [&](uint64_t word) {
    sum ^= word;
    sum *= 0xFF51AFD7ED558CCDull;
    sum ^= sum >> 32;
  };
  for (std::string_view l : lines) {
    std::size_t i = 0;
    for (; i + 8 <= l.size(); i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, l.data() + i, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      mix(word);
    }
    uint64_t tail = l.size() - i;  // the length of the tail tells "ab" from "ab\0"
    for (std::size_t k = l.size(); k > i; --k) tail = (tail << 8) | static_cast<uint8_t>(l[k - 1]);
    mix(tail ^ (static_cast<uint64_t>(l.size()) << 56));
  }
  mix(lines.size());
  return sum;
}

// The auxiliary function quillon_hits(words, text): the byte ranges, in text (the row's own
// text, given again since the table keeps none), of every token the query matched in the
// text column, as little-endian pairs of 32-bit start and end offsets.
struct TokenWalk {
  std::set<int> wanted;              // token numbers in the text column
  int token = 0;                     // the next token's number
  std::vector<unsigned char> ranges; // the result
};

void put32(std::vector<unsigned char>& out, int v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xFF));
}

int onToken(void* context, int flags, const char*, int, int start, int end) {
  auto* walk = static_cast<TokenWalk*>(context);
  if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
  if (walk->wanted.count(walk->token) != 0) {
    put32(walk->ranges, start);
    put32(walk->ranges, end);
  }
  ++walk->token;
  // Nothing past the last wanted token matters.
  if (walk->wanted.empty() || walk->token > *walk->wanted.rbegin()) return SQLITE_DONE;
  return SQLITE_OK;
}

constexpr int textColumn = 0;

void hitsFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int count,
                  sqlite3_value** values) {
  if (count != 1) {
    sqlite3_result_error(result, "quillon_hits takes the text", -1);
    return;
  }
  TokenWalk walk;
  int instances = 0;
  if (api->xInstCount(fts, &instances) != SQLITE_OK) {
    sqlite3_result_error(result, "quillon_hits: no instances", -1);
    return;
  }
  for (int i = 0; i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK || column != textColumn) continue;
    int size = std::max(1, api->xPhraseSize(fts, phrase));
    for (int k = 0; k < size; ++k) walk.wanted.insert(offset + k);
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  int bytes = sqlite3_value_bytes(values[0]);
  if (!walk.wanted.empty() && text != nullptr) {
    int rc = api->xTokenize(fts, text, bytes, &walk, onToken);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
      sqlite3_result_error_code(result, rc);
      return;
    }
  }
  sqlite3_result_blob(result, walk.ranges.data(), static_cast<int>(walk.ranges.size()), SQLITE_TRANSIENT);
}

// The auxiliary function quillon_rank(words): Okapi BM25 exactly as FTS5's bm25() computes
// it (k1 1.2, b 0.75, a row's length and the average over all its columns, the column
// weights above), with each row's length taken from the slot's Documents. Lower is better.
// Only the order counts: the score of a query of one phrase is bm25's divided by its idf.
struct RankStatistics {
  std::vector<double> idf;        // by phrase
  std::vector<double> frequency;  // by phrase: the row's weighted hits (room kept between rows)
  double averageLength = 1.0;
};

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* count) {
  ++*static_cast<int64_t*>(count);
  return SQLITE_OK;
}

RankStatistics* rankStatistics(const Fts5ExtensionApi* api, Fts5Context* fts, int& rc) {
  auto* stats = static_cast<RankStatistics*>(api->xGetAuxdata(fts, 0));
  if (stats != nullptr) return stats;
  sqlite3_int64 rows = 0, tokens = 0;
  rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK) return nullptr;
  stats = new RankStatistics;
  stats->averageLength = rows > 0 ? static_cast<double>(tokens) / static_cast<double>(rows) : 1.0;
  int phrases = api->xPhraseCount(fts);
  // A query of one phrase (a word, a "phrase", a prefix) weighs every row by the same idf, so
  // the order does not depend on it, and counting the phrase's rows first would walk them twice.
  if (phrases == 1) stats->idf.push_back(1.0);
  for (int i = 0; phrases > 1 && i < phrases && rc == SQLITE_OK; ++i) {
    int64_t hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, countRow);
    double idf = std::log((static_cast<double>(rows) - static_cast<double>(hits) + 0.5) / (static_cast<double>(hits) + 0.5));
    stats->idf.push_back(idf <= 0.0 ? 1e-6 : idf);
  }
  stats->frequency.assign(stats->idf.size(), 0.0);
  if (rc == SQLITE_OK) rc = api->xSetAuxdata(fts, stats, [](void* p) { delete static_cast<RankStatistics*>(p); });
  if (rc != SQLITE_OK) return nullptr;
  return stats;
}

// Runs once a row found, so it allocates nothing: the hits of each phrase are walked where
// they stand (xPhraseFirst), not gathered into FTS5's sorted array of every instance first.
void rankFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int, sqlite3_value**) {
  int rc = SQLITE_OK;
  RankStatistics* stats = rankStatistics(api, fts, rc);
  if (stats == nullptr) {
    sqlite3_result_error_code(result, rc == SQLITE_OK ? SQLITE_NOMEM : rc);
    return;
  }
  std::vector<double>& frequency = stats->frequency;
  for (std::size_t i = 0; rc == SQLITE_OK && i < frequency.size(); ++i) {
    double f = 0.0;
    Fts5PhraseIter at;
    int column = 0, offset = 0;
    rc = api->xPhraseFirst(fts, static_cast<int>(i), &at, &column, &offset);
    for (; rc == SQLITE_OK && column >= 0; api->xPhraseNext(fts, &at, &column, &offset)) {
      if (column < 3) f += columnWeights[column];
    }
    frequency[i] = f;
  }
  const auto* known = static_cast<const Documents*>(api->xUserData(fts));
  sqlite3_int64 row = api->xRowid(fts);
  int length = 0;
  if (known != nullptr && known->loaded && row >= 0 && static_cast<std::size_t>(row) < known->tokens.size()) {
    length = known->tokens[static_cast<std::size_t>(row)];
  } else if (rc == SQLITE_OK) {
    rc = api->xColumnSize(fts, -1, &length);
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(result, rc);
    return;
  }
  constexpr double k1 = 1.2, b = 0.75;
  double d = static_cast<double>(length);
  double score = 0.0;
  for (std::size_t i = 0; i < frequency.size(); ++i) {
    score += stats->idf[i] * (frequency[i] * (k1 + 1.0)) / (frequency[i] + k1 * (1 - b + b * d / stats->averageLength));
  }
  sqlite3_result_double(result, -score);
}

// Registers quillon_hits and quillon_rank with the connection's FTS5.
bool registerFunctions(sqlite3* db, Documents* known) {
  fts5_api* api = nullptr;
  Statement s;
  if (prepare(db, "SELECT fts5(?1)", s) != SQLITE_OK) return false;
  sqlite3_bind_pointer(s.st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(s.st);
  if (api == nullptr || api->iVersion < 2) return false;
  return api->xCreateFunction(api, "quillon_hits", nullptr, hitsFunction, nullptr) == SQLITE_OK &&
         api->xCreateFunction(api, "quillon_rank", known, rankFunction, nullptr) == SQLITE_OK;
}

// The SQLite varint of FTS5's length records: big-endian groups of seven bits, the high bit
// set on every byte but the last, the ninth byte whole.
bool readVarint(const unsigned char*& p, const unsigned char* end, uint64_t& v) {
  v = 0;
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    unsigned char b = *p++;
    if (i == 8) {
      v = (v << 8) | b;
      return true;
    }
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return true;
}

// Reads the documents anew when the index changed since they were read.
int loadDocuments(Slot& s, const Meta& m) {
  Documents& d = s.known;
  if (d.loaded && d.size == m.size && d.modified == m.modified && d.lastDocument == m.lastDocument &&
      d.stale == m.stale)
    return SQLITE_OK;
  d = Documents{};
  std::size_t count = static_cast<std::size_t>(std::max<int64_t>(m.lastDocument, 0)) + 1;
  d.offset.assign(count, 0);
  d.tokens.assign(count, 0);
  Statement docs;
  int code = prepare(s.db, "SELECT doc, offset FROM docs", docs);
  while (code == SQLITE_OK || code == SQLITE_ROW) {
    if ((code = sqlite3_step(docs.st)) != SQLITE_ROW) break;
    sqlite3_int64 doc = sqlite3_column_int64(docs.st, 0);
    if (doc >= 0 && static_cast<std::size_t>(doc) < count) d.offset[static_cast<std::size_t>(doc)] = static_cast<int32_t>(sqlite3_column_int64(docs.st, 1));
  }
  if (code != SQLITE_DONE) return code;
  Statement sizes;
  code = prepare(s.db, "SELECT id, sz FROM words_docsize", sizes);
  while (code == SQLITE_OK || code == SQLITE_ROW) {
    if ((code = sqlite3_step(sizes.st)) != SQLITE_ROW) break;
    sqlite3_int64 doc = sqlite3_column_int64(sizes.st, 0);
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(sizes.st, 1));
    const unsigned char* end = p + sqlite3_column_bytes(sizes.st, 1);
    uint64_t total = 0, v = 0;
    while (p != nullptr && p < end && readVarint(p, end, v)) total += v;
    if (doc >= 0 && static_cast<std::size_t>(doc) < count) d.tokens[static_cast<std::size_t>(doc)] = static_cast<int32_t>(total);
  }
  if (code != SQLITE_DONE) return code;
  d.size = m.size;
  d.modified = m.modified;
  d.lastDocument = m.lastDocument;
  d.stale = m.stale;
  d.loaded = true;
  return SQLITE_OK;
}

void closeConnection(Slot& s) {
  sqlite3_finalize(s.addWords);
  sqlite3_finalize(s.addDocument);
  s.addWords = s.addDocument = nullptr;
  if (s.db != nullptr) sqlite3_close(s.db);
  s.db = nullptr;
}

int connect(Slot& s, int flags) {
  // SQLite is loaded with the first index opened, so that a reader that never searches
  // does not load it at all.
  if (std::string why; !platform::loadLibrary(platform::Library::sqlite, why)) return noLibrary;
  // A connection is used by one thread at a time (a build's feeder between begin and finish),
  // so SQLite's own locking of every call on it is not needed.
  int code = sqlite3_open_v2(s.path.c_str(), &s.db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) return code;
  // A second program writing the same index waits for it rather than failing at once.
  sqlite3_busy_timeout(s.db, 10000);
  sqlite3_extended_result_codes(s.db, 1);
  s.writable = sqlite3_db_readonly(s.db, "main") == 0;
  if (!registerFunctions(s.db, &s.known)) return SQLITE_ERROR;
  return SQLITE_OK;
}

// A rebuild that made the index smaller leaves the pages it freed in the file; when they are
// more than a quarter of it, the file is rewritten without them (in its own transaction: the
// index is complete either way).
void finishSparse(Slot& s) {
  auto pragma = [&](const char* sql) {
    Statement st;
    if (prepare(s.db, sql, st) != SQLITE_OK || sqlite3_step(st.st) != SQLITE_ROW) return int64_t{0};
    return static_cast<int64_t>(sqlite3_column_int64(st.st, 0));
  };
  int64_t free = pragma("PRAGMA freelist_count"), pages = pragma("PRAGMA page_count");
  int code = SQLITE_OK;
  if (pages > 0 && free * 4 > pages) exec(s.db, "VACUUM", code);
}

// Codes by which a file shows that it is no index at all.
bool damagedCode(int code) { return (code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT; }

// A row found and its score, as a number that sorts as the score does (lower is better).
struct Ranked {
  uint64_t key = 0;
  int64_t doc = 0;
};

uint64_t orderedBits(double score) {
  if (score == 0.0) score = 0.0;  // -0 and 0 are one score
  uint64_t bits = 0;
  std::memcpy(&bits, &score, sizeof bits);
  constexpr uint64_t sign = uint64_t{1} << 63;
  return (bits & sign) != 0 ? ~bits : bits | sign;
}

// Orders the rows best first, rows of equal score in the order given (FTS5 gives them by
// document number, the older first). A radix sort, a byte of the key a pass and no pass for
// a byte all keys share: a broad query gives thousands of equal scores, on which a
// comparison sort spends most of the query's time.
void rankRows(std::vector<Ranked>& rows) {
  std::vector<Ranked> other(rows.size());
  for (int shift = 0; shift < 64; shift += 8) {
    std::array<std::size_t, 257> start{};
    for (const Ranked& r : rows) ++start[((r.key >> shift) & 0xFF) + 1];
    if (std::any_of(start.begin() + 1, start.end(), [&](std::size_t n) { return n == rows.size(); })) continue;
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (const Ranked& r : rows) other[start[(r.key >> shift) & 0xFF]++] = r;
    rows.swap(other);
  }
}

}  // namespace

std::string indexPath(const std::string& name) { return name + ".fts"; }

bool sameStamp(const Stamp& made, const Stamp& now) {
  constexpr int64_t second = 1000000000;
  if (made.size != now.size) return false;
  if (made.modified == now.modified) return true;
  return now.modified % second == 0 && now.modified / second == made.modified / second;
}

Stamp stampOf(const std::string& name) {
  platform::FileIdentity id;
  Stamp s;
  if (platform::pathIdentity(name + ".qtb", id) != 0) return s;
  s.size = id.size;
  s.modified = id.modified;
  return s;
}

uint64_t textSum(const std::vector<std::string>& lines) { return sumOf(canonical(lines)); }

Share shareOf(std::string_view frameType, std::string_view fileName, bool isPrivate) {
  if (base::upperCopy(frameType.substr(0, 4)) == "CODE") return Share::nothing;
  std::string file(fileName);
  base::trimBlanks(file);
  return isPrivate || !file.empty() ? Share::name : Share::whole;
}

Words wordsOf(const FrameText& f) { return wordsOf(f.name, f.lines, f.hidden); }

Words wordsOf(std::string_view name, const std::vector<std::string>& frameLines, bool hidden) {
  Words w;
  w.name = platform::cp437ToUtf8(name);
  if (hidden) {
    w.sum = sumOf({});
    return w;
  }
  std::vector<std::string_view> lines = canonical(frameLines);
  w.sum = sumOf(lines);
  std::size_t bytes = 0;
  for (std::string_view l : lines) bytes += l.size() + 1;
  w.text.reserve(bytes + bytes / 8);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) w.text.push_back('\n');
    platform::appendUtf8(w.text, lines[i]);
    if (w.title.empty()) {
      std::string_view t = lines[i];
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      if (!t.empty()) w.title = platform::cp437ToUtf8(t);
    }
  }
  return w;
}

void initSearch() { state = State{}; }

void resetSearch() {
  for (Slot& s : state.slots) closeConnection(s);
  state = State{};
}

int openIndex(const std::string& name, bool writable, std::string& problem) {
  int slot = 0;
  for (int i = 1; i <= indexSlots && slot == 0; ++i) {
    if (!state.slots[i].open) slot = i;
  }
  if (slot == 0) {
    problem = "no more than " + std::to_string(indexSlots) + " search indexes can be open at once";
    return 0;
  }
  Slot& s = state.slots[slot];
  s = Slot{};
  s.name = name;
  s.path = platform::resolvePath(indexPath(name));
  platform::FileIdentity id;
  bool exists = platform::pathIdentity(s.path, id) == 0;
  if (!exists && !writable) {
    s.open = true;
    s.missing = true;
    return slot;
  }
  int flags = SQLITE_OPEN_READWRITE | (writable ? SQLITE_OPEN_CREATE : 0);
  int code = connect(s, flags);
  if (code == SQLITE_OK && writable && !s.writable) code = SQLITE_READONLY;
  if (code != SQLITE_OK) {
    problem = problemOf(s, code);
    closeConnection(s);
    s = Slot{};
    return 0;
  }
  s.open = true;
  s.created = !exists;
  return slot;
}

void closeIndex(int slot) {
  Slot* s = slotOf(slot);
  if (s == nullptr) return;
  if (s->rebuilding) abandonRebuild(slot);
  closeConnection(*s);
  // A failed first build leaves no file behind, as a failed build of the textbase does not.
  if (s->created && !s->committed) {
    // One left behind has no tables, and the next open makes it anew.
    (void)platform::removePath(s->path + "-journal");
    (void)platform::removePath(s->path);
  }
  *s = Slot{};
}

const std::string& indexName(int slot) {
  static const std::string none;
  Slot* s = slotOf(slot);
  return s != nullptr ? s->name : none;
}

bool indexWritable(int slot) {
  Slot* s = slotOf(slot);
  return s != nullptr && s->db != nullptr && s->writable;
}

Standing standing(int slot) {
  Slot* s = slotOf(slot);
  if (s == nullptr || s->missing || s->db == nullptr) return Standing::missing;
  Meta m;
  int code = readMeta(s->db, m);
  if (damagedCode(code)) return Standing::damaged;
  // An index whose tables were never made (its first build stopped) is one to make.
  if (code != SQLITE_OK) return Standing::outOfStep;
  if (m.schema != schemaVersion) return Standing::outOfStep;
  return sameStamp(Stamp{m.size, m.modified}, stampOf(s->name)) ? Standing::inStep : Standing::outOfStep;
}

bool stemmed(int slot) {
  Slot* s = slotOf(slot);
  Meta m;
  return s != nullptr && s->db != nullptr && readMeta(s->db, m) == SQLITE_OK && m.stemming != 0;
}

int indexedFrames(int slot) {
  Slot* s = slotOf(slot);
  Meta m;
  return s != nullptr && s->db != nullptr && readMeta(s->db, m) == SQLITE_OK ? static_cast<int>(m.frames) : 0;
}

int staleRows(int slot) {
  Slot* s = slotOf(slot);
  Meta m;
  return s != nullptr && s->db != nullptr && readMeta(s->db, m) == SQLITE_OK ? static_cast<int>(m.stale) : 0;
}

bool indexedFrameList(int slot, std::vector<IndexedFrame>& frames, std::string& problem) {
  frames.clear();
  Slot* s = slotOf(slot);
  if (s == nullptr || s->db == nullptr) {
    problem = "there is no search index";
    return false;
  }
  Statement st;
  int code = prepare(s->db, "SELECT offset, sum FROM docs ORDER BY offset", st);
  while (code == SQLITE_OK || code == SQLITE_ROW) {
    if ((code = sqlite3_step(st.st)) != SQLITE_ROW) break;
    frames.push_back(IndexedFrame{static_cast<int32_t>(sqlite3_column_int64(st.st, 0)),
                                  static_cast<uint64_t>(sqlite3_column_int64(st.st, 1))});
  }
  if (code != SQLITE_DONE) {
    problem = problemOf(*s, code);
    return false;
  }
  return true;
}

bool beginRebuild(int slot, bool stemming, std::string& problem) {
  Slot* s = slotOf(slot);
  if (s == nullptr || s->db == nullptr || !s->writable) {
    problem = "the search index is not open for writing";
    return false;
  }
  int code = SQLITE_OK;
  // What is dropped is rewritten at once: clearing it first would double the writes.
  exec(s->db, "PRAGMA secure_delete = 0", code);
  exec(s->db, "PRAGMA cache_size = -65536", code);
  if (!exec(s->db, "BEGIN IMMEDIATE", code) || !exec(s->db, "DROP TABLE IF EXISTS meta", code)) {
    if (!damagedCode(code)) {
      problem = problemOf(*s, code);
      exec(s->db, "ROLLBACK", code);
      return false;
    }
    // Not a database (or a broken one): it holds nothing worth keeping, so it is made anew.
    closeConnection(*s);
    // A journal that cannot go lies beside a file that cannot go either, which is checked.
    (void)platform::removePath(s->path + "-journal");
    if (platform::removePath(s->path) != 0 || (code = connect(*s, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) != SQLITE_OK ||
        !exec(s->db, "BEGIN IMMEDIATE", code)) {
      problem = problemOf(*s, code == SQLITE_OK ? SQLITE_CANTOPEN : code);
      closeConnection(*s);
      return false;
    }
  }
  std::string tokenizer = stemming ? "porter unicode61 remove_diacritics 2" : "unicode61 remove_diacritics 2";
  std::string schema =
      "DROP TABLE IF EXISTS words; DROP TABLE IF EXISTS docs;"
      "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;"
      "CREATE TABLE docs(doc INTEGER PRIMARY KEY, offset INTEGER NOT NULL UNIQUE, sum INTEGER NOT NULL);"
      "CREATE VIRTUAL TABLE words USING fts5(text, title, name, content='', tokenize='" + tokenizer + "');"
      // Terms are gathered in memory in large runs before they are written, which saves
      // merging many small segments while a big textbase is indexed.
      "INSERT INTO words(words, rank) VALUES('hashsize', 8388608);";
  if (!exec(s->db, schema.c_str(), code) ||
      sqlite3_prepare_v2(s->db, "INSERT INTO words(rowid, text, title, name) VALUES(?1, ?2, ?3, ?4)", -1, &s->addWords,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s->db, "INSERT INTO docs(doc, offset, sum) VALUES(?1, ?2, ?3)", -1, &s->addDocument,
                         nullptr) != SQLITE_OK) {
    problem = problemOf(*s, code != SQLITE_OK ? code : sqlite3_errcode(s->db));
    sqlite3_finalize(s->addWords);
    s->addWords = nullptr;
    exec(s->db, "ROLLBACK", code);
    return false;
  }
  s->rebuilding = true;
  s->stemming = stemming;
  s->problem.clear();
  s->documents = 0;
  s->lastDocument = 0;
  return true;
}

void addWords(int slot, int doc, const Words& w) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding || !s->problem.empty()) return;
  sqlite3_stmt* st = s->addWords;
  sqlite3_bind_int64(st, 1, doc);
  sqlite3_bind_text(st, 2, w.text.data(), static_cast<int>(w.text.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 3, w.title.data(), static_cast<int>(w.title.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 4, w.name.data(), static_cast<int>(w.name.size()), SQLITE_STATIC);
  int code = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (code != SQLITE_DONE) s->problem = problemOf(*s, code);
}

void addDocument(int slot, int doc, int32_t offset, uint64_t sum) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding || !s->problem.empty()) return;
  sqlite3_stmt* st = s->addDocument;
  sqlite3_bind_int64(st, 1, doc);
  sqlite3_bind_int64(st, 2, offset);
  sqlite3_bind_int64(st, 3, static_cast<sqlite3_int64>(sum));
  int code = sqlite3_step(st);
  sqlite3_reset(st);
  if (code != SQLITE_DONE) {
    s->problem = problemOf(*s, code);
  } else {
    ++s->documents;
    s->lastDocument = std::max(s->lastDocument, doc);
  }
}

bool finishRebuild(int slot, const Stamp& stamp, std::string& problem) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding) {
    problem = "no search index is being made";
    return false;
  }
  int code = SQLITE_OK;
  if (s->problem.empty()) {
    Meta m;
    m.schema = schemaVersion;
    m.size = stamp.size;
    m.modified = stamp.modified;
    m.stemming = s->stemming ? 1 : 0;
    m.frames = s->documents;
    m.lastDocument = s->lastDocument;
    if ((code = writeMeta(s->db, m)) != SQLITE_OK || !exec(s->db, "COMMIT", code)) s->problem = problemOf(*s, code);
  }
  sqlite3_finalize(s->addWords);
  sqlite3_finalize(s->addDocument);
  s->addWords = s->addDocument = nullptr;
  s->rebuilding = false;
  if (!s->problem.empty()) {
    problem = s->problem;
    exec(s->db, "ROLLBACK", code);
    return false;
  }
  s->committed = true;
  s->known = Documents{};
  finishSparse(*s);
  return true;
}

void abandonRebuild(int slot) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding) return;
  sqlite3_finalize(s->addWords);
  sqlite3_finalize(s->addDocument);
  s->addWords = s->addDocument = nullptr;
  int code = SQLITE_OK;
  exec(s->db, "ROLLBACK", code);
  s->rebuilding = false;
}

namespace {

// The slot's index with a write transaction begun on it, or nullptr with the reason.
Slot* beginWriting(int slot, std::string& problem) {
  Slot* s = slotOf(slot);
  if (s == nullptr || s->db == nullptr || !s->writable || s->rebuilding) {
    problem = "the search index cannot be written";
    return nullptr;
  }
  int code = SQLITE_OK;
  if (!exec(s->db, "BEGIN IMMEDIATE", code)) {
    problem = problemOf(*s, code);
    return nullptr;
  }
  return s;
}

// Rolls the slot's transaction back; false, with the cause of code in problem.
bool rollBack(Slot& s, int code, std::string& problem) {
  problem = problemOf(s, code);
  int ignored = SQLITE_OK;
  exec(s.db, "ROLLBACK", ignored);
  return false;
}

}  // namespace

bool updateFrame(int slot, const FrameText& f, const std::vector<int64_t>& runs, const Stamp& now,
                 std::string& problem) {
  Slot* s = beginWriting(slot, problem);
  if (s == nullptr) return false;
  int code = SQLITE_OK;
  auto fail = [&](int c) { return rollBack(*s, c, problem); };
  Meta m;
  if ((code = readMeta(s->db, m)) != SQLITE_OK) return fail(code);
  int64_t earliest = -1;
  for (int64_t r : runs) {
    if (r >= m.size && (earliest < 0 || r < earliest)) earliest = r;
  }
  bool inStep = m.schema == schemaVersion && (earliest >= 0 ? earliest == m.size : now.size == m.size);
  if (!inStep) {
    exec(s->db, "ROLLBACK", code);
    problem = "the search index " + s->path + " is out of step with the textbase";
    return false;
  }
  Words w = wordsOf(f);
  bool had = false, same = false;
  {
    Statement old;
    if ((code = prepare(s->db, "SELECT sum FROM docs WHERE offset = ?1", old)) != SQLITE_OK) return fail(code);
    sqlite3_bind_int64(old.st, 1, f.offset);
    code = sqlite3_step(old.st);
    if (code != SQLITE_ROW && code != SQLITE_DONE) return fail(code);
    had = code == SQLITE_ROW;
    same = had && !f.left && static_cast<uint64_t>(sqlite3_column_int64(old.st, 0)) == w.sum;
  }
  // A save of the marks alone leaves the words as they were: only the stamp moves on.
  if (had && !same) {
    Statement drop;
    if ((code = prepare(s->db, "DELETE FROM docs WHERE offset = ?1", drop)) != SQLITE_OK) return fail(code);
    sqlite3_bind_int64(drop.st, 1, f.offset);
    if ((code = sqlite3_step(drop.st)) != SQLITE_DONE) return fail(code);
    ++m.stale;
    if (f.left) --m.frames;
  }
  if (!same && !f.left) {
    if (!had) ++m.frames;
    sqlite3_int64 doc = ++m.lastDocument;
    Statement add, words;
    if ((code = prepare(s->db, "INSERT INTO docs(doc, offset, sum) VALUES(?1, ?2, ?3)", add)) != SQLITE_OK ||
        (code = prepare(s->db, "INSERT INTO words(rowid, text, title, name) VALUES(?1, ?2, ?3, ?4)", words)) !=
            SQLITE_OK)
      return fail(code);
    sqlite3_bind_int64(add.st, 1, doc);
    sqlite3_bind_int64(add.st, 2, f.offset);
    sqlite3_bind_int64(add.st, 3, static_cast<sqlite3_int64>(w.sum));
    if ((code = sqlite3_step(add.st)) != SQLITE_DONE) return fail(code);
    sqlite3_bind_int64(words.st, 1, doc);
    bindText(words.st, 2, w.text);
    bindText(words.st, 3, w.title);
    bindText(words.st, 4, w.name);
    if ((code = sqlite3_step(words.st)) != SQLITE_DONE) return fail(code);
  }
  m.size = now.size;
  m.modified = now.modified;
  if ((code = writeMeta(s->db, m)) != SQLITE_OK) return fail(code);
  if (!exec(s->db, "COMMIT", code)) return fail(code);
  s->known.loaded = false;
  return true;
}

bool moveFrames(int slot, const Stamp& before, const std::vector<MovedFrame>& frames, const Stamp& after,
                std::string& problem) {
  Slot* s = beginWriting(slot, problem);
  if (s == nullptr) return false;
  int code = SQLITE_OK;
  auto fail = [&](int c) { return rollBack(*s, c, problem); };
  auto refuse = [&](const std::string& why) {
    rollBack(*s, SQLITE_OK, problem);
    problem = "the search index " + s->path + " " + why;
    return false;
  };
  Meta m;
  if ((code = readMeta(s->db, m)) != SQLITE_OK) return fail(code);
  if (m.schema != schemaVersion || !sameStamp(Stamp{m.size, m.modified}, before))
    return refuse("is out of step with the textbase");
  if (m.stale * 4 > m.frames) return refuse("holds " + std::to_string(m.stale) + " superseded rows");
  // The documents against the frames, both in offset order: a row for no frame, a frame
  // without its row or a row made from other text means the stamp does not tell the truth.
  // The table is read in its own order and sorted here: read by offset, each row is a lookup
  // of its own.
  struct Row {
    int64_t offset = 0, doc = 0;
    uint64_t sum = 0;
  };
  std::vector<Row> rows;
  rows.reserve(frames.size());
  {
    Statement docs;
    if ((code = prepare(s->db, "SELECT doc, offset, sum FROM docs", docs)) != SQLITE_OK) return fail(code);
    while ((code = sqlite3_step(docs.st)) == SQLITE_ROW) {
      rows.push_back(Row{sqlite3_column_int64(docs.st, 1), sqlite3_column_int64(docs.st, 0),
                         static_cast<uint64_t>(sqlite3_column_int64(docs.st, 2))});
    }
    if (code != SQLITE_DONE) return fail(code);
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.offset < b.offset; });
  bool same = rows.size() == frames.size();
  for (std::size_t i = 0; same && i < rows.size(); ++i) same = rows[i].offset == frames[i].from && rows[i].sum == frames[i].sum;
  if (!same) return refuse("does not match the frames compacted");
  // The rows are made again rather than updated in place: a new offset may be the old one of
  // a frame not yet moved, which the uniqueness of offsets would refuse.
  {
    Statement clear, add;
    if ((code = prepare(s->db, "DELETE FROM docs", clear)) != SQLITE_OK || (code = sqlite3_step(clear.st)) != SQLITE_DONE)
      return fail(code);
    if ((code = prepare(s->db, "INSERT INTO docs(doc, offset, sum) VALUES(?1, ?2, ?3)", add)) != SQLITE_OK) return fail(code);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      sqlite3_bind_int64(add.st, 1, rows[i].doc);
      sqlite3_bind_int64(add.st, 2, frames[i].to);
      sqlite3_bind_int64(add.st, 3, static_cast<sqlite3_int64>(frames[i].sum));
      if ((code = sqlite3_step(add.st)) != SQLITE_DONE) return fail(code);
      sqlite3_reset(add.st);
    }
  }
  m.size = after.size;
  m.modified = after.modified;
  if ((code = writeMeta(s->db, m)) != SQLITE_OK) return fail(code);
  if (!exec(s->db, "COMMIT", code)) return fail(code);
  s->known = Documents{};
  return true;
}

void prepareIndex(int slot) {
  Slot* s = slotOf(slot);
  Meta m;
  if (s == nullptr || s->db == nullptr || readMeta(s->db, m) != SQLITE_OK || m.schema != schemaVersion) return;
  if (sameStamp(Stamp{m.size, m.modified}, stampOf(s->name))) loadDocuments(*s, m);
}

Found searchIndex(int slot, std::string_view query, int limit, std::vector<int32_t>& offsets, std::string& problem) {
  offsets.clear();
  Slot* s = slotOf(slot);
  if (s == nullptr || s->db == nullptr) {
    problem = "there is no search index";
    return Found::failed;
  }
  Meta m;
  int code = readMeta(s->db, m);
  if (damagedCode(code)) {
    problem = "the search index " + s->path + " is damaged";
    return Found::failed;
  }
  if (code != SQLITE_OK || m.schema != schemaVersion || !sameStamp(Stamp{m.size, m.modified}, stampOf(s->name)))
    return Found::outOfStep;
  if ((code = loadDocuments(*s, m)) != SQLITE_OK) {
    problem = problemOf(*s, code);
    return Found::failed;
  }
  // The rows are ranked here rather than by an ORDER BY: SQLite's sorter takes longer than
  // the whole rest of a broad query, and only the best frames need their exact place.
  Statement st;
  code = prepare(s->db, "SELECT rowid, quillon_rank(words) FROM words WHERE words MATCH ?1", st);
  if (code != SQLITE_OK) {
    problem = problemOf(*s, code);
    return Found::failed;
  }
  bindText(st.st, 1, query);
  const std::vector<int32_t>& known = s->known.offset;
  std::vector<Ranked> ranked;
  while ((code = sqlite3_step(st.st)) == SQLITE_ROW) {
    sqlite3_int64 doc = sqlite3_column_int64(st.st, 0);
    // A superseded row has no offset: its frame's words are those of a newer row.
    if (doc > 0 && static_cast<std::size_t>(doc) < known.size() && known[static_cast<std::size_t>(doc)] != 0)
      ranked.push_back(Ranked{orderedBits(sqlite3_column_double(st.st, 1)), doc});
  }
  if (code == SQLITE_DONE) {
    rankRows(ranked);
    std::size_t wanted = std::min(ranked.size(), static_cast<std::size_t>(std::max(limit, 0)));
    offsets.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) offsets.push_back(known[static_cast<std::size_t>(ranked[i].doc)]);
    return Found::hits;
  }
  // The statement itself is sound, so a plain error is the query's (a syntax error, a
  // column that does not exist).
  if ((code & 0xFF) == SQLITE_ERROR) {
    problem = sqlite3_errmsg(s->db);
    return Found::malformed;
  }
  problem = problemOf(*s, code);
  return Found::failed;
}

bool frameHits(int slot, std::string_view query, int32_t offset, const std::vector<std::string>& lines,
               std::vector<TextHit>& hits) {
  hits.clear();
  Slot* s = slotOf(slot);
  if (s == nullptr || s->db == nullptr) return false;
  std::vector<std::string_view> canon = canonical(lines);
  Statement doc;
  if (prepare(s->db, "SELECT doc, sum FROM docs WHERE offset = ?1", doc) != SQLITE_OK) return false;
  sqlite3_bind_int64(doc.st, 1, offset);
  if (sqlite3_step(doc.st) != SQLITE_ROW) return false;
  sqlite3_int64 number = sqlite3_column_int64(doc.st, 0);
  if (static_cast<uint64_t>(sqlite3_column_int64(doc.st, 1)) != sumOf(canon)) return false;

  std::string text;
  for (std::size_t i = 0; i < canon.size(); ++i) {
    if (i > 0) text.push_back('\n');
    platform::appendUtf8(text, canon[i]);
  }
  Statement st;
  if (prepare(s->db, "SELECT quillon_hits(words, ?1) FROM words WHERE words MATCH ?2 AND rowid = ?3", st) != SQLITE_OK)
    return false;
  bindText(st.st, 1, text);
  bindText(st.st, 2, query);
  sqlite3_bind_int64(st.st, 3, number);
  if (sqlite3_step(st.st) != SQLITE_ROW) return false;
  const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.st, 0));
  int bytes = sqlite3_column_bytes(st.st, 0);
  std::vector<std::pair<int, int>> ranges;
  auto get32 = [&](int at) {
    return static_cast<int>(static_cast<uint32_t>(blob[at]) | static_cast<uint32_t>(blob[at + 1]) << 8 |
                            static_cast<uint32_t>(blob[at + 2]) << 16 | static_cast<uint32_t>(blob[at + 3]) << 24);
  };
  for (int at = 0; blob != nullptr && at + 8 <= bytes; at += 8) ranges.emplace_back(get32(at), get32(at + 4));
  std::sort(ranges.begin(), ranges.end());

  // Byte offsets into the UTF-8 text become lines and columns: one column a code point.
  int line = 1, column = 1;
  std::size_t at = 0;
  auto advanceTo = [&](std::size_t target) {
    while (at < target && at < text.size()) {
      auto b = static_cast<unsigned char>(text[at]);
      if (b == '\n') {
        ++line;
        column = 1;
      } else if ((b & 0xC0) != 0x80) {
        ++column;
      }
      ++at;
    }
    // A continuation byte belongs to the code point already counted.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  };
  for (const auto& [start, end] : ranges) {
    if (start < 0 || end <= start || static_cast<std::size_t>(end) > text.size()) continue;
    if (static_cast<std::size_t>(start) < at) continue;
    advanceTo(static_cast<std::size_t>(start));
    TextHit h;
    h.line = line;
    h.column = column;
    advanceTo(static_cast<std::size_t>(end));
    h.endColumn = column - 1;
    hits.push_back(h);
  }
  return !hits.empty();
}

}  // namespace search
