#include "platform/libraries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A library that is not there, and one that is there but is not the library asked for (so it
// lacks the functions), are each refused with its name and why; the right one loads after.
TEST(Libraries, AMissingLibraryOrFunctionIsRefusedByName) {
  struct Case {
    platform::Library which;
    const char* soname;
    const char* said;
  } cases[] = {
      {platform::Library::sqlite, "libquillon-absent.so.0", "it needs libquillon-absent.so.0, which cannot be loaded (No such file or directory)"},
      {platform::Library::cmark, platform::libraryName(platform::Library::zlib),
       "with the function cmark_iter_free, which the one installed does not have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    platform::setLibraryName(c.which, c.soname);
    std::string why;
    EXPECT_FALSE(platform::loadLibrary(c.which, why));
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    platform::setLibraryName(c.which, nullptr);
    why.clear();
    EXPECT_TRUE(platform::loadLibrary(c.which, why)) << why;
  }
  // The table holds the library's own functions now, not the stand-ins of before loading.
  EXPECT_STREQ(platform::sqliteCalls().sqlite3_errstr(SQLITE_BUSY), "database is locked");
  EXPECT_NE(platform::cmarkCalls().cmark_parse_document, nullptr);
}

}  // namespace
