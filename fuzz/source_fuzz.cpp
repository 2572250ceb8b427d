// Feeds arbitrary bytes to the frame source reader as a top file that may include itself and
// one other file, and checks what it hands on: every text line within the frame limit, every mark
// inside its frame's text and within what a mark slot can store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qlbase/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  qlbase::SourceReader read = [&bytes](const std::string& path, std::string& out) {
    if (path == "top.src") {
      out = bytes;
      return true;
    }
    if (path == "other.src") {
      out = "#F Other\ntext [[x]]\n#MARKUP ON\n[[y->top]]\n";
      return true;
    }
    return false;
  };
  std::vector<qlbase::SourceFrame> frames;
  std::vector<qlbase::Diagnostic> errors;
  bool ok = qlbase::parseSource("top.src", read, frames, errors);
  for (const auto& f : frames) {
    for (const auto& line : f.text) {
      if (line.size() > qlbase::maxTextLine) std::abort();
    }
    for (const auto& m : f.marks) {
      if (m.line < 1 || m.column < 0 || m.column > 127 || m.span < 0 || m.span > 255 || m.endColumn < 0 ||
          m.endColumn > 255)
        std::abort();
      if (ok && m.line + m.span > static_cast<int>(f.text.size())) std::abort();
    }
  }
  if (ok != errors.empty()) std::abort();
  return 0;
}
