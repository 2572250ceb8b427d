// The full-text index. Owns the 16 slots of open indexes, each with a connection to its head
// and to each other part it has; each statement lives as long as its connection. Every
// failure of SQLite reaches the caller as a problem text naming the file, never as a silent
// empty answer.
#include "search/fulltext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <thread>

#include "base/strings.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/sqlitecalls.h"

namespace search {
namespace {

// An index of one part keeps the layout it has always had; a head of several parts says 2,
// so that a program that knows only one part takes it for out of step and makes it again
// instead of searching the head alone.
constexpr int schemaVersion = 1;
constexpr int partedSchema = 2;
bool knownSchema(int64_t schema) { return schema == schemaVersion || schema == partedSchema; }

// Every part of an index of several parts holds one row of this word alone, numbered 0 and
// in no document, so that a query can always be asked in each part for its statistics (a
// row must match for FTS5 to run a function). U+E000 is no character of the frame set, so
// no frame and no query typed in the reader can say it.
constexpr const char* sentinelWord = "\xEE\x80\x80";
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
  int64_t size = -1, modified = 0, lastDocument = -1, stale = -1, build = -1;  // the meta they were read under
  std::vector<int32_t> offset;   // by document number; 0: superseded, or no such document
  std::vector<int32_t> tokens;   // by document number: tokens in all its columns
  int64_t rows = 0;              // rows of every part (superseded ones too, as FTS5 counts them)
  int64_t allTokens = 0;         // and their tokens
  // While a search of several parts runs: the ranking takes its statistics from here, summed
  // over the parts, instead of from the part it runs in.
  bool summed = false;
  std::vector<double> idf;  // by phrase
};

// A part of an index other than its head.
struct Part {
  sqlite3* db = nullptr;            // the connection; nullptr while not open
  std::string path;                 // its file
  std::string fresh;                // the file a rebuild in progress makes in its place
  bool begun = false;               // its tables are being made anew
  bool committed = false;           // the rebuild in progress committed it
  std::string problem;              // the first failure of the rebuild in it
  sqlite3_stmt* addWords = nullptr; // the rebuild's insert
  int64_t fitted = 0;               // the build it was last found to be of (0: none), while
  platform::FileIdentity seen;      //   its file was this: unchanged, it need not be read again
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
  bool begun = false;             // the head's tables are being made anew
  bool headCommitted = false;     // the rebuild in progress committed the head
  int parts = 1;                  // the parts the rebuild in progress makes
  int64_t build = 0;              // the mark its parts and head share
  int built = 0;                  // the documents it numbers (1 to built go round the parts)
  std::array<Part, maxParts + 1> part;  // parts 2 and on (0 and 1 are never used)
  std::string trouble;            // what the last look at the parts found amiss
  Documents known;           // the documents as searches see them
};

struct State {
  std::array<Slot, indexSlots + 1> slots;  // slot 0 is never used
  int framesPerPart = search::framesPerPart;  // a part for each so many frames
  uint64_t builds = 0;                        // rebuilds begun by this program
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
  int64_t parts = 1;         // the number of parts (an index of one file names none)
  int64_t build = 0;         // the mark of the build that made the parts
  int64_t built = 0;         // documents 1 to built lie in the part their number picks
  int64_t part = 1;          // in a part's own meta: which part it is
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
    else if (key == "parts") m.parts = v;
    else if (key == "build") m.build = v;
    else if (key == "built") m.built = v;
    else if (key == "part") m.part = v;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

using MetaValue = std::pair<const char*, int64_t>;

// Writes the given keys of a meta table, each in place of the one there.
int writeMetaValues(sqlite3* db, std::span<const MetaValue> values) {
  Statement s;
  int code = prepare(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)", s);
  if (code != SQLITE_OK) return code;
  for (const auto& [key, value] : values) {
    sqlite3_bind_text(s.st, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s.st, 2, value);
    code = sqlite3_step(s.st);
    sqlite3_reset(s.st);
    if (code != SQLITE_DONE) return code;
  }
  return SQLITE_OK;
}

// A head of one part writes no part keys, so its meta is what it has always been.
int writeMeta(sqlite3* db, const Meta& m) {
  const MetaValue values[] = {{"schema", m.schema}, {"size", m.size},   {"modified", m.modified},
                              {"stemming", m.stemming}, {"frames", m.frames}, {"stale", m.stale},
                              {"lastdoc", m.lastDocument}};
  const MetaValue partValues[] = {{"parts", m.parts}, {"build", m.build}, {"built", m.built}};
  int code = writeMetaValues(db, values);
  return code != SQLITE_OK || m.parts <= 1 ? code : writeMetaValues(db, partValues);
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
  const auto* known = static_cast<const Documents*>(api->xUserData(fts));
  if (known != nullptr && known->summed) {
    // A search of several parts: the statistics of all of them, gathered before.
    if (static_cast<std::size_t>(api->xPhraseCount(fts)) != known->idf.size()) {
      rc = SQLITE_ERROR;
      return nullptr;
    }
    stats = new RankStatistics;
    stats->averageLength = known->rows > 0 ? static_cast<double>(known->allTokens) / static_cast<double>(known->rows) : 1.0;
    stats->idf = known->idf;
    stats->frequency.assign(stats->idf.size(), 0.0);
    rc = api->xSetAuxdata(fts, stats, [](void* p) { delete static_cast<RankStatistics*>(p); });
    return rc == SQLITE_OK ? stats : nullptr;
  }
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

// The auxiliary function quillon_stats(words), asked of a part's sentinel row with the query
// "(Q) OR sentinel": how many phrases Q has and, when it has more than one (one alone needs
// no idf: it weighs every row alike), how many rows of the part each phrase matches, as
// 64-bit numbers in the machine's order.
void statsFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int, sqlite3_value**) {
  int phrases = api->xPhraseCount(fts) - 1;
  std::vector<int64_t> out{phrases};
  int rc = SQLITE_OK;
  for (int i = 0; phrases > 1 && i < phrases && rc == SQLITE_OK; ++i) {
    int64_t hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, countRow);
    out.push_back(hits);
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(result, rc);
    return;
  }
  sqlite3_result_blob(result, out.data(), static_cast<int>(out.size() * sizeof(int64_t)), SQLITE_TRANSIENT);
}

// Registers quillon_hits, quillon_rank and quillon_stats with the connection's FTS5.
bool registerFunctions(sqlite3* db, Documents* known) {
  fts5_api* api = nullptr;
  Statement s;
  if (prepare(db, "SELECT fts5(?1)", s) != SQLITE_OK) return false;
  sqlite3_bind_pointer(s.st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(s.st);
  if (api == nullptr || api->iVersion < 2) return false;
  return api->xCreateFunction(api, "quillon_hits", nullptr, hitsFunction, nullptr) == SQLITE_OK &&
         api->xCreateFunction(api, "quillon_rank", known, rankFunction, nullptr) == SQLITE_OK &&
         api->xCreateFunction(api, "quillon_stats", nullptr, statsFunction, nullptr) == SQLITE_OK;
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

// The connection to part k (1: the head).
sqlite3* partDb(const Slot& s, int k) { return k == 1 ? s.db : s.part[static_cast<std::size_t>(k)].db; }

// Reads the documents anew when the index changed since they were read (the parts named by
// m open, as checkParts leaves them).
int loadDocuments(Slot& s, const Meta& m) {
  Documents& d = s.known;
  if (d.loaded && d.size == m.size && d.modified == m.modified && d.lastDocument == m.lastDocument &&
      d.stale == m.stale && d.build == m.build)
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
  for (int k = 1; k <= std::max<int64_t>(m.parts, 1); ++k) {
    Statement sizes;
    sqlite3* db = partDb(s, k);
    code = db != nullptr ? prepare(db, "SELECT id, sz FROM words_docsize", sizes) : SQLITE_MISUSE;
    while (code == SQLITE_OK || code == SQLITE_ROW) {
      if ((code = sqlite3_step(sizes.st)) != SQLITE_ROW) break;
      sqlite3_int64 doc = sqlite3_column_int64(sizes.st, 0);
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(sizes.st, 1));
      const unsigned char* end = p + sqlite3_column_bytes(sizes.st, 1);
      uint64_t total = 0, v = 0;
      while (p != nullptr && p < end && readVarint(p, end, v)) total += v;
      if (doc >= 0 && static_cast<std::size_t>(doc) < count) d.tokens[static_cast<std::size_t>(doc)] = static_cast<int32_t>(total);
      // The sentinel rows (number 0) are no rows of the index.
      if (doc != 0) {
        ++d.rows;
        d.allTokens += static_cast<int64_t>(total);
      }
    }
    if (code != SQLITE_DONE) return code;
  }
  d.build = m.build;
  d.size = m.size;
  d.modified = m.modified;
  d.lastDocument = m.lastDocument;
  d.stale = m.stale;
  d.loaded = true;
  return SQLITE_OK;
}

void closePart(Part& p) {
  sqlite3_finalize(p.addWords);
  p.addWords = nullptr;
  if (p.db != nullptr) sqlite3_close(p.db);
  p.db = nullptr;
}

void closeConnection(Slot& s) {
  sqlite3_finalize(s.addWords);
  sqlite3_finalize(s.addDocument);
  s.addWords = s.addDocument = nullptr;
  if (s.db != nullptr) sqlite3_close(s.db);
  s.db = nullptr;
  for (Part& p : s.part) closePart(p);
}

int connectFile(const std::string& path, sqlite3*& db, int flags, Documents* known) {
  if (std::string why; !platform::loadLibrary(platform::Library::sqlite, why)) return noLibrary;
  // A connection is used by one thread at a time (a build's feeder between begin and finish),
  // so SQLite's own locking of every call on it is not needed.
  int code = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) return code;
  // A second program writing the same index waits for it rather than failing at once.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_extended_result_codes(db, 1);
  if (!registerFunctions(db, known)) return SQLITE_ERROR;
  return SQLITE_OK;
}

int connect(Slot& s, int flags) {
  // SQLite is loaded with the first index opened, so that a reader that never searches
  // does not load it at all.
  if (std::string why; !platform::loadLibrary(platform::Library::sqlite, why)) return noLibrary;
  // SQLite counts the memory it holds under one lock for the whole program, which the
  // threads of a build filling the parts would take turns at; nothing here reads the count.
  // It can only be said before SQLite's first use, here on the first thread to open an index
  // (a later call changes nothing).
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  int code = connectFile(s.path, s.db, flags, &s.known);
  if (s.db != nullptr) s.writable = sqlite3_db_readonly(s.db, "main") == 0;
  return code;
}

bool fileThere(const std::string& path) {
  platform::FileIdentity id;
  return platform::pathIdentity(path, id) == 0;
}

// Removes a part's file, its journal first: a journal left without its file would be rolled
// into the next file made under that name.
void removePartFile(const std::string& path) {
  (void)platform::removePath(path + "-journal");
  (void)platform::removePath(path);
}

// A rebuild that made the index smaller leaves the pages it freed in the file; when they are
// more than a quarter of it, the file is rewritten without them (in its own transaction: the
// index is complete either way).
void finishSparse(sqlite3* db) {
  auto pragma = [&](const char* sql) {
    Statement st;
    if (prepare(db, sql, st) != SQLITE_OK || sqlite3_step(st.st) != SQLITE_ROW) return int64_t{0};
    return static_cast<int64_t>(sqlite3_column_int64(st.st, 0));
  };
  int64_t free = pragma("PRAGMA freelist_count"), pages = pragma("PRAGMA page_count");
  int code = SQLITE_OK;
  if (pages > 0 && free * 4 > pages) exec(db, "VACUUM", code);
}

// The part that document doc lies in, by the head's meta m: a build's documents go round
// the parts after the head (which takes every document's row in docs, and the words of the
// documents saves add later).
int partOf(const Meta& m, int64_t doc) {
  return m.parts > 1 && doc >= 1 && doc <= m.built ? static_cast<int>((doc - 1) % (m.parts - 1)) + 2 : 1;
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
template <typename Key>
void radixSort(std::vector<Ranked>& rows, Key key) {
  std::vector<Ranked> other(rows.size());
  for (int shift = 0; shift < 64; shift += 8) {
    std::array<std::size_t, 257> start{};
    for (const Ranked& r : rows) ++start[((key(r) >> shift) & 0xFF) + 1];
    if (std::any_of(start.begin() + 1, start.end(), [&](std::size_t n) { return n == rows.size(); })) continue;
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (const Ranked& r : rows) other[start[(key(r) >> shift) & 0xFF]++] = r;
    rows.swap(other);
  }
}

void rankRows(std::vector<Ranked>& rows) {
  radixSort(rows, [](const Ranked& r) { return r.key; });
}

// The rows of several parts come part by part: put in document order first, equal scores
// keep the order one table would give them.
void orderByDocument(std::vector<Ranked>& rows) {
  radixSort(rows, [](const Ranked& r) { return static_cast<uint64_t>(r.doc); });
}

// Part k's own meta: its place and the build it belongs to.
int writePartMeta(sqlite3* db, int k, int parts, int64_t build) {
  const MetaValue values[] = {{"schema", partedSchema}, {"part", k}, {"parts", parts}, {"build", build}};
  return writeMetaValues(db, values);
}

// Opens and looks at every part the head's meta m names: inStep when each is there, of m's
// build and in its place, and no part file lies beyond them; else outOfStep, or damaged when
// a part is no database. A part made anew since it was opened is opened again.
Standing checkParts(Slot& s, const Meta& m) {
  s.trouble.clear();
  const int parts = static_cast<int>(std::clamp<int64_t>(m.parts, 1, maxParts));
  if (m.parts != parts) {
    s.trouble = "its head names " + std::to_string(m.parts) + " parts";
    return Standing::outOfStep;
  }
  for (int k = parts + 1; k <= maxParts; ++k) {
    Part& p = s.part[static_cast<std::size_t>(k)];
    closePart(p);
    if (fileThere(partPath(s.name, k))) {
      s.trouble = partPath(s.name, k) + " is a part more than its head names";
      return Standing::outOfStep;
    }
  }
  for (int k = 2; k <= parts; ++k) {
    Part& p = s.part[static_cast<std::size_t>(k)];
    bool fits = false;
    // Every commit changes a file's time, so a part whose file is as it was when it was last
    // found of this build still is: a look at the file instead of a query, at every search.
    platform::FileIdentity now;
    if (p.db != nullptr && p.fitted == m.build && platform::pathIdentity(p.path, now) == 0 &&
        now.device == p.seen.device && now.inode == p.seen.inode && now.size == p.seen.size &&
        now.modified == p.seen.modified)
      continue;
    p.fitted = 0;
    for (int attempt = 0; attempt < 2 && !fits; ++attempt) {
      if (p.db == nullptr) {
        p.path = platform::resolvePath(partPath(s.name, k));
        if (!fileThere(p.path)) {
          s.trouble = "its part " + partPath(s.name, k) + " is missing";
          return Standing::outOfStep;
        }
        if (int code = connectFile(p.path, p.db, SQLITE_OPEN_READWRITE, &s.known); code != SQLITE_OK) {
          s.trouble = "its part " + partPath(s.name, k) + " cannot be read: " + causeOf(p.db, code);
          closePart(p);
          return Standing::outOfStep;
        }
      }
      Meta pm;
      if (platform::pathIdentity(p.path, p.seen) != 0) p.seen = platform::FileIdentity{};
      int code = readMeta(p.db, pm);
      if (damagedCode(code)) {
        s.trouble = "its part " + partPath(s.name, k) + " is damaged";
        return Standing::damaged;
      }
      fits = code == SQLITE_OK && pm.schema == partedSchema && pm.part == k && pm.parts == parts && pm.build == m.build;
      if (fits) p.fitted = m.build;
      if (!fits) closePart(p);
    }
    if (!fits) {
      s.trouble = "its part " + partPath(s.name, k) + " is not of the build its head names";
      return Standing::outOfStep;
    }
  }
  return Standing::inStep;
}

}  // namespace

std::string indexPath(const std::string& name) { return name + ".fts"; }

// A textbase's name holds no dot (the first one starts its extension), so NAME.2.fts can be
// no other textbase's index.
std::string partPath(const std::string& name, int part) {
  return part <= 1 ? indexPath(name) : name + "." + std::to_string(part) + ".fts";
}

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
  // A part made in place of another goes when it never took its place.
  for (const Part& p : s->part) {
    if (!p.fresh.empty()) removePartFile(p.fresh);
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
  if (!knownSchema(m.schema)) return Standing::outOfStep;
  if (!sameStamp(Stamp{m.size, m.modified}, stampOf(s->name))) return Standing::outOfStep;
  return checkParts(*s, m);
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

namespace {

// Makes part k's tables anew inside its own transaction (k 1: the head, with the meta and
// docs tables); the first failure goes into problem.
void beginFile(Slot& s, int k) {
  const bool head = k == 1;
  Part* part = head ? nullptr : &s.part[static_cast<std::size_t>(k)];
  sqlite3*& db = head ? s.db : part->db;
  const std::string& path = head ? s.path : part->fresh;
  std::string& problem = head ? s.problem : part->problem;
  int code = SQLITE_OK;
  auto failed = [&](int c) {
    problem = "the search index " + path + ": " + causeOf(db, c);
    if (db != nullptr) exec(db, "ROLLBACK", code);
  };
  if (db == nullptr && (code = connectFile(path, db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &s.known)) != SQLITE_OK) {
    failed(code);
    return;
  }
  // What is dropped is rewritten at once: clearing it first would double the writes.
  exec(db, "PRAGMA secure_delete = 0", code);
  exec(db, "PRAGMA cache_size = -65536", code);
  // A part other than the head is made in a file of its own, which takes the part's place
  // only once it is complete and synced: a stop before leaves a file no index names, and
  // nothing to roll back, so it keeps no journal (it would hold no page anyway).
  if (!head) exec(db, "PRAGMA journal_mode = OFF", code);
  if (!exec(db, "BEGIN IMMEDIATE", code) || (head && !exec(db, "DROP TABLE IF EXISTS meta", code))) {
    if (!damagedCode(code)) {
      failed(code);
      return;
    }
    // Not a database (or a broken one): it holds nothing worth keeping, so it is made anew.
    if (head) {
      sqlite3_finalize(s.addWords);
      sqlite3_finalize(s.addDocument);
      s.addWords = s.addDocument = nullptr;
      sqlite3_close(s.db);
      s.db = nullptr;
    } else {
      closePart(*part);
    }
    // A journal that cannot go lies beside a file that cannot go either, which is checked.
    (void)platform::removePath(path + "-journal");
    if (platform::removePath(path) != 0 ||
        (code = connectFile(path, db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &s.known)) != SQLITE_OK ||
        !exec(db, "BEGIN IMMEDIATE", code)) {
      failed(code == SQLITE_OK ? SQLITE_CANTOPEN : code);
      return;
    }
    if (head) s.writable = true;
  }
  std::string tokenizer = s.stemming ? "porter unicode61 remove_diacritics 2" : "unicode61 remove_diacritics 2";
  std::string schema =
      std::string(head ? "DROP TABLE IF EXISTS words; DROP TABLE IF EXISTS docs;"
                         "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;"
                         "CREATE TABLE docs(doc INTEGER PRIMARY KEY, offset INTEGER NOT NULL UNIQUE, sum INTEGER NOT NULL);"
                       : "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;") +
      "CREATE VIRTUAL TABLE words USING fts5(text, title, name, content='', tokenize='" + tokenizer + "');"
      // Terms are gathered in memory in large runs before they are written, which saves
      // merging many small segments while a big textbase is indexed.
      "INSERT INTO words(words, rank) VALUES('hashsize', 8388608);" +
      (s.parts > 1 ? std::string("INSERT INTO words(rowid, text) VALUES(0, '") + sentinelWord + "');" : std::string());
  sqlite3_stmt*& addWords = head ? s.addWords : part->addWords;
  if (!exec(db, schema.c_str(), code) ||
      (code = sqlite3_prepare_v2(db, "INSERT INTO words(rowid, text, title, name) VALUES(?1, ?2, ?3, ?4)", -1, &addWords,
                                 nullptr)) != SQLITE_OK ||
      (head && (code = sqlite3_prepare_v2(db, "INSERT INTO docs(doc, offset, sum) VALUES(?1, ?2, ?3)", -1, &s.addDocument,
                                          nullptr)) != SQLITE_OK)) {
    failed(code != SQLITE_OK ? code : sqlite3_errcode(db));
    sqlite3_finalize(addWords);
    addWords = nullptr;
    return;
  }
  if (head) {
    s.begun = true;
  } else {
    part->begun = true;
  }
}

// The first failure of the rebuild in any part.
std::string rebuildProblem(const Slot& s) {
  if (!s.problem.empty()) return s.problem;
  if (!s.begun) return "the search index " + s.path + " was not begun";
  for (int k = 2; k <= s.parts; ++k) {
    const Part& p = s.part[static_cast<std::size_t>(k)];
    if (!p.problem.empty()) return p.problem;
    if (!p.begun) return "the search index " + p.path + " was not begun";
  }
  return {};
}

// Ends the rebuild in every part: statements finalised, what is not committed rolled back.
void endRebuild(Slot& s) {
  int code = SQLITE_OK;
  sqlite3_finalize(s.addWords);
  sqlite3_finalize(s.addDocument);
  s.addWords = s.addDocument = nullptr;
  // Nothing is left to roll back where a transaction was committed or already rolled back.
  if (s.begun && s.db != nullptr && !s.headCommitted) exec(s.db, "ROLLBACK", code);
  for (int k = 2; k <= maxParts; ++k) {
    Part& p = s.part[static_cast<std::size_t>(k)];
    sqlite3_finalize(p.addWords);
    p.addWords = nullptr;
    if (p.begun && !p.committed && p.db != nullptr) exec(p.db, "ROLLBACK", code);
    p.begun = false;
    p.committed = false;
    if (!p.fresh.empty()) {
      closePart(p);
      removePartFile(p.fresh);
      p.fresh.clear();
    }
  }
  s.begun = false;
  s.rebuilding = false;
}

}  // namespace

int partsFor(int frames) {
  int per = std::max(1, state.framesPerPart);
  return std::clamp((std::max(frames, 0) + per - 1) / per, 1, maxParts);
}

void setFramesPerPart(int frames) { state.framesPerPart = frames > 0 ? frames : search::framesPerPart; }

int planRebuild(int slot, bool stemming, int frames, std::string& problem) {
  Slot* s = slotOf(slot);
  if (s == nullptr || s->db == nullptr || !s->writable || s->rebuilding) {
    problem = "the search index is not open for writing";
    return 0;
  }
  s->rebuilding = true;
  s->begun = false;
  s->headCommitted = false;
  s->stemming = stemming;
  s->problem.clear();
  s->documents = 0;
  s->lastDocument = 0;
  s->parts = partsFor(frames);
  s->built = std::max(frames, 0);
  // The mark that ties the parts of this build together: another build's part, or one copied
  // from elsewhere, never carries the same.
  std::random_device random;
  uint64_t mark = (static_cast<uint64_t>(random()) << 32 | random()) ^ (++state.builds * 0x9E3779B97F4A7C15ull);
  s->build = static_cast<int64_t>(mark & 0x7FFFFFFFFFFFFFFFull);
  for (int k = 2; k <= s->parts; ++k) {
    Part& p = s->part[static_cast<std::size_t>(k)];
    closePart(p);
    p = Part{};
    p.path = platform::resolvePath(partPath(s->name, k));
    p.fresh = p.path + "~";
    // What a stopped rebuild left is no part of any index.
    removePartFile(p.fresh);
  }
  return s->parts;
}

bool beginRebuild(int slot, bool stemming, int frames, std::string& problem) {
  int parts = planRebuild(slot, stemming, frames, problem);
  if (parts == 0) return false;
  for (int k = 1; k <= parts; ++k) beginPart(slot, k);
  Slot* s = slotOf(slot);
  problem = rebuildProblem(*s);
  if (problem.empty()) return true;
  abandonRebuild(slot);
  return false;
}

void beginPart(int slot, int part) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding || part < 1 || part > s->parts) return;
  beginFile(*s, part);
}

