// qlbase on real files: build, dump, check, compact and info, with the frames read back through
// the frame manager as the reader reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "base/files.h"
#include "base/hooks.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "qlbase/build.h"
#include "qlbase/stored.h"
#include "qlbase/tool.h"
#include "store/hashindex.h"
#include "store/modules.h"
#include "store/protocol.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "tests/support/fixture.h"
#include "textbase/bases.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace {

// What the tools run on, and the frame manager, to read what they write as the reader does.
constexpr base::ModuleSet toolAndReaderModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                        base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modHash | store::modServer},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory |
                        textbase::modBases | textbase::modFrames},
};

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    base::startModules(toolAndReaderModules);
    dir = fixture::tempDir();
  }
  void TearDown() override {
    while (textbase::topTextbase() != 0) textbase::closeTextbase();
    base::stopModules(toolAndReaderModules);
    std::error_code failed;
    std::filesystem::remove_all(dir, failed);
    EXPECT_FALSE(failed) << dir << ": " << failed.message();
  }

  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  bool build(const std::string& source, const std::string& name, std::vector<qlbase::Diagnostic>& errors) {
    qlbase::BuildReport report;
    return qlbase::buildTextbase(write(name + ".src", source), dir + "/" + name, report, errors);
  }

  // The frame names findFrames puts into the find list, in order.
  std::vector<std::string> found(int kind, const std::string& key) {
    textbase::newFindList();
    textbase::findFrames(textbase::activeTextbase(), kind, key);
    std::vector<std::string> names;
    base::pushList();
    base::activeList(textbase::findList());
    for (base::headLine(); base::aCurrentLine(); base::nextLine()) {
      textbase::FindEntry e;
      textbase::decodeFindEntry(base::lineText(), e);
      int h = textbase::newFrameHandle();
      textbase::readFrame(e, h);
      names.push_back(textbase::frameField(textbase::frameHandle(h).record, "Frame Name"));
      textbase::closeFrameHandle(h);
      if (!base::aNextLine()) break;
    }
    base::popList();
    return names;
  }

  std::string dir;
};

std::string allErrors(const std::vector<qlbase::Diagnostic>& errors) {
  std::string text;
  for (const auto& d : errors) text += qlbase::formatDiagnostic(d) + "\n";
  return text;
}

const char* const guideSource =
    "#O Tester\n#MARKUP ON\n#F Start\n\nContents: [[first page->One]] and [[second->Two]].\n"
    "A [[word of note#5]] here.\n"
    "#F One\n\nPage one, about [[apples|FRUIT]].\n[[deeper->Three]]\n#REF orchard\n"
    "#F Two\n\nPage two.\n#SET Background = Back\n#SET Notes = a note\n#SET Misc = kept\n#WRAP\n"
    "#F Three\n\nThe third page.\n#H 1 1 0 3 20 RECT\n#T #WRAP is text here\n"
    "#F Back\n\n«\n                    »\n";

