// Strings and characters. Owns only the separator of the last record worked with. Record
// operations turn a word-form record into separator form by putting a blank in front, work
// on that, and take the blank away again before a record is given back.
#include "base/strings.h"

#include "base/errors.h"
#include "base/translate.h"

#include <algorithm>

namespace base {
namespace {

// Record operations follow one path: separatorForm copies the record and notes its separator in
// state, locate or a count of separators finds the fields, and cut limits the resulting text.
// Reads therefore change state too: field, fieldCount and fieldIndex set what lastSeparator
// returns, unless the record is empty. fieldNumber builds on field and passes key notation to
// decodeKeys, so its answer can depend on the sequence table.
constexpr std::size_t shortMax = 255;

struct State {
  char separator = ' ';  // the separator of the last record worked with
};

State state;

bool isLetterOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string cut(std::string s) {
  if (s.size() > shortMax) s.resize(shortMax);
  return s;
}

// A record in separator form, and whether a blank was put in front to get there.
struct Form {
  std::string text;
  bool word = false;
};

Form separatorForm(std::string_view record) {
  Form f;
  if (!record.empty() && isLetterOrDigit(static_cast<unsigned char>(record[0]))) {
    f.text = " ";
    f.word = true;
  }
  f.text.append(record);
  if (!f.text.empty()) state.separator = f.text[0];
  return f;
}

// The bounds [start, end) of field n in a separator-form text; false when there are fewer
// than n fields.
bool locate(const std::string& text, int n, std::size_t& start, std::size_t& end) {
  if (text.empty() || n <= 0) return false;
  const char sep = text[0];
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != sep) continue;
    // The n-th separator opens field n. In "|a|b" field 2 follows the separator at index 2, so
    // start is 3 and end is the size, 4. In "|a|" both are 3: an empty field still counts as
    // found.
    if (++seen == n) {
      start = i + 1;
      end = text.find(sep, start);
      if (end == std::string::npos) end = text.size();
      return true;
    }
  }
  return false;
}

bool parseDecimal(std::string_view s, int32_t& value) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // 2147483648 must pass here because the sign is applied after the loop and -2147483648 is
    // valid; unsigned, it fails the range check below. Stopping beyond it keeps v from overflowing
    // on long digit runs.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

void initStrings() { state = State{}; }
void resetStrings() { state = State{}; }

bool isDelimiter(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (isLetterOrDigit(c) || c == '?' || c == '@' || c == '_') return false;
  return !(c >= 128 && c <= 254);
}

bool isIdentChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return isLetterOrDigit(c) || c == '_';
}

void upperText(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

std::string upperCopy(std::string_view s) {
  std::string t(s.substr(0, shortMax));
  upperText(t);
  return t;
}

void trimBlanks(std::string& s) {
  trimRightBlanks(s);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  s.erase(0, i);
}

void trimRightBlanks(std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  s.resize(n);
}

void trimDelimiters(std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && isDelimiter(s[n - 1])) --n;
  s.resize(n);
  std::size_t i = 0;
  while (i < s.size() && isDelimiter(s[i])) ++i;
  s.erase(0, i);
}

int firstNonBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] != ' ') return static_cast<int>(i + 1);
  return 0;
}

std::string takeWord(std::string& s) {
  // '?', '@' and codes 128 to 254 are neither delimiters nor identifier characters. If s starts
  // with one after the trim, the word is empty and s keeps it, so a loop waiting for s to become
  // empty would not end.
  trimDelimiters(s);
  std::size_t i = 0;
  while (i < s.size() && isIdentChar(s[i])) ++i;
  std::string word = cut(s.substr(0, i));
  s.erase(0, i);
  return word;
}

std::string field(std::string_view record, int n) {
  Form f = separatorForm(record);
  std::size_t start = 0, end = 0;
  if (!locate(f.text, n, start, end)) return {};
  return cut(f.text.substr(start, end - start));
}

