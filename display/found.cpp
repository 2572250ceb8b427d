// The found words of a text search. Owns the one set of words and the frame they belong to;
// the frame is named by its textbase and address, so that words are never painted on another
// frame that a handle holds later.
#include "display/found.h"

#include "base/lists.h"
#include "display/engine.h"
#include "display/prefs.h"
#include "textbase/frames.h"

namespace display {
namespace {

struct State {
  textbase::TextbaseHandle textbase = 0;  // the frame the words were found in (0: none)
  int32_t offset = 0;
  std::vector<FoundWord> words;           // in reading order
};

State state;

const std::vector<FoundWord> none;

}  // namespace

void setFoundWords(textbase::TextbaseHandle tb, int32_t offset, std::vector<FoundWord> words) {
  state.textbase = tb;
  state.offset = offset;
  state.words = std::move(words);
}

void clearFoundWords() { state = State{}; }

const std::vector<FoundWord>& foundWordsOf(int n) {
  if (state.textbase == 0 || n < 1 || n > textbase::frameHandles || !textbase::frameOpen(n)) return none;
  const textbase::FrameHandle& f = textbase::frameHandle(n);
  if (f.textbase != state.textbase || f.address.offset != state.offset) return none;
  // An edit moves the words under them: what was found no longer stands where it was.
  if (f.textList == 0 || !base::isList(f.textList) || base::changedList(f.textList)) return none;
  return state.words;
}

void paintFoundWords(int n) {
  const std::vector<FoundWord>& words = foundWordsOf(n);
  if (words.empty()) return;
  uint8_t text = displayPrefs().textColor;
  int attr = static_cast<uint8_t>((text << 4) | (text >> 4));
  for (const FoundWord& w : words) paintRegion(true, attr, w.line, 0, w.column, w.endColumn);
}

}  // namespace display
