// Arbitrary bytes opened as a hash index file, then lookups, inserts, deletes and the key
// requests on it. The input is a 2-byte little-endian length L, L bytes of index file, and a
// script: each step is one byte of operation and one byte of key length, then the key. A
// corrupt file may fail to open or give faults, but never a crash, a wild read or an endless
// walk, and what an insert reports as stored is found again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/modules.h"
#include "base/strings.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "store/modules.h"
#include "textbase/modules.h"

namespace {

using namespace store;
using namespace textbase;

std::string path;  // the index file every input is written into

void require(bool ok) {
  if (!ok) std::abort();
}

void setUp() {
  constexpr base::ModuleSet indexModules[] = {
      {base::modules, base::modErrors | base::modStrings | base::modFiles},
      {store::modules, store::modHash},
  };
  base::startModules(indexModules);
  base::setCommitOn(false);
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("quillon-fuzz-ndx-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  path = (dir / "index.ndx").string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static bool ready = false;
  if (!ready) {
    setUp();
    ready = true;
  }
  if (size < 2) return 0;
  std::size_t fileBytes = static_cast<std::size_t>(data[0] | (data[1] << 8));
  if (fileBytes > size - 2) fileBytes = size - 2;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(fileBytes));
  }
  const int slot = openHash(path);
  hashStatus(0);
  if (slot < 0) return 0;
  std::size_t at = 2 + fileBytes;
  int steps = 0;
  while (at + 2 <= size && steps++ < 64) {
    const uint8_t op = data[at];
    std::size_t length = data[at + 1] % 48;
    at += 2;
    if (length > size - at) length = size - at;
    const std::string key(reinterpret_cast<const char*>(data + at), length);
    at += length;
    const FrameAddress value{static_cast<int32_t>(at * 1000 + op), static_cast<int16_t>(op)};
    switch (op % 8) {
      case 0:
        lookupHash(slot, key);
        require(hashStatus(slot) <= 1);
        break;
      case 1:
        insertHash(slot, key, value);
        if (hashStatus(slot) == 0) {
          require(lookupHash(slot, key) == value);
          require(hashStatus(slot) == 0);
        }
        break;
      case 2:
        deleteHash(slot, key);
        require(hashStatus(slot) <= 1);
        break;
      // On a corrupt index any result may come back; only a crash or a wild read may not.
      case 3:
        (void)addKey(slot, key, value);
        break;
      case 4: {
        std::string kind;
        testKey(slot, key, kind);
        require(kind.size() <= 1);
        break;
      }
      case 5: {
        std::vector<FrameAddress> hits;
        (void)findKeys(slot, key, hits);
        require(hits.size() <= static_cast<std::size_t>(keySuffixes) + 1);
        break;
      }
      case 6:
        (void)dropKey(slot, key, value);
        break;
      default:
        (void)renameKey(slot, "|" + key + "|R" + key);
        break;
    }
  }
  (void)closeHash(slot);
  return 0;
}
