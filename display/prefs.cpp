// Display preferences: one record, replaced as a whole by the reader after every application
// of its preferences. The hilite attribute is computed from it on each use, so the table can
// never be out of step with the colours.
#include "display/prefs.h"

namespace display {
namespace {

struct PrefsState {
  DisplayPrefs prefs;  // the values in force
};
PrefsState st;

}  // namespace

void initDisplayPrefs() { st.prefs = DisplayPrefs{}; }
void resetDisplayPrefs() { st.prefs = DisplayPrefs{}; }
DisplayPrefs& displayPrefs() { return st.prefs; }
void setDisplayPrefs(const DisplayPrefs& p) { st.prefs = p; }

uint8_t hiliteAttr(int c) {
  c &= 63;
  return static_cast<uint8_t>((st.prefs.highlightColor[static_cast<std::size_t>(c / 16)] & 0x70) + c % 16);
}

}  // namespace display
