// Settings and access: the settings list the reader consults for its preferences, the user's
// login, and the decision whether the user may read a frame.
//
// The settings list is a line list of "|key|value" lines; keys are found without regard to
// case and values are given back upper-cased. The login is the user name and the password
// entered at start (each up to 64 characters, both empty until set). The password is kept
// only here and in the records of new frames: it is never written to a log, an error
// message or standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textbase {

// Readability of a frame for the logged-in user.
inline constexpr int accessReadable = 0;
inline constexpr int accessBrowseOnly = 1;
inline constexpr int accessRefused = 2;

// Creates the empty settings list and clears the login (the line lists are set up first).
void initSettings();

// Back to the state before initSettings (tests): removes the settings list.
void resetSettings();

// The handle of the settings list; the preferences loader appends its "|key|value" lines.
int16_t settingsList();

// The value of the first line whose key equals key (ignoring case), upper-cased; empty when
// the key is empty or absent.
std::string getSetting(std::string_view key);

// Replaces the line of an existing key by "|" key "|" value; a key that is not present is
// not added, an empty key does nothing.
void setSetting(std::string_view key, std::string_view value);

// Sets the user name and login password (each cut to 64 characters).
void setLogin(std::string_view name, std::string_view password);
const std::string& userName();
const std::string& loginPassword();

// True when the record's "Password" field equals the login password, ignoring case.
bool passwordMatches(std::string_view record);

// accessReadable, accessBrowseOnly or accessRefused for the frame record: "PRIVATE" frames
// are refused without the matching password, "BROWSE" frames are browse-only without it,
// every other security value is readable.
int frameAccess(std::string_view record);

// True when the record's "Security" field says "PRIVATE" (blanks around it and case do not
// count), whoever is logged in: such a frame's text never leaves the textbase for another
// file (the full-text index keeps only its name).
bool privateFrame(std::string_view record);
// The same for the value of a record's "Security" field.
bool privateSecurity(std::string_view security);

}  // namespace textbase
