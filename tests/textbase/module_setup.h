// A test base for the frame-level modules that need no textbase server: the foundation, the
// frame field template, the settings, the textbase handles and the history, each set up in
// start-up order and taken down again after the case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/lists.h"
#include "base/strings.h"
#include "textbase/bases.h"
#include "textbase/history.h"
#include "textbase/settings.h"
#include "textbase/template.h"

// The lines of list h, its cursor and the active list kept.
inline std::vector<std::string> listLines(int16_t h) {
  std::vector<std::string> out;
  base::pushList();
  base::activeList(h);
  int current = base::whichLine();
  base::headLine();
  for (int i = 0; i < base::nrLines(); ++i) {
    out.emplace_back(base::lineText());
    base::nextLine();
  }
  base::gotoLine(current);
  base::popList();
  return out;
}

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    base::initErrors();
    base::initStrings();
    base::initLists();
    base::initParts();
    textbase::initTemplate();
    textbase::initSettings();
    textbase::initBases();
    textbase::initHistory();
  }
  void TearDown() override {
    textbase::resetHistory();
    textbase::resetBases();
    textbase::resetSettings();
    textbase::resetTemplate();
    base::resetParts();
    base::resetLists();
    base::resetStrings();
    base::resetErrors();
  }
};
