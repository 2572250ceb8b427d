// The full-text index of a textbase: NAME.fts beside NAME.qtb and NAME.ndx, an SQLite
// database with an FTS5 table of every frame's name, title (the first line of its text that
// holds anything) and text, converted from the frame character set to UTF-8 and tokenised by
// unicode61 with diacritics folded, and optionally the porter stemmer for English.
//
// The index is a companion that can always be made again from the textbase; the textbase's
// own files never depend on it. It keeps no copy of the text (the FTS5 table is contentless),
// only the words and where they stand, so that it stays well below the size of the frame file.
// A private frame gives its name alone: its title and text never reach the index.
//
// A stamp records the frame file it was made from (size and time of its last change). Every
// save appends to the frame file, so a textbase changed behind the index no longer matches
// the stamp, and a search that finds the two out of step refuses to answer instead of showing
// hits for text the frames no longer hold. A save that updates its frame's row also moves the
// stamp on, but only when the index matched the file as it stood before that save.
//
// Tables: words (the FTS5 table; its rowid is a document number), docs (document number ->
// frame offset and a fingerprint of the text indexed), meta (schema, stamp, stemming, counts).
// A frame whose row is replaced gets a new document number, and the old words stay behind in
// the FTS5 table without a docs row (a contentless table cannot forget a row without its old
// text); a rebuild sheds them, as compact sheds the dead space of the frame file (compact
// itself keeps the few and makes the index anew when they pass a quarter of its frames).
//
// Writes are SQLite transactions in its rollback journal: a program stopped at any moment
// leaves the index as it was or as it was meant to be. Open indexes live in 16 slots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace search {

inline constexpr int indexSlots = 16;

// The companion file of the textbase name (a path without extension).
std::string indexPath(const std::string& name);

// What the frame file was like when the index was made from it.
struct Stamp {
  int64_t size = -1;     // bytes of NAME.qtb; -1: there is no such file
  int64_t modified = 0;  // the last change of its data, nanoseconds since 1970
};
// True when the frame file now is the one made was stamped from: the same size and time of
// change. A time that holds whole seconds only (an installation or an archive keeps no more)
// is compared to the second.
bool sameStamp(const Stamp& made, const Stamp& now);
// The stamp of the frame file of the textbase name as it is now.
Stamp stampOf(const std::string& name);

// One frame as the index takes it.
struct FrameText {
  int32_t offset = 0;              // the frame's address in its textbase
  std::string name;                // "Frame Name", frame bytes
  std::vector<std::string> lines;  // its text lines, frame bytes
  bool hidden = false;             // a private frame: only its name is indexed
  bool left = false;               // a frame the index leaves out (updateFrame drops its
                                   //   row, if it has one, and only moves the stamp on)
};

// How much of a frame the index takes: a frame of type CODE (never shown) nothing; a private
// frame, or one whose text lives in a file of its own (which the index cannot follow), its
// name; every other frame its name, title and text. From the record's Frame Type and File
// Name and whether its Security makes it private.
enum class Share { nothing, name, whole };
Share shareOf(std::string_view frameType, std::string_view fileName, bool isPrivate);

// A frame as its row holds it: UTF-8 text without trailing blanks or trailing empty lines,
// and a fingerprint of those lines in frame bytes, by which the reader knows that a frame
// still holds the text its row was made from. Pure: safe on any thread.
struct Words {
  std::string name;
  std::string title;
  std::string text;
  uint64_t sum = 0;
};
Words wordsOf(const FrameText& f);
Words wordsOf(std::string_view name, const std::vector<std::string>& lines, bool hidden);
// The fingerprint of text lines (frame bytes), as wordsOf computes it.
uint64_t textSum(const std::vector<std::string>& lines);

// How an index stands against its textbase.
enum class Standing {
  inStep,     // made from the frame file as it is now
  outOfStep,  // the frame file changed since (or it was never completed)
  missing,    // there is no index
  damaged,    // the file is not an index this program can read
};

// One word or phrase found in a frame's text: line and columns from 1, the end column
// included. A phrase that runs over a line end gives one hit per line.
struct TextHit {
  int line = 0;
  int column = 0;
  int endColumn = 0;
};

// What a search found.
enum class Found {
  hits,       // offsets holds the frames, best first (possibly none)
  malformed,  // the query is not in the query language
  outOfStep,  // the index does not match the textbase: nothing is answered
  failed,     // the index could not be read (problem says why)
};

// No slot open.
void initSearch();
// Closes every slot (tests).
void resetSearch();

