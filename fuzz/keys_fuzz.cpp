// Texts from outside (command lines, preference values, key labels on buttons, records
// read from files) through the key notation, the switch parser and the field records.
// Every result must stay within its short-string limit.
#include "base/errors.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/switches.h"
#include "base/translate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Calls abort directly, so the checks still run in a build with NDEBUG, where assert would vanish.
void require(bool ok) {
  if (!ok) std::abort();
}

bool ready = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // libFuzzer calls this function many times in one process, so the modules and key sequences are
  // set up on the first call only.
  if (!ready) {
    constexpr base::ModuleSet keyModules[] = {{base::modules, base::modErrors | base::modTranslate}};
    base::startModules(keyModules);
    base::defineSequence("~sF6~", "KB", true);
    base::defineSequence("^^x", "QF", true);
    base::defineSequence("A", "Z", false);
    ready = true;
  }
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first byte picks the target and the rest is its text: 4 % 3 = 1 gives the command line
  // parser.
  switch (data[0] % 3) {
    case 0:
      require(base::decodeKeys(text).size() <= 255);
      break;
    case 1: {
      base::initSwitches();
      base::parseCommandLine(text);
      require(base::commandText().size() <= base::maxCommandText + 1);
      require(base::switchLetters().size() <= base::maxSwitchLetters);
      const int n = base::argCount();
      require(n >= 0 && n <= base::maxArgs);
      // Runs from -1 to past maxArgs, so indexes with no argument behind them must also give a
      // bounded string.
      for (int i = -1; i <= base::maxArgs + 1; ++i) require(base::getArg(i).size() <= base::maxCommandText + 1);
      break;
    }
    default: {
      // The record starts within the 255-byte limit; setField below gets the uncut text, so it
      // must keep the limit itself.
      std::string record = text.substr(0, 255);
      const int count = base::fieldCount(record);
      for (int i = 0; i <= count + 1; ++i) {
        require(base::field(record, i).size() <= 255);
        base::fieldNumber(record, i, 0);
      }
      base::fieldIndex(record, base::field(record, count));
      require(base::emptyRecord(record).size() <= 255);
      base::setField(record, count, text);
      require(record.size() <= 255);
      // takeWord gets a copy because text is const.
      std::string word = text;
      base::takeWord(word);
      break;
    }
  }
  return 0;
}
