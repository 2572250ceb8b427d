// The server's side of the index: the hash index module opens, creates and closes NAME.ndx.
// Until the key requests are connected here, nothing is ever found and nothing can be added.
#include "textbase/serverkeys.h"

#include "textbase/hashindex.h"

namespace textbase {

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
  (void)hashSlot;
  (void)text;
  (void)textbase;
  (void)offset;
  (void)qualifier;
  KeyAnswer a;
  if (code == req::addKey || code == req::renameKey) a.result = resKeyPresent;
  if (code == req::dropKey) a.result = resNoKey;
  return a;
}

}  // namespace textbase
