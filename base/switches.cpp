// Command-line switches. Owns the parsed command text, the switch letters, the table of
// argument starts (0 for none, else a 1-based position in the command text) and the
// program's argument words. The command text always ends in a blank once parsed, so
// every argument scan stops inside it.
#include "base/switches.h"

#include "base/strings.h"

#include <array>
#include <vector>

namespace base {
namespace {

struct State {
  std::string text;                           // command text, switches taken out
  std::string switches;                       // switch letters, upper-cased, at most 16
  std::array<std::size_t, maxArgs + 1> starts{};  // argument starts, 1-based; 0 for none
  std::vector<std::string> programWords;      // argv of the program
  bool cut = false;                           // the command line was longer than 128
};

State state;

// The index just past the word starting at index i: the first blank or comma outside
// double quotes, or the end of text.
std::size_t wordEnd(const std::string& text, std::size_t i) {
  bool quoted = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == ' ' || c == ',')) break;
  }
  return i;
}

}  // namespace

void initSwitches() { state = State{}; }
void resetSwitches() { state = State{}; }

void setProgramArguments(int argc, const char* const* argv) {
  state.programWords.clear();
  for (int i = 0; i < argc; ++i) state.programWords.emplace_back(argv[i] ? argv[i] : "");
}

void parseCommandLine(std::string_view given) {
  state.starts.fill(0);
  state.switches.clear();
  std::string text(given);
  trimBlanks(text);
  if (text.empty()) {
    for (const std::string& w : state.programWords) {
      text += ' ';
      text += w;
      if (text.size() > maxCommandText) break;
    }
  }
  state.cut = text.size() > maxCommandText;
  if (state.cut) text.resize(maxCommandText);
  text += ' ';

  // Switches: the first minus sign after a blank, again and again until none is left.
  for (;;) {
    const std::size_t blank = text.find(" -");
    if (blank == std::string::npos) break;
    const std::size_t minus = blank + 1;
    const std::size_t end = wordEnd(text, minus + 1);
    std::string word = text.substr(minus + 1, end - minus - 1);
    text.erase(minus, end - minus);
    if (!word.empty() && word[0] >= '0' && word[0] <= '9') continue;
    upperText(word);
    for (char c : word)
      if (state.switches.size() < maxSwitchLetters) state.switches += c;
  }

  trimBlanks(text);
  text += ' ';
  state.text = text;

  // Arguments: each starts where the previous ended, past its blank or comma and any
  // blanks after that.
  std::size_t i = 0;
  for (int n = 0; n <= maxArgs && i < text.size(); ++n) {
    state.starts[static_cast<std::size_t>(n)] = i + 1;
    i = wordEnd(text, i);
    if (i < text.size()) ++i;
    while (i < text.size() && text[i] == ' ') ++i;
  }
}

bool hasSwitch(char letter) {
  char c = letter;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return state.switches.find(c) != std::string::npos;
}

int argCount() {
  int n = 0;
  while (n < maxArgs && state.starts[static_cast<std::size_t>(n + 1)] != 0) ++n;
  return n;
}

std::string getArg(int n) {
  if (n < 0 || n > maxArgs) return {};
  const std::size_t start = state.starts[static_cast<std::size_t>(n)];
  if (start == 0) return {};
  const std::size_t from = start - 1;
  return state.text.substr(from, wordEnd(state.text, from) - from);
}

std::string restOfLine(int n) {
  if (n < 0 || n > maxArgs) return {};
  const std::size_t start = state.starts[static_cast<std::size_t>(n)];
  if (start == 0) return {};
  std::string rest = state.text.substr(start - 1);
  trimBlanks(rest);
  return rest;
}

bool commandLineCut() { return state.cut; }

const std::string& commandText() { return state.text; }
const std::string& switchLetters() { return state.switches; }

std::string_view quillonVersion() { return QUILLON_VERSION; }

int answerStandardWords(int argc, const char* const* argv, std::string_view program,
                        void (*usage)(std::FILE* to)) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      usage(stderr);
      return 0;
    }
    if (word == "--version") {
      std::fprintf(stdout, "%.*s (Quillon) %.*s\n", static_cast<int>(program.size()), program.data(),
                   static_cast<int>(quillonVersion().size()), quillonVersion().data());
      if (std::fflush(stdout) == 0) return 0;
      std::fprintf(stderr, "%.*s: cannot write to standard output\n", static_cast<int>(program.size()),
                   program.data());
      return 1;
    }
    if (word.size() > 2 && word.substr(0, 2) == "--") {
      std::fprintf(stderr, "%.*s: unknown option %.*s\n", static_cast<int>(program.size()), program.data(),
                   static_cast<int>(word.size()), word.data());
      usage(stderr);
      return 2;
    }
  }
  return -1;
}

}  // namespace base
