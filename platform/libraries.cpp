// The libraries loaded on demand (see libraries.h). A table is filled in a copy and put in
// place only when every function was found, so a library that is missing or too old leaves
// its table as it was and the next use tries again (and says why again). A loaded library is
// never closed: the functions stay callable to the end of the process.
#include "platform/libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace platform {
namespace {

// The calls that are harmless before the library is there: nothing was made that they could
// close or finalise, and an error code is only named.
int closeNothing(sqlite3*) { return SQLITE_OK; }
int finaliseNothing(sqlite3_stmt*) { return SQLITE_OK; }
const char* unnamedError(int) { return "the search library is not loaded"; }

constexpr SqliteCalls sqliteBeforeLoading() {
  SqliteCalls c;
  c.sqlite3_close = closeNothing;
  c.sqlite3_finalize = finaliseNothing;
  c.sqlite3_errstr = unnamedError;
  return c;
}

// One entry of a table: the function's name and where its address goes.
struct Entry {
  const char* name;
  void** slot;
};

struct State {
  std::mutex loading;                                   // one thread loads at a time
  std::atomic<bool> loaded[3] = {false, false, false};  // each table is filled (by Library)
  const char* names[3] = {nullptr, nullptr, nullptr};   // the sonames set by a test, else null
  SqliteCalls sqlite = sqliteBeforeLoading();           // SQLite's functions
  CmarkCalls cmark;                                     // libcmark's
  ZlibCalls zlib;                                       // zlib's
};

State state;

const char* builtName(Library which) {
  switch (which) {
    case Library::sqlite: return QUILLON_SQLITE_SONAME;
    case Library::cmark: return QUILLON_CMARK_SONAME;
    case Library::zlib: return QUILLON_ZLIB_SONAME;
  }
  return "";
}

// Opens the library by soname and looks up every entry into its slot; false with why when the
// library or one of the functions is missing (the slots may then hold some addresses).
bool fill(const char* soname, Entry* entries, std::size_t count, std::string& why) {
  // RTLD_LOCAL: its names do not join the program's, so they cannot stand in for any other's.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror names the file first ("PATH: cannot open ...: No such file or directory"); only
    // its last part is kept, in brackets, so that the library's name stays in the part of the
    // message that a short report (a message box) shows, the text after the last ": ".
    const char* said = dlerror();
    std::string detail = said != nullptr ? said : "";
    std::size_t colon = detail.rfind(": ");
    if (colon != std::string::npos) detail.erase(0, colon + 2);
    why = std::string("it needs ") + soname + ", which cannot be loaded" + (detail.empty() ? "" : " (" + detail + ")");
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    *entries[i].slot = dlsym(handle, entries[i].name);
    if (*entries[i].slot == nullptr) {
      why = std::string("it needs ") + soname + " with the function " + entries[i].name +
            ", which the one installed does not have (an older version?)";
      dlclose(handle);
      return false;
    }
  }
  return true;
}

#define QUILLON_CALL_ENTRY(name) Entry{#name, reinterpret_cast<void**>(&calls.name)},

template <typename Calls, std::size_t N>
bool loadInto(Calls& table, Calls& calls, Entry (&entries)[N], const char* soname, std::string& why) {
  if (!fill(soname, entries, N, why)) return false;
  table = calls;
  return true;
}

bool loadLocked(Library which, const char* soname, std::string& why) {
  switch (which) {
    case Library::sqlite: {
      SqliteCalls calls;
      Entry entries[] = {QUILLON_SQLITE_CALLS(QUILLON_CALL_ENTRY)};
      return loadInto(state.sqlite, calls, entries, soname, why);
    }
    case Library::cmark: {
      CmarkCalls calls;
      Entry entries[] = {QUILLON_CMARK_CALLS(QUILLON_CALL_ENTRY)};
      return loadInto(state.cmark, calls, entries, soname, why);
    }
    case Library::zlib: {
      ZlibCalls calls;
      Entry entries[] = {QUILLON_ZLIB_CALLS(QUILLON_CALL_ENTRY)};
      return loadInto(state.zlib, calls, entries, soname, why);
    }
  }
  return false;
}

#undef QUILLON_CALL_ENTRY

}  // namespace

const char* libraryName(Library which) {
  const char* set = state.names[static_cast<int>(which)];
  return set != nullptr ? set : builtName(which);
}

bool loadLibrary(Library which, std::string& why) {
  std::atomic<bool>& loaded = state.loaded[static_cast<int>(which)];
  if (loaded.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> hold(state.loading);
  if (loaded.load(std::memory_order_relaxed)) return true;
  if (!loadLocked(which, libraryName(which), why)) return false;
  loaded.store(true, std::memory_order_release);
  return true;
}

void setLibraryName(Library which, const char* soname) {
  std::lock_guard<std::mutex> hold(state.loading);
  state.names[static_cast<int>(which)] = soname;
  state.loaded[static_cast<int>(which)].store(false, std::memory_order_release);
}

const SqliteCalls& sqliteCalls() { return state.sqlite; }
const CmarkCalls& cmarkCalls() { return state.cmark; }
const ZlibCalls& zlibCalls() { return state.zlib; }

}  // namespace platform
