// Search Text: the frames whose words answer a query in the query language of the textbase's
// full-text index (search/fulltext.h), ranked best first, as a find list like any other, so
// that the counter, Show Previous and Next, Recall and Push and Pop work on it.
//
// The reader keeps one index open a textbase it has opened. It makes the index again (qlbase
// index, run beside the reader, with a message while it works) when it finds it missing or
// out of step once the reader is idle after opening the textbase, or before a search, and it
// moves a frame's row on after every save of the frame the textbase has committed. An index that could not be made is
// never searched: the search says why.
//
// The words found are shown in the frame while a find list that a search made is shown: a
// search is remembered with a fingerprint of the list it made (its frames in their order), so
// that Backtrack and Recall to that list show them again and no other list does. The first
// word found is where the cursor goes when the entry has no place of its own yet.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "dialogs/boxes.h"
#include "display/find.h"
#include "display/found.h"
#include "display/prefs.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/programs.h"
#include "reader/reader.h"
#include "reader/ui.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "search/fulltext.h"
#include "store/server.h"
#include "textbase/causes.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace reader {
namespace {

// The find lists the history can bring back, and the one shown.
constexpr std::size_t searchesKept = textbase::historyRecords + 1;

struct Index {
  std::string path;     // the textbase (path without extension)
  int slot = 0;         // its index's slot (0: it could not be opened)
  std::string problem;  // why it is not in step and could not be made so ("": none known)
};

struct Search {
  textbase::TextbaseHandle textbase = 0;  // where it ran
  std::string path;                       // that textbase's path
  std::string query;                      // as the index takes it (UTF-8)
  int count = 0;                          // entries of the find list it made
  uint64_t fingerprint = 0;               // of that list's frames in their order
  int16_t list = 0;                       // the find list it made, while that is the find list
  int32_t first = 0;                      // the offset of that list's first frame
};

// A textbase opened whose index has not been looked at yet.
struct Waiting {
  textbase::TextbaseHandle textbase = 0;
  std::string path;  // its path then, since the handle may be given to another meanwhile
};

struct State {
  std::vector<Index> indexes;    // the oldest first, at most search::indexSlots
  std::vector<Waiting> waiting;  // opened since the command loop last looked, the oldest first
  std::vector<Search> searches;  // the newest last, at most searchesKept
  std::string lastQuery;         // as typed (frame bytes), offered again by the next search
};

State state;

std::string pathOf(textbase::TextbaseHandle h) {
  const textbase::TextbaseRecord& r = textbase::textbaseRecord(h);
  return base::joinPath(r.drive, r.directory, r.name);
}

// The textbase's name as messages give it: its path's last part.
std::string shortName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The index of the textbase at path, opened when the reader has none of it yet (the oldest
// is closed when every slot is in use).
Index& indexOf(const std::string& path) {
  for (Index& ix : state.indexes) {
    if (ix.path == path) return ix;
  }
  if (state.indexes.size() >= static_cast<std::size_t>(search::indexSlots)) {
    search::closeIndex(state.indexes.front().slot);
    state.indexes.erase(state.indexes.begin());
  }
  Index ix;
  ix.path = path;
  ix.slot = search::openIndex(path, false, ix.problem);
  state.indexes.push_back(ix);
  return state.indexes.back();
}

// qlbase beside the reader, else on PATH; empty when there is none.
std::string qlbaseProgram() {
  platform::FileIdentity id;
  std::string beside = platform::programDirectory() + "/qlbase";
  if (platform::pathIdentity(beside, id) == 0 && id.regular) return beside;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start < dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/qlbase";
    if (end > start && platform::pathIdentity(candidate, id) == 0 && id.regular) return candidate;
    start = end + 1;
  }
  return {};
}

// The cause in what qlbase said, short enough for a message box: the last part of its first
// line ("qlbase: NAME: cannot write the search index: ...: the disk is full").
std::string causeIn(std::string said) {
  std::size_t end = said.find('\n');
  if (end != std::string::npos) said.resize(end);
  std::size_t colon = said.rfind(": ");
  return colon == std::string::npos ? said : said.substr(colon + 2);
}

// Makes the index at ix again with qlbase, with a message on the screen while it works; then
// opens it anew. True when it is in step.
bool makeIndex(Index& ix) {
  std::string program = qlbaseProgram();
  if (program.empty()) {
    ix.problem = "no qlbase beside qlread";
    return false;
  }
  std::string name = shortName(ix.path);
  std::string text = " Making the search index of " + name + " ";
  int width = std::min<int>(static_cast<int>(text.size()) + 2, screen::screenColumns());
  const display::DisplayPrefs& p = display::displayPrefs();
  screen::pushWindow();
  screen::openWindow(0, 0, 3, width, p.loLiteColor, p.loLiteColor, 1);
  screen::gotoXY(1, 1);
  screen::writeWindowText(text.substr(0, static_cast<std::size_t>(std::max(0, width - 2))));
  screen::flushScreen();
  // The old connection lets go of the file while qlbase makes it (a damaged one is removed).
  search::closeIndex(ix.slot);
  ix.slot = 0;
  std::string said;
  int status = platform::runProgram(program, {"qlbase", "index", ix.path}, said);
  screen::removeWindow();
  screen::popWindow();
  screen::flushScreen();
  std::string problem;
  ix.slot = search::openIndex(ix.path, false, problem);
  if (status == 0 && ix.slot != 0 && search::standing(ix.slot) == search::Standing::inStep) {
    ix.problem.clear();
    return true;
  }
  ix.problem = status != 0 ? causeIn(said) : !problem.empty() ? causeIn(problem) : "it is still out of step";
  if (ix.problem.empty()) ix.problem = "qlbase index ended with status " + std::to_string(status);
  return false;
}

// The slot of the textbase h's index once it is in step, made again when it is not; 0 when
// it cannot be (ix.problem says why).
int indexInStep(textbase::TextbaseHandle h, Index*& found) {
  Index& ix = indexOf(pathOf(h));
  found = &ix;
  if (ix.slot != 0 && search::standing(ix.slot) == search::Standing::inStep) return ix.slot;
  return makeIndex(ix) ? ix.slot : 0;
}

std::string notInStep(const Index& ix) {
  return "Search index of " + shortName(ix.path) + " not made: " + ix.problem;
}

// A fingerprint of a find list: its frames (textbase and offset) in their order.
constexpr uint64_t emptyPrint = 0x9E3779B97F4A7C15ull;
void addToPrint(uint64_t& sum, textbase::TextbaseHandle h, int32_t offset) {
  for (uint64_t v : {static_cast<uint64_t>(static_cast<uint32_t>(h)), static_cast<uint64_t>(static_cast<uint32_t>(offset))}) {
    sum ^= v;
    sum *= 0xFF51AFD7ED558CCDull;
    sum ^= sum >> 32;
  }
}

// The fingerprint of the find list now; count is its number of entries.
uint64_t fingerprint(int& count) {
  count = 0;
  uint64_t sum = emptyPrint;
  int list = textbase::findList();
  if (list == 0 || !base::isList(list)) return sum;
  base::pushList();
  base::activeList(list);
  base::callLine(base::whichLine());
  base::headLine();
  count = base::nrLines();
  textbase::FindEntry e;
  for (int i = 1; i <= count; ++i) {
    if (textbase::decodeFindEntry(base::lineText(), e)) addToPrint(sum, e.textbase, e.address.offset);
    base::nextLine();
  }
  base::retLine();
  base::popList();
  return sum;
}

// The offset of the find list's first frame (0 when there is none).
int32_t firstOffset() {
  int list = textbase::findList();
  if (list == 0 || !base::isList(list) || textbase::findCount() == 0) return 0;
  base::pushList();
  base::activeList(list);
  base::callLine(base::whichLine());
  base::headLine();
  textbase::FindEntry e;
  bool read = textbase::decodeFindEntry(base::lineText(), e);
  base::retLine();
  base::popList();
  return read ? e.address.offset : 0;
}

// The search that made the find list now shown, or nullptr.
const Search* searchOfFindList() {
  int count = textbase::findCount();
  bool computed = false;
  uint64_t print = 0;
  for (auto s = state.searches.rbegin(); s != state.searches.rend(); ++s) {
    if (s->count != count) continue;
    // The very list the search made (entries are only ever added to a list, never reordered;
    // a handle given to a list made since starts with another frame, or has another count).
    if (s->list != 0 && s->list == textbase::findList() && firstOffset() == s->first) return &*s;
    if (!computed) {
      int n = 0;
      print = fingerprint(n);
      computed = true;
    }
    if (s->fingerprint == print) return &*s;
  }
  return nullptr;
}

// The word the query starts with, for Find Again in the frames shown.
std::string firstWord(std::string_view query) {
  std::string word;
  for (char c : query) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  static_cast<unsigned char>(c) >= 0x80;
    if (letter) {
      word.push_back(c);
    } else if (!word.empty()) {
      break;
    }
  }
  return word;
}

