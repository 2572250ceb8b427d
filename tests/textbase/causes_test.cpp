// The words the user is told for a frame manager error, when reading and when saving.
#include <gtest/gtest.h>

#include "base/files.h"
#include "store/protocol.h"
#include "textbase/causes.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"

namespace {

// The two nullptr marks leave that side of a row unchecked, so an error is compared only with the
// function whose wording matters there.
TEST(Causes, EachErrorIsNamed) {
  struct Case {
    int error;
    const char* read;   // loadErrorText, with file error 0x1F
    const char* saved;  // saveFailureText
  } cases[] = {
      {0, "", ""},
      {5, "Frame is private", "Frame is private"},
      {62, "No frame found", "No frame found"},
      {20, "Disk space gone", "Disk space gone"},
      {store::resDamaged, "Textbase is damaged: run qlbase check", "Textbase is damaged: run qlbase check"},
      {51, "System error 51,001F", nullptr},
      {base::openedReadOnly, nullptr, "Textbase is read-only"},
      {store::resNoLock, nullptr, "Textbase is locked by another program"},
      {textbase::saveGone, nullptr, "Frame is no longer in the textbase"},
      {textbase::saveChanged, nullptr, "Frame changed by another program since you read it"},
  };
  // The file error 0x1F appears in just one expected text: for 51, loadErrorText gives the error
  // in decimal and the file error as four hexadecimal digits, hence "51,001F". The other rows must
  // come out without it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    if (c.read != nullptr) {
      EXPECT_EQ(textbase::loadErrorText(c.error, 0x1F), c.read);
    }
    if (c.saved != nullptr) {
      EXPECT_EQ(textbase::saveFailureText(c.error), c.saved);
    }
  }
}

}  // namespace
