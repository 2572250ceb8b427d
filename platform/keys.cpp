// Key decoder over libtermkey. termkey does the byte-level work (escape sequences, UTF-8,
// modifiers, mouse reports); this module maps its keys onto BIOS keyboard words, so that
// the screen module's key-code table is the one place where key codes are made.
//
// Two terminfo entries are hidden from termkey: key_mouse (\E[< for xterm, which makes termkey
// misread SGR mouse reports) and key_f13 and beyond (which make it report modified function
// keys as bare F13-F60). Should a terminal still deliver F13-F60, they are read as F1-F12 with
// Shift, Ctrl, Ctrl+Shift and Alt in groups of twelve.
//
// termkey never sees the byte stream as it arrives. libtermkey 0.22 reads out of bounds, or
// reads argument slots it never filled, on many sequences a terminal would never send but a
// pipe or a hostile program can: control sequences with intermediate bytes, huge or missing
// numbers, too many arguments, 8-bit controls, and bytes that an earlier sequence swallowed
// (an X10 mouse report takes three raw bytes, so what follows it starts where no filter that
// looks at bytes alone expects). So the bytes are cut into tokens here first: one character,
// one Alt+character, or one whole control sequence of a shape on the list below. Each token
// is handed to termkey alone and termkey is drained to its last byte before the next, so no
// token can ever be read together with another. The terminal's answer about a mode (DECRPM)
// is taken apart here and never reaches termkey. Shapes not on the list are dropped whole; an
// unfinished token is held, which makes the input "incomplete" so that a lone ESC is still
// told from a sequence by the wait.
#include "platform/keys.h"

#include <termkey.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

// Where the tokenizer stands in the token it is collecting.
enum class Stage {
  ground,    // between tokens
  escape,    // after ESC (or ESC ESC): Alt with what follows, or a sequence
  csi,       // after ESC [: parameters until the final byte
  ss3,       // after ESC O: one final byte
  linuxKey,  // after ESC [ [: the Linux console's F1-F5, one letter
  x10,       // after ESC [ M: an X10 mouse report's three raw bytes
  utf8,      // inside a UTF-8 character
};

// A token decoded lately and the key it gave. termkey reads every token alone and to its last
// byte, so a token always gives the same key: one pressed again is looked up here instead of
// going through termkey, whose code and tables a key after a pause finds out of the caches.
struct RecentToken {
  std::array<char, 16> bytes{};
  std::size_t length = 0;  // 0: an empty slot
  KeyWord key;
};

struct KeysState {
  TermKey* tk = nullptr;             // the decoder, null while closed
  int fd = -1;                       // the descriptor read by readKeyBytes, -1 for none
  std::string term;                  // the terminal type it was opened for
  bool noTermios = false;            // it leaves the terminal modes alone
  Stage stage = Stage::ground;       // where the tokenizer stands
  std::string held;                  // the bytes of the unfinished token
  std::size_t prefix = 0;            // the ESCs and introducer before a sequence's parameters
  bool spoilt = false;               // the held sequence is not of a shape termkey may see
  int rawLeft = 0;                   // bytes still due: UTF-8 continuations or X10 mouse bytes
  std::vector<InputEvent> ready;     // events decoded, oldest first
  std::array<RecentToken, 8> recent{};  // tokens that gave one key each, the slot to fill next
  std::size_t nextRecent = 0;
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

// A sequence with more parameter bytes than this is no sequence a key or a click sends.
constexpr std::size_t maxParams = 24;
// The largest number termkey may read in a sequence: the last code point.
constexpr long maxNumber = 0x10FFFF;

void reopen();

// Hands one token to termkey and drains it to the last byte; every key it gives that has a PC
// form joins the ready events.
void decodeToken(std::string_view token) {
  if (token.empty()) return;
  for (const RecentToken& t : ks.recent) {
    if (t.length == token.size() && std::memcmp(t.bytes.data(), token.data(), token.size()) == 0) {
      InputEvent one;
      one.key = t.key;
      ks.ready.push_back(one);
      return;
    }
  }
  std::size_t before = ks.ready.size();
  int keys = 0;
  termkey_push_bytes(ks.tk, token.data(), token.size());
  for (int guard = 0; guard < 64; ++guard) {
    TermKeyKey key{};  // a field termkey leaves alone reads as zero, never as stale bytes
    if (termkey_getkey_force(ks.tk, &key) != TERMKEY_RES_KEY) break;
    ++keys;
    InputEvent one;
    if (translate(key, one)) ks.ready.push_back(one);
  }
  // Nothing of this token may stay behind to be read with the next one.
  if (termkey_get_buffer_remaining(ks.tk) != termkey_get_buffer_size(ks.tk)) {
    reopen();
    return;
  }
  // Only a token that was one key is remembered (a mouse report's position changes).
  if (keys != 1 || ks.ready.size() != before + 1 || ks.ready.back().kind != InputKind::key ||
      token.size() > RecentToken{}.bytes.size())
    return;
  RecentToken& slot = ks.recent[ks.nextRecent];
  ks.nextRecent = (ks.nextRecent + 1) % ks.recent.size();
  std::memcpy(slot.bytes.data(), token.data(), token.size());
  slot.length = token.size();
  slot.key = ks.ready.back().key;
}

// The parameters of a control sequence (the bytes between ESC [ and the final byte): termkey
// may see them only in the forms keys and clicks are sent in, every number present and at
// most maxNumber, at most three of them.
bool acceptedSequence(std::string_view params, char final) {
  char marker = 0;
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') {
    marker = params[0];
    params.remove_prefix(1);
  }
  long numbers[3] = {};
  std::size_t count = 0;
  bool inNumber = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (!inNumber) {
        if (count == 3) return false;
        ++count;
        inNumber = true;
      }
      long& n = numbers[count - 1];
      n = n * 10 + (c - '0');
      if (n > maxNumber) return false;
    } else if (c == ';' && inNumber) {
      inNumber = false;
    } else {
      return false;  // an empty number, a second marker, or a stray byte
    }
  }
  if (!params.empty() && !inNumber) return false;  // ends with ";"
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'H':
    case 'P': case 'Q': case 'R': case 'S': case 'Z':
      return marker == 0 && count <= 2;  // cursor and function keys, "1;mods"
    case '~':
      // "n" or "n;mods"; "27;mods;code" is a modified character (modifyOtherKeys), and termkey
      // reads its code whether it is there or not.
      if (marker != 0) return false;
      return numbers[0] == 27 ? count == 3 : count == 1 || count == 2;
    case 'u':
      return marker == 0 && (count == 1 || count == 2);  // "code" or "code;mods"
    case 'M':
    case 'm':
      // SGR reports "<b;col;row", or rxvt's "b;col;row" (press only).
      return count == 3 && (marker == '<' || (marker == 0 && final == 'M'));
    default:
      return false;
  }
}