// Runs the query (frame bytes) in the textbase h; with within, keeps only the frames at those
// offsets. The frames found become the find list and the first is shown; with none found,
// or a query that is not one, the find list stays as it was and the user is told.
void runSearch(textbase::TextbaseHandle h, const std::string& typed, const std::unordered_set<int32_t>* within) {
  if (!textbase::validTextbase(h)) return;
  // The index describes the files under the textbase's name: the reader must be reading those
  // too, or every frame it found would be looked for in the old files.
  int verified = textbase::verifyTextbase(h);
  if (verified == store::resReplaced) {
    for (textbase::FindEntry& e : readerState().pushed) {
      if (e.textbase == h) e.textbase = 0;
    }
    dialogs::askAnswer(textbase::textbaseRecord(h).name + " was replaced by another program and has been opened again",
                       "|Continue");
  } else if (verified != 0) {
    dialogs::askAnswer(textbase::textbaseRecord(h).name + " not searched: " +
                           textbase::loadErrorText(verified, base::fileStatus()),
                       "|Continue");
    return;
  }
  Index* ix = nullptr;
  int slot = indexInStep(h, ix);
  if (slot == 0) {
    dialogs::askAnswer(notInStep(*ix), "|Continue");
    return;
  }
  std::string query = platform::cp437ToUtf8(typed);
  std::vector<int32_t> offsets;
  std::string problem;
  search::Found found = search::searchIndex(slot, query, INT_MAX, offsets, problem);
  if (found == search::Found::outOfStep) {
    // Changed between the look and the search: made again, and asked once more.
    slot = makeIndex(*ix) ? ix->slot : 0;
    found = slot != 0 ? search::searchIndex(slot, query, INT_MAX, offsets, problem) : search::Found::failed;
    if (slot == 0) problem = ix->problem;
  }
  if (found == search::Found::malformed) {
    dialogs::askAnswer("Error in find expression", "|Continue");
    return;
  }
  if (found != search::Found::hits) {
    dialogs::askAnswer("Search index of " + shortName(ix->path) + " not read: " + causeIn(problem), "|Continue");
    return;
  }
  textbase::rememberAndRenew();
  if (within != nullptr) std::erase_if(offsets, [&](int32_t offset) { return within->count(offset) == 0; });
  textbase::addFoundFrames(h, offsets);
  // The index gives each frame once, so the list holds the first of them; past the find
  // list's limit frames are only counted.
  Search s;
  s.fingerprint = emptyPrint;
  const int listed = textbase::findCount();
  for (int i = 0; i < listed; ++i) addToPrint(s.fingerprint, h, offsets[static_cast<std::size_t>(i)]);
  if (listed == 0) {
    textbase::backtrack();
    sayBriefly("Nothing found for " + typed.substr(0, 60));
    return;
  }
  s.textbase = h;
  s.path = ix->path;
  s.query = query;
  s.count = textbase::findCount();
  s.list = textbase::findList();
  s.first = firstOffset();
  state.searches.push_back(s);
  if (state.searches.size() > searchesKept) state.searches.erase(state.searches.begin());
  display::setFindText(firstWord(typed));
  showFirstFound();
}