int partOfDocument(int slot, int doc) {
  Slot* s = slotOf(slot);
  if (s == nullptr) return 1;
  Meta m;
  m.parts = s->parts;
  m.built = s->built;
  return partOf(m, doc);
}

void addWords(int slot, int doc, const Words& w) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding) return;
  int k = partOfDocument(slot, doc);
  Part* part = k == 1 ? nullptr : &s->part[static_cast<std::size_t>(k)];
  if (!(part != nullptr ? part->begun && part->problem.empty() : s->begun && s->problem.empty())) return;
  sqlite3_stmt* st = part != nullptr ? part->addWords : s->addWords;
  sqlite3_bind_int64(st, 1, doc);
  sqlite3_bind_text(st, 2, w.text.data(), static_cast<int>(w.text.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 3, w.title.data(), static_cast<int>(w.title.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 4, w.name.data(), static_cast<int>(w.name.size()), SQLITE_STATIC);
  int code = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (code != SQLITE_DONE) {
    if (part != nullptr) {
      part->problem = "the search index " + part->path + ": " + causeOf(part->db, code);
    } else {
      s->problem = problemOf(*s, code);
    }
  }
}

void flushPart(int slot, int part) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding || part < 1 || part > s->parts) return;
  sqlite3* db = part == 1 ? s->db : s->part[static_cast<std::size_t>(part)].db;
  bool begun = part == 1 ? s->begun : s->part[static_cast<std::size_t>(part)].begun;
  int code = SQLITE_OK;
  // FTS5 writes its terms gathered in memory at every savepoint.
  if (begun && db != nullptr && exec(db, "SAVEPOINT flush", code)) exec(db, "RELEASE flush", code);
}

