// Dialog colours: one record, set by the reader from its preferences, read by every dialog.
#include "dialogs/colours.h"

namespace dialogs {

namespace {

struct ColourState {
  DialogColours colours;  // the attributes in use
};

ColourState cs;

}  // namespace

void initColours() { cs.colours = DialogColours{}; }
void resetColours() { cs = ColourState{}; }
void setDialogColours(const DialogColours& colours) { cs.colours = colours; }
const DialogColours& dialogColours() { return cs.colours; }

}  // namespace dialogs