// Where a query begins in a Find Frames text: a "?" at its start or after a blank, outside
// quotes; npos when the text holds none.
std::size_t queryStart(std::string_view text) {
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '?' && (i == 0 || text[i - 1] == ' ')) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

void initSearchText() {
  resetSearchText();
  textbase::setSavedHook(followSave);
}

void resetSearchText() {
  for (const Index& ix : state.indexes) search::closeIndex(ix.slot);
  state = State{};
  display::clearFoundWords();
  textbase::setSavedHook(nullptr);
}

void noticeSearchIndex(textbase::TextbaseHandle h) {
  if (!textbase::validTextbase(h)) return;
  std::string path = pathOf(h);
  for (const Waiting& w : state.waiting) {
    if (w.textbase == h && w.path == path) return;
  }
  state.waiting.push_back(Waiting{h, std::move(path)});
}

bool searchIndexesWaiting() { return !state.waiting.empty(); }

void lookAtWaitingIndexes() {
  std::vector<Waiting> waiting;
  waiting.swap(state.waiting);
  for (const Waiting& w : waiting) {
    // One closed since, or its handle given to another textbase, is looked at when that is
    // opened (or searched).
    if (!textbase::validTextbase(w.textbase) || pathOf(w.textbase) != w.path) continue;
    Index& ix = indexOf(w.path);
    if (ix.slot == 0 || search::standing(ix.slot) != search::Standing::inStep) {
      // Tried once a run: an index that cannot be made here (a folder the user may not write,
      // no qlbase) must not hold up every opening; a search tries again and says why not.
      if (!ix.problem.empty() || !makeIndex(ix)) continue;
    }
    search::prepareIndex(ix.slot);
  }
}