void commitPart(int slot, int part) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding || part < 2 || part > s->parts) return;
  Part& p = s->part[static_cast<std::size_t>(part)];
  if (!p.begun || p.committed || !p.problem.empty()) return;
  sqlite3_finalize(p.addWords);
  p.addWords = nullptr;
  int code = writePartMeta(p.db, part, s->parts, s->build);
  if (code == SQLITE_OK && exec(p.db, "COMMIT", code)) {
    p.committed = true;
    // Read under its own name once it has taken the part's place.
    closePart(p);
    return;
  }
  p.problem = "the search index " + p.fresh + ": " + causeOf(p.db, code);
  exec(p.db, "ROLLBACK", code);
}

void addDocument(int slot, int doc, int32_t offset, uint64_t sum) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding || !s->begun || !s->problem.empty()) return;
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

bool rebuildSound(int slot, std::string& problem) {
  Slot* s = slotOf(slot);
  problem = s == nullptr || !s->rebuilding ? "no search index is being made" : rebuildProblem(*s);
  return problem.empty();
}

void commitHead(int slot, const Stamp& stamp) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding || !s->begun || s->headCommitted || !s->problem.empty()) return;
  Meta m;
  m.schema = s->parts > 1 ? partedSchema : schemaVersion;
  m.size = stamp.size;
  m.modified = stamp.modified;
  m.stemming = s->stemming ? 1 : 0;
  m.frames = s->documents;
  // Numbers past built go to the head, so that a later save writes one file.
  m.lastDocument = std::max(s->lastDocument, s->built);
  m.parts = s->parts;
  m.build = s->build;
  m.built = s->built;
  sqlite3_finalize(s->addWords);
  sqlite3_finalize(s->addDocument);
  s->addWords = s->addDocument = nullptr;
  int code = SQLITE_OK;
  if ((code = writeMeta(s->db, m)) == SQLITE_OK && exec(s->db, "COMMIT", code)) {
    s->headCommitted = s->committed = true;
  } else {
    s->problem = problemOf(*s, code);
    exec(s->db, "ROLLBACK", code);
  }
}

