// Arbitrary bytes as a textbase's two files, taken apart, checked and dumped as qlbase check
// and dump do. The input is a 4-byte little-endian length L, L bytes of frame file, and the
// rest as the index. Whatever the files hold, reading stays inside them, every chain walk
// ends, and the result is problems to report, never a crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qlbase/source.h"
#include "qlbase/stored.h"
#include "qlbase/tool.h"

namespace {

std::string base;  // the textbase every input is written into, without extension

void setUp() {
  qlbase::initModules();
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("quillon-fuzz-check-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  base = (dir / "tb").string();
}

void writeFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static bool ready = false;
  if (!ready) {
    setUp();
    ready = true;
  }
  if (size < 4) return 0;
  std::size_t frameBytes = static_cast<std::size_t>(data[0] | (data[1] << 8) | (data[2] << 16)) |
                           (static_cast<std::size_t>(data[3]) << 24);
  if (frameBytes > size - 4) frameBytes = size - 4;
  writeFile(base + ".qtb", data + 4, frameBytes);
  writeFile(base + ".ndx", data + 4 + frameBytes, size - 4 - frameBytes);
  qlbase::StoredTextbase tb;
  if (qlbase::readStoredTextbase(base, tb)) qlbase::checkStoredTextbase(tb);
  std::string dump;
  std::vector<qlbase::Diagnostic> errors;
  qlbase::dumpText(base, dump, errors);
  return 0;
}