// A report of a DEC private mode, ESC [ ? mode ; value $ y: the terminal's answer to a
// question, never a key, so it is taken here and termkey never sees it.
bool modeReport(std::string_view params, char final, ModeReport& out) {
  if (final != 'y' || params.size() < 5 || params.front() != '?' || params.back() != '$') return false;
  params = params.substr(1, params.size() - 2);
  std::size_t semi = params.find(';');
  if (semi == std::string_view::npos || semi == 0 || semi + 1 == params.size() || semi > 5 ||
      params.size() - semi - 1 > 1)
    return false;
  int mode = 0;
  for (char c : params.substr(0, semi)) {
    if (c < '0' || c > '9') return false;
    mode = mode * 10 + (c - '0');
  }
  char v = params[semi + 1];
  if (v < '0' || v > '4') return false;
  out.mode = mode;
  out.value = v - '0';
  return true;
}

void startOver() {
  ks.stage = Stage::ground;
  ks.held.clear();
  ks.prefix = 0;
  ks.spoilt = false;
  ks.rawLeft = 0;
}

// The token is complete: handed on, or dropped when it is spoilt.
void finishToken() {
  std::string token;
  token.swap(ks.held);
  bool drop = ks.spoilt;
  startOver();
  if (!drop) decodeToken(token);
}

int utf8Continuations(unsigned char lead) {
  return lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xC2 && lead <= 0xDF ? 1 : -1;
}

// An unfinished token is ended by the wait (or by a byte that cannot continue it): taken
// apart into what termkey reads safely on its own. A lone ESC becomes Escape, an unfinished
// ESC [ or ESC O becomes Alt+[ or Alt+O followed by its characters; half a character or
// half a mouse report is dropped.
void breakToken() {
  std::string held;
  held.swap(ks.held);
  Stage stage = ks.stage;
  std::size_t prefix = ks.prefix;
  startOver();
  switch (stage) {
    case Stage::escape:
    case Stage::ss3:
      decodeToken(held);
      return;
    case Stage::csi:
    case Stage::linuxKey:
      decodeToken(std::string_view(held).substr(0, prefix));
      for (std::size_t i = prefix; i < held.size(); ++i) decodeToken(std::string_view(held).substr(i, 1));
      return;
    case Stage::ground:
    case Stage::x10:
    case Stage::utf8:
      return;
  }
}

