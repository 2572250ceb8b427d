// qlbase at scale: the bytes it writes, and the limits it reports.
//
// The bytes, against files it wrote before its build, check and dump were made to scale: a
// catalog-shaped source (golden/shelf.src) with a word on every frame, frames and words whose
// keys crowd one home bucket (so the index has overflow chains), buttons, hilites,
// references and two owners. Building it, compacting the result and dumping it must give
// exactly the stored files, byte for byte.
//
// The limits: a word with more values than its suffixes hold, and a source with more keys
// than an index can be made for, are refused with the place and the figures, and the
// textbase already there stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "qlbase/build.h"
#include "qlbase/tool.h"
#include "store/hashindex.h"
#include "store/protocol.h"
#include "tests/support/fixture.h"
#include "textbase/template.h"

namespace {

const std::string golden = QUILLON_SOURCE_DIR "/tests/qlbase/golden/";

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string allErrors(const std::vector<qlbase::Diagnostic>& errors) {
  std::string text;
  for (const auto& d : errors) text += qlbase::formatDiagnostic(d) + "\n";
  return text;
}

class GoldenTest : public testing::Test {
 protected:
  void SetUp() override {
    qlbase::initModules();
    dir = fixture::tempDir();
  }
  void TearDown() override {
    qlbase::resetModules();
    std::error_code failed;
    std::filesystem::remove_all(dir, failed);
    EXPECT_FALSE(failed) << dir << ": " << failed.message();
  }
  std::string dir;
};

TEST_F(GoldenTest, BuildCompactAndDumpWriteTheStoredBytes) {
  std::vector<qlbase::Diagnostic> errors;
  qlbase::BuildReport report;
  ASSERT_TRUE(qlbase::buildTextbase(golden + "shelf.src", dir + "/shelf", report, errors)) << allErrors(errors);
  for (const char* ext : {".qtb", ".ndx"}) {
    SCOPED_TRACE(ext);
    EXPECT_TRUE(bytesOf(dir + "/shelf" + ext) == bytesOf(golden + "shelf" + ext));
  }

  std::string dump;
  ASSERT_TRUE(qlbase::dumpText(dir + "/shelf", dump, errors)) << allErrors(errors);
  EXPECT_EQ(dump, bytesOf(golden + "shelf.dump"));

  ASSERT_EQ(qlbase::compactCommand(dir + "/shelf", errors), 0) << allErrors(errors);
  for (const char* ext : {".qtb", ".ndx"}) {
    SCOPED_TRACE(ext);
    EXPECT_TRUE(bytesOf(dir + "/shelf" + ext) == bytesOf(golden + "compacted" + ext));
  }
}

TEST_F(GoldenTest, LimitsAreReportedWithThePlaceAndTheOldTextbaseStays) {
  struct Case {
    const char* what;
    std::string source;
    std::string report;  // a part of what the build says
  };
  std::string manyRefs = "#F Catalog\n\nAll the packages.\n";
  for (int i = 0; i <= 65536; ++i) manyRefs += "#REF library\n";
  std::string manyKeys = "#F Everything\n\nOne frame with a reference to every word.\n";
  // Its "F" and "T" keys and the references: one more than the limit.
  for (int i = 0; i < store::maxExpectedKeys - 1; ++i) manyKeys += "#REF w" + std::to_string(i) + "\n";
  const Case cases[] = {
      {"the 65,537th reference to one word", manyRefs,
       "big.src:65540: reference 65537 to LIBRARY is one too many: the index holds at most 65536 values of one word"},
      {"more keys than an index holds", manyKeys,
       "big.src:1: the source gives " + std::to_string(store::maxExpectedKeys + 1) + " index keys, more than the " +
           std::to_string(store::maxExpectedKeys) + " an index can be made for"},
  };
  std::vector<qlbase::Diagnostic> errors;
  qlbase::BuildReport report;
  ASSERT_TRUE(qlbase::buildTextbase(golden + "shelf.src", dir + "/shelf", report, errors)) << allErrors(errors);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir + "/big.src", std::ios::binary) << c.source;
    errors.clear();
    EXPECT_FALSE(qlbase::buildTextbase(dir + "/big.src", dir + "/shelf", report, errors));
    EXPECT_NE(allErrors(errors).find(c.report), std::string::npos) << allErrors(errors);
    for (const char* ext : {".qtb", ".ndx"}) EXPECT_TRUE(bytesOf(dir + "/shelf" + ext) == bytesOf(golden + "shelf" + ext)) << ext;
  }
}

}  // namespace
