/*
 * Checks the frame template and the records laid out by it: thirteen fields, each introduced by a
 * 0xFF byte. Field names are resolved to 1-based positions, and a record is read or changed by
 * finding the field at that position. The last test covers the wrap flag, which is kept as a word
 * inside the Misc field.
 */
#include "textbase/template.h"

#include <gtest/gtest.h>

#include "module_setup.h"

namespace {

using textbase::frameField;
using textbase::frameFieldNumber;

class TemplateTest : public ModuleTest {};

TEST_F(TemplateTest, TemplateHoldsTheThirteenSpecificationsInOrder) {
  const std::string expected =
      "\xFFs32:Frame Name\xFFs64:File Name\xFFs32:Background\xFFs32:Notes\xFF!s04:Frame Type"
      "\xFFs32:Owner Name\xFFs32:Security\xFFs32:Change Date\xFFs32:Change Time"
      "\xFF-s32:Button Name\xFF-s32:Home Name\xFF-s32:Password\xFF-s64:Misc";
  EXPECT_EQ(textbase::frameTemplate(), expected);
}

TEST_F(TemplateTest, FieldsAreFoundByNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"Frame Name", 1}, {"frame type", 5}, {"FILE NAME", 2},  {"Password", 12},
               {"misc", 13},      {"Frame", 0},      {"s32:Notes", 4}, {"", 0},
               {"Name", 0}};
  // A name must match whole: "Frame" and "Name" are only parts of field names and give 0, as does
  // the empty name. "s32:Notes" shows that a name with its format prefix is accepted too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frameFieldNumber(c.name), c.number);
  }
}

TEST_F(TemplateTest, RecordsAreReadAndWrittenByFieldName) {
  std::string record = textbase::emptyFrameRecord();
  EXPECT_EQ(record, std::string(13, '\xFF'));
  textbase::setFrameField(record, "Frame Type", "Text");
  textbase::setFrameField(record, "misc", "last");
  textbase::setFrameField(record, "No Such Field", "x");
  EXPECT_EQ(frameField(record, "frame type"), "Text");
  EXPECT_EQ(frameField(record, "Misc"), "last");
  // Frame Type is field 5, so "Text" follows the fifth 0xFF; eight more bytes lead to field 13,
  // Misc. The unknown field changed nothing.
  EXPECT_EQ(record, std::string(4, '\xFF') + "\xFFText" + std::string(8, '\xFF') + "last");
  EXPECT_EQ(frameField(record, "No Such Field"), "");
}

TEST_F(TemplateTest, AShortRecordReadsEmptyValuesForMissingFields) {
  // The literal is split because the "f" of "file" would otherwise be read as another digit of the
  // hex escape.
  std::string record = "\xFFHome\xFF" "file.txt";
  EXPECT_EQ(frameField(record, "Frame Name"), "Home");
  EXPECT_EQ(frameField(record, "File Name"), "file.txt");
  EXPECT_EQ(frameField(record, "Security"), "");
  // Security is field 7 and this record has only two, so the write is dropped and the record is
  // not extended.
  textbase::setFrameField(record, "Security", "Private");
  EXPECT_EQ(record, "\xFFHome\xFF" "file.txt");
}

TEST_F(TemplateTest, TheWrapFlagIsTheFirstWordOfMisc) {
  struct Case {
    const char* misc;
    bool flag;       // what the reader sees
    const char* set;  // the flag put in front
    bool taken;      // taken out again exactly (only the form that was put in)
  } cases[] = {
      {"", false, "Wrap", false},
      {"notes", false, "Wrap notes", false},
      {"Wrap", true, "Wrap", true},
      {"Wrap notes", true, "Wrap notes", true},
      {"  wrap", true, "  wrap", false},       // set by hand: kept as it is
      {"Wrap  notes", true, "Wrap  notes", false},
      {"Wrapped", false, "Wrap Wrapped", false},
      {"Wrap wrap", true, "Wrap wrap", false},  // taking one would leave the flag set
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.misc);
    std::string record = textbase::emptyFrameRecord();
    textbase::setFrameField(record, "Misc", c.misc);
    EXPECT_EQ(textbase::wrapFlag(record), c.flag);
    EXPECT_EQ(textbase::miscWithWrap(c.misc), c.set);
    std::string misc = c.misc;
    // takeWrap edits its argument, so it works on a copy and the case text stays available for
    // comparison.
    EXPECT_EQ(textbase::takeWrap(misc), c.taken);
    if (c.taken) {
      // Where the flag was taken, putting it back must restore the exact text, as with "Wrap
      // notes".
      EXPECT_EQ(textbase::miscWithWrap(misc), c.misc);
    }
  }
}

}  // namespace
