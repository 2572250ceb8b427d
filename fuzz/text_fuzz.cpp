// Feeds arbitrary bytes to the plain text importer, one frame per page, and checks that what
// it made builds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/importcheck.h"
#include "qlbase/plaintext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<qlbase::DocumentFile> files{{"memo.txt", "memo.txt", bytes}};
  qlbase::FrameSet set;
  qlbase::importText("memo", files, true, set);
  checkImported(set);
  return 0;
}
