// Frame field template: the thirteen named fields every frame record carries, in a fixed order.
//
// A frame record is a field record whose separator is 0xFF; field i of the template is the text
// after the i-th separator of the record. Fields are looked up by name, ignoring case; a name
// that is no field of the template gives field number 0, and reading or writing field 0 does
// nothing, so a mistyped name can never touch another field.
#pragma once

#include <string>
#include <string_view>

namespace textbase {

// The separator of the template and of every frame record.
inline constexpr char recordSeparator = '\xFF';

// Number of fields in the template.
inline constexpr int frameFieldCount = 13;

// Sets the template string (called once at start-up).
void initTemplate();

// Back to the state before initTemplate (tests).
void resetTemplate();

// The template: 0xFF followed by the thirteen specifications, each after a 0xFF, no trailing
// separator ("s32:Frame Name", ..., "-s64:Misc").
const std::string& frameTemplate();

// The number (1 to 13) of the field called name, compared without regard to case; 0 when the
// template has no such field.
int frameFieldNumber(std::string_view name);

// The value of the field called name in record; empty for an unknown name or a record with
// fewer fields.
std::string frameField(std::string_view record, std::string_view name);

// Replaces the value of the field called name in record; nothing for an unknown name or a
// record with fewer fields. The record is kept to 255 characters.
void setFrameField(std::string& record, std::string_view name, std::string_view value);

// A record of thirteen empty fields (thirteen separators), as a new frame starts with.
std::string emptyFrameRecord();

// A frame's Wrap flag is kept in its record, where it survives saving and dumping: the first
// word of the Misc field is "Wrap" (in any case). The reader then reflows the frame's
// paragraphs to the window's width as the cursor moves through them.
inline constexpr std::string_view wrapWord = "Wrap";
// True when the record's Wrap flag is set.
bool wrapFlag(std::string_view record);
// A Misc value with the Wrap flag set: "Wrap" in front of what misc holds (misc itself when
// its first word is the flag already).
std::string miscWithWrap(std::string_view misc);
// Takes the flag that miscWithWrap put in front of misc out again; false, misc unchanged,
// when misc does not have that form (so that putting it back gives misc exactly).
bool takeWrap(std::string& misc);

}  // namespace textbase
