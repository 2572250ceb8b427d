// Leaving an edited frame: the save that Show Frame and Quit make, and what the user is told
// when it does not happen. A save that fails, or that finds the frame changed by another
// reader, never throws the changes away unasked: the user stays on the frame with them, writes
// them to a file, saves over the other version, or drops them.
#include "dialogs/boxes.h"
#include "dialogs/input.h"
#include "reader/reader.h"
#include "reader/ui.h"
#include "store/protocol.h"
#include "textbase/causes.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"

namespace reader {

std::string damagedText(std::string_view path) {
  return "The textbase " + std::string(path) + " is damaged: run qlbase check " + std::string(path);
}

void forgetReplacedAddresses() {
  textbase::TextbaseHandle h = textbase::takeReopened();
  if (h == 0) return;
  ReaderState& s = readerState();
  for (textbase::FindEntry& e : s.pushed) {
    if (e.textbase == h) e.textbase = 0;
  }
  int n = textbase::currentFrame();
  if (n >= 1 && textbase::frameOpen(n) && textbase::frameHandle(n).textbase == h) s.current = textbase::frameHandle(n).address;
}

bool leaveFrame(int n) {
  if (n < 1 || !textbase::frameOpen(n)) return true;
  const textbase::FrameHandle& f = textbase::frameHandle(n);
  if (f.address.offset == 0 || !textbase::validTextbase(f.textbase)) return true;
  textbase::setCurrentFrame(n);
  int error = textbase::saveFrame(true);
  forgetReplacedAddresses();
  // At most: a save over the other version, then a failure of that save.
  for (int round = 0; round < 3 && error != 0; ++round) {
    if (error == textbase::saveChanged) {
      int answer = dialogs::askAnswer("Frame changed by another program since you read it",
                             "|Save over it|Keep theirs|Write Frame");
      if (answer == 1) {
        error = textbase::saveFrameOver();
        forgetReplacedAddresses();
        continue;
      }
      if (answer == 2) {
        textbase::dropFrameChanges();
        return true;
      }
      if (answer == 3) dialogs::pushCommand("~sF8~");
      return false;
    }
    int answer = dialogs::askAnswer(textbase::saveFailureText(error) + "; changes not saved", "|Stay|Write Frame|Drop changes");
    if (answer == 3) {
      textbase::dropFrameChanges();
      return true;
    }
    if (answer == 2) dialogs::pushCommand("~sF8~");
    return false;
  }
  return error == 0;
}

}  // namespace reader
