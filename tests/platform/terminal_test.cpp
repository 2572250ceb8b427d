// What the program decides about a terminal from TERM (through the terminfo entries this
// machine has), the locale and NO_COLOR / QUILLON_NOMOUSE: read from the environment as the
// programs read it.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets the variables a case names and puts the environment back afterwards.
struct Environment {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Environment() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
};

TEST(TerminalProfile, DecidedFromTheEntryTheLocaleAndTheEnvironment) {
  struct Case {
    const char* term;      // TERM, null: not set
    const char* lang;      // LANG (LC_ALL and LC_CTYPE unset unless lcAll)
    const char* lcAll;
    const char* noColor;
    const char* noMouse;
    bool usable, colour, mouse, utf8, altScreen, lineDrawing, hideCursor, indexScroll;
    const char* refusal = nullptr;  // a part of the refusal's text
  } cases[] = {
      // term              lang             lcAll  NO_COLOR noMouse  use   col    mouse  utf8   alt    lines  hide   index
      {"xterm-256color", "C.UTF-8", nullptr, nullptr, nullptr, true, true, true, true, true, true, true, false},
      {"xterm-256color", "C.UTF-8", nullptr, "1", nullptr, true, false, true, true, true, true, true, false},
      {"xterm-256color", "C.UTF-8", nullptr, "", nullptr, true, true, true, true, true, true, true, false},
      {"xterm-256color", "C.UTF-8", nullptr, nullptr, "1", true, true, false, true, true, true, true, false},
      {"xterm-256color", "C", nullptr, nullptr, nullptr, true, true, true, false, true, true, true, false},
      {"xterm-256color", "C.UTF-8", "C", nullptr, nullptr, true, true, true, false, true, true, true, false},
      // A locale that is named but not installed counts by its name.
      {"xterm-256color", "xx_YY.UTF-8", nullptr, nullptr, nullptr, true, true, true, true, true, true, true, false},
      {"xterm-256color", "POSIX", nullptr, nullptr, nullptr, true, true, true, false, true, true, true, false},
      {"vt100", "C", nullptr, nullptr, nullptr, true, false, false, false, false, true, false, true},
      {"vt220", "C.UTF-8", nullptr, nullptr, nullptr, true, false, false, true, false, true, true, true},
      {"xterm-mono", "C.UTF-8", nullptr, nullptr, nullptr, true, false, true, true, true, true, false, true},
      {"linux", "C.UTF-8", nullptr, nullptr, nullptr, true, true, false, true, false, true, true, true},
      {"tmux-256color", "C.UTF-8", nullptr, nullptr, nullptr, true, true, true, true, true, true, true, false},
      {"screen", "C", nullptr, nullptr, nullptr, true, true, true, false, true, true, true, false},
      {"dumb", "C.UTF-8", nullptr, nullptr, nullptr, false, false, false, true, false, false, false, false,
       "\"dumb\" (TERM) cannot move the cursor"},
      {nullptr, "C.UTF-8", nullptr, nullptr, nullptr, false, false, false, true, false, false, false, false,
       "TERM is not set"},
      {"", "C.UTF-8", nullptr, nullptr, nullptr, false, false, false, true, false, false, false, false,
       "TERM is not set"},
      {"no-such-terminal", "C", nullptr, nullptr, nullptr, false, false, false, false, false, false, false, false,
       "\"no-such-terminal\" (TERM) is not in the terminfo database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TERM=") + (c.term ? c.term : "(unset)") + " LANG=" + c.lang +
                 (c.lcAll ? std::string(" LC_ALL=") + c.lcAll : "") + (c.noColor ? " NO_COLOR" : "") +
                 (c.noMouse ? " QUILLON_NOMOUSE" : ""));
    Environment env;
    env.set("TERM", c.term);
    env.set("LANG", c.lang);
    env.set("LC_ALL", c.lcAll);
    env.set("LC_CTYPE", nullptr);
    env.set("NO_COLOR", c.noColor);
    env.set("QUILLON_NOMOUSE", c.noMouse);
    platform::TerminalProfile p = platform::environmentProfile();
    EXPECT_EQ(p.usable, c.usable);
    if (c.refusal != nullptr) EXPECT_NE(p.refusal.find(c.refusal), std::string::npos) << p.refusal;
    else EXPECT_EQ(p.refusal, "");
    EXPECT_EQ(p.colour, c.colour);
    EXPECT_EQ(p.mouse, c.mouse);
    EXPECT_EQ(p.utf8, c.utf8);
    EXPECT_EQ(!p.entry.enterScreen.empty() && !p.entry.leaveScreen.empty(), c.altScreen);
    EXPECT_EQ(!p.entry.lineDrawing.empty() && !p.entry.lineDrawingOn.empty(), c.lineDrawing);
    EXPECT_EQ(!p.entry.hideCursor.empty(), c.hideCursor);
    if (c.usable) {
      EXPECT_EQ(p.indexScroll, c.indexScroll);
    }
  }
}

TEST(TerminalProfile, ControlsComeWithoutTheirPadding) {
  // vt220's entry delays its character set switches ("\E(0$<2>"); the delay is not sent.
  platform::TerminalProfile p = platform::decideTerminal("vt220", "ANSI_X3.4-1968", nullptr, nullptr);
  ASSERT_TRUE(p.usable);
  EXPECT_EQ(p.entry.lineDrawingOn, "\033(0");
  EXPECT_EQ(p.entry.lineDrawingOff, "\033(B");
  platform::TerminalProfile x = platform::decideTerminal("xterm-256color", "UTF-8", nullptr, nullptr);
  EXPECT_EQ(x.entry.enterScreen.substr(0, 8), "\033[?1049h");
  EXPECT_EQ(x.entry.keypadOff, "\033[?1l\033>");
}

}  // namespace
