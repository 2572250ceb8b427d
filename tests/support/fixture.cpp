// Textbase fixtures through the server's requests. Each helper checks nothing itself; it
// returns what the server answered so that the tests say what they expect.
#include "tests/support/fixture.h"

#include <stdlib.h>

#include "base/errors.h"
#include "base/files.h"
#include "base/modules.h"
#include "base/strings.h"
#include "store/hashindex.h"
#include "store/modules.h"
#include "tasks/modules.h"
#include "textbase/modules.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fixture {
namespace {

// Directories made by tempDir, removed again by stopServer.
std::vector<std::string> madeDirs;

// The server with its index; the foundation and the tasks it stands on; no dialogs.
constexpr base::ModuleSet serverModules[] = {
    {base::modules, base::modErrors | base::modStrings | base::modFiles | base::modHooks},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modHash | store::modServer},
};
// The server and its index alone.
constexpr base::ModuleSet serverAlone[] = {{store::modules, store::modHash | store::modServer}};

}  // namespace

void startServer() { base::startModules(serverModules); }

// Modules stop first, so the server ends while the files it served still exist; only then are the
// directories deleted.
void stopServer() {
  base::stopModules(serverModules);
  removeTempDirs();
}

void removeTempDirs() {
  // The error_code overload keeps a failed removal from throwing in the middle of a test's
  // teardown. The list is cleared either way, so a second call has nothing to do.
  std::error_code ignored;
  for (const std::string& d : madeDirs) std::filesystem::remove_all(d, ignored);
  madeDirs.clear();
}

// Only the store modules are cycled. The foundation and the tasks keep running and madeDirs is
// left alone, so textbase files in a tempDir directory survive and can be opened again.
void restartServer() {
  base::stopModules(serverAlone);
  base::startModules(serverAlone);
}

std::string tempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/quillon-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer ending in a zero
  // byte. When it fails the caller gets an empty string and nothing is noted for removal.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  if (made == nullptr) return {};
  madeDirs.emplace_back(made);
  return madeDirs.back();
}

store::Request request(uint8_t code, int slot, std::string text, int32_t offset,
                          int16_t qualifier) {
  store::Request r;
  r.code = code;
  r.slot = static_cast<uint8_t>(slot);
  r.text = std::move(text);
  r.offset = offset;
  r.qualifier = qualifier;
  return r;
}

store::Request send(uint8_t code, int slot, std::string text, int32_t offset,
                       int16_t qualifier) {
  store::Request r = request(code, slot, std::move(text), offset, qualifier);
  // The answer is written into the same record, so r afterwards holds both what was asked and what
  // came back, such as the slot of an openBase.
  store::handleRequest(r);
  return r;
}

int createTextbase(const std::string& path, int32_t expectedKeys, int* result) {
  // createBase takes the expected number of keys in the offset field. Creating does not yield a
  // slot here; the textbase is opened by a second request, which then also sets *result.
  store::Request r = send(store::req::createBase, 0, path, expectedKeys);
  if (r.result != 0) {
    if (result != nullptr) *result = r.result;
    return -1;
  }
  return openTextbase(path, result);
}

int openTextbase(const std::string& path, int* result) {
  store::Request r = send(store::req::openBase, 0, path);
  if (result != nullptr) *result = r.result;
  return r.result == 0 ? r.slot : -1;
}

int closeTextbase(int slot) { return send(store::req::closeBase, slot).result; }

int32_t saveFrame(int slot, const FrameSpec& frame, int32_t offset, int* result, bool carryOn) {
  using namespace store;
  int first = 0;
  // Says whether the sequence must stop. It keeps the first non-zero result, so with carryOn later
  // failures do not replace the one that started the trouble, and it then returns false to let the
  // next request go out.
  auto failed = [&](const Request& r) {
    if (r.result == 0) return false;
    if (first == 0) first = r.result;
    if (result != nullptr) *result = first;
    return !carryOn;
  };
  Request r = send(req::openFrame, slot, "W", offset);
  // The requests that follow need the frame's address, so the sequence ends here without a
  // positive one, even with carryOn.
  if (failed(r) || r.offset <= 0) return -1;
  int32_t at = r.offset;
  if (failed(send(req::writeRecordLine, slot, frame.record, at))) return -1;
  for (const std::string& m : frame.marks) {
    if (failed(send(req::writeMarkLine, slot, m, at))) return -1;
  }
  for (const std::string& t : frame.text) {
    if (failed(send(req::writeTextLine, slot, t, at))) return -1;
  }
  // The header is 16 bytes, zero except for the counts: marks in byte 4, buttons in byte 5, text
  // lines in bytes 14 and 15, low byte first. 300 text lines (0x012C) are stored as 0x2C, 0x01.
  // readFrame decodes the same places.
  std::string head(16, '\0');
  head[4] = static_cast<char>(frame.marks.size());
  head[5] = static_cast<char>(frame.buttonCount);
  head[14] = static_cast<char>(frame.text.size() & 0xFF);
  head[15] = static_cast<char>(frame.text.size() >> 8 & 0xFF);
  if (failed(send(req::writeHeader, slot, head, at))) return -1;
  if (failed(send(req::commitBase, slot, {}, at))) return -1;
  // Keys are added after the commit and carry the address openFrame answered with, which for a new
  // frame is not the 0 passed in.
  for (const std::string& k : frame.keys) {
    if (failed(send(req::addKey, slot, k, at))) return -1;
  }
  if (result != nullptr) *result = first;
  // With carryOn the whole sequence may have been sent, yet one failure anywhere still makes the
  // return value -1.
  return first == 0 ? at : -1;
}

FrameRead readFrame(int slot, int32_t offset) {
  using namespace store;
  FrameRead f;
  auto keep = [&](const Request& r) {
    if (f.result == 0 && r.result != 0) f.result = r.result;
  };
  Request r = send(req::openFrame, slot, "R", offset);
  keep(r);
  if (r.result != 0) return f;
  r = send(req::getHeader, slot, {}, offset);
  keep(r);
  // An answer of any other length leaves the counts at 0, and then no mark lines are asked for.
  // The casts through uint8_t keep bytes from 0x80 up from turning negative when the two halves
  // are joined.
  if (r.text.size() == 16) {
    f.markLines = static_cast<uint8_t>(r.text[4]);
    f.buttonCount = static_cast<uint8_t>(r.text[5]);
    f.textLines = static_cast<int16_t>(static_cast<uint8_t>(r.text[14]) |
                                       static_cast<uint8_t>(r.text[15]) << 8);
  }
  r = send(req::readRecordLine, slot, {}, offset);
  keep(r);
  f.record = r.text;
  for (int i = 0; i < f.markLines; ++i) {
    r = send(req::readMarkLine, slot, {}, offset);
    keep(r);
    f.marks.push_back(r.text);
  }
  // Text is read until the server reports its end, not up to the header's count, so a test can
  // compare textLines with text.size(). The guard ends the loop if that report never comes.
  for (int guard = 0; guard < 40000; ++guard) {
    r = send(req::readTextLine, slot, {}, offset);
    // Tested before keep, so the normal end of the text is not recorded as a failure in f.result.
    if (r.result == resEndOfText) break;
    keep(r);
    f.text.push_back(r.text);
  }
  return f;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  // Binary mode with truncation makes the file hold exactly these bytes: an older, longer content
  // leaves no tail behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fixture