bool finishRebuild(int slot, const Stamp& stamp, std::string& problem) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding) {
    problem = "no search index is being made";
    return false;
  }
  std::string first = rebuildProblem(*s);
  for (int k = 2; first.empty() && k <= s->parts; ++k) {
    commitPart(slot, k);
    first = rebuildProblem(*s);
  }
  // The parts take their places, and then the head names them: the index is out of step
  // from the first rename until the head's commit.
  for (int k = 2; first.empty() && k <= s->parts; ++k) {
    Part& p = s->part[static_cast<std::size_t>(k)];
    if (int16_t code = platform::renamePath(p.fresh, p.path); code != 0) {
      first = "the search index " + p.path + " cannot be replaced (error " + std::to_string(code) + ")";
    } else {
      p.fresh.clear();
    }
  }
  if (first.empty()) {
    commitHead(slot, stamp);
    first = rebuildProblem(*s);
  }
  endRebuild(*s);
  if (!first.empty()) {
    problem = first;
    return false;
  }
  s->known = Documents{};
  // Parts the index no longer has go only now: a stop before leaves them, and the index out
  // of step.
  for (int k = s->parts + 1; k <= maxParts; ++k) {
    Part& p = s->part[static_cast<std::size_t>(k)];
    closePart(p);
    std::string path = platform::resolvePath(partPath(s->name, k));
    if (fileThere(path) || fileThere(path + "-journal")) removePartFile(path);
  }
  finishSparse(s->db);
  return true;
}

