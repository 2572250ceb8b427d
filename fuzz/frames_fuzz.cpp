// Outside input at the frame level: find expressions as the user types them, and mark lines
// as a textbase file may hold them, worked on by every mark operation. Neither may crash,
// read outside a line or give a mark number beyond the table; nor may the renumbering of the
// lines as stored, or as another version of them, take a mark beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/hooks.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "textbase/findexpr.h"
#include "textbase/marks.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// A few hits for every term, from the key's characters.
std::vector<store::FrameAddress> lookup(std::string_view key) {
  std::vector<store::FrameAddress> hits;
  for (std::size_t i = 0; i < key.size() && i < 8; ++i) {
    hits.push_back(store::FrameAddress{32 + static_cast<uint8_t>(key[i]) % 16, 0});
  }
  return hits;
}

void quiet(std::string_view) {}

// The highest mark number the table's lines can hold: addMark may have added lines beyond
// those the input gave.
int markLimit(const textbase::MarkTable& table) {
  base::pushList();
  base::activeList(table.list);
  int lines = base::nrLines();
  base::popList();
  return lines * store::slotsPerLine;
}

bool ready = false;

void marks(const uint8_t* data, std::size_t size) {
  base::pushList();
  base::newList();
  textbase::MarkTable table;
  table.list = static_cast<int16_t>(base::whichList());
  // Lines of up to 255 bytes, each preceded by its length byte, until a zero length.
  std::size_t p = 0;
  while (p < size && data[p] != 0 && base::nrLines() < 20) {
    std::size_t n = data[p++];
    if (p + n > size) n = size - p;
    base::tailLine();
    base::newLine(std::string(reinterpret_cast<const char*>(data + p), n));
    p += n;
  }
  if (p < size) ++p;
  textbase::markNumbersStored(table);
  const std::vector<std::string> stored = table.storedLines;
  for (; p + 4 <= size; p += 4) {
    int a = data[p + 1], b = data[p + 2], c = data[p + 3];
    textbase::Mark m{(data[p] >> 4) % 4, a, b % 8, c % 16, a % 4, b};
    switch (data[p] % 6) {
      case 0: textbase::addMark(table, m); break;
      case 1: textbase::deleteMark(table, a % 70); break;
      case 2: textbase::setMark(table, a % 70, m); break;
      case 3: {
        textbase::Mark out;
        textbase::getMark(table, a % 70, out);
        require(out.startColumn >= 0);
        break;
      }
      case 4: require(textbase::markAt(table, a % 4, b % 8, c) <= markLimit(table)); break;
      default: require(textbase::nextButtonAt(table, a % 40, b % 8, c) <= markLimit(table)); break;
    }
  }
  for (const auto& runs : {textbase::renumbering(table), textbase::renumberingFrom(table, stored)}) {
    int last = 0;
    for (const store::MarkRun& r : runs) {
      require(r.first > last && r.first <= r.last && r.last <= store::maxMarks);
      require(r.to >= 0 && (r.to == 0 || r.to + (r.last - r.first) <= markLimit(table)));
      last = r.last;
    }
  }
  base::removeList(table.list);
  base::popList();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (!ready) {
    constexpr base::ModuleSet listModules[] = {
        {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists}};
    base::startModules(listModules);
    base::UiHooks hooks;
    hooks.notify = quiet;
    base::setUiHooks(hooks);
    ready = true;
  }
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<store::FrameAddress> result = textbase::evaluateExpression(text, lookup);
    require(result.size() <= 16 * 255);
  } else {
    marks(data + 1, size - 1);
  }
  return 0;
}