void tokenByte(unsigned char u) {
  char b = static_cast<char>(u);
  switch (ks.stage) {
    case Stage::ground:
      if (u == 0x1B) {
        ks.held.assign(1, b);
        ks.stage = Stage::escape;
      } else if (u < 0x80) {
        decodeToken(std::string_view(&b, 1));
      } else if (utf8Continuations(u) > 0) {
        ks.held.assign(1, b);
        ks.rawLeft = utf8Continuations(u);
        ks.stage = Stage::utf8;
      }
      // Any other byte (an 8-bit control, a stray continuation, a byte no UTF-8 has) is dropped.
      return;
    case Stage::escape:
      if (u == '[' || u == 'O') {
        ks.held += b;
        ks.prefix = ks.held.size();
        ks.stage = u == '[' ? Stage::csi : Stage::ss3;
      } else if (u == 0x1B) {
        // ESC ESC is Alt with whatever the second one starts; a third ends Alt+Escape.
        if (ks.held.size() == 2) finishToken();
        ks.held += b;
        ks.stage = Stage::escape;
      } else if (u < 0x80) {
        ks.held += b;
        finishToken();
      } else if (utf8Continuations(u) > 0) {
        ks.held += b;
        ks.rawLeft = utf8Continuations(u);
        ks.stage = Stage::utf8;
      }
      // A byte that cannot start a character is dropped; the ESC waits on.
      return;
    case Stage::csi:
      if (u >= 0x20 && u <= 0x3F) {
        if (u <= 0x2F || ks.held.size() - ks.prefix >= maxParams) ks.spoilt = true;
        if (ks.held.size() - ks.prefix < maxParams) ks.held += b;
        return;
      }
      if (u >= 0x40 && u <= 0x7E) {
        bool bare = ks.held.size() == ks.prefix && !ks.spoilt;
        ks.held += b;
        if (bare && u == '[') {
          ks.stage = Stage::linuxKey;
        } else if (bare && u == 'M') {
          ks.stage = Stage::x10;
          ks.rawLeft = 3;
        } else {
          std::string_view params = std::string_view(ks.held).substr(ks.prefix, ks.held.size() - ks.prefix - 1);
          InputEvent report;
          report.kind = InputKind::report;
          if (modeReport(params, b, report.report)) {
            ks.ready.push_back(report);
            startOver();
            return;
          }
          if (!acceptedSequence(params, b)) ks.spoilt = true;
          finishToken();
        }
        return;
      }
      // Not part of a control sequence: the broken sequence is dropped, this byte starts afresh.
      startOver();
      tokenByte(u);
      return;
    case Stage::ss3:
    case Stage::linuxKey:
      if (u >= 0x40 && u <= 0x7E) {
        ks.held += b;
        finishToken();
        return;
      }
      breakToken();
      tokenByte(u);
      return;
    case Stage::x10:
      ks.held += b;
      if (--ks.rawLeft == 0) finishToken();
      return;
    case Stage::utf8:
      if (u >= 0x80 && u <= 0xBF) {
        ks.held += b;
        if (--ks.rawLeft == 0) finishToken();
        return;
      }
      // Half a character: dropped, with the ESC before it.
      startOver();
      tokenByte(u);
      return;
  }
}

TermKey* makeDecoder(int fd, const char* term, bool noTermios) {
  int flags = TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOSTART | TERMKEY_FLAG_EINTR;
  if (noTermios) flags |= TERMKEY_FLAG_NOTERMIOS;
  TermKey* tk = fd < 0 ? termkey_new_abstract(term != nullptr ? term : "xterm", flags)
                       : termkey_new(fd, flags);
  if (tk == nullptr) return nullptr;
  termkey_hook_terminfo_getstr(tk, terminfoHook, nullptr);
  if (!termkey_start(tk)) {
    termkey_destroy(tk);
    return nullptr;
  }
  termkey_set_buffer_size(tk, 4096);
  return tk;
}

// termkey kept bytes of a token it was forced to read: it is made afresh, so that they
// cannot join the next token. (No token on the list leaves any; this is the last guard.)
// Should no new decoder be had, the old one goes on rather than leave the terminal deaf.
void reopen() {
  termkey_stop(ks.tk);
  TermKey* fresh = makeDecoder(ks.fd, ks.term.c_str(), ks.noTermios);
  if (fresh == nullptr) {
    termkey_start(ks.tk);
    return;
  }
  termkey_destroy(ks.tk);
  ks.tk = fresh;
}

}  // namespace

bool openKeyDecoder(int fd, const char* term, bool noTermios) {
  closeKeyDecoder();
  TermKey* tk = makeDecoder(fd, term, noTermios);
  if (tk == nullptr) return false;
  ks = KeysState{};
  ks.tk = tk;
  ks.fd = fd;
  ks.term = term != nullptr ? term : "xterm";
  ks.noTermios = noTermios;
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
  for (char b : bytes) {
    if (ks.tk == nullptr) return;
    tokenByte(static_cast<unsigned char>(b));
  }
}

bool readKeyBytes() {
  if (ks.tk == nullptr || ks.fd < 0) return false;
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
  if (force && ks.stage != Stage::ground) breakToken();
  if (!ks.ready.empty()) {
    ev = ks.ready.front();
    ks.ready.erase(ks.ready.begin());
    return DecodeResult::event;
  }
  return ks.stage != Stage::ground ? DecodeResult::again : DecodeResult::none;
}

int escapeWaitMillis() { return ks.tk != nullptr ? termkey_get_waittime(ks.tk) : 50; }

}  // namespace platform
