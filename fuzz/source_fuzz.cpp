// Feeds arbitrary bytes to the frame source reader as a top file that may include itself and
// one other file, and checks what it hands on: every text line within the frame limit, every mark
// inside its frame's text and within what a mark slot can store; and the same frames and
// problems when the files are read in small pieces and the text is left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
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
  // Read again in small pieces (cutting lines, line ends and characters) and without the
  // text, as the builder's first reading does: the same frames and the same problems.
  const std::size_t pieces = size == 0 ? 1 : data[0] % 7 + 1;
  const qlbase::SourcePieces inPieces = [&read, pieces](const std::string& path,
                                                        const std::function<void(std::string_view)>& take,
                                                        std::string&) {
    std::string whole;
    if (!read(path, whole)) return false;
    for (std::size_t i = 0; i < whole.size(); i += pieces) take(std::string_view(whole).substr(i, pieces));
    return true;
  };
  std::size_t handed = 0;
  const qlbase::FrameSink sink = [&frames, &handed](qlbase::SourceFrame& f) {
    if (handed >= frames.size() || f.name != frames[handed].name || f.marks.size() != frames[handed].marks.size() ||
        !f.text.empty())
      std::abort();
    ++handed;
  };
  std::vector<qlbase::Diagnostic> again;
  if (qlbase::parseSourceFrames("top.src", inPieces, sink, again, nullptr, false) != ok || handed != frames.size() ||
      again.size() != errors.size())
    std::abort();
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (qlbase::formatDiagnostic(again[i]) != qlbase::formatDiagnostic(errors[i])) std::abort();
  }
  return 0;
}
