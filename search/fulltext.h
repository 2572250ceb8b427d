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
// A big index is kept in parts, each an SQLite file of its own (NAME.fts, then NAME.2.fts,
// NAME.3.fts, ...), so that a build can fill them on as many threads at once. NAME.fts, the
// head, holds the meta and docs tables for every part; each other part holds only words and
// a meta naming its place and the build it belongs to, which the head names too. A document
// made by a build lives in the part its number picks (numbers go round the parts after the
// head one by one); one added later by a save lives in the head, so that a save writes one
// file, as it does in an index of one part. A part missing, one more than the head names, or
// one of another build makes the whole index out of step. A search runs in every part, with
// the ranking's statistics (rows, their length, each phrase's rows) summed over all of them,
// so that the order is the one a single table would give. A small textbase has one part,
// the head alone, which is also what an index of one file has always been.
//
// Writes to the head are SQLite transactions in its rollback journal: a program stopped at
// any moment leaves it as it was or as it was meant to be. A rebuild writes each other part
// into a new file (NAME.2.fts~, ...) that takes the part's place only once the head is about
// to be committed: a rebuild stopped before leaves the old index whole, one stopped between
// the renames and the head's commit leaves parts of the new build under a head of the old
// one, and so the index out of step. Open indexes live in 16 slots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace search {

inline constexpr int indexSlots = 16;
// An index has at most this many parts, and one part for each framesPerPart frames.
inline constexpr int maxParts = 8;
inline constexpr int framesPerPart = 4000;

// The companion file of the textbase name (a path without extension): its head.
std::string indexPath(const std::string& name);
// The file of part (1 to maxParts; part 1 is the head).
std::string partPath(const std::string& name, int part);
// The number of parts a rebuild makes for so many frames.
int partsFor(int frames);
// Sets how many frames make a part (tests make several parts of a few frames); 0 puts the
// default back.
void setFramesPerPart(int frames);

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

// A rebuild of an index for documents numbered 1 to frames: the head's tables are made anew
// and filled in a transaction, each other part in a new file of its own, so the old index
// stands until finishRebuild puts the new parts in place and commits the head. planRebuild decides the parts (partsFor(frames); their number, or 0 with the
// reason) and beginPart makes each part's tables; beginRebuild does both, every part in
// turn. Between plan and finish each part may be used from one thread at a time, not
// necessarily the caller's (qlbase fills the parts on threads of their own while it writes
// the frames): beginPart, addWords of that part's documents, flushPart and commitPart.
// addDocument and finishRebuild use the head. Every call after a failure does nothing, and
// finishRebuild reports the first failure.
int planRebuild(int slot, bool stemming, int frames, std::string& problem);
bool beginRebuild(int slot, bool stemming, int frames, std::string& problem);
void beginPart(int slot, int part);
// The part that document doc goes into in the rebuild in progress.
int partOfDocument(int slot, int doc);
// The words of document doc (numbered from 1, each once).
void addWords(int slot, int doc, const Words& words);
// Writes the words a part gathered in memory into its file's pages, so that its commit has
// only the file to write.
void flushPart(int slot, int part);
// True when no part of the rebuild has failed so far; else false with the first failure.
bool rebuildSound(int slot, std::string& problem);
// Commits (and syncs) the new file of a part other than the head once all of its words are
// in; it takes the part's place in finishRebuild. The head is committed by finishRebuild,
// through commitHead (with the stamp of the frame file its documents describe), once every
// part is in place.
void commitPart(int slot, int part);
void commitHead(int slot, const Stamp& stamp);
// Where document doc's frame lies and the fingerprint of its text.
void addDocument(int slot, int doc, int32_t offset, uint64_t sum);
// Commits the parts not committed yet, puts each in its place, records the stamp and
// commits the head, then removes part files the index no longer has; false (the head rolled
// back) with the first failure in problem.
bool finishRebuild(int slot, const Stamp& stamp, std::string& problem);
// Rolls a rebuild back and removes the new files of its parts: the old index stays.
void abandonRebuild(int slot);
// The number of parts of the index as its head says (1 for an index of one file).
int indexParts(int slot);
// What made the last standing or search of the slot find the parts out of step or damaged
// ("its part NAME.3.fts is missing"); empty when they were not.
const std::string& partsTrouble(int slot);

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
