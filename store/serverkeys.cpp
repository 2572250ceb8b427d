// The server's side of the index: the hash index module opens, creates and closes NAME.ndx,
// and the index keys module carries out the key requests on it.
#include "store/serverkeys.h"

#include "store/hashindex.h"
#include "store/keys.h"

namespace store {

bool createIndex(const std::string& path, int32_t expectedKeys) {
  return createHash(path, expectedKeys) && hashStatus(0) == 0;
}

int openIndex(const std::string& path) {
  int slot = openHash(path);
  if (slot < 0) hashStatus(0);  // the sticky flag is reported here, once
  return slot;
}

bool closeIndex(int hashSlot) { return closeHash(hashSlot); }

KeyAnswer keyRequest(int hashSlot, uint8_t code, std::string_view text, int32_t textbase,
                     int32_t offset, int16_t qualifier) {
  KeyAnswer a;
  FrameAddress address{offset, qualifier};
  switch (code) {
    case req::addKey:
      a.result = addKey(hashSlot, text, address);
      break;
    case req::testKey:
      a.result = testKey(hashSlot, text, a.text);
      break;
    case req::findKeys: {
      std::vector<FrameAddress> found;
      a.result = findKeys(hashSlot, text, found);
      for (const FrameAddress& f : found) a.hits.push_back(FindHit{textbase, f.offset, f.qualifier});
      break;
    }
    case req::dropKey:
      a.result = dropKey(hashSlot, text, address);
      break;
    case req::renameKey:
      a.result = renameKey(hashSlot, text);
      break;
    case req::holdMarks:
      a.result = holdMarks(hashSlot, offset, decodeMarkRuns(text), qualifier == 1);
      break;
    case req::settleMarks:
      a.result = settleMarks(hashSlot, offset, decodeMarkRuns(text));
      break;
    default:
      break;
  }
  return a;
}

}  // namespace store