void abandonRebuild(int slot) {
  Slot* s = slotOf(slot);
  if (s == nullptr || !s->rebuilding) return;
  endRebuild(*s);
}

const std::string& partsTrouble(int slot) {
  static const std::string none;
  Slot* s = slotOf(slot);
  return s != nullptr ? s->trouble : none;
}

int indexParts(int slot) {
  Slot* s = slotOf(slot);
  Meta m;
  return s != nullptr && s->db != nullptr && readMeta(s->db, m) == SQLITE_OK ? static_cast<int>(m.parts) : 0;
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
  bool inStep = knownSchema(m.schema) && (earliest >= 0 ? earliest == m.size : now.size == m.size);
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
  if (!knownSchema(m.schema) || !sameStamp(Stamp{m.size, m.modified}, before))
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
  if (s == nullptr || s->db == nullptr || readMeta(s->db, m) != SQLITE_OK || !knownSchema(m.schema)) return;
  if (sameStamp(Stamp{m.size, m.modified}, stampOf(s->name)) && checkParts(*s, m) == Standing::inStep) loadDocuments(*s, m);
}

namespace {

// What a query of the index asks of one part's connection.
enum class Asked { done, malformed, failed };

// The rows that the query matches in the part db, with their scores, added to ranked;
// superseded rows (no frame) and the sentinel left out. Reads s and touches no other state,
// so that the parts of one index can be asked at once, each on a thread of its own.
Asked rankedRows(const Slot& s, sqlite3* db, std::string_view query, std::vector<Ranked>& ranked, std::string& problem) {
  // The rows are ranked here rather than by an ORDER BY: SQLite's sorter takes longer than
  // the whole rest of a broad query, and only the best frames need their exact place.
  Statement st;
  int code = prepare(db, "SELECT rowid, quillon_rank(words) FROM words WHERE words MATCH ?1", st);
  if (code != SQLITE_OK) {
    problem = "the search index " + s.path + ": " + causeOf(db, code);
    return Asked::failed;
  }
  bindText(st.st, 1, query);
  const std::vector<int32_t>& known = s.known.offset;
  while ((code = sqlite3_step(st.st)) == SQLITE_ROW) {
    sqlite3_int64 doc = sqlite3_column_int64(st.st, 0);
    // A superseded row has no offset: its frame's words are those of a newer row.
    if (doc > 0 && static_cast<std::size_t>(doc) < known.size() && known[static_cast<std::size_t>(doc)] != 0)
      ranked.push_back(Ranked{orderedBits(sqlite3_column_double(st.st, 1)), doc});
  }
  if (code == SQLITE_DONE) return Asked::done;
  // The statement itself is sound, so a plain error is the query's (a syntax error, a
  // column that does not exist).
  if ((code & 0xFF) == SQLITE_ERROR) {
    problem = sqlite3_errmsg(db);
    return Asked::malformed;
  }
  problem = "the search index " + s.path + ": " + causeOf(db, code);
  return Asked::failed;
}

// What one part of an index answers to a query: the query's phrases and, for more than one,
// the rows of the part each matches; then its rows found. Each part's is filled by the thread
// that asks it and read by the caller once that thread is joined.
struct PartAnswer {
  Asked asked = Asked::done;
  std::string problem;
  std::vector<int64_t> counts;  // the phrases, then each one's rows in the part
  std::vector<Ranked> rows;
};

// The statistics of the query in one part, asked through its sentinel row, which
// "(Q) OR sentinel" always matches. Like rankedRows, safe on a thread of its own.
Asked partStatistics(const Slot& s, sqlite3* db, const std::string& asked, std::vector<int64_t>& counts, std::string& problem) {
  Statement st;
  int code = prepare(db, "SELECT quillon_stats(words) FROM words WHERE words MATCH ?1 AND rowid = 0", st);
  if (code == SQLITE_OK) {
    bindText(st.st, 1, asked);
    code = sqlite3_step(st.st);
  }
  if (code != SQLITE_ROW) {
    if ((code & 0xFF) == SQLITE_ERROR || code == SQLITE_DONE) {
      problem = code == SQLITE_DONE ? "no sentinel row" : sqlite3_errmsg(db);
      return code == SQLITE_DONE ? Asked::failed : Asked::malformed;
    }
    problem = "the search index " + s.path + ": " + causeOf(db, code);
    return Asked::failed;
  }
  const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.st, 0));
  std::size_t count = static_cast<std::size_t>(sqlite3_column_bytes(st.st, 0)) / sizeof(int64_t);
  counts.assign(count, 0);
  if (count > 0) std::memcpy(counts.data(), blob, count * sizeof(int64_t));
  if (counts.empty()) {
    problem = "the parts of the search index " + s.path + " read the query differently";
    return Asked::failed;
  }
  return Asked::done;
}