TEST_F(ToolTest, ButtonsAndHomewardResolveThroughTheFrameManager) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build(guideSource, "guide", errors)) << allErrors(errors);
  ASSERT_EQ(textbase::openTextbase(dir + "/guide"), 0);

  // Follow: "T" + the frame's Button Name + the button's id.
  EXPECT_EQ(found(textbase::keyButton, std::string(1, '\0') + '\x01'), (std::vector<std::string>{"One"}));
  EXPECT_EQ(found(textbase::keyButton, std::string(1, '\0') + '\x02'), (std::vector<std::string>{"Two"}));
  EXPECT_EQ(found(textbase::keyButton, std::string("\0\x01\x01", 3)), (std::vector<std::string>{"Three"}));

  // Homeward from Three: its Button Name less the last character names One.
  textbase::newFindList();
  textbase::findFrames(textbase::activeTextbase(), textbase::keyFrame, "Three");
  textbase::FindEntry e;
  ASSERT_TRUE(textbase::currentFindEntry(e));
  int h = textbase::newFrameHandle();
  textbase::readFrame(e, h);
  std::string bn = textbase::frameField(textbase::frameHandle(h).record, "Button Name");
  textbase::closeFrameHandle(h);
  EXPECT_EQ(found(textbase::keyButton, bn.substr(0, bn.size() - 1)), (std::vector<std::string>{"One"}));

  // A frame no button leads to goes home to the start frame: Home Name is the byte 0.
  textbase::newFindList();
  textbase::findFrames(textbase::activeTextbase(), textbase::keyFrame, "Back");
  ASSERT_TRUE(textbase::currentFindEntry(e));
  h = textbase::newFrameHandle();
  textbase::readFrame(e, h);
  EXPECT_EQ(textbase::frameField(textbase::frameHandle(h).record, "Home Name"), std::string(1, '\0'));
  EXPECT_EQ(textbase::frameHandle(h).address.offset, e.address.offset);
  textbase::closeFrameHandle(h);

  // References, #REF words, the text hilite's key and frame names.
  EXPECT_EQ(found(textbase::keyReference, "fruit"), (std::vector<std::string>{"One"}));
  EXPECT_EQ(found(textbase::keyReference, "Orchard"), (std::vector<std::string>{"One"}));
  EXPECT_EQ(found(textbase::keyAsGiven, "Hilite 5"), (std::vector<std::string>{"Start"}));
  EXPECT_EQ(found(textbase::keyFrame, "two"), (std::vector<std::string>{"Two"}));
}

// Each field of a frame's record holds the last value given for it: the builder's own, then
// the defaults, then the frame's #SET lines, then #WRAP on Misc; values that pass 255
// characters together before a later #SET shortens one still land whole.
TEST_F(ToolTest, EachFieldOfARecordHoldsTheLastValueGivenForIt) {
  const std::string as(105, 'a'), bs(105, 'b');
  struct Case {
    std::string source;
    std::vector<std::pair<const char*, std::string>> fields;
  };
  const Case cases[] = {
      {"#O Owl\n#DEFAULT Notes = first\n#F F\n#SET Notes = second\nx\n",
       {{"Notes", "second"}, {"Owner Name", "Owl"}, {"Security", "Public"}, {"Frame Type", "Text"}, {"Misc", ""}}},
      {"#O Owl\n#F F\n#SET Owner Name = Other\n#SET Security = Private\nx\n",
       {{"Owner Name", "Other"}, {"Security", "Private"}, {"Frame Name", "F"}}},
      {"#DEFAULT Misc = alpha beta\n#F F\n#WRAP\nx\n", {{"Misc", "Wrap alpha beta"}}},
      {"#F F\n#SET Misc = Wrap already\n#WRAP\nx\n", {{"Misc", "Wrap already"}}},
      {"#F F\n#WRAP\nx\n", {{"Misc", "Wrap"}}},
      {"#F F\n#SET Misc = " + as + "\n#SET Background = " + bs + "\n#SET Misc = short\nx\n",
       {{"Background", bs}, {"Misc", "short"}}},
  };
  for (const Case& c : cases) {
    std::vector<qlbase::SourceFrame> frames;
    std::vector<qlbase::Diagnostic> errors;
    const qlbase::SourceReader read = [&c](const std::string&, std::string& bytes) {
      bytes = c.source;
      return true;
    };
    ASSERT_TRUE(qlbase::parseSource("f.src", read, frames, errors)) << c.source << allErrors(errors);
    std::vector<qlbase::FrameNaming> naming;
    ASSERT_TRUE(qlbase::nameFrames(frames, naming, errors)) << c.source << allErrors(errors);
    std::string record;
    ASSERT_TRUE(qlbase::frameRecord(frames[0], naming[0], record, errors)) << c.source << allErrors(errors);
    EXPECT_EQ(base::fieldCount(record), textbase::frameFieldCount) << c.source;
    for (const auto& [name, value] : c.fields) EXPECT_EQ(textbase::frameField(record, name), value) << c.source << name;
  }
}

