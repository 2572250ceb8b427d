// Frame reading and saving: the frame manager's operations that move whole frames between a
// textbase and a frame handle (frames.h) through the server's requests: reading a frame with
// its record, marks and text, loading the background frame into handle 0, showing the find
// list's current entry, saving a changed frame (into the user's own copy of a textbase that
// may not be changed where it is), and the values published for the screen layout. Each
// sets the manager's last error (bases.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textbase/bases.h"
#include "textbase/history.h"

namespace textbase {

// What the screen layout shows of the current and the background frame.
struct Published {
  std::string record;          // the shown frame's record
  std::string name;            // its "Frame Name"
  std::string type;            // its frame type
  std::string buttonName;      // its "Button Name"
  std::string homeName;        // its "Home Name", or "Button Name" less its last character
  std::string backgroundName;  // the background frame's name ("" = none)
  std::string backgroundButton;    // the background frame's "Button Name"
  int16_t backgroundText = 0;      // the background frame's text list (0 = none)
};

// The checkOnMark and checkOnBody preferences: whether saveFrame asks before writing edited
// marks, or changed text, when its caller lets it ask. Both off until the reader applies its
// preferences.
void setSaveChecks(bool marks, bool text);

// Reading.
std::string readFrame(const FindEntry& entry, int n);
void showFindEntry();
void loadBackground(const FindEntry& entry);

// Saving.

// saveFrame's own failures, besides the server's results (20 disk full, 53 locked, ...) and
// the file status base::openedReadOnly (21) for a textbase opened read-only. A failed save
// writes nothing that the frame's header points to and keeps the frame's changes, so that
// they stay on screen to be saved again or written elsewhere.
inline constexpr int saveChanged = 67;   // the frame changed in the textbase since it was read
                                         //   (another reader saved it): nothing was written
inline constexpr int saveGone = 68;      // the textbase was replaced and the frame is not in it
inline constexpr int saveOutside = 69;   // the text's File Name lies outside the textbase's
                                         //   folder (refusedPath names it)
inline constexpr int saveDenied = 70;    // the system refused a write (access denied)
inline constexpr int saveNoCopy = 71;    // the user's own copy of the textbase could not be
                                         //   made (copyFailureText says where and why)

// The textbase h may not be changed where it is (one of the program's shared textbases, or
// one whose files opened read-only): the first change made to it (a save, an index key)
// copies it to path, the user's own copy (without extension; "" when the user has no folder
// of their own), and that change and every later one go there. The copy holds the same
// bytes, so the addresses kept of the textbase stay valid.
void setOwnCopy(TextbaseHandle h, std::string_view path);
// Sends the key request code (store::req::addKey, dropKey) with key (kind letter included)
// for the current frame, naming its mark mark (0: the frame itself), where the frame's saves
// go: under the textbase's whole-file lock (waited for, and told, while another program
// holds it), into the user's own copy when one is due, and into the files now under the
// textbase's name. When another program replaced those, they are opened again and the frame
// is found there by its name (as a save finds it; takeReopened then names the textbase): a
// key of the frame goes to it there, a key of a mark only when the frame is there as it was
// read, since another version may number its marks otherwise. 0, or why the key was not
// sent (saveChanged, saveGone, 5 private, base::openedReadOnly, saveNoCopy, the lock not
// had), or the server's result.
[[nodiscard]] int writeFrameKey(uint8_t code, std::string_view key, int mark);
// Why the last own copy could not be made, in a line for the user.
std::string copyFailureText();

// Writes the current frame back if its marks or text changed, asking first when the
// preferences want that and ask allows it. Before anything is written the frame is checked
// against the textbase: when another program replaced the textbase's files, they are opened
// again and the frame is found there by its name; when the frame's header is no longer the
// one it was read with, nothing is written and the answer is saveChanged. 0 when saved (or
// when there was nothing to save, or the user said No), else the failure, the changes kept.
[[nodiscard]] int saveFrame(bool ask);
// Called after every save that was committed, with the frame handle, while the textbase is
// still locked against other saves (so that nothing else lands in it meanwhile): the handle's
// header (stored) and text are what the textbase now holds. nullptr: nothing is called.
using SavedHook = void (*)(int n);
void setSavedHook(SavedHook hook);
// After saveChanged: writes the current frame over what the textbase holds now, without
// asking.
[[nodiscard]] int saveFrameOver();
// saveFrame(false), and once the frame is saved the index key kind + key naming its mark
// mark, under the same lock: the key goes into the files the frame went into, before another
// program can replace them. The save's failure (no key added), or 0 with the key request's
// result as the last error (64 for an empty key).
[[nodiscard]] int saveFrameWithKey(int kind, std::string_view key, int mark);
// Forgets the current frame's changes (the textbase keeps what it holds).
void dropFrameChanges();
// True when the marks or the text of handle n changed since the frame was read or saved.
bool frameChanged(int n);
// The path the last save refused with saveOutside.
const std::string& refusedPath();
// The textbase whose replaced files a save or an index key found and opened again since
// the last call (0 = none), which this call forgets: every frame address the caller keeps of
// it is void.
TextbaseHandle takeReopened();
// Whether the textbase h still reads the files under its name, checked under the whole-file
// lock as a save checks it: when another program replaced them, the new ones are opened, the
// addresses of h are forgotten (forgetAddresses), the current frame, when it is of h, is
// found in them as a save would find it, and the answer is store::resReplaced. 0 when they
// are the same files, else why they could not be checked.
int verifyTextbase(TextbaseHandle h);
// Drops the name keys ("F" and "T") of the find list's current frame and answers where its
// text lies: "|" + textPos as 8 hexadecimal digits + "|" + textLines as 4.
std::string takeFrameForMove();

// What the screen layout shows now.
const Published& published();

}  // namespace textbase