void searchTextCommand() {
  std::string text;
  if (!scriptedArgument(text, 255)) {
    text = state.lastQuery;
    if (!entryDialog("Search Text", "", text)) return;
  }
  base::trimBlanks(text);
  if (text.empty()) return;
  state.lastQuery = text;
  runSearch(textbase::activeTextbase(), text, nullptr);
}

bool findFramesWithText(const std::string& text) {
  std::size_t at = queryStart(text);
  if (at == std::string::npos) return false;
  std::string expression = text.substr(0, at), query = text.substr(at + 1);
  base::trimBlanks(expression);
  base::trimBlanks(query);
  if (query.empty()) return true;
  state.lastQuery = query;
  textbase::TextbaseHandle h = textbase::activeTextbase();
  if (expression.empty() || !textbase::validTextbase(h)) {
    runSearch(h, query, nullptr);
    return true;
  }
  // The frames the expression finds, gathered in a find list of their own.
  std::unordered_set<int32_t> within;
  int16_t kept = textbase::findList();
  textbase::setFindList(0);
  textbase::newFindList();
  if (expression.find(' ') == std::string::npos) {
    textbase::findFrames(h, textbase::keyReference, expression);
  } else {
    textbase::evaluateFind(expression);
  }
  int list = textbase::findList();
  if (list != 0 && base::isList(list)) {
    base::pushList();
    base::activeList(list);
    base::headLine();
    textbase::FindEntry e;
    for (int i = base::nrLines(); i > 0; --i) {
      if (textbase::decodeFindEntry(base::lineText(), e) && e.textbase == h) within.insert(e.address.offset);
      base::nextLine();
    }
    base::popList();
    base::removeList(list);
  }
  textbase::setFindList(kept);
  // As Find Frames does when nothing is found: the frame shown stays.
  if (!within.empty()) runSearch(h, query, &within);
  return true;
}

void showFoundWords(textbase::FindEntry& entry) {
  display::clearFoundWords();
  const Search* s = searchOfFindList();
  int n = textbase::displayFrame();
  if (s == nullptr || n < 1 || !textbase::frameOpen(n)) return;
  const textbase::FrameHandle& f = textbase::frameHandle(n);
  if (f.textbase != s->textbase || f.address.offset != entry.address.offset) return;
  int slot = 0;
  for (const Index& ix : state.indexes) {
    if (ix.path == s->path) slot = ix.slot;
  }
  std::vector<search::TextHit> hits;
  if (slot == 0 || !search::frameHits(slot, s->query, entry.address.offset, frameText(f.textList), hits)) return;
  std::vector<display::FoundWord> words;
  for (const search::TextHit& h : hits) words.push_back(display::FoundWord{h.line, h.column, h.endColumn});
  display::setFoundWords(f.textbase, f.address.offset, std::move(words));
  if (entry.line <= 0) {
    entry.line = static_cast<int16_t>(hits.front().line);
    entry.column = static_cast<int16_t>(hits.front().column);
  }
}

void followSave(int n) {
  if (n < 1 || !textbase::frameOpen(n)) return;
  const textbase::FrameHandle& f = textbase::frameHandle(n);
  if (!textbase::validTextbase(f.textbase)) return;
  std::string path = pathOf(f.textbase);
  const Index* ix = nullptr;
  for (const Index& i : state.indexes) {
    if (i.path == path) ix = &i;
  }
  // An index the reader does not hold, or cannot write, stays as it is: its stamp no longer
  // matches, so it is made again before it is searched.
  if (ix == nullptr || ix->slot == 0 || !search::indexWritable(ix->slot)) return;
  std::vector<int64_t> runs{f.stored.recordPos};
  if (f.stored.markLines > 0) runs.push_back(f.stored.markPos);
  if (f.stored.textLines != 0) runs.push_back(f.stored.textPos);
  search::FrameText text;
  text.offset = f.address.offset;
  text.name = textbase::frameField(f.record, "Frame Name");
  search::Share share = search::shareOf(textbase::frameField(f.record, "Frame Type"),
                                        textbase::frameField(f.record, "File Name"), textbase::privateFrame(f.record));
  text.left = share == search::Share::nothing;
  text.hidden = share == search::Share::name;
  if (share == search::Share::whole) text.lines = frameText(f.textList);
  std::string problem;
  search::updateFrame(ix->slot, text, runs, search::stampOf(path), problem);
}

}  // namespace reader
