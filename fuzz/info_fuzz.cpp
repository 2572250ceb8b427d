// Feeds arbitrary bytes to the info importer as a manual's main file (gunzipped first when
// they are gzip data), with one part file for its Indirect table to find, and checks that
// what it made builds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/importcheck.h"
#include "qlbase/import.h"
#include "qlbase/info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    std::string plain;
    qlbase::inflateBytes(bytes, plain, 1 << 20);
    bytes = plain;
  }
  qlbase::SourceReader read = [&bytes](const std::string& path, std::string& out) {
    if (path == "m.info") {
      out = bytes;
      return true;
    }
    if (path == "m.info-1") {
      out = "\x1f\nFile: m.info,  Node: Part,  Up: Top\n\n* Menu:\n\n* Top::\n*note Part::\n";
      return true;
    }
    return false;
  };
  qlbase::FrameSet set;
  qlbase::importInfo("m.info", read, set);
  checkImported(set);
  return 0;
}
