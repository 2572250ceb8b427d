// Appending frames to a new frame file, through the store's append path gathered in blocks of
// a megabyte. Strings longer than 255 bytes are cut, as the server cuts them; the file stays
// within the 32-bit offsets its headers hold.
#include "qlbase/newframes.h"

#include "base/files.h"
#include "platform/files.h"
#include "store/format.h"

namespace qlbase {
namespace {

constexpr std::size_t blockBytes = std::size_t{1} << 20;

// The first failure of the file's appends becomes the file's.
bool appendsOk(NewFrames& f) {
  if (f.fault == 0) f.fault = f.appends.error;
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
  file.appends.block = blockBytes;
  file.appends.gathered.reserve(blockBytes + 4096);
  file.end = store::appendsEnd(file.appends, file.handle);
  if (file.end != store::fileHeaderBytes) {
    file.fault = base::fileStatus() != 0 ? base::fileStatus() : platform::dosAccessDenied;
    base::closeFile(file.handle, 0);
    file.handle = -1;
    return false;
  }
  return true;
}

int32_t appendFrame(NewFrames& file, const std::string& record, const std::vector<std::string>& marks,
                    const std::vector<std::string>& text, int buttonCount) {
  if (file.fault != 0 || file.full || file.handle < 0) return 0;
  // The header comes first and names where the runs after it will stand.
  const int64_t offset = file.end;
  int64_t pos = offset + store::frameHeaderBytes + store::storedSize(record);
  const int64_t firstMark = marks.empty() ? 1 : pos;
  for (const std::string& m : marks) pos += store::storedSize(m);
  const int64_t firstText = text.empty() ? 1 : pos;
  for (const std::string& t : text) pos += store::storedSize(t);
  if (pos > INT32_MAX) {
    file.full = true;
    return 0;
  }
  store::FrameHeader header;
  header.markPos = static_cast<int32_t>(firstMark);
  header.markLines = static_cast<uint8_t>(marks.size());
  header.buttonCount = static_cast<uint8_t>(buttonCount);
  header.recordPos = static_cast<int32_t>(offset + store::frameHeaderBytes);
  header.textPos = static_cast<int32_t>(firstText);
  header.textLines = static_cast<int16_t>(text.size());
  store::appendHeader(file.appends, file.handle, header);
  store::appendString(file.appends, file.handle, record);
  for (const std::string& m : marks) store::appendString(file.appends, file.handle, m);
  for (const std::string& t : text) store::appendString(file.appends, file.handle, t);
  if (!appendsOk(file)) return 0;
  file.end = pos;
  return static_cast<int32_t>(offset);
}

bool closeNewFrames(NewFrames& file) {
  if (file.handle < 0) return false;
  if (file.fault == 0) {
    store::flushAppends(file.appends, file.handle);
    if (appendsOk(file)) {
      base::commitFile(file.handle);
      file.fault = base::fileStatus();
    }
  }
  base::closeFile(file.handle, 0);
  if (file.fault == 0) file.fault = base::fileStatus();
  file.handle = -1;
  file.appends = store::Appends{};
  return file.fault == 0;
}

}  // namespace qlbase
