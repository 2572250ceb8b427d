// Login and notices: asking the user for a name and a password, the notice box used before and
// after the screen is set up, and the questions, notices and waits that the modules below the
// dialogs leave to them (the reader installs them as its user interface hooks).
//
// The password is read into an invisible entry (asterisks only) and handed straight to the
// settings module; it is never shown, logged or written to standard output.
#pragma once

#include <string_view>

namespace dialogs {

// The screen is not set up yet: notices go to standard output.
void initLogin();
// Back to the state before initLogin (tests).
void resetLogin();

// Tells the notices that the screen is (or is no longer) set up.
void setScreenReady(bool ready);
bool screenReady();

// Asks for the user name and, when the setting passWord is "YES" and a name was given, the
// password; both go to the settings module's login. Does nothing when a user name is already
// present.
void login();

// Shows message: in a "|Continue" box once the screen is set up, before that as the line
// "*** " + message on standard output.
void notify(std::string_view message);

// A Yes/No question in a box: true for "Yes".
bool askQuestion(std::string_view question);

// Shows message, what the program is waiting for, in a small centred box that stays on the
// screen without waiting for a key, until the next call (an empty message only takes the box
// away); before the screen is set up, as the line "*** " + message on standard output.
void waitNotice(std::string_view message);

}  // namespace dialogs