// The threads that ask the parts of an index other than the first, kept for the program's
// life: started afresh at every search, seven threads cost a selective query more than its
// statements. Apart from State, which a reset clears, since the threads outlive any reset;
// made at the first search of several parts and never freed (the threads wait on it).
struct Askers {
  std::mutex lock;
  std::condition_variable given;     // a round of work is given
  std::condition_variable answered;  // the last thread of the round is done
  uint64_t round = 0;                // the rounds given so far
  int working = 0;                   // threads of this round not done yet
  int first = 0, last = 0;           // thread i asks part first + i, when that is not past last
  void (*ask)(void* context, int part) = nullptr;
  void* context = nullptr;
};

Askers* askers = nullptr;

void askerLoop(Askers* a, int i) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(a->lock);
  for (;;) {
    a->given.wait(hold, [&] { return a->round != seen; });
    seen = a->round;
    int part = a->first + i;
    if (part > a->last) continue;
    hold.unlock();
    a->ask(a->context, part);
    hold.lock();
    if (--a->working == 0) a->answered.notify_one();
  }
}

// Runs ask(k) for the parts first to last of an index at once: the caller asks the first part
// itself and a thread of the askers each other one. Only the part statements run on those
// threads (each connection is used by its thread alone until the round is answered, which
// hands it back), and every part is answered before this returns.
template <typename Ask>
void askParts(int first, int last, Ask ask) {
  if (last > first) {
    if (askers == nullptr) {
      askers = new Askers;
      for (int i = 1; i < maxParts; ++i) std::thread(askerLoop, askers, i).detach();
    }
    {
      std::lock_guard<std::mutex> hold(askers->lock);
      askers->first = first;
      askers->last = last;
      askers->working = last - first;
      askers->ask = [](void* context, int part) { (*static_cast<Ask*>(context))(part); };
      askers->context = &ask;
      ++askers->round;
    }
    askers->given.notify_all();
  }
  ask(first);
  if (last > first) {
    std::unique_lock<std::mutex> hold(askers->lock);
    askers->answered.wait(hold, [] { return askers->working == 0; });
  }
}

