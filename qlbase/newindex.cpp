// A new index in memory: the words' suffix counts here, the buckets in the hash index
// module's in-memory build.
//
// The count of a word is the number of its suffixes known to be taken, 0000 up to count - 1;
// a suffix found taken all the same (two words that agree in their first 36 characters share
// their suffixes) moves the count on, exactly as addKey's walk from 0000 would.
#include "qlbase/newindex.h"

#include <unordered_map>

#include "base/strings.h"
#include "textbase/hashindex.h"
#include "textbase/keys.h"

namespace qlbase {
namespace {

// A many-valued key keeps 36 characters before its four suffix digits, so that the suffix
// survives the index's 40.
constexpr std::size_t suffixedBase = 36;

struct IndexState {
  std::unordered_map<std::string, int> taken;  // per many-valued word (cut to 36): suffixes taken
};

IndexState state;

KeyOutcome outcomeOf(textbase::BuildResult r) {
  switch (r) {
    case textbase::BuildResult::added:
      return KeyOutcome::added;
    case textbase::BuildResult::present:
      return KeyOutcome::present;
    case textbase::BuildResult::full:
      break;
  }
  return KeyOutcome::indexFull;
}

}  // namespace

bool startIndex(int32_t expectedKeys) {
  state = IndexState{};
  return textbase::startHashBuild(expectedKeys);
}

KeyOutcome indexKey(std::string_view key, textbase::FrameAddress address, int& values, std::string& stored) {
  values = 0;
  stored = textbase::normalKey(key);
  if (stored.empty()) return KeyOutcome::ignored;
  switch (stored[0]) {
    case 'D':
      stored[0] = 'R';
      return outcomeOf(textbase::buildHashKey(stored, address));
    case 'F':
    case 'T':
      return outcomeOf(textbase::buildHashKey(stored, address));
    case 'H':
    case 'R':
      break;
    default:
      return KeyOutcome::ignored;
  }
  std::string word = stored.substr(0, suffixedBase);
  int& taken = state.taken[word];
  for (; taken < textbase::keySuffixes; ++taken) {
    stored = word + base::hexText(taken, 4);
    const textbase::BuildResult r = textbase::buildHashKey(stored, address);
    if (r == textbase::BuildResult::present) continue;
    if (r == textbase::BuildResult::added) ++taken;
    values = taken;
    return outcomeOf(r);
  }
  values = taken + 1;
  stored = word;
  return KeyOutcome::suffixesFull;
}

int16_t writeIndex(const std::string& path) {
  state = IndexState{};
  if (textbase::writeHashBuild(path)) return 0;
  const int16_t fault = textbase::hashFault(0);
  return fault != 0 ? fault : textbase::corruptIndex;
}

void dropIndex() {
  state = IndexState{};
  textbase::dropHashBuild();
}

}  // namespace qlbase
