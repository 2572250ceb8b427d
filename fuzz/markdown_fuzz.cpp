// Feeds arbitrary bytes to the Markdown importer as two files of a folder (so that links
// between them resolve) and checks that what it made builds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/importcheck.h"
#include "qlbase/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<qlbase::DocumentFile> files{{"a.md", "a.md", bytes}, {"sub/b.md", "sub/b.md", bytes}};
  qlbase::FrameSet set;
  qlbase::importMarkdown("folder", files, set);
  checkImported(set);
  return 0;
}
