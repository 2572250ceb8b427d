// Key decoder over libtermkey. termkey does the byte-level work (escape sequences, UTF-8,
// modifiers, SGR mouse reports); this module maps its keys onto BIOS keyboard words, so that
// the screen module's key-code table is the one place where key codes are made.
//
// Two terminfo entries are hidden from termkey: key_mouse (\E[< for xterm, which makes termkey
// misread SGR mouse reports) and key_f13 and beyond (which make it report modified function
// keys as bare F13-F60). Should a terminal still deliver F13-F60, they are read as F1-F12 with
// Shift, Ctrl, Ctrl+Shift and Alt in groups of twelve.
//
// Every byte reaches termkey through a filter: libtermkey 0.22 reads out of bounds on a control
// sequence with an intermediate byte (ESC [ , Z and the like) or a huge number in it, on 8-bit
// controls and on broken sequences, all of which a hostile terminal or a pipe could send.
// Such sequences (other than the mode reports ending in y) are dropped whole.
// The filter holds the bytes of a sequence until it is complete; held bytes count as an
// unfinished sequence, so a lone ESC is still told from a sequence by the wait.
#include "platform/keys.h"

#include <termkey.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

enum class FilterState { normal, escape, csi };

struct KeysState {
  TermKey* tk = nullptr;                      // the decoder, null while closed
  int fd = -1;                                // the descriptor read by readKeyBytes, -1 for none
  FilterState filter = FilterState::normal;   // where the filter stands in a sequence
  bool intermediate = false;                  // the held control sequence is to be dropped
  long param = 0;                             // the number being read in its parameters
  int utf8Left = 0;                           // continuation bytes still due in a UTF-8 character
  std::string held;                           // bytes of an unfinished sequence, not yet passed on
  std::vector<InputEvent> ready;              // events decoded by a forced drain, oldest first
};

KeysState ks;

const char* terminfoHook(const char* name, const char* value, void*) {
  if (name == nullptr) return value;
  if (std::strcmp(name, "key_mouse") == 0 || std::strcmp(name, "kmous") == 0) return nullptr;
  const char* digits = nullptr;
  if (std::strncmp(name, "key_f", 5) == 0) digits = name + 5;
  else if (name[0] == 'k' && name[1] == 'f') digits = name + 2;
  if (digits != nullptr && *digits >= '0' && *digits <= '9') {
    if (std::atoi(digits) > 12) return nullptr;
  }
  return value;
}

// BIOS scan codes.
constexpr uint8_t fnPlain[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
constexpr uint8_t fnShift[12] = {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};
constexpr uint8_t fnCtrl[12] = {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A};
constexpr uint8_t fnAlt[12] = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};