// The byte FF separates a record's fields, so a value holding it is refused at its line:
// the fields after it would have moved (a #SETHEX of FF, a no-break space in the frame set).
TEST_F(ToolTest, AFieldValueHoldingTheRecordSeparatorIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"#F F\n#SETHEX Misc = 41 FF 42\nx\n", "f.src:2: the value of Misc holds the byte FF"},
      {"#F F\n#SET Notes = a\xC2\xA0" "b\nx\n", "f.src:2: the value of Notes holds the byte FF"},
      {"#O A\xC2\xA0" "B\n#F F\nx\n", "f.src:2: the name or owner of frame F holds the byte FF"},
  };
  for (const auto& [source, message] : cases) {
    std::vector<qlbase::SourceFrame> frames;
    std::vector<qlbase::Diagnostic> errors;
    const qlbase::SourceReader read = [&source](const std::string&, std::string& bytes) {
      bytes = source;
      return true;
    };
    ASSERT_TRUE(qlbase::parseSource("f.src", read, frames, errors)) << source << allErrors(errors);
    std::vector<qlbase::FrameNaming> naming;
    ASSERT_TRUE(qlbase::nameFrames(frames, naming, errors)) << source << allErrors(errors);
    std::string record;
    EXPECT_FALSE(qlbase::frameRecord(frames[0], naming[0], record, errors)) << source;
    EXPECT_NE(allErrors(errors).find(message), std::string::npos) << allErrors(errors);
  }
}

TEST_F(ToolTest, QuilmixShapedSourceBuilds) {
  write("cat.inc",
        "#O Ann\n#F Red_Apple\n\n[]\nTitle:   Red Apple\nKeywords: fruit\n#R 1 0 0 0 FRUIT\n"
        "#F red_apple-2\n\n[]\nTitle:   red apple\n#R 1 0 0 0 FRUIT\n");
  std::string stl = "#O Ann\n#F Contents\n\n" + std::string("HELP") + std::string(36, ' ') + "INDEX\n\n#IN cat.inc\n";
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build(stl, "cat", errors)) << allErrors(errors);
  ASSERT_EQ(textbase::openTextbase(dir + "/cat"), 0);
  EXPECT_EQ(found(textbase::keyReference, "FRUIT"), (std::vector<std::string>{"Red_Apple", "red_apple-2"}));
  EXPECT_EQ(found(textbase::keyFrame, "red_apple-2"), (std::vector<std::string>{"red_apple-2"}));
  std::vector<qlbase::Diagnostic> problems;
  EXPECT_EQ(qlbase::checkCommand(dir + "/cat", problems), 0) << allErrors(problems);
}

TEST_F(ToolTest, QuilmixCatalogIsFoundByKeywordAndByName) {
  write("films.txt",
        "[video]\nTitle:   Rock & Roll!\nKeywords: music, dance; x\n  history\n\nA film about it.\n"
        "[video]\nTitle:   Night Train\nKeywords: railway music\n\n[audio]\nTitle:   Not This\n\n");
  std::string command = "cd '" + dir + "' && '" QUILLON_BIN_DIR "/quilmix' films.txt shelf Ann video > console.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<qlbase::Diagnostic> errors;
  qlbase::BuildReport report;
  ASSERT_TRUE(qlbase::buildTextbase(dir + "/SHELF.stl", dir + "/shelf", report, errors)) << allErrors(errors);
  ASSERT_EQ(textbase::openTextbase(dir + "/shelf"), 0);
  EXPECT_EQ(found(textbase::keyReference, "music"), (std::vector<std::string>{"Rock_Roll", "Night_Train"}));
  EXPECT_EQ(found(textbase::keyReference, "History"), (std::vector<std::string>{"Rock_Roll"}));
  EXPECT_EQ(found(textbase::keyReference, "x"), (std::vector<std::string>{}));
  EXPECT_EQ(found(textbase::keyFrame, "Night_Train"), (std::vector<std::string>{"Night_Train"}));
  EXPECT_EQ(found(textbase::keyFrame, "Not_This"), (std::vector<std::string>{}));
  // The contents frame comes first: the reader starts there.
  textbase::newFindList();
  textbase::findFrames(textbase::activeTextbase(), textbase::keyFrame, "VIDEO");
  textbase::FindEntry e;
  ASSERT_TRUE(textbase::currentFindEntry(e));
  EXPECT_EQ(e.address.offset, 32);
}

