// The server's side of the index. Until the hash index is connected here, textbases are made
// and opened without an index file: nothing is ever found and nothing can be added.
#include "textbase/serverkeys.h"

namespace textbase {

bool createIndex(const std::string& path, int32_t expectedKeys) {
  (void)path;
  return expectedKeys > 0;
}

int openIndex(const std::string& path) {
  (void)path;
  return 0;
}

bool closeIndex(int hashSlot) {
  (void)hashSlot;
  return true;
}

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
