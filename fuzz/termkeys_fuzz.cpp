// Bytes from a terminal (or anything typed into a pipe) through the key decoder: every event
// it gives is a key word or a mouse report with sane fields, whatever arrives, and nothing of
// it stays behind to swallow the key typed next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/keys.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void drain(bool force) {
  for (int guard = 0; guard < 4096; ++guard) {
    platform::InputEvent ev;
    platform::DecodeResult r = platform::nextInputEvent(ev, force);
    if (r != platform::DecodeResult::event) return;
    if (ev.kind == platform::InputKind::mouse) {
      require(ev.mouse.action >= 1 && ev.mouse.action <= 3);
      require(ev.mouse.row >= 0 && ev.mouse.col >= 0);
    }
  }
  std::abort();  // a decoder that never runs dry
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!platform::openKeyDecoder(-1, size > 0 && (data[0] & 1) ? "linux" : "xterm-256color", true)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // In pieces, as reads deliver them, each piece decoded before the next arrives.
  while (!bytes.empty()) {
    std::size_t n = std::min<std::size_t>(bytes.size(), 1 + static_cast<unsigned char>(bytes[0]) % 64);
    platform::pushKeyBytes(bytes.substr(0, n));
    bytes.remove_prefix(n);
    drain(false);
  }
  drain(true);
  // Whatever came before, the decoder is back between keys: the next key arrives as typed.
  platform::pushKeyBytes("a");
  platform::InputEvent ev;
  require(platform::nextInputEvent(ev, false) == platform::DecodeResult::event);
  require(ev.kind == platform::InputKind::key && ev.key.ch == 'a');
  platform::closeKeyDecoder();
  return 0;
}