TEST_F(ToolTest, DumpBuildsBackToTheSameFiles) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build(guideSource, "a", errors)) << allErrors(errors);
  std::string dump;
  ASSERT_TRUE(qlbase::dumpText(dir + "/a", dump, errors)) << allErrors(errors);
  // The Wrap flag comes back as the directive, text that looks like it as text.
  EXPECT_NE(dump.find("#SET Misc = kept\n#WRAP\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("#T #WRAP is text here\n"), std::string::npos) << dump;
  write("b.src", dump);
  qlbase::BuildReport report;
  ASSERT_TRUE(qlbase::buildTextbase(dir + "/b.src", dir + "/b", report, errors)) << allErrors(errors) << dump;
  for (const char* ext : {".qtb", ".ndx"}) {
    SCOPED_TRACE(ext);
    std::ifstream a(dir + "/a" + ext, std::ios::binary), b(dir + "/b" + ext, std::ios::binary);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str());
  }
}

TEST_F(ToolTest, FailedBuildLeavesTheOldTextbase) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build("#F Old\n\nold text\n", "kept", errors));
  std::string before;
  ASSERT_TRUE(qlbase::readSourceFile(dir + "/kept.qtb", before));
  // A source error, then a write that fails half-way: neither touches the old files.
  EXPECT_FALSE(build("#F New\n\n#B 1 1 0 1 Nowhere\nx\n", "kept", errors));
  platform::setFault(platform::FaultOp::write, 3, ENOSPC, true);
  EXPECT_FALSE(build("#F New\n\nnew text\nmore\n", "kept", errors));
  platform::clearFaults();
  std::string after;
  ASSERT_TRUE(qlbase::readSourceFile(dir + "/kept.qtb", after));
  EXPECT_EQ(before, after);
  EXPECT_FALSE(base::fileExists(dir + "/kept~.qtb"));
  EXPECT_FALSE(base::fileExists(dir + "/kept~.ndx"));
}

// The build reads its source twice; a file that is not the file the first reading found, or
// that cannot be read to its end, is refused with the reason, never read as something else.
TEST_F(ToolTest, ASourceReadAgainMustBeTheFileItWas) {
  const std::string path = write("s.src", "#F A\n\nfirst\n");
  qlbase::SourceIdentities seen;
  std::string bytes, problem;
  const std::function<void(std::string_view)> take = [&bytes](std::string_view piece) { bytes += piece; };
  ASSERT_TRUE(qlbase::readSourcePieces(path, take, problem, seen)) << problem;
  ASSERT_TRUE(qlbase::readSourcePieces(path, take, problem, seen)) << problem;
  EXPECT_EQ(bytes, "#F A\n\nfirst\n#F A\n\nfirst\n");
  write("s.src", "#F A\n\nsecond, longer\n");
  EXPECT_FALSE(qlbase::readSourcePieces(path, take, problem, seen));
  EXPECT_EQ(problem, "it changed while it was being built");

  qlbase::SourceIdentities fresh;
  problem.clear();
  platform::setFault(platform::FaultOp::read, 1, EIO, false);
  EXPECT_FALSE(qlbase::readSourcePieces(path, take, problem, fresh));
  platform::clearFaults();
  EXPECT_FALSE(problem.empty());
}

