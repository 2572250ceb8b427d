// The terminfo database through ncurses' low-level library (tinfo), and the locale's
// character set.
//
// tinfo keeps the entry it reads as its "current terminal"; it is freed again before
// readTerminalEntry returns, so reading leaves nothing behind and may be repeated for other
// types. <term.h> defines a macro for every capability name (lines, columns, bell, ...), so it
// is included last and nothing after it uses such a name.
#include "platform/terminfo.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <term.h>

namespace platform {
namespace {

// The string without its padding: "$<" a delay in milliseconds (digits, a point, '*' or '/')
// ">". Anything else that looks like it is kept.
std::string withoutPadding(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      std::size_t j = i + 2;
      while (j < s.size() && (std::strchr("0123456789.*/", s[j]) != nullptr)) ++j;
      if (j < s.size() && s[j] == '>' && j > i + 2) {
        i = j;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// A string capability of the current entry, null when it has none (tinfo answers (char*) -1
// for a name that is not a string capability).
const char* stringOrNull(const char* name) {
  const char* s = tigetstr(name);
  if (reinterpret_cast<std::intptr_t>(s) == -1) return nullptr;
  return s;
}

bool hasString(const char* name) { return stringOrNull(name) != nullptr; }

std::string stringCap(const char* name) {
  const char* s = stringOrNull(name);
  return s != nullptr ? withoutPadding(s) : std::string();
}

}  // namespace

EntryLookup readTerminalEntry(const char* type, TerminalEntry& entry) {
  entry = TerminalEntry{};
  if (type == nullptr || type[0] == '\0') return EntryLookup::missing;
  TERMINAL* before = cur_term;
  int status = 0;
  // The descriptor only tells tinfo where the screen size might be asked; nothing is written.
  // With a status to fill, tinfo prints nothing; 1 means it found the entry but will not use
  // it (a printing terminal), which it has already freed.
  if (setupterm(type, STDOUT_FILENO, &status) != 0) {  // 0 is curses' OK
    set_curterm(before);
    return status == 1 ? EntryLookup::refused : EntryLookup::missing;
  }
  entry.hardcopy = tigetflag("hc") > 0;
  entry.cursorAddress = hasString("cup");
  int colours = tigetnum("colors");
  entry.colours = colours >= 0 ? colours : -1;
  entry.setColours = hasString("setaf") && hasString("setab");
  entry.parmScroll = hasString("indn") && hasString("rin");
  entry.eraseChars = hasString("ech");
  entry.leftRightMargins = hasString("smglr");
  entry.mouse = hasString("kmous") || hasString("XM");
  entry.enterScreen = stringCap("smcup");
  entry.leaveScreen = stringCap("rmcup");
  entry.clearScreen = stringCap("clear");
  entry.hideCursor = stringCap("civis");
  entry.showCursor = stringCap("cnorm");
  entry.keypadOn = stringCap("smkx");
  entry.keypadOff = stringCap("rmkx");
  entry.wrapOff = stringCap("rmam");
  entry.wrapOn = stringCap("smam");
  entry.lineDrawing = stringCap("acsc");
  entry.lineDrawingOn = stringCap("smacs");
  entry.lineDrawingOff = stringCap("rmacs");
  entry.lineDrawingEnable = stringCap("enacs");
  del_curterm(cur_term);
  set_curterm(before);
  return EntryLookup::found;
}

std::string localeCodeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc != static_cast<locale_t>(nullptr)) {
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
  }
  // Not installed: the codeset its name gives ("en_GB.UTF-8@euro" gives UTF-8).
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && v[0] != '\0') {
      name = v;
      break;
    }
  }
  std::string_view n = name != nullptr ? name : "";
  std::size_t dot = n.find('.');
  if (dot == std::string_view::npos) return "ANSI_X3.4-1968";
  std::string_view codeset = n.substr(dot + 1);
  return std::string(codeset.substr(0, codeset.find('@')));
}

bool isUtf8Codeset(const std::string& codeset) {
  std::string plain;
  for (char c : codeset)
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return plain == "utf8";
}

}  // namespace platform
