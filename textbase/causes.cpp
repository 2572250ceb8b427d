// The texts of the frame manager's errors. Owns nothing; the codes are the manager's own,
// the server's results and the file layer's statuses.
#include "textbase/causes.h"

#include "base/files.h"
#include "base/strings.h"
#include "store/protocol.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"

namespace textbase {

// fileError is used only for codes without a text of their own: error 9 with file error 5 gives
// "System error 9,0005".
std::string loadErrorText(int error, int fileError) {
  switch (error) {
    case 0: return "";
    case 62: return "No frame found";
    case 2: return "No file found";
    case 3: return "Path incorrect";
    case 5: return "Frame is private";
    case 7: return "End of dile";
    case 13: return "Textbase is damaged: run qlbase check";
    case 20: return "Disk space gone";
    default: return "System error " + std::to_string(error) + "," + base::hexText(fileError, 4);
  }
}

std::string saveFailureText(int error) {
  switch (error) {
    case base::openedReadOnly: return "Textbase is read-only";
    case saveChanged: return "Frame changed by another program since you read it";
    case saveGone: return "Frame is no longer in the textbase";
    // The path is not carried in the code; it is fetched from refusedPath when the text is built.
    case saveOutside: return "Refused " + refusedPath() + ": outside the textbase's folder";
    case saveDenied: return "Access denied";
    case saveNoCopy: return copyFailureText();
    case store::resNoLock: return "Textbase is locked by another program";
    case 19: return "Disk is write-protected";
    // Codes such as 5 and 20 get their text from loadErrorText. The file status is read at this
    // moment, so call this before further file work can replace it.
    default: return loadErrorText(error, base::fileStatus());
  }
}

}  // namespace textbase