// An include of anything but an ordinary file is refused at its line (a pipe would hold the
// build up, /dev/zero would include nothing and look like success), and the old textbase stays.
TEST_F(ToolTest, IncludesOfWhatIsNotARegularFileAreRefused) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build("#F Old\n\nold text\n", "inc", errors)) << allErrors(errors);
  std::string before = fixture::fileBytes(dir + "/inc.qtb");
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  struct Case {
    const char* include;
    std::string message;
  } cases[] = {
      {"pipe", "inc.src:3: cannot read " + dir + "/pipe (not a regular file)"},
      {"/dev/zero", "inc.src:3: cannot read /dev/zero (not a regular file)"},
      {".", "inc.src:3: cannot read " + dir + "/. (not a regular file)"},
      {"missing", "inc.src:3: cannot read " + dir + "/missing (no such file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    errors.clear();
    EXPECT_FALSE(build("#F New\n\n#IN " + std::string(c.include) + "\n", "inc", errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(qlbase::formatDiagnostic(errors[0]), dir + "/" + c.message);
    EXPECT_EQ(fixture::fileBytes(dir + "/inc.qtb"), before);
  }
}

// Damage done to a copy of a sound textbase, and a word the report must contain.
struct Damage {
  const char* what;
  const char* file;   // ".qtb" or ".ndx"
  long offset;        // where to write (negative: from the end)
  std::string bytes;  // what to write there
  std::string report; // a part of what check reports
};

TEST_F(ToolTest, CheckFindsEachKindOfDamage) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build(guideSource, "sound", errors)) << allErrors(errors);
  std::vector<qlbase::Diagnostic> problems;
  ASSERT_EQ(qlbase::checkCommand(dir + "/sound", problems), 0) << allErrors(problems);

  qlbase::StoredTextbase tb;
  ASSERT_TRUE(qlbase::readStoredTextbase(dir + "/sound", tb));
  const qlbase::IndexEntry* fKey = nullptr;
  const qlbase::IndexEntry* tKey = nullptr;
  const qlbase::IndexEntry* rKey = nullptr;
  const qlbase::IndexEntry* xKey = nullptr;  // the XRef FRUIT, mark 1 of One (mark 2 a button)
  const qlbase::IndexEntry* hKey = nullptr;  // the hilite of colour 5, mark 3 of Start
  for (const auto& e : tb.entries) {
    if (e.key[0] == 'F' && e.offset == 32) fKey = &e;
    if (e.key[0] == 'T' && e.offset != 32 && tKey == nullptr) tKey = &e;
    if (e.key.rfind("RORCHARD", 0) == 0) rKey = &e;
    if (e.key.rfind("RFRUIT", 0) == 0) xKey = &e;
    if (e.key.rfind("HILITE5", 0) == 0) hKey = &e;
  }
  ASSERT_TRUE(fKey && tKey && rKey && xKey && hKey);
  ASSERT_EQ(xKey->qualifier, 1);
  ASSERT_EQ(hKey->qualifier, 3);
  auto entryAt = [](const qlbase::IndexEntry* e) { return static_cast<long>(e->bucket) * 949 + 9 + (e->entry - 1) * 47; };
  const qlbase::StoredFrame& first = tb.frames.at(32);
  const int32_t second = std::next(tb.frames.begin())->first;
  auto le32 = [](int32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
                       static_cast<char>((v >> 24) & 0xFF)};
  };
  Damage damages[] = {
      // Runs that a frame's header alone does not show to be wrong.
      {"text run in the file header", ".qtb", 32 + 11, le32(5), "text run starts at offset 5, inside the file header"},
      {"record in the file header", ".qtb", 32 + 7, le32(16), "record line starts at offset 16, inside the file header"},
      {"text run over a header", ".qtb", 32 + 11, le32(second), "covers the header of the frame at " + std::to_string(second)},
      {"shredded length byte", ".qtb", first.textPos, "\x01", "inside a stored string"},
      {"version", ".qtb", 5, "2", "version line"},
      {"counters", ".qtb", 17, "x", "counters line"},
      {"header length", ".qtb", 32, "\x0f", "no frame header"},
      {"record outside", ".qtb", 32 + 7, std::string("\xff\xff\xff\x7f", 4), "no record line"},
      {"mark line count", ".qtb", first.markPos, "\x05", "count byte"},
      {"table size", ".ndx", 0, std::string("\0\0\0\0", 4), "table size"},
      {"loop", ".ndx", 4, std::string("\0\0\0\0", 4), "chain"},
      {"key value", ".ndx", entryAt(rKey) + 41, std::string("\x10\x00\x00\x00", 4), "no frame header"},
      {"F name", ".ndx", entryAt(fKey) + 2, "Z", "Frame Name"},
      {"T name", ".ndx", entryAt(tKey) + 1 + 2, "\x07", "Button Name"},
      {"suffix gap", ".ndx", entryAt(rKey) + 1 + 11, "1", "gap"},
      // Values that name a mark that is not theirs: the mark numbers moved under them.
      {"XRef value past the marks", ".ndx", entryAt(xKey) + 45, "\x09", "names mark 9 of a frame with 2 marks"},
      {"XRef value on a button", ".ndx", entryAt(xKey) + 45, "\x02", "names mark 2 of frame One, which is a button, not an XRef"},
      {"hilite value on a button", ".ndx", entryAt(hKey) + 45, "\x01", "names mark 1 of frame Start, which is a button, not a hilite"},
      {"hilite value of another colour", ".ndx", entryAt(hKey) + 1 + 6, "7", "names mark 3 of frame Start, a hilite of colour 5"},
      {"two values for one mark", ".ndx", entryAt(rKey) + 45, "\x01", "which key RFRUIT0000 names too"},
      {"value held back", ".ndx", entryAt(xKey) + 45, std::string("\xfe\xff", 2), "held back (-2)"},
      {"XRef without its value", ".ndx", entryAt(xKey) + 45, std::string("\0", 1), "XRef mark 1 has no reference key"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    for (const char* ext : {".qtb", ".ndx"}) {
      std::error_code failed;
      std::filesystem::copy_file(dir + "/sound" + ext, dir + "/hurt" + ext,
                                 std::filesystem::copy_options::overwrite_existing, failed);
      ASSERT_FALSE(failed) << failed.message();
    }
    {
      std::fstream f(dir + "/hurt" + d.file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(d.offset);
      f.write(d.bytes.data(), static_cast<std::streamsize>(d.bytes.size()));
    }
    problems.clear();
    EXPECT_EQ(qlbase::checkCommand(dir + "/hurt", problems), 1);
    std::string text = allErrors(problems);
    EXPECT_NE(text.find(d.report), std::string::npos) << text;
  }
}

TEST_F(ToolTest, CompactKeepsEveryFrameAndKey) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build(guideSource, "c", errors)) << allErrors(errors);
  std::string before;
  ASSERT_TRUE(qlbase::dumpText(dir + "/c", before, errors));

  // Saving a frame again leaves its old lines as dead space.
  int slot = fixture::openTextbase(dir + "/c");
  ASSERT_GT(slot, 0);
  fixture::FrameRead old = fixture::readFrame(slot, 32);
  fixture::FrameSpec frame{old.record, old.marks, old.text, {}, static_cast<uint8_t>(old.buttonCount)};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(fixture::saveFrame(slot, frame, 32), 32);
  fixture::closeTextbase(slot);
  qlbase::StoredTextbase fat;
  ASSERT_TRUE(qlbase::readStoredTextbase(dir + "/c", fat));

  errors.clear();
  ASSERT_EQ(qlbase::compactCommand(dir + "/c", errors), 0) << allErrors(errors);
  qlbase::StoredTextbase slim;
  ASSERT_TRUE(qlbase::readStoredTextbase(dir + "/c", slim));
  EXPECT_LT(slim.qtbSize, fat.qtbSize);
  EXPECT_EQ(slim.entries.size(), fat.entries.size());
  std::string after;
  ASSERT_TRUE(qlbase::dumpText(dir + "/c", after, errors));
  EXPECT_EQ(before, after);
  std::vector<qlbase::Diagnostic> problems;
  EXPECT_EQ(qlbase::checkCommand(dir + "/c", problems), 0) << allErrors(problems);
}

