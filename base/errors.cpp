// Errors and heap. Owns the error message and code, the exit chain and the heap accounting.
// The exit chain runs exactly once: from raiseError, from exitProgram, or from the C
// library's atexit when main returns.
#include "base/errors.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace base {
namespace {

constexpr std::size_t maxHandlers = 16;
constexpr unsigned char guardLive = 0xAA;
constexpr unsigned char guardDead = 0xBB;

struct State {
  std::string message;                          // the error message, at most 255 characters
  int16_t code = 0;                             // the error code, 0 while no fatal error
  std::array<ExitHandler, maxHandlers> chain{};  // exit handlers, oldest first
  std::size_t chainLength = 0;                  // handlers in use
  bool chainRan = false;                        // the chain runs once only
  bool atexitInstalled = false;                 // atexit is registered once per process
  std::size_t budget = defaultHeapBudget;       // heap budget in bytes
  std::size_t inUse = 0;                        // bytes handed out by allocate
  std::unordered_set<void*> live;               // blocks handed out and not yet released
};

State state;

void printReport() {
  if (state.code == 0) return;
  std::string text = "\nQuillon Error: ";
  text += state.message.empty() ? std::to_string(state.code) : state.message;
  text += "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void runChain() {
  if (state.chainRan) return;
  state.chainRan = true;
  for (std::size_t i = state.chainLength; i > 0; --i) state.chain[i - 1]();
  printReport();
}

void atexitHook() { runChain(); }

}  // namespace

void initErrors() {
  state.message.clear();
  state.code = 0;
  state.chainLength = 0;
  state.chainRan = false;
  state.budget = defaultHeapBudget;
  state.inUse = 0;
  state.live.clear();
  if (!state.atexitInstalled) {
    std::atexit(atexitHook);
    state.atexitInstalled = true;
  }
}

void resetErrors() {
  bool installed = state.atexitInstalled;
  state = State{};
  state.atexitInstalled = installed;
}

void setErrorMessage(std::string_view text) {
  state.message.assign(text.substr(0, 255));
}

const std::string& errorMessage() { return state.message; }

int16_t errorCode() { return state.code; }

void raiseError(int code) {
  state.code = static_cast<int16_t>(code);
  // A fatal error raised by an exit handler itself must not run the chain again.
  runChain();
  std::fflush(nullptr);
  std::_Exit(code & 0xFF);
}

void fail(int code, std::string_view text) {
  setErrorMessage(text);
  raiseError(code);
}

void exitProgram(int status) {
  runChain();
  std::fflush(nullptr);
  std::_Exit(status & 0xFF);
}

void addExitHandler(ExitHandler fn) {
  if (state.chainLength >= maxHandlers) fail(121, "Too many exit handlers");
  state.chain[state.chainLength++] = fn;
}

void setHeapBudget(std::size_t bytes) { state.budget = bytes; }

std::size_t heapInUse() { return state.inUse; }

std::size_t largestFreeBlock() {
  return state.inUse >= state.budget ? 0 : state.budget - state.inUse;
}

void checkHeap(std::size_t n) {
  if (largestFreeBlock() <= n) fail(121, "Not enough heap space");
}

void* allocate(std::size_t n) {
  checkHeap(n + 1);
  auto* p = static_cast<unsigned char*>(std::malloc(n + 1));
  if (p == nullptr) fail(121, "Not enough heap space");
  p[n] = guardLive;
  state.inUse += n + 1;
  state.live.insert(p);
  return p;
}

void release(void* p, std::size_t n) {
  if (p == nullptr) return;
  // A block that is not live was released already (or never allocated): reading its guard
  // would touch freed memory, so the registry answers first.
  auto it = state.live.find(p);
  if (it == state.live.end()) fail(122, "Heap corrupted");
  auto* bytes = static_cast<unsigned char*>(p);
  if (bytes[n] != guardLive) fail(122, "Heap corrupted");
  state.live.erase(it);
  bytes[n] = guardDead;
  state.inUse -= (state.inUse >= n + 1) ? n + 1 : state.inUse;
  std::free(p);
}

std::string valueText(int32_t value, int32_t width) {
  if (width == 0) return (value & 1) ? "TRUE" : "FALSE";
  if (width < 0) {
    static const char digits[] = "0123456789ABCDEF";
    int32_t count = width < -32 ? 32 : -width;
    std::string text(static_cast<std::size_t>(count), '0');
    uint32_t v = static_cast<uint32_t>(value);
    for (int32_t i = count - 1; i >= 0 && i >= count - 8; --i) {
      text[static_cast<std::size_t>(i)] = digits[v & 15u];
      v >>= 4;
    }
    return text;
  }
  std::string text = std::to_string(value);
  int32_t w = width > 32 ? 32 : width;
  if (static_cast<int32_t>(text.size()) < w) text.insert(0, static_cast<std::size_t>(w) - text.size(), ' ');
  return text;
}

}  // namespace base
