// Catalog conversion of arbitrary catalog bytes: whatever the catalog holds, the run ends with
// status 0 or 1, gives its lists back and never touches memory it does not own. The input's
// first byte picks the selector (none, "video" or the empty text), the rest is the catalog.
#include "base/lists.h"
#include "base/switches.h"
#include "quilmix/convert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool ready = false;

void setUp() {
  const auto dir = std::filesystem::temp_directory_path() / "quilmix_fuzz";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  quilmix::initProgram();
  quilmix::setConsole(std::fopen("/dev/null", "w"));
  ready = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready) setUp();
  if (size == 0) return 0;
  static const char* const lines[] = {"quilmix cat.txt lib me", "quilmix cat.txt lib me video",
                                      "quilmix cat.txt lib me \"\""};
  {
    std::ofstream f("cat.txt", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  base::parseCommandLine(lines[data[0] % 3]);
  const int status = quilmix::runQuilmix();
  if ((status != 0 && status != 1) || base::listsInUse() != 0) std::abort();
  return 0;
}