// The cursor and editing keys: Home Up PgUp Left Begin(keypad 5) Right End Down PgDn Ins Del.
enum EditKey { kHome, kUp, kPgUp, kLeft, kBegin, kRight, kEnd, kDown, kPgDn, kIns, kDel };
constexpr uint8_t editPlain[11] = {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
constexpr uint8_t editCtrl[11] = {0x77, 0x8D, 0x84, 0x73, 0x8F, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93};
constexpr uint8_t editAlt[11] = {0x97, 0x98, 0x99, 0x9B, 0x9C, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};

// Scan codes of the letter keys a to z.
constexpr uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool has(int mods, int m) { return (mods & m) != 0; }

bool functionKey(int n, int mods, KeyWord& out) {
  if (n >= 13 && n <= 60) {
    int group = (n - 13) / 12;
    n = (n - 13) % 12 + 1;
    static constexpr int groupMods[4] = {TERMKEY_KEYMOD_SHIFT, TERMKEY_KEYMOD_CTRL,
                                         TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT,
                                         TERMKEY_KEYMOD_ALT};
    mods |= groupMods[group];
  }
  if (n < 1 || n > 12) return false;
  std::size_t i = static_cast<std::size_t>(n - 1);
  out.ch = 0;
  if (has(mods, TERMKEY_KEYMOD_CTRL)) out.scan = fnCtrl[i];
  else if (has(mods, TERMKEY_KEYMOD_ALT)) out.scan = fnAlt[i];
  else if (has(mods, TERMKEY_KEYMOD_SHIFT)) out.scan = fnShift[i];
  else out.scan = fnPlain[i];
  return true;
}

bool editKey(EditKey k, int mods, KeyWord& out) {
  out.ch = 0;
  if (has(mods, TERMKEY_KEYMOD_CTRL)) out.scan = editCtrl[k];
  else if (has(mods, TERMKEY_KEYMOD_ALT)) out.scan = editAlt[k];
  else out.scan = editPlain[k];  // Shift with a cursor key is the key itself
  return true;
}

bool character(long cp, int mods, KeyWord& out) {
  bool alt = has(mods, TERMKEY_KEYMOD_ALT), ctrl = has(mods, TERMKEY_KEYMOD_CTRL);
  if (cp >= 'A' && cp <= 'Z' && (alt || ctrl)) cp = cp - 'A' + 'a';
  if (alt && cp >= 'a' && cp <= 'z') {
    out = {0, letterScan[cp - 'a']};
    return true;
  }
  if (alt && ((cp >= '0' && cp <= '9') || cp == '-' || cp == '=')) {
    // Alt on the top row: 78 to 81 for 1 to 0, 82 minus, 83 equals.
    uint8_t scan = cp == '-' ? 0x82 : cp == '=' ? 0x83 : cp == '0' ? 0x81 : static_cast<uint8_t>(0x78 + (cp - '1'));
    out = {0, scan};
    return true;
  }
  if (ctrl && cp >= 'a' && cp <= 'z') {
    out = {static_cast<uint8_t>(cp - 'a' + 1), letterScan[cp - 'a']};
    return true;
  }
  if (ctrl && cp >= '@' && cp <= '_' && cp != '@') {
    out = {static_cast<uint8_t>(cp & 0x1F), 0x01};
    return true;
  }
  if (cp < 0x20 && cp > 0) {
    out = {static_cast<uint8_t>(cp), 0x01};
    return true;
  }
  int b = unicodeToCp437(static_cast<char32_t>(cp));
  if (b <= 0) return false;
  out = {static_cast<uint8_t>(b), 0x01};
  return true;
}

bool keysym(TermKeySym sym, int mods, KeyWord& out) {
  bool alt = has(mods, TERMKEY_KEYMOD_ALT), ctrl = has(mods, TERMKEY_KEYMOD_CTRL);
  bool shift = has(mods, TERMKEY_KEYMOD_SHIFT);
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      if (alt) out = {0, 0x0E};
      else if (ctrl) out = {127, 0x0E};
      else out = {8, 0x0E};
      return true;
    case TERMKEY_SYM_TAB:
      if (shift) out = {0, 0x0F};
      else out = {9, 0x0F};
      return true;
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      out = {static_cast<uint8_t>(ctrl ? 10 : 13), 0x1C};
      return true;
    case TERMKEY_SYM_ESCAPE:
      if (alt) out = {0, 0x01};
      else out = {27, 0x01};
      return true;
    case TERMKEY_SYM_SPACE:
      out = {' ', 0x39};
      return true;
    case TERMKEY_SYM_UP: return editKey(kUp, mods, out);
    case TERMKEY_SYM_DOWN: return editKey(kDown, mods, out);
    case TERMKEY_SYM_LEFT: return editKey(kLeft, mods, out);
    case TERMKEY_SYM_RIGHT: return editKey(kRight, mods, out);
    case TERMKEY_SYM_BEGIN:
    case TERMKEY_SYM_KP5: return editKey(kBegin, mods, out);
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND: return editKey(kHome, mods, out);
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT: return editKey(kEnd, mods, out);
    case TERMKEY_SYM_PAGEUP: return editKey(kPgUp, mods, out);
    case TERMKEY_SYM_PAGEDOWN: return editKey(kPgDn, mods, out);
    case TERMKEY_SYM_INSERT: return editKey(kIns, mods, out);
    case TERMKEY_SYM_DELETE: return editKey(kDel, mods, out);
    case TERMKEY_SYM_KPMULT:
      if (alt) out = {0, 0x37};
      else out = {'*', 0x37};
      return true;
    case TERMKEY_SYM_KPMINUS:
      if (alt) out = {0, 0x4A};
      else if (ctrl) out = {0, 0x8E};
      else out = {'-', 0x4A};
      return true;
    case TERMKEY_SYM_KPPLUS:
      if (alt) out = {0, 0x4E};
      else if (ctrl) out = {0, 0x90};
      else out = {'+', 0x4E};
      return true;
    case TERMKEY_SYM_KPDIV: out = {'/', 0x35}; return true;
    case TERMKEY_SYM_KPPERIOD: out = {'.', 0x53}; return true;
    case TERMKEY_SYM_KPCOMMA: out = {',', 0x33}; return true;
    case TERMKEY_SYM_KPEQUALS: out = {'=', 0x0D}; return true;
    default:
      if (sym >= TERMKEY_SYM_KP0 && sym <= TERMKEY_SYM_KP9) {
        out = {static_cast<uint8_t>('0' + (sym - TERMKEY_SYM_KP0)), 0x01};
        return true;
      }
      return false;
  }
}