// The first part's failure, in part order, as one part asked after the other would have
// stopped at it; done when every part answered.
Asked firstFailure(const std::array<PartAnswer, maxParts + 1>& answers, int parts, std::string& problem) {
  for (int k = 1; k <= parts; ++k) {
    const PartAnswer& a = answers[static_cast<std::size_t>(k)];
    if (a.asked != Asked::done) {
      problem = a.problem;
      return a.asked;
    }
  }
  return Asked::done;
}

// The query over every part of s's index (m its head's meta), its rows found in ranked:
// first the statistics of every part, summed once all are in (its phrases' idf, from the
// rows each phrase matches in all parts), then the rows of every part scored with them.
// A query of one phrase needs no counts, which the head's answer shows; the other parts are
// not asked for theirs.
Asked searchParts(Slot& s, const Meta& m, std::string_view query, std::vector<Ranked>& ranked, std::string& problem) {
  Documents& d = s.known;
  std::string asked = "(" + std::string(query) + ") OR " + sentinelWord;
  std::array<PartAnswer, maxParts + 1> answers;
  auto statistics = [&](int k) {
    PartAnswer& a = answers[static_cast<std::size_t>(k)];
    a.asked = partStatistics(s, partDb(s, k), asked, a.counts, a.problem);
  };
  statistics(1);
  int phrases = answers[1].asked == Asked::done ? static_cast<int>(answers[1].counts[0]) : 0;
  if (answers[1].asked == Asked::done && phrases > 1) askParts(2, m.parts, statistics);
  Asked result = firstFailure(answers, phrases > 1 ? m.parts : 1, problem);
  if (result != Asked::done) return result;
  std::vector<int64_t> hits(answers[1].counts.size() - 1, 0);
  for (int k = 1; phrases > 1 && k <= m.parts; ++k) {
    const std::vector<int64_t>& counts = answers[static_cast<std::size_t>(k)].counts;
    if (counts[0] != phrases || counts.size() != hits.size() + 1) {
      problem = "the parts of the search index " + s.path + " read the query differently";
      return Asked::failed;
    }
    for (std::size_t i = 1; i < counts.size(); ++i) hits[i - 1] += counts[i];
  }
  d.idf.clear();
  if (phrases == 1) d.idf.push_back(1.0);
  for (std::size_t i = 0; phrases > 1 && i < hits.size(); ++i) {
    double rows = static_cast<double>(d.rows), h = static_cast<double>(hits[i]);
    double idf = std::log((rows - h + 0.5) / (h + 0.5));
    d.idf.push_back(idf <= 0.0 ? 1e-6 : idf);
  }

  // The ranking reads the summed statistics (d) from every thread; nothing writes them
  // until all are joined.
  d.summed = true;
  askParts(1, m.parts, [&](int k) {
    PartAnswer& a = answers[static_cast<std::size_t>(k)];
    a.problem.clear();
    a.asked = rankedRows(s, partDb(s, k), query, a.rows, a.problem);
  });
  d.summed = false;
  result = firstFailure(answers, m.parts, problem);
  if (result != Asked::done) return result;
  std::size_t total = 0;
  for (int k = 1; k <= m.parts; ++k) total += answers[static_cast<std::size_t>(k)].rows.size();
  ranked.reserve(total);
  for (int k = 1; k <= m.parts; ++k) {
    const std::vector<Ranked>& rows = answers[static_cast<std::size_t>(k)].rows;
    ranked.insert(ranked.end(), rows.begin(), rows.end());
  }
  orderByDocument(ranked);
  return Asked::done;
}

}  // namespace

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
  if (code != SQLITE_OK || !knownSchema(m.schema) || !sameStamp(Stamp{m.size, m.modified}, stampOf(s->name)))
    return Found::outOfStep;
  Standing parts = checkParts(*s, m);
  if (parts == Standing::damaged) {
    problem = "a part of the search index " + s->path + " is damaged";
    return Found::failed;
  }
  if (parts != Standing::inStep) return Found::outOfStep;
  if ((code = loadDocuments(*s, m)) != SQLITE_OK) {
    problem = problemOf(*s, code);
    return Found::failed;
  }
  std::vector<Ranked> ranked;
  Asked asked = Asked::done;
  if (m.parts > 1) {
    asked = searchParts(*s, m, query, ranked, problem);
  } else {
    asked = rankedRows(*s, s->db, query, ranked, problem);
  }
  if (asked == Asked::malformed) return Found::malformed;
  if (asked == Asked::failed) return Found::failed;
  rankRows(ranked);
  const std::vector<int32_t>& known = s->known.offset;
  std::size_t wanted = std::min(ranked.size(), static_cast<std::size_t>(std::max(limit, 0)));
  offsets.reserve(wanted);
  for (std::size_t i = 0; i < wanted; ++i) offsets.push_back(known[static_cast<std::size_t>(ranked[i].doc)]);
  return Found::hits;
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
  // The row lies in the part its number picks, which must be of the head's build.
  Meta m;
  if (readMeta(s->db, m) != SQLITE_OK) return false;
  sqlite3* db = s->db;
  if (m.parts > 1) {
    if (checkParts(*s, m) != Standing::inStep) return false;
    db = partDb(*s, partOf(m, number));
  }

  std::string text;
  for (std::size_t i = 0; i < canon.size(); ++i) {
    if (i > 0) text.push_back('\n');
    platform::appendUtf8(text, canon[i]);
  }
  Statement st;
  if (prepare(db, "SELECT quillon_hits(words, ?1) FROM words WHERE words MATCH ?2 AND rowid = ?3", st) != SQLITE_OK)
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
