// Appending frames to a new frame file. Strings longer than 255 bytes are cut, as the server
// cuts them; the file stays within the 32-bit offsets its headers hold.
#include "qlbase/newframes.h"

#include <algorithm>
#include <string_view>

#include "base/files.h"
#include "platform/files.h"

namespace qlbase {
namespace {

constexpr std::size_t blockBytes = std::size_t{1} << 20;
constexpr int64_t headerEnd = 32;     // the file header the server wrote

void put32(std::string& out, int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

std::size_t storedLength(const std::string& s) { return std::min<std::size_t>(s.size(), 255); }

void appendString(NewFrames& f, const std::string& text) {
  const std::size_t n = storedLength(text);
  f.block.push_back(static_cast<char>(n));
  f.block.append(text, 0, n);
  f.end += 1 + static_cast<int64_t>(n);
}

bool flush(NewFrames& f) {
  if (f.fault != 0) return false;
  if (f.block.empty()) return true;
  base::writeBlock(f.handle, f.block);
  f.block.clear();
  f.fault = base::fileStatus();
  return f.fault == 0;
}

}  // namespace

bool openNewFrames(const std::string& path, NewFrames& file) {
  file = NewFrames{};
  file.handle = base::openFile(path);
  if (file.handle < 0 || base::fileStatus() == base::openedReadOnly) {
    file.fault = file.handle < 0 ? base::fileStatus() : platform::dosAccessDenied;
    if (file.handle >= 0) base::closeFile(file.handle, 0);
    file.handle = -1;
    return false;
  }
  file.end = base::seekPos(file.handle, 2, 0);
  if (file.end != headerEnd) {
    file.fault = base::fileStatus() != 0 ? base::fileStatus() : platform::dosAccessDenied;
    base::closeFile(file.handle, 0);
    file.handle = -1;
    return false;
  }
  file.block.reserve(blockBytes + 4096);
  return true;
}

int32_t appendFrame(NewFrames& file, const std::string& record, const std::vector<std::string>& marks,
                    const std::vector<std::string>& text, int buttonCount) {
  if (file.fault != 0 || file.full || file.handle < 0) return 0;
  const int64_t offset = file.end;
  int64_t pos = offset + 17 + 1 + static_cast<int64_t>(storedLength(record));
  const int64_t firstMark = marks.empty() ? 1 : pos;
  for (const std::string& m : marks) pos += 1 + static_cast<int64_t>(storedLength(m));
  const int64_t firstText = text.empty() ? 1 : pos;
  for (const std::string& t : text) pos += 1 + static_cast<int64_t>(storedLength(t));
  if (pos > INT32_MAX) {
    file.full = true;
    return 0;
  }
  const auto lines = static_cast<uint16_t>(text.size());
  file.block.push_back('\x10');
  put32(file.block, firstMark);
  file.block.push_back(static_cast<char>(marks.size()));
  file.block.push_back(static_cast<char>(buttonCount));
  put32(file.block, offset + 17);
  put32(file.block, firstText);
  file.block.push_back(static_cast<char>(lines & 0xFF));
  file.block.push_back(static_cast<char>(lines >> 8));
  file.end += 17;
  appendString(file, record);
  for (const std::string& m : marks) appendString(file, m);
  for (const std::string& t : text) appendString(file, t);
  if (file.block.size() >= blockBytes && !flush(file)) return 0;
  return static_cast<int32_t>(offset);
}

bool closeNewFrames(NewFrames& file) {
  if (file.handle < 0) return false;
  if (flush(file)) {
    base::commitFile(file.handle);
    file.fault = base::fileStatus();
  }
  base::closeFile(file.handle, 0);
  if (file.fault == 0) file.fault = base::fileStatus();
  file.handle = -1;
  file.block = std::string();
  return file.fault == 0;
}

}  // namespace qlbase
