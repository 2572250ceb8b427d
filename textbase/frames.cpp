// Frame manager. Owns the frame handles, the current and display handle numbers, the frame
// stack, the home textbase, the shared string buffer and the request records: one per
// textbase record, one for find evaluations. Requests go one at a time: each is sent with
// reply and the answer awaited on the reader's port before anything else happens.
#include "textbase/framefile.h"
#include "textbase/frames.h"

#include <cstdio>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "textbase/codeblocks.h"
#include "textbase/findexpr.h"
#include "tasks/tasks.h"
#include "textbase/settings.h"
#include "textbase/template.h"
#include "textbase/transport.h"

namespace textbase {
namespace {

// The one instance below holds all of this module's state. Handle numbers index frames directly,
// and stack keeps numbers rather than copies of handles, so a saved entry can also be -1.
struct State {
  std::array<FrameHandle, frameHandles + 1> frames{};  // 0: background, 1..16 given out
  int current = -1;                                    // current frame handle, -1 = none
  int display = -1;                                    // handle shown on screen, -1 = none
  std::array<int, frameHandles> stack{};               // saved current handle numbers
  int depth = 0;                                       // entries in stack
  TextbaseHandle home = 0;                             // the textbase opened from homeBase
};

State state;

// A new list becomes the active one, so the push and pop around it give the caller its own active
// list back.
int16_t makeList() {
  base::pushList();
  base::newList();
  int16_t h = static_cast<int16_t>(base::whichList());
  base::popList();
  return h;
}

// Zeroes the caller's field through the reference, so a second call does nothing and no field
// keeps the number of a removed list.
void dropList(int16_t& h) {
  if (h != 0 && base::isList(h)) base::removeList(h);
  h = 0;
}

// Both ends are inclusive: 0 passes as the background handle, 16 passes, and -1 (no current frame)
// or 17 is fatal.
void checkNumber(int n) {
  if (n < 0 || n > frameHandles) base::fail(315, "Frame not open");
}

void checkOpen(int n) {
  checkNumber(n);
  if (!state.frames[static_cast<std::size_t>(n)].open) base::fail(315, "Frame not open");
}

// Because the lists are made before the table is handed out, the mark operations below also work
// on a frame whose marks were never used.
MarkTable& currentMarks() {
  checkOpen(state.current);
  ensureFrameLists(state.current);
  return state.frames[static_cast<std::size_t>(state.current)].marks;
}

// Scans back over the last word (letters, digits, "." and ","); the key is cut before the
// character where the scan stopped, or emptied when the scan reached the first character.
void shortenByLastWord(std::string& key) {
  // With "red fox" the scan stops at i = 4, just after the space, and resize(3) leaves "red".
  std::size_t i = key.size();
  while (i > 0) {
    char c = key[i - 1];
    bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                c == '.' || c == ',';
    if (!word) break;
    --i;
  }
  // i = 0 means the key was a single word, i = 1 that only one other character stood before it;
  // neither leaves a shorter phrase to try.
  if (i <= 1) {
    key.clear();
    return;
  }
  // Cutting at i - 1 removes the stopping character too, so even a key ending in a non-word
  // character gets shorter. The loop in findFrames depends on that to end.
  key.resize(i - 1);
  base::trimDelimiters(key);
}

void emptyFindList() {
  if (findList() != 0 && base::isList(findList())) base::clearList(findList());
}

// Removes every find-list entry of the textbase, so that none outlives its handle.
void dropEntriesOf(TextbaseHandle h) {
  if (findList() == 0 || !base::isList(findList())) return;
  base::pushList();
  base::activeList(findList());
  int current = base::whichLine();
  int n = base::nrLines();
  std::vector<std::string> kept;
  // Stays 0 when the current entry is itself dropped; the list is then put on its first line.
  int newCurrent = 0;
  base::headLine();
  for (int i = 1; i <= n; ++i) {
    FindEntry e;
    // A line that is not a valid entry decodes to textbase 0 and is therefore kept for any nonzero
    // h.
    decodeFindEntry(base::lineText(), e);
    if (e.textbase != h) {
      kept.emplace_back(base::lineText());
      if (i == current) newCurrent = static_cast<int>(kept.size());
    }
    base::nextLine();
  }
  // Equal counts mean that no entry belonged to h, so the list is not rewritten.
  if (static_cast<int>(kept.size()) != n) {
    base::clearList(findList());
    for (const std::string& line : kept) {
      base::newLine(line);
      base::nextLine();
    }
    base::gotoLine(newCurrent > 0 ? newCurrent : 1);
  }
  base::popList();
}

}  // namespace

void initFrames() {
  // Must come first: it also resets the transport, which would undo initTransport below.
  resetFrames();
  for (int n = 0; n <= frameHandles; ++n) {
    FrameHandle& f = state.frames[static_cast<std::size_t>(n)];
    f.header = store::FrameHeader{};
    f.record = emptyFrameRecord();
  }
  initTransport();
}

void resetFrames() {
  for (FrameHandle& f : state.frames) {
    // The lists are freed before the state is overwritten, since their numbers are kept nowhere
    // else.
    dropList(f.marks.list);
    dropList(f.textList);
  }
  resetTransport();
  state = State{};
}

FrameHandle& frameHandle(int n) {
  checkNumber(n);
  return state.frames[static_cast<std::size_t>(n)];
}

void ensureFrameLists(int n) {
  FrameHandle& f = frameHandle(n);
  if (f.marks.list == 0 || !base::isList(f.marks.list)) f.marks.list = makeList();
  if (f.textList == 0 || !base::isList(f.textList)) f.textList = makeList();
}

// Textbases.

int openTextbase(std::string_view path) {
  setLastError(0);
  std::string drive, directory, name = base::fullPath(base::nameOnly(path));
  base::splitPath(drive, directory, name);
  // Noted before the push, so that a failed open can make this textbase active again.
  TextbaseHandle previousActive = activeTextbase();
  TextbaseHandle h = pushTextbase();
  if (h == 0) {
    setLastError(20);
    return lastError();
  }
  TextbaseRecord& r = textbaseRecord(h);
  // Only the stored parts are clipped; the path sent to the server is joined from the full ones.
  r.drive = drive.substr(0, 64);
  r.directory = directory.substr(0, 255);
  r.name = name.substr(0, 64);
  std::string text = base::joinPath(drive, directory, name);
  Reply reply = sendRequest(h, store::req::openBase, store::FrameAddress{}, text);
  setLastError(reply.result);
  // The handle had to exist before the request could be sent for it, so a refusal by the server is
  // undone by popping it.
  if (reply.result != 0) {
    popTextbase();
    if (validTextbase(previousActive)) setActiveTextbase(previousActive);
    return lastError();
  }
  r.slot = reply.slot;
  r.readOnly = reply.readOnly;
  state.frames[backgroundHandle].name.clear();
  return 0;
}

void forgetAddresses(TextbaseHandle h) {
  dropEntriesOf(h);
  forgetLevel(textbaseLevel(h));
}

int closeTextbase() {
  setLastError(0);
  // Closes the top of the textbase stack, whichever textbase is active. With none open this is a
  // successful no-op.
  TextbaseHandle h = topTextbase();
  if (h == 0) return 0;
  // All clean-up that needs the handle or its nesting level runs before popTextbase.
  freeCodeBlocks(h);
  dropEntriesOf(h);
  forgetLevel(textbaseLevel(h));
  std::string text;
  Reply reply = sendRequest(h, store::req::closeBase, store::FrameAddress{}, text);
  // An error is only reported: the handle is popped whatever the server answered.
  setLastError(reply.result);
  // Otherwise findFrames would go on using a closed textbase as its fallback.
  if (state.home == h) state.home = 0;
  popTextbase();
  state.frames[backgroundHandle].name.clear();
  return lastError();
}

void commitTextbase(TextbaseHandle h) {
  checkTextbase(h);
  if (lastError() != 0) return;
  std::string text;
  setLastError(sendRequest(h, store::req::commitBase, store::FrameAddress{}, text).result);
}

void setHomeTextbase(TextbaseHandle h) { state.home = h; }
TextbaseHandle homeTextbase() { return state.home; }

// Frame handles.

int newFrameHandle() {
  setLastError(0);
  // Starts at 1, so the background handle is never given out.
  for (int n = 1; n <= frameHandles; ++n) {
    FrameHandle& f = state.frames[static_cast<std::size_t>(n)];
    if (f.open) continue;
    base::addPart(base::partTextbase, static_cast<uint8_t>(n));
    f = FrameHandle{};
    f.open = true;
    f.textbase = activeTextbase();
    f.header = store::FrameHeader{};
    newFrameDefaults(n);
    state.current = n;
    return n;
  }
  // All 16 handles are taken; the current frame stays as it was.
  setLastError(62);
  return -1;
}

int closeFrameHandle(int n) {
  setLastError(0);
  checkNumber(n);
  FrameHandle& f = state.frames[static_cast<std::size_t>(n)];
  if (!f.open) {
    setLastError(62);
    return 62;
  }
  base::dropPart(base::partTextbase, static_cast<uint8_t>(n));
  // Freed before the handle is overwritten, which would lose the list numbers.
  dropList(f.marks.list);
  dropList(f.textList);
  f = FrameHandle{};
  f.header = store::FrameHeader{};
  f.record = emptyFrameRecord();
  newFrameDefaults(n);
  if (state.current == n) state.current = -1;
  if (state.display == n) state.display = -1;
  return 0;
}

bool frameOpen(int n) {
  // Unlike checkOpen, answers false for a number out of range instead of failing, and false for
  // every handle while no textbase is active.
  if (n < 0 || n > frameHandles || activeTextbase() == 0) return false;
  return state.frames[static_cast<std::size_t>(n)].open;
}

void setCurrentFrame(int n) {
  checkOpen(n);
  state.current = n;
}

int currentFrame() { return state.current; }

void setDisplayFrame(int n) {
  checkOpen(n);
  state.display = n;
}

int displayFrame() { return state.display; }

void pushFrame() {
  if (state.depth >= frameHandles) base::fail(317, "Frame stack overflow");
  // Depth 15 still fits, into stack[15]; at 16 the check above fails.
  state.stack[static_cast<std::size_t>(state.depth++)] = state.current;
}

void popFrame() {
  if (state.depth <= 0) base::fail(318, "Frame stack underflow");
  // Restored without checkOpen, so a -1 saved when no frame was current comes back as -1.
  state.current = state.stack[static_cast<std::size_t>(--state.depth)];
}

void newFrameDefaults(int n) {
  FrameHandle& f = frameHandle(n);
  // Replaces the whole record, so earlier field values are lost. closeFrameHandle uses this as
  // well, hence no check that the handle is open.
  f.record = emptyFrameRecord();
  setFrameField(f.record, "Frame Type", "Text");
  setFrameField(f.record, "Owner Name", userName());
  setFrameField(f.record, "Change Date", base::currentDate());
  setFrameField(f.record, "Change Time", base::currentTime());
  setFrameField(f.record, "Security", "Public");
  setFrameField(f.record, "Password", loginPassword());
}

int countOpenFrames() {
  int count = 0;
  for (int n = 1; n <= frameHandles; ++n) {
    if (state.frames[static_cast<std::size_t>(n)].textbase != 0) ++count;
  }
  return count;
}

// Keys and finding.

void findFrames(TextbaseHandle h, int kind, std::string_view key) {
  setLastError(0);
  checkTextbase(h);
  std::string rest(key.substr(0, 255));
  // The first lookup that failed is the error, whatever the shorter phrases find after it:
  // a broken index is said to be broken.
  int error = 0;
  while (!rest.empty()) {
    std::string full = frameKey(kind, rest);
    char letter = full.empty() ? '\0' : full[0];
    // sendRequest can change the text passed to it, so full is kept intact for the request to the
    // home textbase.
    std::string text = full;
    Reply reply = sendRequest(h, store::req::findKeys, store::FrameAddress{}, text);
    if (error == 0) error = reply.result;
    setLastError(error);
    // The home textbase is asked only while the find list is entirely empty, so whatever is listed
    // afterwards came from it.
    if (reply.count == 0 && (letter == 'F' || letter == 'R') && findCount() == 0 &&
        state.home != 0 && state.home != h && validTextbase(state.home)) {
      text = full;
      // Only a fallback: when the home textbase cannot answer, the search stays what the
      // textbase searched answered.
      (void)sendRequest(state.home, store::req::findKeys, store::FrameAddress{}, text);
      if (findCount() == 1) {
        FindEntry only;
        currentFindEntry(only);
        // A home answer counts only if it is a single entry with qualifier -1, which ends the
        // search. Other hits are cleared so they do not mix with those of shorter phrases.
        if (only.address.qualifier == -1) return;
        emptyFindList();
      }
    }
    // Other kinds get one pass. For R, "big red fox" is looked up as "big red fox", "big red" and
    // "big", going on even after a hit, so the hits add up.
    if (letter != 'R') return;
    shortenByLastWord(rest);
  }
}

bool keyExists(TextbaseHandle h, int kind, std::string_view key) {
  setLastError(0);
  checkTextbase(h);
  std::string text = frameKey(kind, key);
  Reply reply = sendRequest(h, store::req::testKey, store::FrameAddress{}, text);
  setLastError(reply.result);
  // The answer is read from the text as the request left it; the server's result goes only to the
  // last error.
  return !text.empty();
}

namespace {

void sendFrameKey(uint8_t code, int kind, std::string_view key, int mark) {
  setLastError(0);
  checkOpen(state.current);
  std::string text = frameKey(kind, key);
  // A key of one character is no more than its kind letter; it gives error 64 and nothing is
  // written.
  if (text.size() <= 1) {
    setLastError(64);
    return;
  }
  setLastError(writeFrameKey(code, text, mark));
}

}  // namespace

void addFrameKey(int kind, std::string_view key, int mark) {
  sendFrameKey(store::req::addKey, kind, key, mark);
}

void dropFrameKey(int kind, std::string_view key, int mark) {
  sendFrameKey(store::req::dropKey, kind, key, mark);
}

void evaluateFind(std::string_view expression) {
  setLastError(0);
  // Evaluation goes to the top textbase, not the active one; with none open nothing is sent and
  // the error stays 0.
  TextbaseHandle top = topTextbase();
  if (top == 0) return;
  setLastError(sendEvaluation(top, expression));
}

// Marks of the current frame.

int addMark(const Mark& m) {
  setLastError(0);
  // The MarkTable argument selects the overload from marks.h, so this does not call itself; the
  // functions below work the same way.
  return addMark(currentMarks(), m);
}

Mark getMark(int n) {
  setLastError(0);
  Mark m;
  // A Mark is returned either way, so only the last error tells a missing one.
  if (!getMark(currentMarks(), n, m)) setLastError(65);
  return m;
}

void setMark(int n, const Mark& m) {
  setLastError(0);
  if (!setMark(currentMarks(), n, m)) setLastError(65);
}

void deleteMark(int n) {
  setLastError(0);
  // Unlike getMark and setMark, this does not report 65 for a missing number.
  deleteMark(currentMarks(), n);
}

int countMarks() {
  setLastError(0);
  return countMarks(currentMarks());
}

int markAt(int kind, int line, int column) {
  setLastError(0);
  return markAt(currentMarks(), kind, line, column);
}

int nextButtonAt(int previous, int line, int column) {
  setLastError(0);
  return nextButtonAt(currentMarks(), previous, line, column);
}

}  // namespace textbase
