// Libraries that only some commands need, loaded the first time one of them does: SQLite for
// the search index, libcmark for Markdown, zlib for compressed info manuals. A reader that
// only shows frames never maps them, so its start-up does not pay for loading and binding
// them. Each is opened by the name it is installed under (its soname, taken from the library
// the build found) and every function we call is looked up at once into one table, so that a
// library too old to have one is refused whole, with its name, rather than failing later.
//
// Callers reach the functions by their own names through platform/sqlitecalls.h,
// platform/cmarkcalls.h and platform/zlibcalls.h, which send each name to its table entry.
// Before its library is loaded a table holds nothing but the calls that are harmless without
// it (closing or finalising nothing, naming an error code), so a caller must load the
// library before it makes anything of it: an index opened, a document parsed, a stream
// inflated.
#pragma once

#include <cmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <string>

// The functions of each library that we call; the tables' fields bear the same names.
#define QUILLON_SQLITE_CALLS(X)                                                                          \
  X(sqlite3_bind_blob) X(sqlite3_bind_double) X(sqlite3_bind_int) X(sqlite3_bind_int64)                  \
  X(sqlite3_bind_null) X(sqlite3_bind_pointer) X(sqlite3_bind_text) X(sqlite3_busy_timeout)              \
  X(sqlite3_changes) X(sqlite3_clear_bindings) X(sqlite3_close) X(sqlite3_column_blob) X(sqlite3_config) \
  X(sqlite3_column_bytes) X(sqlite3_column_count) X(sqlite3_column_double) X(sqlite3_column_int)         \
  X(sqlite3_column_int64) X(sqlite3_column_text) X(sqlite3_column_type) X(sqlite3_db_readonly)           \
  X(sqlite3_errcode) X(sqlite3_errmsg) X(sqlite3_errstr) X(sqlite3_exec) X(sqlite3_extended_errcode)     \
  X(sqlite3_extended_result_codes) X(sqlite3_finalize) X(sqlite3_last_insert_rowid) X(sqlite3_open_v2)   \
  X(sqlite3_prepare_v2) X(sqlite3_reset) X(sqlite3_result_blob) X(sqlite3_result_double)                 \
  X(sqlite3_result_error) X(sqlite3_result_error_code) X(sqlite3_result_int) X(sqlite3_result_int64)     \
  X(sqlite3_result_null) X(sqlite3_result_text) X(sqlite3_step) X(sqlite3_value_bytes)                   \
  X(sqlite3_value_double) X(sqlite3_value_int64) X(sqlite3_value_text) X(sqlite3_value_type)

#define QUILLON_CMARK_CALLS(X)                                                                           \
  X(cmark_iter_free) X(cmark_iter_get_event_type) X(cmark_iter_get_node) X(cmark_iter_new)               \
  X(cmark_iter_next) X(cmark_node_first_child) X(cmark_node_free) X(cmark_node_get_fence_info)           \
  X(cmark_node_get_heading_level) X(cmark_node_get_list_delim) X(cmark_node_get_list_start)              \
  X(cmark_node_get_list_tight) X(cmark_node_get_list_type) X(cmark_node_get_literal)                     \
  X(cmark_node_get_title) X(cmark_node_get_type) X(cmark_node_get_url) X(cmark_node_last_child)          \
  X(cmark_node_next) X(cmark_node_parent) X(cmark_node_previous) X(cmark_parse_document)

#define QUILLON_ZLIB_CALLS(X) X(inflateInit2_) X(inflate) X(inflateReset) X(inflateEnd)

namespace platform {

#define QUILLON_CALL_FIELD(name) decltype(&::name) name = nullptr;
struct SqliteCalls {
  QUILLON_SQLITE_CALLS(QUILLON_CALL_FIELD)
};
struct CmarkCalls {
  QUILLON_CMARK_CALLS(QUILLON_CALL_FIELD)
};
struct ZlibCalls {
  QUILLON_ZLIB_CALLS(QUILLON_CALL_FIELD)
};
#undef QUILLON_CALL_FIELD

enum class Library { sqlite, cmark, zlib };

// Loads the library which, unless it is loaded already, and fills its table. False when it
// cannot be loaded or lacks one of our functions; why then says which library and why ("it
// needs libsqlite3.so.0, which cannot be loaded (No such file or directory)"), and the table
// stays as it was.
// Safe to call from several threads at once.
[[nodiscard]] bool loadLibrary(Library which, std::string& why);

// The soname the library which is looked for by.
const char* libraryName(Library which);

// For tests: the library which is looked for by soname from now on (nullptr: the one the
// build found), and is loaded again on its next use. A library loaded before stays mapped.
void setLibraryName(Library which, const char* soname);

// The tables, which the headers named above read.
const SqliteCalls& sqliteCalls();
const CmarkCalls& cmarkCalls();
const ZlibCalls& zlibCalls();

}  // namespace platform
