// Textbase handles. Owns the fixed table of textbase records, the top of the stack and the
// active textbase. Slot 0 of the table is never used, so handle 0 can mean "none".
#include "textbase/bases.h"

#include <array>

#include "base/errors.h"
#include "base/strings.h"

namespace textbase {
namespace {

constexpr TextbaseHandle indexMask = 0xFF;

// The generations sit outside the records because popTextbase clears a whole record, and the count
// must survive that for old handles to go stale.
struct State {
  std::array<TextbaseRecord, maxTextbases + 1> records{};  // by handle index; 0 unused
  std::array<int32_t, maxTextbases + 1> generation{};      // uses of each index so far
  TextbaseHandle top = 0;                                   // top of the stack; 0 = empty
  TextbaseHandle active = 0;                                // the active textbase
  int count = 0;                                            // records on the stack
  int lastError = 0;                                        // the manager's last error
};

State state;

// The result can be anything from 0 to 255, so it needs a range check before it indexes the table.
int indexOf(TextbaseHandle h) { return static_cast<int>(h & indexMask); }

}  // namespace

// Generations restart as well, so the first push after this gives handle 257 again.
void initBases() { state = State{}; }

void resetBases() { state = State{}; }

TextbaseHandle pushTextbase() {
  for (int i = 1; i <= maxTextbases; ++i) {
    TextbaseRecord& r = state.records[static_cast<std::size_t>(i)];
    if (r.self != 0) continue;
    int32_t& gen = state.generation[static_cast<std::size_t>(i)];
    // Wrapping at 0x7FFFFF keeps the shifted value within a positive int32_t, and restarting at 1
    // keeps the generation from being 0.
    gen = gen >= 0x7FFFFF ? 1 : gen + 1;
    // Slot 1 gives 257 on its first use (1 * 256 + 1) and 513 on its second.
    TextbaseHandle h = (gen << 8) | i;
    r = TextbaseRecord{};
    r.self = h;
    r.previous = state.top;
    // The level is taken from the old top, so this must come before state.top is changed.
    r.level = state.top == 0 ? 0 : static_cast<uint8_t>(textbaseRecord(state.top).level + 1);
    r.startFrame = store::FrameAddress{32, 0};
    state.top = h;
    state.active = h;
    ++state.count;
    return h;
  }
  return 0;
}

void popTextbase() {
  if (state.top == 0) return;
  TextbaseRecord& r = textbaseRecord(state.top);
  TextbaseHandle old = state.top;
  // The link is read before the record is cleared on the next line, which would reset it to 0.
  state.top = validTextbase(r.previous) ? r.previous : 0;
  r = TextbaseRecord{};
  --state.count;
  // An active textbase further down the stack stays active when the top is removed.
  if (state.active == old || !validTextbase(state.active)) state.active = state.top;
}

bool validTextbase(TextbaseHandle h) {
  int i = indexOf(h);
  if (h <= 0 || i < 1 || i > maxTextbases) return false;
  // Once slot 1 is reused as 513, the old handle 257 fails here. A closed slot holds 0, which no
  // positive handle equals.
  return state.records[static_cast<std::size_t>(i)].self == h;
}

// The reference points into the table itself, so it must not be used after the textbase is popped:
// the slot is cleared and may be given to another.
TextbaseRecord& textbaseRecord(TextbaseHandle h) {
  checkTextbase(h);
  return state.records[static_cast<std::size_t>(indexOf(h))];
}

void checkTextbase(TextbaseHandle h) {
  if (!validTextbase(h)) base::fail(310, "Bad textbase handle");
}

TextbaseHandle topTextbase() { return state.top; }
TextbaseHandle activeTextbase() { return state.active; }

void setActiveTextbase(TextbaseHandle h) {
  checkTextbase(h);
  state.active = h;
}

int textbaseCount() { return state.count; }

int textbaseLevel(TextbaseHandle h) {
  return validTextbase(h) ? state.records[static_cast<std::size_t>(indexOf(h))].level : -1;
}

int lastError() { return state.lastError; }
void setLastError(int code) { state.lastError = code; }

std::string frameKey(int kind, std::string_view key) {
  std::string full;
  switch (kind) {
    case keyButton: full = "T"; break;
    case keyFrame: full = "F"; break;
    case keyReference: full = "R"; break;
    case keyDirect: full = "D"; break;
    default: break;
  }
  full += key;
  if (full.size() > 255) full.resize(255);
  // The letter in the text decides, not kind, so a keyAsGiven key starting with "T" also skips the
  // shorter limit and the trimming.
  if (full.empty() || full[0] == 'T') return full;
  std::size_t limit = full[0] == 'R' ? 36 : 40;
  if (full.size() > limit) full.resize(limit);
  // Trimming follows the cut, so a delimiter left at the end by the cut goes too. The kind letter
  // shields delimiters right after it: "F" with key "-ab-" gives "F-ab".
  base::trimDelimiters(full);
  return full;
}

}  // namespace textbase
