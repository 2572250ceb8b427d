// Frame field template. Owns the template string; the record helpers of the foundation do
// the field work, this module only turns names into field numbers.
#include "textbase/template.h"

#include "base/strings.h"

namespace textbase {
namespace {

// A field's number is its place in this array, counted from 1: Frame Name is 1, Misc is 13.
// Records hold values by position only, so reordering or inserting an entry would make existing
// records give values under the wrong names.
constexpr std::string_view fieldDescriptions[frameFieldCount] = {
    "s32:Frame Name", "s64:File Name",    "s32:Background",  "s32:Notes",
    "!s04:Frame Type", "s32:Owner Name",  "s32:Security",    "s32:Change Date",
    "s32:Change Time", "-s32:Button Name", "-s32:Home Name", "-s32:Password",
    "-s64:Misc"};

struct State {
  std::string text;  // the template string; empty before initTemplate
};

State state;

}  // namespace

void initTemplate() {
  // Without this, a second start-up call would append the thirteen specifications again.
  state.text.clear();
  for (std::string_view field : fieldDescriptions) {
    state.text += recordSeparator;
    state.text += field;
  }
}

void resetTemplate() { state = State{}; }

const std::string& frameTemplate() { return state.text; }

int frameFieldNumber(std::string_view name) {
  if (name.empty()) return 0;
  return base::fieldIndex(state.text, name);
}

std::string frameField(std::string_view record, std::string_view name) {
  int n = frameFieldNumber(name);
  if (n == 0) return {};
  return base::field(record, n);
}

void setFrameField(std::string& record, std::string_view name, std::string_view value) {
  int n = frameFieldNumber(name);
  if (n == 0) return;
  base::setField(record, n, value);
  // The cut falls on the end of the record, not on the value just set: an overlong Notes pushes
  // out Misc first, then Password.
  if (record.size() > 255) record.resize(255);
}

std::string emptyFrameRecord() { return std::string(frameFieldCount, recordSeparator); }

namespace {

// Compares the whole first word: "  wrap 72" gives a = 2, b = 6 and matches, "Wrapped" does not.
bool startsWithWrap(std::string_view misc) {
  std::size_t a = misc.find_first_not_of(' ');
  if (a == std::string_view::npos) return false;
  std::size_t b = misc.find(' ', a);
  std::string word(misc.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
  return base::upperCopy(word) == base::upperCopy(wrapWord);
}

}  // namespace

bool wrapFlag(std::string_view record) { return startsWithWrap(frameField(record, "Misc")); }

std::string miscWithWrap(std::string_view misc) {
  if (startsWithWrap(misc)) return std::string(misc);
  return misc.empty() ? std::string(wrapWord) : std::string(wrapWord) + " " + std::string(misc);
}

bool takeWrap(std::string& misc) {
  if (misc == wrapWord) {
    misc.clear();
    return true;
  }
  std::string prefix = std::string(wrapWord) + " ";
  // "Wrap " is refused because its rest is empty, and miscWithWrap turns empty into "Wrap" without
  // the blank.
  if (misc.compare(0, prefix.size(), prefix) != 0 || misc.size() == prefix.size() || misc[prefix.size()] == ' ')
    return false;
  std::string rest = misc.substr(prefix.size());
  // For "Wrap wrap x" the rest "wrap x" already counts as flagged; miscWithWrap would return it as
  // it is, and the first word would be lost.
  if (startsWithWrap(rest)) return false;
  misc = rest;
  return true;
}

}  // namespace textbase
