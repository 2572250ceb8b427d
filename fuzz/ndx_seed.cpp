// Writes seed inputs for fuzz_ndx into the directory given: valid index files (one bucket,
// a table of seven, a chain with an overflow bucket, a bucket after deletes) made by the hash
// index itself, each followed by a short script of lookups, inserts and key requests.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

std::vector<uint8_t> readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void step(std::vector<uint8_t>& s, uint8_t op, const std::string& key) {
  s.push_back(op);
  s.push_back(static_cast<uint8_t>(key.size()));
  s.insert(s.end(), key.begin(), key.end());
}

// One seed: the index built by fill, then a script touching the keys it holds.
template <typename Fill>
void seed(const std::string& dir, const std::string& name, int32_t keys, Fill fill) {
  const std::string ndx = dir + "/" + name + ".ndx";
  if (!createHash(ndx, keys)) return;
  const int slot = openHash(ndx);
  if (slot < 0) return;
  fill(slot);
  if (!closeHash(slot)) return;
  std::vector<uint8_t> file = readAll(ndx);
  base::deleteFile(ndx);
  if (file.size() > 0xFFFF) return;
  std::vector<uint8_t> input = {static_cast<uint8_t>(file.size()), static_cast<uint8_t>(file.size() >> 8)};
  input.insert(input.end(), file.begin(), file.end());
  step(input, 0, "K03");
  step(input, 1, "Knew");
  step(input, 2, "K05");
  step(input, 3, "Rsome word");
  step(input, 3, "Rsome word");
  step(input, 4, "Rsome word");
  step(input, 5, "Rsome word");
  step(input, 6, "Rsome word");
  step(input, 7, "FK01");
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
}

std::string key(int i) { return "K" + std::to_string(i / 10) + std::to_string(i % 10); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  constexpr base::ModuleSet indexModules[] = {
      {base::modules, base::modStrings | base::modFiles},
      {store::modules, store::modHash},
  };
  base::startModules(indexModules);
  base::setCommitOn(false);
  seed(dir, "seed-one-bucket", 1, [](int slot) {
    for (int i = 0; i < 6; ++i) insertHash(slot, key(i), FrameAddress{32 + i, 0});
  });
  seed(dir, "seed-seven", 100, [](int slot) {
    for (int i = 0; i < 30; ++i) insertHash(slot, key(i), FrameAddress{32 + i, 1});
    if (addKey(slot, "FK01", FrameAddress{99, 0}) != 0) std::abort();
  });
  seed(dir, "seed-overflow", 1, [](int slot) {
    for (int i = 0; i < 25; ++i) insertHash(slot, key(i), FrameAddress{32 + i, 0});
  });
  seed(dir, "seed-deleted", 1, [](int slot) {
    for (int i = 0; i < 22; ++i) insertHash(slot, key(i), FrameAddress{32 + i, 0});
    for (int i = 2; i < 8; ++i) deleteHash(slot, key(i));
  });
  return 0;
}