void setField(std::string& record, int n, std::string_view value) {
  if (record.empty()) {
    record = cut(std::string(value));
    return;
  }
  Form f = separatorForm(record);
  std::size_t start = 0, end = 0;
  if (!locate(f.text, n, start, end)) return;
  // The edit is made on the copy in f, so value may be a view into record itself.
  f.text.replace(start, end - start, value);
  // start and end count the blank in front, so it can go only after the replacement.
  if (f.word) f.text.erase(0, 1);
  record = cut(std::move(f.text));
}

int fieldCount(std::string_view record) {
  Form f = separatorForm(record);
  if (f.text.empty()) return 0;
  return 1 + static_cast<int>(std::count(f.text.begin() + 1, f.text.end(), f.text[0]));
}

int32_t fieldNumber(std::string_view record, int n, int32_t dflt) {
  const std::string text = field(record, n);
  if (text.empty()) return dflt;
  // Field 1 of "|~kF4~" gives 208 + 4 - 1 = 211, kept positive by the unsigned cast. Without the
  // leading bar, '~' itself would be taken as the separator.
  if (text[0] == '~' || text[0] == '^') {
    const std::string codes = decodeKeys(text);
    return codes.empty() ? dflt : static_cast<unsigned char>(codes[0]);
  }
  int32_t value = 0;
  return parseDecimal(text, value) ? value : dflt;
}

int fieldIndex(std::string_view record, std::string_view name) {
  Form f = separatorForm(record);
  if (f.text.empty()) return 0;
  const char sep = f.text[0];
  std::string hay = f.text + sep;
  // sep cannot be a letter, since such a record gets a blank in front, so upper-casing leaves the
  // separators intact.
  upperText(hay);
  const std::string key = upperCopy(name);
  auto separatorsBefore = [&](std::size_t end) {
    return static_cast<int>(std::count(hay.begin(), hay.begin() + static_cast<std::ptrdiff_t>(end), sep));
  };
  std::size_t pos = hay.find(std::string(1, sep) + key + sep);
  // pos + 1 counts the separator that opens the matched field; a ':' match already lies behind it.
  // In "|Name|Id:age" the name "age" matches at index 8, after two separators, giving field 2.
  if (pos != std::string::npos) return separatorsBefore(pos + 1);
  pos = hay.find(":" + key + sep);
  if (pos != std::string::npos) return separatorsBefore(pos);
  return 0;
}

std::string emptyRecord(std::string_view record) {
  Form f = separatorForm(record);
  if (f.text.empty()) return {};
  std::string seps;
  for (char c : f.text)
    if (c == f.text[0]) seps += c;
  // A word-form record keeps one blank per field, so that the empty record still has as
  // many fields when it is read in separator form.
  return cut(std::move(seps));
}

char lastSeparator() { return state.separator; }

std::string beforeText(std::string_view s, std::string_view sep) {
  const std::size_t pos = s.find(sep);
  // The result is also empty when s begins with sep, so it does not prove that sep is missing.
  if (pos == std::string_view::npos) return {};
  return cut(std::string(s.substr(0, pos)));
}

std::string afterText(std::string_view s, std::string_view sep) {
  const std::size_t pos = s.find(sep);
  if (pos == std::string_view::npos) return {};
  return cut(std::string(s.substr(pos + sep.size())));
}

std::string hexText(int32_t value, int digits) {
  if (digits <= 0) return {};
  return valueText(value, -std::min(digits, 32));
}

int32_t minOf(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t maxOf(int32_t a, int32_t b) { return a > b ? a : b; }
// When lo is above hi, lo wins: clamp(5, 8, 3) takes 3 first, then 8.
int32_t clamp(int32_t value, int32_t lo, int32_t hi) { return maxOf(lo, minOf(value, hi)); }

// The overshoot is not carried over: cycle(12, 1, 10) gives 1, not 2.
int32_t cycle(int32_t value, int32_t lo, int32_t hi) {
  if (value < lo) return hi;
  if (value > hi) return lo;
  return value;
}

}  // namespace base