// Another program holding the frame file's lock (a reader in the middle of a save, which may
// be asking whether to save) is waited for by either tool, about 5.5 s; held longer, the tool
// is refused, says why, and leaves the textbase as it was.
TEST_F(ToolTest, BuildAndCompactWaitForAReadersSaveThenRefuse) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build(guideSource, "w", errors)) << allErrors(errors);
  struct Case {
    const char* what;
    bool compact;
    int holdMillis;
    bool done;
  };
  const Case cases[] = {
      {"compact, lock given back after 300 ms", true, 300, true},
      {"build, lock given back after 300 ms", false, 300, true},
      {"compact, lock held on", true, 30000, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string before = fixture::fileBytes(dir + "/w.qtb");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      int h = base::openFile(dir + "/w.qtb");
      char c = base::lockRegion(h, 0, 0) ? 'x' : 'n';
      if (::write(ready[1], &c, 1) != 1) _exit(3);
      usleep(static_cast<useconds_t>(k.holdMillis) * 1000);
      _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'x');  // the child holds the lock
    close(ready[0]);
    close(ready[1]);
    errors.clear();
    int status = 0;
    testing::internal::CaptureStdout();
    if (k.compact) {
      status = qlbase::compactCommand(dir + "/w", errors);
    } else {
      qlbase::BuildReport report;
      status = qlbase::buildTextbase(dir + "/w.src", dir + "/w", report, errors) ? 0 : 1;
    }
    testing::internal::GetCapturedStdout();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (k.done) {
      EXPECT_EQ(status, 0) << allErrors(errors);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_NE(allErrors(errors).find("another program is using " + dir + "/w (it holds a lock); not compacted"),
                std::string::npos)
          << allErrors(errors);
      EXPECT_EQ(fixture::fileBytes(dir + "/w.qtb"), before);
    }
  }
  std::vector<qlbase::Diagnostic> problems;
  EXPECT_EQ(qlbase::checkCommand(dir + "/w", problems), 0) << allErrors(problems);
}

