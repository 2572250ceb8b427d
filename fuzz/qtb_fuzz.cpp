// Arbitrary bytes opened as a textbase frame file: openBase, then openFrame "R" at the first
// frame and at offsets the data itself names, and every read request on each frame. A corrupt
// file may give any result code, but never a crash, a wild read or an endless loop.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/hooks.h"
#include "base/modules.h"
#include "base/strings.h"
#include "store/format.h"
#include "store/hashindex.h"
#include "store/modules.h"
#include "store/server.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "textbase/modules.h"

namespace {

using namespace store;
using namespace textbase;

std::string basePath;  // the textbase every input is written into, without extension

store::Request ask(uint8_t code, int slot, std::string text = {}, int32_t offset = 0) {
  Request r;
  r.code = code;
  r.slot = static_cast<uint8_t>(slot);
  r.text = std::move(text);
  r.offset = offset;
  handleRequest(r);
  return r;
}

// The server with its index; the foundation and the tasks it stands on.
constexpr base::ModuleSet serverModules[] = {
    {base::modules, base::modErrors | base::modStrings | base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modHash | store::modServer},
};

void setUp() {
  base::startModules(serverModules);
  base::UiHooks hooks;
  hooks.notify = [](std::string_view) {};  // the version message
  base::setUiHooks(hooks);
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("quillon-fuzz-qtb-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  basePath = (dir / "tb").string();
  ask(req::createBase, 0, basePath, 50);  // the index beside it stays valid
}

void readFrameAt(int slot, int32_t at) {
  Request o = ask(req::openFrame, slot, "R", at);
  Request h = ask(req::getHeader, slot, {}, at);
  if (h.text.size() != headerBodyBytes) std::abort();
  ask(req::readRecordLine, slot, {}, at);
  for (int i = decodeHeader(h.text).markLines; i > 0; --i) {
    if (ask(req::readMarkLine, slot, {}, at).text.size() > lineLimit) std::abort();
  }
  // Past a few hundred lines every read takes the same paths again.
  for (int i = 0; i < 300; ++i) {
    Request t = ask(req::readTextLine, slot, {}, at);
    if (t.text.size() > lineLimit) std::abort();
    if (t.result == resEndOfText) break;
  }
  (void)o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (basePath.empty()) setUp();
  {
    std::ofstream out(basePath + ".qtb", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The first byte's low bit decides the version check, so both paths are explored.
  setVersionCheck(size > 0 && (data[0] & 1) == 0);
  Request open = ask(req::openBase, 0, basePath);
  if (open.result != 0) return 0;
  int slot = open.slot;
  std::vector<int32_t> offsets = {firstFrame};
  for (std::size_t i = 32; i + 4 <= size && offsets.size() < 8; i += 17) {
    offsets.push_back(get32(data + i));
  }
  for (int32_t at : offsets) readFrameAt(slot, at);
  ask(req::testKey, slot, "RSOME WORD");
  ask(req::findKeys, slot, "RSOME WORD");
  clearFindHits();
  ask(req::closeBase, slot);
  return 0;
}