// Maps one termkey key; false when it has no PC form (position reports and the like).
bool translate(const TermKeyKey& key, InputEvent& ev) {
  ev = InputEvent{};
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return character(key.code.codepoint, key.modifiers, ev.key);
    case TERMKEY_TYPE_FUNCTION:
      return functionKey(key.code.number, key.modifiers, ev.key);
    case TERMKEY_TYPE_KEYSYM:
      return keysym(key.code.sym, key.modifiers, ev.key);
    case TERMKEY_TYPE_MOUSE: {
      TermKeyMouseEvent me = TERMKEY_MOUSE_UNKNOWN;
      int button = 0, line = 0, col = 0;
      if (termkey_interpret_mouse(ks.tk, &key, &me, &button, &line, &col) != TERMKEY_RES_KEY) return false;
      if (me == TERMKEY_MOUSE_UNKNOWN) return false;
      ev.kind = InputKind::mouse;
      ev.mouse.action = me == TERMKEY_MOUSE_PRESS ? 1 : me == TERMKEY_MOUSE_DRAG ? 2 : 3;
      ev.mouse.button = button;
      ev.mouse.row = line;
      ev.mouse.col = col;
      return true;
    }
    default:
      return false;
  }
}

constexpr std::size_t maxHeld = 64;  // a longer "sequence" is no sequence

void pass(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = termkey_push_bytes(ks.tk, bytes.data(), bytes.size());
    // The decoder's buffer is full: the rest is dropped (it is made large enough at open).
    if (n == 0 || n == static_cast<std::size_t>(-1)) return;
    bytes.remove_prefix(n);
  }
}

// Ends the held sequence: passed on, or dropped when it has an intermediate byte (unless it is
// a mode report, final y).
void release(bool complete, char final) {
  bool drop = ks.intermediate && !(complete && final == 'y');
  if (!drop) pass(ks.held);
  ks.held.clear();
  ks.intermediate = false;
  ks.param = 0;
  ks.filter = FilterState::normal;
}

void filterByte(char b) {
  unsigned char u = static_cast<unsigned char>(b);
  switch (ks.filter) {
    case FilterState::normal:
      if (u >= 0x80 && u <= 0xBF) {
        // A continuation byte outside a UTF-8 character would be read as an 8-bit control
        // (0x9B opens a control sequence): dropped.
        if (ks.utf8Left == 0) return;
        --ks.utf8Left;
      } else {
        ks.utf8Left = u >= 0xF0 && u <= 0xF7 ? 3 : u >= 0xE0 && u <= 0xEF ? 2 : u >= 0xC2 && u <= 0xDF ? 1 : 0;
        if (u == 0xC0 || u == 0xC1 || u >= 0xF8) return;
      }
      if (u == 0x1B) {
        ks.held.assign(1, b);
        ks.filter = FilterState::escape;
      } else {
        pass(std::string_view(&b, 1));
      }
      return;
    case FilterState::escape:
      if (u == '[') {
        ks.held += b;
        ks.filter = FilterState::csi;
        return;
      }
      if (u == 0x1B) {
        // ESC ESC: Alt with whatever the second starts. ESCs are never passed on alone, so
        // that bytes dropped after them cannot join them to what follows; past a few, more
        // are dropped.
        if (ks.held.size() < 8) ks.held += b;
        return;
      }
      if (u >= 0x80) {
        // Alt with a non-ASCII character: only a UTF-8 lead byte goes on with the ESC.
        if (u < 0xC2 || u > 0xF7) return;
        ks.utf8Left = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
        ks.held += b;
        release(true, 0);
        return;
      }
      ks.held += b;
      release(true, 0);
      return;
    case FilterState::csi:
      if (u >= 0x20 && u <= 0x3F && ks.held.size() < maxHeld) {
        if (u <= 0x2F) ks.intermediate = true;
        // A number beyond any code point (termkey reads it as a character) spoils it too.
        if (u >= '0' && u <= '9') {
          ks.param = ks.param * 10 + (u - '0');
          if (ks.param > 0x10FFFF) {
            ks.intermediate = true;
            ks.param = 0;
          }
        } else {
          ks.param = 0;
        }
        ks.held += b;
        return;
      }
      if (u >= 0x40 && u <= 0x7E) {
        ks.held += b;
        release(true, b);
        return;
      }
      // Not part of a control sequence: the broken sequence is dropped (termkey would read
      // on past this byte), and this byte starts afresh.
      ks.intermediate = true;
      release(false, 0);
      filterByte(b);
      return;
  }
}

}  // namespace

