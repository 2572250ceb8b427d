// Code blocks. The parse reads only inside each line and stops at the limits, so a damaged or
// hostile CODE frame gives no block rather than a wild read or a runaway allocation.
#include "textbase/codeblocks.h"

#include <algorithm>

#include "base/strings.h"

namespace textbase {
namespace {

struct State {
  std::vector<CodeBlock> blocks;  // every loaded block, in loading order
};

State state;

// The 4-digit hexadecimal number at 1-based character `at` of line; false when there is none.
bool hexAt(const std::string& line, std::size_t at, uint16_t& value) {
  if (line.size() < at + 3) return false;
  uint32_t v = 0;
  for (std::size_t i = at - 1; i < at + 3; ++i) {
    char c = line[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  value = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

void initCodeBlocks() { state.blocks.clear(); }

void resetCodeBlocks() { state = State{}; }

bool loadCodeBlock(TextbaseHandle tb, std::string_view frameName, const std::vector<std::string>& lines) {
  if (lines.empty()) return false;
  CodeBlock block;
  block.textbase = tb;
  block.frameName = std::string(frameName);
  uint16_t count = 0;
  if (!hexAt(lines[0], 1, block.code) || !hexAt(lines[0], 6, count) || !hexAt(lines[0], 11, block.extraSize)) {
    return false;
  }
  if (count > maxCodeEntries) return false;
  std::size_t next = 1;
  for (uint16_t e = 0; e < count; ++e) {
    if (next >= lines.size()) return false;
    CodeEntry entry;
    for (std::size_t k = 0; k < 4; ++k) {
      if (!hexAt(lines[next], 6 + 5 * k, entry.numbers[k])) return false;
    }
    ++next;
    entry.dataOffset = static_cast<int32_t>(block.data.size());
    while (next < lines.size() && !lines[next].empty()) {
      const std::string& d = lines[next++];
      if (block.data.size() + d.size() > maxCodeData) return false;
      block.data.insert(block.data.end(), d.begin(), d.end());
    }
    if (next < lines.size()) ++next;  // the empty line that ends the entry
    entry.dataLength = static_cast<int32_t>(block.data.size()) - entry.dataOffset;
    if (block.data.size() + entry.numbers[0] > maxCodeData) return false;
    block.data.resize(block.data.size() + entry.numbers[0], 0);
    block.entries.push_back(entry);
  }
  std::string upper = base::upperCopy(frameName);
  std::erase_if(state.blocks, [&](const CodeBlock& b) { return b.textbase == tb && base::upperCopy(b.frameName) == upper; });
  state.blocks.push_back(std::move(block));
  return true;
}

void freeCodeBlocks(TextbaseHandle tb) {
  std::erase_if(state.blocks, [tb](const CodeBlock& b) { return b.textbase == tb; });
}

const CodeBlock* findCodeBlock(TextbaseHandle tb, std::string_view frameName) {
  std::string upper = base::upperCopy(frameName);
  for (const CodeBlock& b : state.blocks) {
    if (b.textbase == tb && base::upperCopy(b.frameName) == upper) return &b;
  }
  return nullptr;
}

int codeBlockCount() { return static_cast<int>(state.blocks.size()); }

}  // namespace textbase
