// Translate sequences. Owns the sequence table (entries 1 to 69, filled in order of
// definition, so every entry after the first free one is free too) and decodes the key
// notation.
#include "base/translate.h"

#include "base/errors.h"

#include <array>

namespace base {
namespace {

constexpr std::size_t maxKeys = 6;

struct State {
  std::array<Sequence, sequenceSlots + 1> table{};  // entries 1 to 69; entry 0 unused
  int nextFree = 1;                                  // the entry the next definition takes
};

State state;
const Sequence freeEntry{};

// The code of a key label of 3 or 4 characters, such as "kF4" or "F10".
unsigned char labelCode(std::string_view text) {
  // Read whatever its case. The fold is done here, not with the strings module's upperCopy:
  // strings reads this notation (fieldNumber), so translate stays below it.
  std::string label(text);
  for (char& c : label)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (label[0] == 'F') label.insert(0, 1, 'K');
  int base = 0;
  const std::string family = label.substr(0, 2);
  if (family == "KF") base = 208;
  else if (family == "SF") base = 220;
  else if (family == "CF") base = 232;
  else if (family == "AF") base = 244;
  if (base == 0) return 255;
  int number = 0;
  const std::string digits = label.substr(2);
  bool valid = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') valid = false;
    else number = number * 10 + (c - '0');
  }
  if (!valid || number < 1 || number > 12) return static_cast<unsigned char>(base - 1);
  return static_cast<unsigned char>(base + number - 1);
}

}  // namespace

void initTranslate() { clearSequences(); }
void resetTranslate() { state = State{}; }

void clearSequences() {
  for (Sequence& s : state.table) s = Sequence{};
  state.nextFree = 1;
}

void defineSequence(std::string_view output, std::string_view letters, bool motionOff) {
  if (letters.size() > maxKeys) fail(102, "Translate sequence too long");
  // The table is sized for the editor's sequences; a definition beyond it is a fault of
  // the caller, stopped rather than written past the table.
  if (state.nextFree > sequenceSlots) fail(102, "Translate sequence table full");
  Sequence& s = state.table[static_cast<std::size_t>(state.nextFree++)];
  s.keys.clear();
  for (char c : letters) s.keys += static_cast<char>(static_cast<unsigned char>(c) - 64);
  s.keyLength = static_cast<int>(s.keys.size());
  s.output = decodeKeys(output);
  s.motion = !motionOff;
}

int lookupSequence(std::string_view keys, int& index) {
  if (index < 1) index = 1;
  for (; index <= sequenceSlots; ++index) {
    const Sequence& s = state.table[static_cast<std::size_t>(index)];
    if (s.keyLength == freeKeyLength) return 1;
    if (s.keys.size() == keys.size() && s.keys == keys) return 2;
    if (s.keys.size() > keys.size() && std::string_view(s.keys).substr(0, keys.size()) == keys) return 0;
  }
  return 1;
}

std::string translateSequence(std::string_view keys) {
  for (int i = 1; i <= sequenceSlots; ++i) {
    const Sequence& s = state.table[static_cast<std::size_t>(i)];
    if (s.keyLength == freeKeyLength) break;
    if (s.keys == keys) return s.output;
  }
  return {};
}

const Sequence& sequenceAt(int index) {
  if (index < 1 || index > sequenceSlots) return freeEntry;
  return state.table[static_cast<std::size_t>(index)];
}

std::string decodeKeys(std::string_view text) {
  std::string out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && out.size() < 255) {
    const char c = text[i];
    if (c == '^' && i + 1 < n) {
      const char first = text[i + 1];
      if (first == '^') {
        out += '^';
        i += 2;
        continue;
      }
      std::string keys(1, static_cast<char>(first & 31));
      i += 2;
      if (first == 'B' || first == 'K' || first == 'Q' || first == 'U') {
        if (i < n && text[i] == '^' && i + 1 < n) ++i;
        if (i < n) keys += static_cast<char>(text[i++] & 31);
      }
      out += translateSequence(keys);
    } else if (c == '~' && n - i >= 5) {
      if (text[i + 1] == '~') {
        out += '~';
        i += 2;
        continue;
      }
      const std::size_t close = text.find('~', i + 1);
      if (close == i + 4 || close == i + 5) {
        out += static_cast<char>(labelCode(text.substr(i + 1, close - i - 1)));
        i = close + 1;
      } else {
        out += static_cast<char>(255);
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  if (out.size() > 255) out.resize(255);
  return out;
}

}  // namespace base
