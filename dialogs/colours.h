// Dialog colours: the attributes every dialog draws with. The reader copies them from its
// preferences at start-up (and after the preferences change); until then they hold the
// preferences' initial values, so dialogs look the same before and after a default start.
#pragma once

#include <array>
#include <cstdint>

namespace dialogs {

struct DialogColours {
  std::array<uint8_t, 4> dialog{0x70, 0x70, 0x70, 0x70};  // dialog1Color..dialog4Color
  uint8_t hiLite = 0x07;  // hiLiteColor: the value being edited, the form's border
  uint8_t loLite = 0x07;  // loLiteColor: form windows and values not being edited
  uint8_t prompt = 0x07;  // promptColor: form labels
  uint8_t menu = 0x07;    // menuColor: kept for the callers of popupMenu
};

// The initial values.
void initColours();
// Back to the initial values (tests).
void resetColours();

void setDialogColours(const DialogColours& colours);
const DialogColours& dialogColours();

}  // namespace dialogs
