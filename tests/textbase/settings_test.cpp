/*
 * Checks how settings are looked up and replaced, what access a login gets to a frame, and how an
 * overlong login is cut. The settings tests put raw "|key|value" lines into the settings list and
 * go through getSetting and setSetting. The access tests build a frame record in memory and judge
 * it against the login stored by setLogin, so setLogin has to run before frameAccess or
 * passwordMatches.
 */
#include "textbase/settings.h"

#include <gtest/gtest.h>

#include "module_setup.h"

namespace {

class SettingsTest : public ModuleTest {
 protected:
  void addLine(const std::string& line) {
    base::pushList();
    base::activeList(textbase::settingsList());
    base::tailLine();
    base::newLine(line);
    base::popList();
  }
  std::string frame(const std::string& security, const std::string& password) {
    std::string record = textbase::emptyFrameRecord();
    textbase::setFrameField(record, "Security", security);
    textbase::setFrameField(record, "Password", password);
    return record;
  }
};

TEST_F(SettingsTest, KeysAreFoundInAnyCaseAndValuesComeBackUpperCased) {
  addLine("|Background|Backdrop");
  addLine("|passWord|yes");
  addLine("|background|second");
  // The key is in the list twice in different case; the earlier line wins, so "second" is not
  // returned.
  EXPECT_EQ(textbase::getSetting("BACKGROUND"), "BACKDROP");
  EXPECT_EQ(textbase::getSetting("password"), "YES");
  EXPECT_EQ(textbase::getSetting("absent"), "");
  EXPECT_EQ(textbase::getSetting(""), "");
}

TEST_F(SettingsTest, SetSettingReplacesButNeverAdds) {
  addLine("|loadList|guide");
  base::activeList(textbase::settingsList());
  textbase::setSetting("LOADLIST", "");
  textbase::setSetting("other", "x");
  textbase::setSetting("", "x");
  base::headLine();
  // getSetting answers "" for an emptied key and an absent one alike, so the line count and text
  // show that the entry stayed and that "other" and "" added nothing.
  EXPECT_EQ(base::nrLines(), 1);
  EXPECT_EQ(base::lineText(), "|LOADLIST|");
  EXPECT_EQ(textbase::getSetting("loadlist"), "");
}

TEST_F(SettingsTest, FrameAccessBySecurityAndPassword) {
  struct Case {
    const char* security;
    const char* framePassword;
    const char* login;
    int access;
  } cases[] = {
      {"Private", "SECRET", "secret", textbase::accessReadable},
      {"PRIVATE", "secret", "Secret", textbase::accessReadable},
      {"private", "SECRET", "wrong", textbase::accessRefused},
      {" Private ", "SECRET", "", textbase::accessRefused},
      {"PRIVATE", "", "", textbase::accessReadable},
      {"Browse", "SECRET", "", textbase::accessBrowseOnly},
      {"BROWSE", "SECRET", "secret", textbase::accessReadable},
      {"Public", "SECRET", "", textbase::accessReadable},
      {"", "", "anything", textbase::accessReadable},
  };
  // A wrong password refuses a Private frame but leaves a Browse frame at browse-only. Blanks
  // around the security word do not matter, and an empty frame password is matched by an empty
  // login.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.security << "/" << c.framePassword << "/" << c.login);
    textbase::setLogin("reader", c.login);
    EXPECT_EQ(textbase::frameAccess(frame(c.security, c.framePassword)), c.access);
  }
}

TEST_F(SettingsTest, LoginIsKeptToSixtyFourCharacters) {
  textbase::setLogin(std::string(70, 'n'), std::string(80, 'p'));
  EXPECT_EQ(textbase::userName().size(), 64u);
  EXPECT_EQ(textbase::loginPassword().size(), 64u);
  EXPECT_TRUE(textbase::passwordMatches(frame("Private", std::string(64, 'P'))));
}

}  // namespace
