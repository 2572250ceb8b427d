// What the user is told for a frame manager error: the texts of a frame that could not be
// read and of a save that did not happen. The reader's commands and the display's mark
// commands, which save at once, both tell the user with them.
#pragma once

#include <string>

namespace textbase {

// The message for a frame manager error met while reading or finding (empty for 0): "No
// frame found", "Frame is private", "Textbase is damaged: run qlbase check", ..., else
// "System error " + the code + "," + fileError as 4 hexadecimal digits.
std::string loadErrorText(int error, int fileError);

// What failed when a save answered error: "Disk space gone", "Frame is private", the path
// refused, "Textbase is locked by another program", ...; the text of loadErrorText, with the
// file layer's status, for any other code.
std::string saveFailureText(int error);

}  // namespace textbase
