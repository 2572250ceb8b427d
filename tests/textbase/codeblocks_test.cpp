/*
 * Checks how the text file of a CODE frame becomes a code block and when that block goes away. The
 * helpers build a frame record and a file of length-prefixed lines; the fixture test passes both
 * through a real textbase, where reading the frame loads the block and closing the textbase frees
 * it. The other test hands damaged line lists straight to the loader, which must refuse them and
 * leave nothing registered.
 */
#include "textbase/codeblocks.h"

#include "frames_setup.h"
#include "tests/support/fixture.h"
#include "textbase/framefile.h"

namespace {

// A frame record of a CODE frame whose text lives in fileName.
std::string codeRecord(const std::string& name, const std::string& fileName) {
  std::string r;
  // Thirteen fields, each led by a 0xFF byte. Position carries the meaning, so the empty ones must
  // stay: the file name is second and "Code" is fifth.
  for (const std::string& f : {name, fileName, std::string(), std::string(), std::string("Code"), std::string(),
                               std::string(), std::string(), std::string(), std::string(), std::string(), std::string(),
                               std::string()}) {
    r += "\xFF" + f;
  }
  return r;
}

// Lines as a file of stored strings.
std::string storedStrings(const std::vector<std::string>& lines) {
  std::string out;
  // The length goes into a single byte, so a line may hold at most 255 characters; an empty line
  // becomes one zero byte.
  for (const std::string& l : lines) out += static_cast<char>(l.size()) + l;
  return out;
}

// After the header, each entry has a line of four hexadecimal numbers, its data lines and an empty
// line that ends them. The first number reserves bytes behind the data: abc and de fill offsets 0
// to 4, three more are reserved, and xyz starts at 8, which makes 11 bytes.
const std::vector<std::string> codeLines = {
    "0007 0002 0010",       // code 7, two entries, extra size 16
    "     0003 0001 0002 0003", "abc", "de", "",
    "     0000 000A 000B 000C", "xyz", ""};

constexpr base::ModuleSet codeBlockModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists | base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modServer},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modCodeBlocks |
                        textbase::modHistory | textbase::modBases | textbase::modFrames},
};

class CodeBlocksTest : public FrameTest {
 protected:
  CodeBlocksTest() : FrameTest(codeBlockModules) {}
};

TEST_F(CodeBlocksTest, ACodeFrameIsLoadedIntoABlockAndFreedWithItsTextbase) {
  std::string path = createBase("code");
  // The record says prog.bin but the file on disk is PROG.BIN, so loading has to cope with the
  // difference in case.
  fixture::writeFileBytes(dir + "/PROG.BIN", storedStrings(codeLines));
  int32_t at = addFrame(codeRecord("Prog", "prog.bin"), {}, {});
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  int n = textbase::newFrameHandle();
  EXPECT_EQ(textbase::readFrame(entryAt(at), n), "CODE");
  const textbase::CodeBlock* b = textbase::findCodeBlock(tb, "PROG");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->code, 7);
  EXPECT_EQ(b->extraSize, 16);
  ASSERT_EQ(b->entries.size(), 2u);
  EXPECT_EQ(b->entries[0].numbers, (std::array<uint16_t, 4>{3, 1, 2, 3}));
  EXPECT_EQ(b->entries[0].dataOffset, 0);
  EXPECT_EQ(b->entries[0].dataLength, 5);
  EXPECT_EQ(b->entries[1].dataOffset, 8);  // five data bytes, then the three reserved
  EXPECT_EQ(b->entries[1].numbers[1], 0x0A);
  EXPECT_EQ(std::string(b->data.begin(), b->data.end()), std::string("abcde\0\0\0xyz", 11));
  // Reading the frame again replaces its block; the frame shows no text.
  textbase::readFrame(entryAt(at), n);
  EXPECT_EQ(textbase::codeBlockCount(), 1);
  textbase::closeFrameHandle(n);
  textbase::closeTextbase();
  EXPECT_EQ(textbase::codeBlockCount(), 0);
}

TEST(CodeBlocks, DamagedLayoutsGiveNoBlock) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", {}},
      {"short first line", {"0007 0001"}},
      {"not hexadecimal", {"00G7 0001 0000"}},
      {"entry line missing", {"0007 0001 0000"}},
      {"entry line short", {"0007 0001 0000", "     0001 0002"}},
      {"too many entries", {"0007 FFFF 0000"}},
      {"entry not hexadecimal", {"0007 0001 0000", "     0001 0002 000X 0004"}},
      {"reserving past the limit", {"0007 0011 0000"}},
  };
  // Seventeen entries that reserve 65,535 bytes each ask for more than the data limit.
  for (int i = 0; i < 17; ++i) {
    // The header's 0011 is 17 entries, 17 * 65,535 = 1,114,095 bytes reserved without any data.
    // The lines go to the last row, so that case must stay at the end of the table.
    cases[std::size(cases) - 1].lines.push_back("     FFFF 0000 0000 0000");
    cases[std::size(cases) - 1].lines.push_back("");
  }
  // No fixture starts the modules here, so the block table is set up and reset by hand.
  textbase::initCodeBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(textbase::loadCodeBlock(1, "X", c.lines));
  }
  EXPECT_EQ(textbase::codeBlockCount(), 0);
  textbase::resetCodeBlocks();
}

}  // namespace
