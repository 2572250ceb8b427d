// Frame reading and saving: whole frames between a textbase and a frame handle, the
// background frame in handle 0, and the values published for the screen layout. Owns the
// published values. A read fills a handle only once the frame's header and record have come
// back and its security allows it, so a refused or broken frame leaves the handle as it was.
#include "textbase/framefile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/hooks.h"
#include "base/lists.h"
#include "base/strings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "tasks/tasks.h"
#include "textbase/codeblocks.h"
#include "textbase/frames.h"
#include "textbase/renumber.h"
#include "textbase/settings.h"
#include "textbase/template.h"
#include "textbase/transport.h"

namespace textbase {
namespace {

constexpr std::size_t recordLimit = 188;

struct State {
  Published published;  // what the screen layout shows of the current and background frame
  bool checkMarks = false;  // checkOnMark: ask before writing edited marks
  bool checkText = false;   // checkOnBody: ask before writing changed text
  std::string refused;      // the path the last save refused (saveOutside)
  std::string reopened;     // the textbase this save found replaced and opened again
  TextbaseHandle reopenedHandle = 0;  // the last textbase a change found replaced and opened
                                      //   again, until takeReopened (0 = none)
  int unsettled = 0;        // the index's failure when this save's marks were renumbered in
                            //   the frame but not in the index (0 = none)
  bool reopenedCopy = false;  // what was opened again is the user's own copy, found made
  std::string copyName;     // the textbase whose own copy the last attempt was to make
  std::string copyFolder;   // where ("" when the user has no folder of their own)
  int copyCode = 0;         // the server's result for it (0: there was nowhere to make it)
  SavedHook saved = nullptr;  // told of every committed save (setSavedHook)
};

State state;

// A frame's content as the textbase holds it, folded into 64 bits: the stream of its stored
// strings (each length byte and its bytes) of the record, the mark lines and the text lines.
// A save into replaced files finds the frame again by name and compares this, since every
// position in the new files differs. The stream is taken 32 bytes at a time in four lanes,
// so that a text of thousands of lines costs little more than reading it.
struct Content {
  std::array<uint64_t, 4> lanes{0xCBF29CE484222325ull, 0x84222325CBF29CE4ull, 0x9E3779B97F4A7C15ull,
                                0xC2B2AE3D27D4EB4Full};
  std::array<uint8_t, 32> held{};  // bytes not yet taken
  std::size_t heldBytes = 0;
  uint64_t total = 0;              // bytes fed
};

constexpr uint64_t contentPrime = 1099511628211ull;

void contentStep(Content& c, const uint8_t* p) {
  for (std::size_t i = 0; i < c.lanes.size(); ++i) {
    uint64_t w;
    std::memcpy(&w, p + 8 * i, sizeof w);
    c.lanes[i] = (c.lanes[i] ^ w) * contentPrime;
  }
}

void feed(Content& c, std::string_view bytes) {
  auto p = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  c.total += n;
  if (c.heldBytes > 0) {
    const std::size_t take = std::min(n, c.held.size() - c.heldBytes);
    std::memcpy(c.held.data() + c.heldBytes, p, take);
    c.heldBytes += take;
    p += take;
    n -= take;
    if (c.heldBytes < c.held.size()) return;
    contentStep(c, c.held.data());
    c.heldBytes = 0;
  }
  for (; n >= c.held.size(); p += c.held.size(), n -= c.held.size()) contentStep(c, p);
  if (n > 0) std::memcpy(c.held.data(), p, n);
  c.heldBytes = n;
}

// One stored string: its length byte, then its bytes.
void feedString(Content& c, std::string_view text) {
  const auto length = static_cast<char>(text.size());
  feed(c, std::string_view(&length, 1));
  feed(c, text);
}

uint64_t folded(Content c) {
  std::fill(c.held.begin() + static_cast<std::ptrdiff_t>(c.heldBytes), c.held.end(), 0);
  contentStep(c, c.held.data());
  uint64_t sum = c.total;
  for (uint64_t lane : c.lanes) sum = (sum ^ lane) * contentPrime;
  return sum;
}

int16_t freshList(int16_t old) {
  if (old != 0 && base::isList(old)) base::removeList(old);
  base::pushList();
  base::newList();
  int16_t h = static_cast<int16_t>(base::whichList());
  base::popList();
  return h;
}

// An empty line closes every text, and the cursor goes to the first line; the text has not
// been changed by reading it.
void finishText(int16_t list) {
  base::pushList();
  base::activeList(list);
  base::tailLine();
  if (base::nrLines() == 0 || !base::lineText().empty()) {
    if (base::nrLines() < base::maxListLines) base::newLine("");
  }
  base::headLine();
  base::popList();
  base::resetList(list);
}

// The directories of a path setting: a field record, except that a value starting with a
// path ("/" or ".") is a list separated by blanks or ";", since "/" cannot be its separator.
std::vector<std::string> pathDirectories(const std::string& value) {
  std::vector<std::string> dirs;
  if (!value.empty() && (value[0] == '/' || value[0] == '.')) {
    std::size_t i = 0;
    while (i < value.size()) {
      std::size_t end = value.find_first_of(" ;", i);
      if (end == std::string::npos) end = value.size();
      if (end > i) dirs.push_back(value.substr(i, end - i));
      i = end + 1;
    }
    return dirs;
  }
  for (int i = 1, n = base::fieldCount(value); i <= n; ++i) {
    std::string dir = base::field(value, i);
    base::trimBlanks(dir);
    if (!dir.empty()) dirs.push_back(dir);
  }
  return dirs;
}

// True when the file path would land in dir or below it, judged by where the system really
// puts it rather than by the path's text: every link on the way (lnk/victim.txt, lnk pointing
// out of the folder) is followed, and the file itself may not be a link, since writing the
// text replaces whatever it names.
bool inside(const std::string& path, const std::string& dir) {
  if (dir.empty()) return false;
  std::string folder, top;
  if (platform::realDirectoryOf(path, folder) != 0) return false;
  if (platform::realDirectoryOf(base::joinPath("", dir, "x"), top) != 0) return false;
  if (platform::isLink(path)) return false;
  if (top.back() != '/') top += '/';
  folder += '/';
  return folder.rfind(top, 0) == 0;
}

// A frame's "File Name" comes from the textbase: its text is written back only inside the
// textbase's directory or a directory of the textbase's path setting, so that a textbase
// cannot make a save overwrite some other file of the user's.
bool writableExternal(const std::string& path, const TextbaseRecord& tb) {
  if (inside(path, tb.drive + tb.directory)) return true;
  for (std::string dir : pathDirectories(getSetting(tb.name + "_path"))) {
    std::string alias = getSetting(dir);
    if (!alias.empty()) dir = alias;
    if (inside(path, dir)) return true;
  }
  return false;
}

// Opens an external text file: the name as given, then in the textbase's directory, then in
// each directory of the setting NAME + "_path" (a directory that is itself a setting key
// stands for that setting's value).
bool openExternal(base::TextFile& file, const std::string& name, const TextbaseRecord& tb) {
  auto tryOpen = [&](const std::string& path) {
    if (path.empty()) return false;
    base::openText(file, path);
    if (base::fileStatus() == 0 && file.handle >= 0) return true;
    base::closeText(file);
    return false;
  };
  if (tryOpen(name)) return true;
  if (!name.empty() && name[0] != '/' && tryOpen(base::joinPath(tb.drive, tb.directory, name))) {
    return true;
  }
  for (std::string dir : pathDirectories(getSetting(tb.name + "_path"))) {
    std::string alias = getSetting(dir);
    if (!alias.empty()) dir = alias;
    if (tryOpen(base::joinPath("", dir, name))) return true;
  }
  return false;
}

// The lines of a block of stored strings, trailing blanks removed, appended to the list.
void appendBlock(int16_t list, std::string_view block, std::vector<std::string_view>& lines) {
  lines.clear();
  for (std::size_t i = 0; i < block.size();) {
    const std::size_t length = static_cast<uint8_t>(block[i]);
    std::string_view line = block.substr(i + 1, length);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.push_back(line);
    i += 1 + length;
  }
  base::pushList();
  base::activeList(list);
  base::appendLines(lines);
  base::popList();
}

// Reads the text run of the frame at address in blocks of lines, each block handed to take
// (stored strings, as the server gives them).
template <typename Take>
void readTextRun(TextbaseHandle h, store::FrameAddress address, Take&& take) {
  std::string block;
  for (;;) {
    block.clear();
    Reply reply = readTextLines(h, address, block);
    // A line cut to the limit is still a line; every other result ends the text.
    if ((reply.result != 0 && reply.result != store::resTooLong) || block.empty()) break;
    take(std::string_view(block));
  }
}

void readText(FrameHandle& f, Content& content) {
  std::string fileName = frameField(f.record, "File Name");
  base::trimBlanks(fileName);
  if (fileName.empty()) {
    std::vector<std::string_view> lines;
    readTextRun(f.textbase, f.address, [&](std::string_view block) {
      feed(content, block);
      appendBlock(f.textList, block, lines);
    });
    finishText(f.textList);
    return;
  }
  if (f.type == "CODE") {
    // A code frame's file is read by the server as stored strings and kept as a code block
    // for its textbase; the frame itself shows no text.
    std::string open = std::string("\xFF" "I" "\xFF") + fileName + "\xFF" "C";
    std::vector<std::string> lines;
    if (open.size() <= 255 && sendRequest(f.textbase, store::req::frameFile, f.address, open).result == 0) {
      for (int guard = 0; guard < base::maxListLines; ++guard) {
        std::string text;
        Reply reply = sendRequest(f.textbase, store::req::readTextLine, f.address, text);
        if (reply.result != 0 && reply.result != store::resTooLong) break;
        lines.push_back(text);
      }
      std::string close = "\xFF" "C";
      // The code file was only read: closing it loses nothing.
      (void)sendRequest(f.textbase, store::req::frameFile, f.address, close);
      loadCodeBlock(f.textbase, f.name, lines);
    }
    finishText(f.textList);
    return;
  }
  const TextbaseRecord& tb = textbaseRecord(f.textbase);
  base::TextFile file;
  if (openExternal(file, fileName, tb)) {
    // The file's lines go into the list as a frame's stored text does, a block at a time.
    std::string line, block;
    std::vector<std::string_view> lines;
    while (base::readLine(file, line)) {
      if (line.size() > 255) line.resize(255);
      block.push_back(static_cast<char>(line.size()));
      block.append(line);
      if (block.size() >= store::textBlock) {
        appendBlock(f.textList, block, lines);
        block.clear();
      }
    }
    if (!block.empty()) appendBlock(f.textList, block, lines);
    base::closeText(file);
  } else {
    // The frame is still shown, without its text; the user is told why the text is missing
    // rather than left with a page that looks empty.
    std::string message = "Could not find " + fileName + " from " + tb.drive + tb.directory;
    if (base::uiHooks().notify == nullptr) {
      platform::writeConsole(message + "\n");
    } else {
      base::notifyUser(message);
    }
  }
  finishText(f.textList);
}

void clearPublishedBackground() {
  state.published.backgroundName.clear();
  state.published.backgroundButton.clear();
  state.published.backgroundText = 0;
}

bool sameName(const std::string& a, const std::string& b) {
  return base::upperCopy(a) == base::upperCopy(b);
}

// The save is confirmed unless the preference asks, the caller allows a question, no Enter
// waits in the typed-ahead keys, the dialogs are there, and the user answers No.
bool confirmed(bool check, bool ask) {
  if (!check || !ask || base::enterTypedAhead()) return true;
  return base::askUser("Do you want to save your changes?");
}

// The first failure among a save's requests; a refused write is told from a private frame.
void noteFailure(int& error, int result) {
  if (error == 0 && result != 0) error = result == 5 ? saveDenied : result;
}

int writeMarks(FrameHandle& f) {
  int error = 0;
  int lines = 0;
  base::pushList();
  base::activeList(f.marks.list);
  base::headLine();
  for (int i = base::nrLines(); i > 0; --i) {
    std::string line(base::lineText());
    if (line.size() >= 2 && static_cast<uint8_t>(line[0]) > 0 && lines < store::maxMarkLines) {
      ++lines;
      noteFailure(error, sendRequest(f.textbase, store::req::writeMarkLine, f.address, line).result);
    }
    base::nextLine();
  }
  base::popList();
  f.marks.markLines = static_cast<uint8_t>(lines);
  f.header.markLines = static_cast<uint8_t>(lines);
  return error;
}

// The lines of the text list, an empty last line left out; the first line written is
// padded to 16 characters.
template <typename Write>
int writeLines(FrameHandle& f, bool pad, Write write) {
  int written = 0;
  base::pushList();
  base::activeList(f.textList);
  int n = base::nrLines();
  base::headLine();
  for (int i = 1; i <= n; ++i) {
    std::string line(base::lineText());
    if (pad && written == 0 && line.size() < 16) line.resize(16, ' ');
    if (!(i == n && line.empty())) {
      write(line);
      ++written;
    }
    base::nextLine();
  }
  base::popList();
  return written;
}

int writeText(FrameHandle& f) {
  int error = 0;
  std::string fileName = frameField(f.record, "File Name");
  base::trimBlanks(fileName);
  if (fileName.empty()) {
    int lines = writeLines(f, true, [&](std::string& line) {
      noteFailure(error, sendRequest(f.textbase, store::req::writeTextLine, f.address, line).result);
    });
    f.header.textLines = static_cast<int16_t>(lines);
    return error;
  }
  const TextbaseRecord& tb = textbaseRecord(f.textbase);
  if (fileName[0] != '/') fileName = base::joinPath(tb.drive, tb.directory, fileName);
  std::string type = base::upperCopy(frameField(f.record, "Frame Type"));
  std::string command = std::string("\xFFO\xFF") + fileName + "\xFF" + (type.empty() ? "T" : type.substr(0, 1));
  if (!writableExternal(fileName, tb) || command.size() > 255 ||
      fileName.find('\xFF') != std::string::npos) {
    state.refused = fileName;
    return saveOutside;
  }
  Reply open = sendRequest(f.textbase, store::req::frameFile, f.address, command);
  if (open.result == 0 || open.result == 2) {
    writeLines(f, false, [&](std::string& line) {
      noteFailure(error, sendRequest(f.textbase, store::req::writeTextLine, f.address, line).result);
    });
  } else {
    noteFailure(error, open.result);
  }
  std::string close = "\xFFT";
  noteFailure(error, sendRequest(f.textbase, store::req::frameFile, f.address, close).result);
  return error;
}

// Reads the frame at address as readFrame does, for the fingerprint of what the textbase
// holds there now; the header and record come back too. The first failing result, or 0.
int storedFrame(TextbaseHandle h, store::FrameAddress address, store::FrameHeader& header,
                std::string& record, uint64_t& content, std::vector<std::string>* marks = nullptr) {
  std::string text = "R";
  Reply reply = sendRequest(h, store::req::openFrame, address, text);
  if (reply.result != 0) return reply.result;
  text.clear();
  reply = sendRequest(h, store::req::getHeader, address, text);
  if (reply.result != 0 || text.size() < store::headerBodyBytes) return reply.result != 0 ? reply.result : store::resNotFrame;
  header = store::decodeHeader(text);
  record.clear();
  reply = sendRequest(h, store::req::readRecordLine, address, record);
  if (reply.result != 0 && reply.result != store::resTooLong) return reply.result;
  if (record.size() > recordLimit) record.resize(recordLimit);
  Content sum;
  feedString(sum, record);
  for (int i = header.markLines; i > 0; --i) {
    std::string line;
    reply = sendRequest(h, store::req::readMarkLine, address, line);
    if (reply.result != 0 && reply.result != store::resTooLong) return reply.result;
    feedString(sum, line);
    if (marks != nullptr) marks->push_back(line);
  }
  std::string fileName = frameField(record, "File Name");
  base::trimBlanks(fileName);
  if (fileName.empty()) readTextRun(h, address, [&](std::string_view block) { feed(sum, block); });
  content = folded(sum);
  return 0;
}

// The textbase's files were replaced under the frame (qlbase compact or build): the frame
// is looked for by its name in the new files. Found as it was read, it is saved there; found
// changed, that is the same as another reader's save; not found, it cannot be saved. Every
// other address of the old files is forgotten.
int relocate(FrameHandle& f) {
  state.reopened = textbaseRecord(f.textbase).name;
  state.reopenedHandle = f.textbase;
  int16_t saved = findList();
  setFindList(0);
  newFindList();
  findFrames(f.textbase, keyFrame, f.name);
  FindEntry hit;
  bool found = false;
  if (findList() != 0 && base::isList(findList())) {
    base::pushList();
    base::activeList(findList());
    base::headLine();
    for (int i = base::nrLines(); i > 0 && !found; --i) {
      if (decodeFindEntry(base::lineText(), hit) && hit.textbase == f.textbase) found = true;
      base::nextLine();
    }
    base::popList();
    base::removeList(findList());
  }
  setFindList(saved);
  forgetAddresses(f.textbase);
  // Not found, the frame's address is void as every other one: whatever stands there in the
  // new files is another frame's, and no later save or key may go there.
  store::FrameHeader header;
  std::string record;
  uint64_t content = 0;
  if (!found || f.name.empty() || storedFrame(f.textbase, hit.address, header, record, content) != 0) {
    f.gone = true;
    return saveGone;
  }
  f.address = store::FrameAddress{hit.address.offset, 0};
  if (frameAccess(record) == accessRefused) return 5;
  if (content != f.content) return saveChanged;
  f.stored = header;
  return 0;
}

int waitForWholeLock(TextbaseHandle h);
int lockForChange(TextbaseHandle h);
void unlockAfterChange(TextbaseHandle h);
int keyLocked(FrameHandle& f, uint8_t code, std::string& text, int mark);

// The user's own copy of f's textbase, made (or found made) and opened in its place, under
// the whole-file lock the caller holds; 0 or the failure.
int copyLocked(FrameHandle& f) {
  TextbaseRecord& tb = textbaseRecord(f.textbase);
  state.copyName = tb.name;
  std::string drive, folder, name = tb.copyPath;
  base::splitPath(drive, folder, name);
  state.copyFolder = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  state.copyCode = 0;
  // The request text holds 255 characters: a longer path could only name another place.
  if (tb.copyPath.empty() || tb.copyPath.size() > 255) return saveNoCopy;
  std::string text = tb.copyPath;
  Reply reply = sendRequest(f.textbase, store::req::copyBase, store::FrameAddress{}, text);
  if (!text.empty()) {
    // The slot holds the copy now, whatever followed.
    std::string drive, directory, name = text;
    base::splitPath(drive, directory, name);
    tb.drive = drive.substr(0, 64);
    tb.directory = directory.substr(0, 255);
    tb.readOnly = reply.readOnly;
    tb.copyDue = false;
  }
  if (reply.result == store::resReplaced || reply.result == store::resReplacedHeld) {
    // A copy was there already: its frames are where its own saves put them, looked at once
    // the lock on it is had.
    if (reply.result == store::resReplacedHeld) {
      int locked = waitForWholeLock(f.textbase);
      if (locked != 0) return locked;
    }
    int moved = relocate(f);
    state.reopenedCopy = true;
    return moved;
  }
  if (reply.result != 0 && text.empty()) {
    state.copyCode = reply.result;
    return saveNoCopy;
  }
  return reply.result;
}

}  // namespace

void setOwnCopy(TextbaseHandle h, std::string_view path) {
  TextbaseRecord& tb = textbaseRecord(h);
  tb.copyDue = true;
  tb.copyPath = std::string(path);
}

std::string copyFailureText() {
  if (state.copyFolder.empty()) return "Can't make your copy of " + state.copyName + ": HOME is not set";
  std::string cause;
  switch (state.copyCode) {
    case 0: cause = "the path is too long"; break;
    case 3: cause = "a file stands in the way"; break;
    case 5: cause = "access denied"; break;
    case store::resDamaged: cause = "the copy there is damaged: run qlbase check"; break;
    case 19: cause = "the disk is write-protected"; break;
    case 20: cause = "disk space gone"; break;
    case 33:
    case store::resNoLock: cause = "it is locked by another program"; break;
    default: cause = "error " + std::to_string(state.copyCode); break;
  }
  return "Can't make your copy of " + state.copyName + " in " + state.copyFolder + ": " + cause;
}

namespace {

// The notice for a textbase that a change found replaced, or found copied already, given
// once the lock is released so that it never holds up another program.
void tellReopened() {
  if (state.reopened.empty()) return;
  if (state.reopenedCopy) {
    base::notifyUser("Your own copy of " + state.reopened + ", made meanwhile, is used from now on");
  } else {
    base::notifyUser(state.reopened + " was replaced by another program and has been opened again");
  }
}

void forgetReopened() {
  state.reopened.clear();
  state.reopenedCopy = false;
}

}  // namespace

int writeFrameKey(uint8_t code, std::string_view key, int mark) {
  int n = currentFrame();
  if (n < 0 || n > frameHandles || !frameHandle(n).open || !validTextbase(frameHandle(n).textbase)) return 62;
  FrameHandle& f = frameHandle(n);
  int locked = lockForChange(f.textbase);
  if (locked != 0) return locked;
  forgetReopened();
  std::string text(key);
  int error = keyLocked(f, code, text, mark);
  unlockAfterChange(f.textbase);
  tellReopened();
  return error;
}

void setSaveChecks(bool marks, bool text) {
  state.checkMarks = marks;
  state.checkText = text;
}

const Published& published() { return state.published; }

std::string readFrame(const FindEntry& entry, int n) {
  setLastError(0);
  checkTextbase(entry.textbase);
  FrameHandle& target = frameHandle(n);
  std::string text = "R";
  Reply reply = sendRequest(entry.textbase, store::req::openFrame, entry.address, text);
  setLastError(reply.result);
  if (reply.result != 0) return {};

  text.clear();
  reply = sendRequest(entry.textbase, store::req::getHeader, entry.address, text);
  setLastError(reply.result);
  if (reply.result != 0 || text.size() < store::headerBodyBytes) {
    if (lastError() == 0) setLastError(store::resNotFrame);
    return {};
  }
  const store::FrameHeader header = store::decodeHeader(text);

  std::string record;
  reply = sendRequest(entry.textbase, store::req::readRecordLine, entry.address, record);
  if (reply.result != 0 && reply.result != store::resTooLong) {
    setLastError(reply.result);
    return {};
  }
  if (record.size() > recordLimit) record.resize(recordLimit);
  std::string type = base::upperCopy(frameField(record, "Frame Type").substr(0, 4));
  if (frameAccess(record) == accessRefused) {
    setLastError(5);
    return type;
  }
  if (type == "CODE" && n == displayFrame()) return type;

  target.open = true;
  target.textbase = entry.textbase;
  target.address = entry.address;
  target.type = type;
  target.line = entry.line;
  target.column = entry.column;
  target.marks.list = freshList(target.marks.list);
  target.textList = freshList(target.textList);
  target.header = header;
  target.marks.markLines = header.markLines;
  target.marks.buttonCount = header.buttonCount;
  target.marks.edited = false;
  target.record = record;
  target.name = frameField(record, "Frame Name").substr(0, findNameLimit);
  target.stored = header;
  target.gone = false;
  Content sum;
  feedString(sum, record);

  for (int i = header.markLines; i > 0; --i) {
    std::string line;
    reply = sendRequest(entry.textbase, store::req::readMarkLine, entry.address, line);
    if (reply.result != 0 && reply.result != store::resTooLong) break;
    feedString(sum, line);
    base::pushList();
    base::activeList(target.marks.list);
    base::tailLine();
    base::newLine(line);
    base::popList();
  }
  base::resetList(target.marks.list);
  markNumbersStored(target.marks);
  if (target.line == 0) {
    Mark m;
    if (entry.address.qualifier > 0 && textbase::getMark(target.marks, entry.address.qualifier, m)) {
      target.line = static_cast<int16_t>(m.startLine);
      target.column = static_cast<int16_t>(m.startColumn);
    } else {
      target.line = 1;
      target.column = 1;
    }
  }
  readText(target, sum);
  target.content = folded(sum);
  return type;
}

void loadBackground(const FindEntry& entry) {
  FrameHandle& bg = frameHandle(backgroundHandle);
  std::string name;
  int current = currentFrame();
  if (current >= 1 && current <= frameHandles && frameHandle(current).open) {
    name = frameField(frameHandle(current).record, "Background").substr(0, findNameLimit);
  }
  if (name.empty()) name = getSetting("Background").substr(0, findNameLimit);
  if (!name.empty() && (bg.type == "CODE" || !sameName(bg.name, name))) {
    bg.marks.list = freshList(bg.marks.list);
    bg.textList = freshList(bg.textList);
    bg.name.clear();
    int16_t saved = findList();
    setFindList(0);
    newFindList();
    findFrames(entry.textbase, keyFrame, name);
    FindEntry hit;
    if (findCount() == 0 || !currentFindEntry(hit)) {
      base::notifyUser("bkgnd frame " + name + " missing.");
      bg.type.clear();
    } else {
      base::pushList();
      base::activeList(findList());
      base::headLine();
      decodeFindEntry(base::lineText(), hit);
      base::popList();
      bg.type = readFrame(hit, backgroundHandle);
      if (lastError() != 0) bg.type.clear();
    }
    if (findList() != 0 && base::isList(findList())) base::removeList(findList());
    setFindList(saved);
  }
  if (bg.type != "CODE" && !name.empty() && !bg.name.empty()) {
    state.published.backgroundText = bg.textList;
    state.published.backgroundName = bg.name;
    state.published.backgroundButton = frameField(bg.record, "Button Name");
  } else {
    bg.name.clear();
    int16_t marks = bg.marks.list, textList = bg.textList;
    if (marks != 0 && base::isList(marks)) base::removeList(marks);
    if (textList != 0 && base::isList(textList)) base::removeList(textList);
    bg.marks.list = 0;
    bg.textList = 0;
    clearPublishedBackground();
  }
}

void showFindEntry() {
  setLastError(0);
  int n = currentFrame();
  if (findList() == 0 || !base::isList(findList()) || n < 1 || !frameHandle(n).open) {
    setLastError(62);
    return;
  }
  FindEntry entry;
  std::string type;
  if (findCount() > 0) {
    currentFindEntry(entry);
    type = readFrame(entry, n);
  }
  if (n != displayFrame() || type == "CODE" || lastError() != 0) return;
  FrameHandle& f = frameHandle(n);
  clearPublishedBackground();
  state.published.record = f.record;
  state.published.name = f.name;
  state.published.type = f.type;
  state.published.buttonName = frameField(f.record, "Button Name");
  state.published.homeName = frameField(f.record, "Home Name");
  if (state.published.homeName.empty() && !state.published.buttonName.empty()) {
    state.published.homeName =
        state.published.buttonName.substr(0, state.published.buttonName.size() - 1);
  }
  ensureFrameLists(n);
  base::resetList(f.textList);
  base::pushList();
  base::activeList(f.textList);
  if (entry.line >= 1) {
    base::setRegion(entry.regionLine, entry.regionColumn, entry.regionLine + entry.regionSpan,
                    entry.regionEndColumn + 1);
  } else {
    base::clearRegion();
  }
  base::popList();
  if (findCount() > 0) {
    loadBackground(entry);
    setLastError(0);  // a missing background does not fail the frame
  }
}

namespace {

// The flags say nothing is left to save; a background of the same name is read again.
void saved(FrameHandle& f) {
  base::resetList(f.marks.list);
  base::resetList(f.textList);
  FrameHandle& bg = frameHandle(backgroundHandle);
  if (!bg.name.empty() && sameName(f.name, bg.name)) bg.name.clear();
}

// Another program holds the whole-file lock of the textbase a save goes to (a tool switching
// in new files, another reader saving): the save waits for it about as long as the server's
// waiting lock would (100 ticks, 5.5 s), but here, so that the user is told what the reader
// waits for and the other tasks run meanwhile. 0 once the lock is had, else the result
// (resNoLock when the wait ran out).
int waitForWholeLock(TextbaseHandle h) {
  base::showWaiting("Waiting for another program to finish with " + textbaseRecord(h).name);
  uint32_t deadline = 100;
  tasks::startDeadline(deadline);
  int result = store::resNoLock;
  for (;;) {
    if (serverTasksRunning()) tasks::yield();
    platform::sleepMillis(10);
    std::string text;
    result = sendRequest(h, store::req::lockFrame, store::FrameAddress{0, 0}, text).result;
    if (result != store::resNoLock || tasks::deadlinePassed(deadline)) break;
  }
  base::showWaiting("");
  return result;
}

// The whole-file lock of the textbase h for a change (a save, an index key): taken at once,
// or waited for, told, while another program holds it. 0, or the result.
int lockForChange(TextbaseHandle h) {
  std::string text;
  int locked = sendRequest(h, store::req::lockFrame, store::FrameAddress{0, 0}, text).result;
  if (locked == store::resNoLock) locked = waitForWholeLock(h);
  return locked;
}

void unlockAfterChange(TextbaseHandle h) {
  std::string text;
  Reply unlock = sendRequest(h, store::req::unlockFrame, store::FrameAddress{0, 0}, text);
  if (unlock.result != 0) base::fail(313, "Couldn't unlock active textbase");
}

// Under the whole-file lock: whether f's textbase still reads the files under its name.
// Replaced files are opened again and f is found in them; moved says what finding it
// answered (-1: not replaced). When another program holds the new frame file's lock it is
// waited for, and the files are looked at again, since that program may have replaced them
// once more. 0, or why the files could not be checked.
int verifyLocked(FrameHandle& f, int& moved) {
  moved = -1;
  for (int round = 0;; ++round) {
    std::string text;
    Reply verified = sendRequest(f.textbase, store::req::verifyBase, store::FrameAddress{}, text);
    if (verified.result == 0) return 0;
    if (verified.result != store::resReplaced && verified.result != store::resReplacedHeld) return verified.result;
    textbaseRecord(f.textbase).readOnly = verified.readOnly;
    moved = relocate(f);
    if (verified.result == store::resReplaced) return 0;
    int locked = round < 3 ? waitForWholeLock(f.textbase) : store::resNoLock;
    if (locked != 0) return locked;
  }
}

// The index key request code with text for the frame f, under the whole-file lock: into the
// user's own copy when one is due, and into the files now under the textbase's name, opened
// again when another program replaced them, with f found there by its name and the key
// naming it there. A key of a mark (mark > 0) goes only where the frame is as it was read,
// since another version may number its marks otherwise; a key of the frame itself wherever
// the frame is found. 0, or the failure (the key not sent).
int keyLocked(FrameHandle& f, uint8_t code, std::string& text, int mark) {
  const bool anyVersion = mark == 0;
  int error = textbaseRecord(f.textbase).copyDue ? copyLocked(f) : 0;
  if (error == saveChanged && anyVersion) error = 0;
  if (error == 0 && textbaseRecord(f.textbase).readOnly) error = base::openedReadOnly;
  int moved = -1;
  if (error == 0) error = verifyLocked(f, moved);
  if (error == 0 && moved > 0 && !(moved == saveChanged && anyVersion)) error = moved;
  if (error == 0 && f.gone) error = saveGone;
  if (error == 0 && textbaseRecord(f.textbase).readOnly) error = base::openedReadOnly;
  if (error != 0) return error;
  return sendRequest(f.textbase, code, store::FrameAddress{f.address.offset, static_cast<int16_t>(mark)}, text).result;
}

// The save under the whole-file lock. overwrite: the user chose to write over a frame that
// changed in the textbase, so every part of it is written and the header is not compared.
int writeLocked(FrameHandle& f, bool ask, bool overwrite) {
  std::string text;
  int moved = -1;  // what finding the frame in replaced files answered (-1: not replaced)
  if (int verified = verifyLocked(f, moved); verified != 0) return verified;
  if (moved > 0 && !(moved == saveChanged && overwrite)) return moved;
  if (f.gone) return saveGone;
  // Written over another reader's save, the index's values follow that reader's marks: the
  // marks the file holds are read before anything is written.
  std::vector<std::string> theirs;
  if (overwrite) {
    store::FrameHeader header;
    std::string record;
    uint64_t content = 0;
    if (int read = storedFrame(f.textbase, f.address, header, record, content, &theirs); read != 0) return read;
  }
  // The header is read from the file itself (not the read cache): another reader's save
  // shows as a header that is no longer the one this frame was read with.
  text = "W";
  Reply open = sendRequest(f.textbase, store::req::openFrame, f.address, text);
  if (open.result != 0) return open.result;
  text.clear();
  Reply now = sendRequest(f.textbase, store::req::getHeader, f.address, text);
  if (now.result != 0) return now.result;
  const store::FrameHeader before = store::decodeHeader(text);
  if (!overwrite && before != f.stored) return saveChanged;

  bool marksChanged = overwrite || base::changedList(f.marks.list);
  bool textChanged = overwrite || base::changedList(f.textList);
  bool putMarks = false, putText = false;  // what this save writes
  if (f.marks.edited) {
    if (overwrite || confirmed(state.checkMarks, ask)) {
      putMarks = true;
      putText = textChanged;
    }
  } else if (textChanged) {
    if (overwrite || confirmed(state.checkText, ask)) {
      putMarks = marksChanged;
      putText = true;
    } else {
      marksChanged = textChanged = false;
    }
  } else if (marksChanged) {
    putMarks = true;
  }
  // The index names a mark by its number: the values of marks that change number are held
  // while the new marks go in, so that no word leads to another word's mark whatever becomes
  // of the save (renumber.h).
  const std::vector<store::MarkRun> runs = putMarks ? savedRenumbering(f, overwrite ? &theirs : nullptr) : std::vector<store::MarkRun>{};
  int error = 0;
  if (!runs.empty() && (error = holdRenumbered(f, runs)) != 0) {
    releaseRenumbered(f, runs);
    return error;
  }
  if (putMarks) noteFailure(error, writeMarks(f));
  if (putText && error == 0) noteFailure(error, writeText(f));
  const bool headerSent = error == 0 && (marksChanged || textChanged);
  if (headerSent) {
    f.header.buttonCount = f.marks.buttonCount;
    std::string header = store::headerBody(f.header);
    noteFailure(error, sendRequest(f.textbase, store::req::writeHeader, f.address, header).result);
  }
  if (!runs.empty()) {
    if (error == 0) {
      // The frame is saved; what the index could not follow stays held, and the user is told.
      state.unsettled = settleRenumbered(f, runs);
    } else if (!headerSent || headerStands(f, before)) {
      releaseRenumbered(f, runs);
    }
  }
  if (error != 0) return error;
  if (putMarks) markNumbersStored(f.marks);
  f.marks.edited = false;
  setLastError(0);  // commitTextbase sends nothing while an earlier request's error stands
  commitTextbase(f.textbase);
  if (lastError() != 0) return lastError();
  // What the textbase now holds is this frame as it stands: the next save compares with it.
  text.clear();
  if (sendRequest(f.textbase, store::req::getHeader, f.address, text).result == 0) f.stored = store::decodeHeader(text);
  uint64_t content = 0;
  store::FrameHeader header;
  std::string record;
  if (storedFrame(f.textbase, f.address, header, record, content) == 0) f.content = content;
  // Committed, and the textbase still locked against other saves: a companion that follows
  // the textbase (the full-text index) takes the frame as it now stands.
  if (state.saved != nullptr) state.saved(currentFrame());
  return 0;
}

// An index key a save adds once the frame is saved, under the same lock: request code and
// text, naming mark mark of the frame; result is the key request's answer (-1: not sent).
struct SavedKey {
  uint8_t code = 0;
  std::string text;
  int mark = 0;
  int result = -1;
};

int save(bool ask, bool overwrite, SavedKey* key = nullptr) {
  setLastError(0);
  int n = currentFrame();
  if (n < 0 || n > frameHandles || !frameHandle(n).open) {
    setLastError(62);
    return 62;
  }
  FrameHandle& f = frameHandle(n);
  ensureFrameLists(n);
  bool changed = base::changedList(f.marks.list) || base::changedList(f.textList);
  if (f.address.offset == 0 || !changed || !validTextbase(f.textbase)) {
    saved(f);
    if (key != nullptr) key->result = writeFrameKey(key->code, key->text, key->mark);
    return 0;
  }
  if (textbaseRecord(f.textbase).readOnly && !textbaseRecord(f.textbase).copyDue) {
    setLastError(base::openedReadOnly);
    return base::openedReadOnly;
  }
  int locked = lockForChange(f.textbase);
  if (locked != 0) {
    setLastError(locked);
    return locked;
  }
  forgetReopened();
  state.unsettled = 0;
  int error = 0;
  if (textbaseRecord(f.textbase).copyDue) {
    error = copyLocked(f);
    // Found changed in a copy made meanwhile: the user chose to write over it.
    if (error == saveChanged && overwrite) error = 0;
  }
  if (error == 0 && textbaseRecord(f.textbase).readOnly) error = base::openedReadOnly;
  if (error == 0) error = writeLocked(f, ask, overwrite);
  // The key of a mark just made names it as the frame now stands in these files: it goes in
  // before another program can replace them.
  if (error == 0 && key != nullptr) key->result = keyLocked(f, key->code, key->text, key->mark);
  unlockAfterChange(f.textbase);
  // Told once the lock is given back, so that the notice never holds up another program.
  tellReopened();
  if (state.unsettled != 0) {
    base::notifyUser("The frame was saved, but the index could not follow its marks (error " +
                     std::to_string(state.unsettled) + "): some of their words find the frame but not the mark");
  }
  setLastError(error);
  // A failed save keeps the changes, so that they can be saved again or written elsewhere.
  if (error == 0) saved(f);
  return error;
}

}  // namespace

void setSavedHook(SavedHook hook) { state.saved = hook; }

int saveFrame(bool ask) { return save(ask, false); }

int saveFrameOver() { return save(false, true); }

int saveFrameWithKey(int kind, std::string_view key, int mark) {
  SavedKey k{store::req::addKey, frameKey(kind, key), mark};
  const bool empty = k.text.size() <= 1;
  int error = save(false, false, empty ? nullptr : &k);
  if (error == 0) setLastError(empty ? 64 : k.result);
  return error;
}

void dropFrameChanges() {
  int n = currentFrame();
  if (n < 0 || n > frameHandles || !frameHandle(n).open) return;
  FrameHandle& f = frameHandle(n);
  ensureFrameLists(n);
  f.marks.edited = false;
  saved(f);
}

bool frameChanged(int n) {
  if (n < 0 || n > frameHandles || !frameHandle(n).open) return false;
  const FrameHandle& f = frameHandle(n);
  return (f.marks.list != 0 && base::isList(f.marks.list) && base::changedList(f.marks.list)) ||
         (f.textList != 0 && base::isList(f.textList) && base::changedList(f.textList));
}

const std::string& refusedPath() { return state.refused; }

TextbaseHandle takeReopened() {
  TextbaseHandle h = state.reopenedHandle;
  state.reopenedHandle = 0;
  return h;
}

int verifyTextbase(TextbaseHandle h) {
  if (!validTextbase(h)) return 62;
  // As a save does: under the whole-file lock, so that no tool switches files meanwhile.
  int locked = lockForChange(h);
  if (locked != 0) return locked;
  std::string text;
  Reply verified = sendRequest(h, store::req::verifyBase, store::FrameAddress{}, text);
  int result = verified.result;
  if (result == store::resReplaced || result == store::resReplacedHeld) {
    // The new files are open either way; only their lock may be another program's.
    textbaseRecord(h).readOnly = verified.readOnly;
    // The frame on screen is found in them as a save finds it, so that its next save, or a
    // mark's key, goes where it stands there and never to its old address.
    int n = currentFrame();
    if (n >= 1 && n <= frameHandles && frameHandle(n).open && frameHandle(n).textbase == h) {
      relocate(frameHandle(n));
    } else {
      forgetAddresses(h);
    }
    result = store::resReplaced;
  }
  unlockAfterChange(h);
  return result;
}

namespace {

// takeFrameForMove under the whole-file lock of the entry's textbase.
std::string moveLocked(const FindEntry& entry) {
  // Dropped where the files under the name are, the user's own copy when one is due: entry
  // was found in the files the textbase held, and names nothing in others that replaced them
  // or in a copy made meanwhile.
  int n = currentFrame();
  int error = 0;
  if (n >= 1 && n <= frameHandles && frameHandle(n).open && frameHandle(n).textbase == entry.textbase) {
    FrameHandle& f = frameHandle(n);
    if (textbaseRecord(f.textbase).copyDue) error = copyLocked(f);
    int moved = -1;
    if (error == 0) error = verifyLocked(f, moved);
    // Where the current frame went in other files is the save's business.
    if (!state.reopened.empty() && (error == saveChanged || error == saveGone || error == 5)) error = 0;
  } else {
    std::string text;
    Reply reply = sendRequest(entry.textbase, store::req::verifyBase, store::FrameAddress{}, text);
    error = reply.result;
    if (error == store::resReplaced || error == store::resReplacedHeld) {
      textbaseRecord(entry.textbase).readOnly = reply.readOnly;
      forgetAddresses(entry.textbase);
      state.reopened = textbaseRecord(entry.textbase).name;
      state.reopenedHandle = entry.textbase;
      error = 0;
    }
  }
  if (error == 0 && !state.reopened.empty()) error = store::resReplaced;
  if (error == 0 && textbaseRecord(entry.textbase).readOnly) error = base::openedReadOnly;
  if (error != 0) {
    setLastError(error);
    return {};
  }
  std::string text = "R";
  Reply reply = sendRequest(entry.textbase, store::req::openFrame, entry.address, text);
  setLastError(reply.result);
  if (reply.result != 0) return {};
  text.clear();
  reply = sendRequest(entry.textbase, store::req::getHeader, entry.address, text);
  std::string record;
  if (reply.result == 0) reply = sendRequest(entry.textbase, store::req::readRecordLine, entry.address, record);
  // A frame whose header or record cannot be read keeps its keys, which go by the record's
  // names.
  setLastError(reply.result);
  if (reply.result != 0) return {};
  const store::FrameHeader header = store::decodeHeader(text);
  const store::FrameAddress address{entry.address.offset, static_cast<int16_t>(entry.address.qualifier == -1 ? -1 : 0)};
  for (auto [kind, field] : {std::pair{keyFrame, "Frame Name"}, std::pair{keyButton, "Button Name"}}) {
    std::string key = frameKey(kind, frameField(record, field));
    int result = key.size() <= 1 ? 64 : sendRequest(entry.textbase, store::req::dropKey, address, key).result;
    if (error == 0) error = result;
  }
  setLastError(error);
  return "|" + base::hexText(header.textPos, 8) + "|" + base::hexText(header.textLines, 4);
}

}  // namespace

std::string takeFrameForMove() {
  setLastError(0);
  FindEntry entry;
  if (!currentFindEntry(entry) || !validTextbase(entry.textbase)) {
    setLastError(62);
    return {};
  }
  int locked = lockForChange(entry.textbase);
  if (locked != 0) {
    setLastError(locked);
    return {};
  }
  forgetReopened();
  std::string moved = moveLocked(entry);
  int error = lastError();
  unlockAfterChange(entry.textbase);
  tellReopened();
  setLastError(error);
  return moved;
}

}  // namespace textbase