// Opens the index of the textbase name: for writing (creating it when missing) or for
// reading; the slot (1 to 16), or 0 with the reason in problem. A missing index is no
// failure when writable is false: the slot answers missing.
int openIndex(const std::string& name, bool writable, std::string& problem);
void closeIndex(int slot);
// The textbase the slot's index belongs to.
const std::string& indexName(int slot);
// True when the slot was opened for writing.
bool indexWritable(int slot);

// The index against the frame file as it is now.
Standing standing(int slot);
// Whether it stems English words, how many frames it holds and how many superseded rows
// it still carries (0 for an index without tables).
bool stemmed(int slot);
int indexedFrames(int slot);
int staleRows(int slot);
// The documents of the index: frame offset and text fingerprint, in offset order (qlbase
// check compares them with the frames).
struct IndexedFrame {
  int32_t offset = 0;
  uint64_t sum = 0;
};
bool indexedFrameList(int slot, std::vector<IndexedFrame>& frames, std::string& problem);

// A rebuild: the tables are made anew and filled in one transaction, so the old index stands
// until finishRebuild commits. Between begin and finish the slot may be used from one other
// thread at a time (qlbase fills the words while it writes the frames); every call after a
// failure does nothing, and finishRebuild reports the first failure.
bool beginRebuild(int slot, bool stemming, std::string& problem);
// The words of document doc (numbered from 1, each once).
void addWords(int slot, int doc, const Words& words);
// Where document doc's frame lies and the fingerprint of its text.
void addDocument(int slot, int doc, int32_t offset, uint64_t sum);
// Records the stamp and commits; false (rolled back) with the first failure in problem.
bool finishRebuild(int slot, const Stamp& stamp, std::string& problem);
// Rolls a rebuild back: the old index stays.
void abandonRebuild(int slot);

// After a save of the frame f has been committed (with the textbase still locked against
// other saves): replaces its row and moves the stamp on to now, provided the index matched
// the frame file just before that save. runs holds the offsets of the frame's record line
// and of its non-empty mark and text runs as its header now gives them; the save appended
// whatever of them lies at or past the stamped size, so the earliest of those must start
// exactly there (or, when none does, nothing was appended and the size is unchanged).
// A save that left the frame's words as they were (its marks alone) moves only the stamp; a
// frame the index leaves out (f.left) loses its row. Otherwise nothing changes and the
// answer is false: the index is out of step.
bool updateFrame(int slot, const FrameText& f, const std::vector<int64_t>& runs, const Stamp& now,
                 std::string& problem);

// After compact: a frame the index takes, where it lay in the frame file compacted, where it
// lies now, and the fingerprint of its text (textSum of its lines; of none for a frame that
// gives its name alone).
struct MovedFrame {
  int32_t from = 0;
  int32_t to = 0;
  uint64_t sum = 0;
};
// Compact moves frames without changing their text, so the index can follow them without
// tokenising anything again: each document gets its frame's new offset, and the stamp becomes
// after, in one transaction. frames is in the order of from. That is done only when the index
// matched the frame file that was compacted (its stamp is before, its documents are exactly
// the frames given, with the same fingerprints) and carries few superseded rows (at most a
// quarter of its frames: more are shed by making it anew). Otherwise nothing changes and the
// answer is false, with the reason in problem: the caller makes the index anew.
bool moveFrames(int slot, const Stamp& before, const std::vector<MovedFrame>& frames, const Stamp& after,
                std::string& problem);

// Reads into memory what a search needs of every document (its frame and its length), as the
// first search would, so that the first is as quick as the next; nothing when the index is
// not in step. The reader calls it when it opens a textbase.
void prepareIndex(int slot);

// Runs a query in the FTS5 query language (words, "phrases", AND, OR, NOT, prefix*, NEAR,
// column filters name:, title:, text:) and gives the offsets of the frames found, best first
// by bm25 (a word in the name counts most, then the title, then the text), at most limit.
// The query is UTF-8. The index is checked against the frame file first.
Found searchIndex(int slot, std::string_view query, int limit, std::vector<int32_t>& offsets,
                  std::string& problem);

// The words of the query in the text of the frame at offset, whose text lines (frame bytes)
// are lines: in reading order. False (no hits) when the index holds no row for that frame or
// its row was made from other text than lines, or the query does not match the row.
bool frameHits(int slot, std::string_view query, int32_t offset, const std::vector<std::string>& lines,
               std::vector<TextHit>& hits);

}  // namespace search
