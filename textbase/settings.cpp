// Settings and access. Owns the settings list handle and the login. Every visit of the
// settings list saves and restores the caller's active list.
#include "textbase/settings.h"

#include "base/lists.h"
#include "base/strings.h"
#include "textbase/template.h"

namespace textbase {
namespace {

constexpr std::size_t loginLimit = 64;

struct State {
  int16_t list = 0;      // the settings list; 0 before initSettings
  std::string name;      // the user name entered at start
  std::string password;  // the login password entered at start; never printed
};

State state;

std::string cut(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, limit));
}

// Puts the cursor of the settings list (made active by the caller) on the line of key;
// false when there is none.
bool findKey(std::string_view key) {
  std::string wanted = base::upperCopy(key);
  int n = base::nrLines();
  base::headLine();
  for (int i = 0; i < n; ++i) {
    if (base::upperCopy(base::field(base::lineText(), 1)) == wanted) return true;
    base::nextLine();
  }
  return false;
}

std::string securityLevel(std::string_view value) {
  std::string security = base::upperCopy(cut(value, loginLimit));
  // Blanks around the word must not turn a private frame public.
  base::trimBlanks(security);
  return security;
}

std::string securityOf(std::string_view record) { return securityLevel(frameField(record, "Security")); }

}  // namespace

void initSettings() {
  resetSettings();
  base::pushList();
  base::newList();
  state.list = static_cast<int16_t>(base::whichList());
  base::popList();
}

void resetSettings() {
  if (state.list != 0 && base::isList(state.list)) base::removeList(state.list);
  state = State{};
}

int16_t settingsList() { return state.list; }

std::string getSetting(std::string_view key) {
  if (key.empty() || state.list == 0) return {};
  base::pushList();
  base::activeList(state.list);
  std::string value;
  if (findKey(key)) value = base::upperCopy(base::field(base::lineText(), 2));
  base::popList();
  return value;
}

void setSetting(std::string_view key, std::string_view value) {
  if (key.empty() || state.list == 0) return;
  base::pushList();
  base::activeList(state.list);
  if (findKey(key)) {
    std::string line = "|" + std::string(key) + "|" + std::string(value);
    if (line.size() > 255) line.resize(255);
    base::putLine(line);
  }
  base::popList();
}

void setLogin(std::string_view name, std::string_view password) {
  state.name = cut(name, loginLimit);
  state.password = cut(password, loginLimit);
}

const std::string& userName() { return state.name; }
const std::string& loginPassword() { return state.password; }

bool passwordMatches(std::string_view record) {
  return base::upperCopy(frameField(record, "Password")) == base::upperCopy(state.password);
}

int frameAccess(std::string_view record) {
  std::string security = securityOf(record);
  if (security == "PRIVATE") return passwordMatches(record) ? accessReadable : accessRefused;
  if (security == "BROWSE") return passwordMatches(record) ? accessReadable : accessBrowseOnly;
  return accessReadable;
}

bool privateFrame(std::string_view record) { return securityOf(record) == "PRIVATE"; }

bool privateSecurity(std::string_view security) { return securityLevel(security) == "PRIVATE"; }

}  // namespace textbase