// While a tool holds the textbase (from before it writes until its new files are in place)
// a reader's lookups go on in the files the reader has open, which the tool never writes;
// an index key the reader writes waits for the tool, saying so, and then goes in.
std::vector<std::string> toolWaits;  // what the frame manager's waiting hook was given
void noteToolWait(std::string_view message) { toolWaits.emplace_back(message); }

TEST_F(ToolTest, LookupsGoOnWhileAToolHoldsTheTextbaseAndKeysWaitForIt) {
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(build(guideSource, "l", errors)) << allErrors(errors);
  constexpr int holdMillis = 1500;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t tool = fork();
  if (tool == 0) {
    int h = base::openFile(dir + "/l.qtb");
    std::vector<qlbase::Diagnostic> refused;
    char c = h >= 0 && qlbase::waitForFrameLock(h, dir + "/l", "not built", refused) ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) _exit(3);
    usleep(holdMillis * 1000);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(textbase::openTextbase(dir + "/l"), 0);
  const int64_t start = platform::monotonicMillis();
  EXPECT_EQ(found(textbase::keyReference, "FRUIT"), (std::vector<std::string>{"One"}));
  EXPECT_EQ(found(textbase::keyFrame, "Two"), (std::vector<std::string>{"Two"}));
  EXPECT_LT(platform::monotonicMillis() - start, holdMillis / 2) << "the lookups waited for the tool";

  textbase::newFindList();
  textbase::findFrames(textbase::activeTextbase(), textbase::keyFrame, "One");
  textbase::FindEntry e;
  ASSERT_TRUE(textbase::currentFindEntry(e));
  int n = textbase::newFrameHandle();
  textbase::readFrame(e, n);
  toolWaits.clear();
  base::UiHooks hooks;
  hooks.waiting = noteToolWait;
  base::setUiHooks(hooks);
  textbase::addFrameKey(textbase::keyReference, "plum", 0);
  base::setUiHooks(base::UiHooks{});
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(toolWaits, (std::vector<std::string>{"Waiting for another program to finish with l", ""}));
  textbase::closeFrameHandle(n);
  waitpid(tool, nullptr, 0);
  EXPECT_EQ(found(textbase::keyReference, "plum"), (std::vector<std::string>{"One"}));
}

}  // namespace
