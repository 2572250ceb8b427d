// What every import fuzz target checks of the frames an import made: they build. The frame
// source parses without a problem into the same frames, the buttons can be named, every
// record fits, no two frames share an index key and no word holds more values than the
// index can. Any failure aborts, which libFuzzer reports with the input.
#pragma once

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qlbase/build.h"
#include "qlbase/frameset.h"
#include "qlbase/naming.h"
#include "qlbase/source.h"
#include "qlbase/tool.h"
#include "store/keys.h"
#include "textbase/bases.h"

inline void checkImported(qlbase::FrameSet& set) {
  // The records are made as the builder makes them, through the field template.
  static const bool ready = (qlbase::initModules(), true);
  (void)ready;
  qlbase::finishFrames(set);
  std::vector<qlbase::SourceFrame> frames = qlbase::sourceFrames(set);
  std::string text = qlbase::frameSourceText(frames);
  std::vector<qlbase::SourceFrame> again;
  std::vector<qlbase::Diagnostic> errors;
  auto read = [&text](const std::string&, std::string& bytes) {
    bytes = text;
    return true;
  };
  if (!qlbase::parseSource("import.src", read, again, errors)) std::abort();
  if (again.size() != frames.size()) std::abort();
  std::vector<qlbase::FrameNaming> naming;
  if (!frames.empty() && !qlbase::nameFrames(again, naming, errors)) std::abort();
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, int> references;
  for (std::size_t i = 0; i < again.size(); ++i) {
    const qlbase::SourceFrame& f = again[i];
    if (f.text != frames[i].text || f.marks.size() != frames[i].marks.size()) std::abort();
    std::string record;
    if (!qlbase::frameRecord(f, naming[i], record, errors)) std::abort();
    if (!names.insert(qlbase::frameNameKey(f.name)).second) std::abort();
    auto count = [&references](const std::string& word) {
      std::string k = store::normalKey(textbase::frameKey(textbase::keyReference, word)).substr(0, 36);
      if (k.size() <= 1 || ++references[k] > qlbase::maxReferenceValues) std::abort();
    };
    for (const auto& m : f.marks) {
      if (m.kind == qlbase::markXRef) count(m.word);
    }
    for (const auto& r : f.refs) count(r.word);
  }
}