bool openKeyDecoder(int fd, const char* term, bool noTermios) {
  closeKeyDecoder();
  int flags = TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOSTART | TERMKEY_FLAG_EINTR;
  if (noTermios) flags |= TERMKEY_FLAG_NOTERMIOS;
  TermKey* tk = fd < 0 ? termkey_new_abstract(term != nullptr ? term : "xterm", flags)
                       : termkey_new(fd, flags);
  if (tk == nullptr) return false;
  termkey_hook_terminfo_getstr(tk, terminfoHook, nullptr);
  if (!termkey_start(tk)) {
    termkey_destroy(tk);
    return false;
  }
  termkey_set_buffer_size(tk, 4096);
  ks = KeysState{};
  ks.tk = tk;
  ks.fd = fd;
  return true;
}

void closeKeyDecoder() {
  if (ks.tk != nullptr) {
    termkey_stop(ks.tk);
    termkey_destroy(ks.tk);
  }
  ks = KeysState{};
}

bool keyDecoderOpen() { return ks.tk != nullptr; }

void pushKeyBytes(std::string_view bytes) {
  if (ks.tk == nullptr) return;
  for (char b : bytes) filterByte(b);
}

bool readKeyBytes() {
  if (ks.tk == nullptr || ks.fd < 0) return false;
  // Small reads, each decoded before the next, keep the decoder's buffer from filling.
  char buf[256];
  ssize_t n = ::read(ks.fd, buf, sizeof buf);
  if (n > 0) {
    pushKeyBytes(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

DecodeResult nextInputEvent(InputEvent& ev, bool force) {
  if (ks.tk == nullptr) return DecodeResult::none;
  if (force) {
    // The held bytes go on and the decoder is drained to the last byte: nothing of a broken
    // sequence may stay behind in it to join the bytes that come next.
    if (ks.filter != FilterState::normal) release(false, 0);
    TermKeyKey key;
    for (int guard = 0; guard < 8192; ++guard) {
      TermKeyResult r = termkey_getkey_force(ks.tk, &key);
      if (r != TERMKEY_RES_KEY) break;
      InputEvent one;
      if (translate(key, one)) ks.ready.push_back(one);
    }
  }
  if (!ks.ready.empty()) {
    ev = ks.ready.front();
    ks.ready.erase(ks.ready.begin());
    return DecodeResult::event;
  }
  if (force) return DecodeResult::none;
  for (;;) {
    TermKeyKey key;
    TermKeyResult r = force ? termkey_getkey_force(ks.tk, &key) : termkey_getkey(ks.tk, &key);
    switch (r) {
      case TERMKEY_RES_KEY:
        if (translate(key, ev)) return DecodeResult::event;
        continue;
      case TERMKEY_RES_AGAIN: return DecodeResult::again;
      case TERMKEY_RES_EOF: return DecodeResult::eof;
      default:
        // Bytes held by the filter are an unfinished sequence too.
        return ks.filter != FilterState::normal ? DecodeResult::again : DecodeResult::none;
    }
  }
}

int escapeWaitMillis() { return ks.tk != nullptr ? termkey_get_waittime(ks.tk) : 50; }

}  // namespace platform
