// Strings and characters: the character classes, trimming and case operations, and the
// field-record convention every structured short string of the system follows.
//
// A field record is a short string in one of two forms. In separator form its first
// character is the separator and every field is preceded by one separator ("|name|date").
// In word form it begins with a letter or digit and its fields are separated by blanks, as
// if a blank stood in front ("red green blue"). Field numbers start at 1. Every result that
// is a short string is cut to 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Sets the remembered separator to the blank. Nothing else to set up.
void initStrings();
// Back to the state before initStrings (tests only).
void resetStrings();

// Characters and case.

// True unless ch is a word character: a digit, a letter A-Z or a-z, '?', '@', '_' or a
// character from 128 to 254.
bool isDelimiter(char ch);
// True for the identifier characters: digits, letters A-Z and a-z, and the underscore.
bool isIdentChar(char ch);
// Upper-cases the letters a to z of s in place; nothing else changes.
void upperText(std::string& s);
// A copy of s with the letters a to z upper-cased (cut to 255).
std::string upperCopy(std::string_view s);

// Trimming, in place.
void trimBlanks(std::string& s);       // blanks at both ends
void trimRightBlanks(std::string& s);  // blanks at the end
void trimDelimiters(std::string& s);   // delimiter characters at both ends
// The 1-based position of the first character of s that is not a blank; 0 when s is empty
// or all blanks.
int firstNonBlank(std::string_view s);
// Trims delimiters from both ends of s, then removes the leading run of identifier
// characters from s and returns it.
std::string takeWord(std::string& s);

// Field records.

// The text of field n; empty for an empty record, n <= 0, or fewer than n fields.
std::string field(std::string_view record, int n);
// Replaces the text of field n by value. An empty record becomes value itself; a record
// with fewer than n fields (or n <= 0) is left as it was. The result is cut to 255.
void setField(std::string& record, int n, std::string_view value);
// 1 + the number of separators after the first character; 0 for an empty record.
int fieldCount(std::string_view record);
// A number from field n: dflt when the field is empty; for a field that starts with '~' or
// '^', the code of the first character of decodeKeys(field) (dflt when that is empty);
// otherwise the field as a decimal integer (optional sign), or dflt when it is not one.
int32_t fieldNumber(std::string_view record, int n, int32_t dflt);
// The number of the field whose whole text, or whose text after a ':', is name, compared
// without regard to case; whole texts are tried first. 0 when there is none.
int fieldIndex(std::string_view record, std::string_view name);
// The separators of record alone: a record with the same number of fields, all empty. A
// word-form record gives one blank per field.
std::string emptyRecord(std::string_view record);
// The separator of the last record worked with (the blank for word form).
char lastSeparator();

// Text pieces.
// The text before the first occurrence of sep; empty when sep does not occur.
std::string beforeText(std::string_view s, std::string_view sep);
// The text after the first occurrence of sep; empty when sep does not occur.
std::string afterText(std::string_view s, std::string_view sep);

// Numbers.
// The lowest `digits` hexadecimal digits of value, upper-case, most significant first.
std::string hexText(int32_t value, int digits);
int32_t minOf(int32_t a, int32_t b);
int32_t maxOf(int32_t a, int32_t b);
// max(lo, min(value, hi)).
int32_t clamp(int32_t value, int32_t lo, int32_t hi);
// hi when value < lo, lo when value > hi, else value: steps through a range and wraps.
int32_t cycle(int32_t value, int32_t lo, int32_t hi);

}  // namespace base
