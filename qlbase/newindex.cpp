// A new index in memory: the words' suffix counts here, the buckets in the hash index
// module's in-memory build.
//
// The count of a word is the number of its suffixes known to be taken, 0000 up to count - 1;
// a suffix found taken all the same (two words that agree in their first 36 characters share
// their suffixes) moves the count on, exactly as addKey's walk from 0000 would.
#include "qlbase/newindex.h"

#include <unordered_map>

#include "base/strings.h"
#include "store/hashindex.h"
#include "store/keys.h"

namespace qlbase {
namespace {

// A many-valued key keeps 36 characters before its four suffix digits, so that the suffix
// survives the index's 40.
constexpr std::size_t suffixedBase = 36;

struct IndexState {
  std::unordered_map<std::string, int> taken;  // per many-valued word (cut to 36): suffixes taken
};

IndexState state;

KeyOutcome outcomeOf(store::BuildResult r) {
  switch (r) {
    case store::BuildResult::added:
      return KeyOutcome::added;
    case store::BuildResult::present:
      return KeyOutcome::present;
    case store::BuildResult::full:
      break;
  }
  return KeyOutcome::indexFull;
}

}  // namespace

bool startIndex(int32_t expectedKeys) {
  state = IndexState{};
  return store::startHashBuild(expectedKeys);
}

KeyOutcome indexKey(std::string_view key, store::FrameAddress address, int& values, std::string& stored) {
  values = 0;
  stored = store::normalKey(key);
  if (stored.empty()) return KeyOutcome::ignored;
  switch (stored[0]) {
    case 'D':
      stored[0] = 'R';
      return outcomeOf(store::buildHashKey(stored, address));
    case 'F':
    case 'T':
      return outcomeOf(store::buildHashKey(stored, address));
    case 'H':
    case 'R':
      break;
    default:
      return KeyOutcome::ignored;
  }
  std::string word = stored.substr(0, suffixedBase);
  int& taken = state.taken[word];
  for (; taken < store::keySuffixes; ++taken) {
    stored = word + base::hexText(taken, 4);
    const store::BuildResult r = store::buildHashKey(stored, address);
    if (r == store::BuildResult::present) continue;
    if (r == store::BuildResult::added) ++taken;
    values = taken;
    return outcomeOf(r);
  }
  values = taken + 1;
  stored = word;
  return KeyOutcome::suffixesFull;
}

int16_t writeIndex(const std::string& path) {
  state = IndexState{};
  if (store::writeHashBuild(path)) return 0;
  const int16_t fault = store::hashFault(0);
  return fault != 0 ? fault : store::corruptIndex;
}

void dropIndex() {
  state = IndexState{};
  store::dropHashBuild();
}

}  // namespace qlbase
