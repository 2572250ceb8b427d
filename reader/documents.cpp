// Documents read as textbases: an info manual, a Markdown file or a text file named where a
// textbase may be (the command line, Open Textbase), and info manuals named by their name as
// the info reader finds them. Each is imported into a textbase of its own in the user's folder
// (userDataDirectory() + "/imported") the first time, and again whenever the file has
// changed, with the user's marks carried over (qlbase/imported.h); then that textbase is
// opened like any other. What could not be carried over, and an import that failed, is said.
#include <algorithm>
#include <cstdlib>

#include "base/files.h"
#include "dialogs/boxes.h"
#include "dialogs/input.h"
#include "dialogs/login.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "qlbase/build.h"
#include "qlbase/imported.h"
#include "reader/reader.h"
#include "store/server.h"
#include "textbase/frames.h"

namespace reader {

namespace {

struct State {
  std::string problem;  // why the last openDocument could not import its document
};
State state;

// The extensions of a textbase's own files: such a file is never a document.
constexpr std::string_view textbaseFiles[] = {"qtb", "ndx", "fts", "lck", "qsw", "imp", "hsh"};

// Where info manuals are looked for when INFOPATH does not say, or says to with an empty
// entry (as info does: "INFOPATH=~/info:" searches ~/info, then these).
constexpr std::string_view defaultInfoPath[] = {"/usr/local/share/info", "/usr/share/info"};
// The names info tries for a manual NAME in each folder, in its order.
constexpr std::string_view infoSuffixes[] = {".info", ".info.gz", "-info", "-info.gz", ".inf", ".inf.gz", "", ".gz"};

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string fileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool regularFile(const std::string& path) {
  platform::FileIdentity id;
  return platform::pathIdentity(path, id) == 0 && id.regular;
}

// True when the textbase at path (without extension) is open in this program: importing
// again under it would replace the files beneath its own reads.
bool openHere(const std::string& path) {
  const std::string wanted = platform::resolvePath(path);
  for (textbase::TextbaseHandle h = textbase::topTextbase(); h != 0;) {
    const textbase::TextbaseRecord& r = textbase::textbaseRecord(h);
    if (platform::resolvePath(base::joinPath(r.drive, r.directory, r.name)) == wanted) return true;
    h = r.previous;
  }
  return false;
}

// Tells the user something about an import: in a box unless commands are queued (a script
// goes on), and always in the console's record, so that it is said even then.
void tell(const std::string& text) {
  platform::writeConsole("qlread: " + text + "\n");
  if (!dialogs::typedAhead(0, 0)) dialogs::askAnswer(text, "|Continue");
}

std::string counted(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What an import that went through must say: what was not carried over, and where it is.
void tellOutcome(const qlbase::KeptImport& out, const std::string& file) {
  for (const qlbase::Diagnostic& d : out.problems) platform::writeConsole("qlread: " + qlbase::formatDiagnostic(d) + "\n");
  // A document read in part must not pass for the whole of it. The box holds two lines: the
  // reason up to its first ";", the whole of it in the console's record.
  if (!out.missing.empty()) tell("Only part of " + file + " could be read: " + out.missing.substr(0, out.missing.find(';')));
  if (out.notCarried > 0 || out.changedFrames > 0) {
    std::string what = out.notCarried > 0 ? std::to_string(out.notCarried) + " of your marks" : "";
    if (out.changedFrames > 0) {
      what += std::string(what.empty() ? "Your" : " and your") + " changes to " + counted(out.changedFrames, "frame", "frames");
    }
    tell(what + " could not be placed again; F10 \"" + out.notCarriedFrame + "\" finds them");
  }
  if (!out.recorded) tell(file + " was imported, but its record could not be written: it is imported again next time");
}

}  // namespace

bool namesDocument(std::string_view word) {
  const std::string path(word);
  if (path.empty() || !regularFile(path)) return false;
  const std::string name = fileName(path);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string extension = lowerCase(name.substr(dot + 1));
    for (std::string_view own : textbaseFiles) {
      if (extension == own) return false;
    }
  }
  // A textbase of that very name beside it is what the word has always named.
  return !regularFile(path + ".qtb");
}

std::string infoManual(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  std::vector<std::string> folders;
  const char* path = std::getenv("INFOPATH");
  std::string_view rest = path != nullptr ? path : "";
  if (rest.empty()) {
    folders.assign(std::begin(defaultInfoPath), std::end(defaultInfoPath));
  } else {
    for (;;) {
      std::size_t colon = rest.find(':');
      std::string_view folder = rest.substr(0, colon);
      if (folder.empty()) {
        folders.insert(folders.end(), std::begin(defaultInfoPath), std::end(defaultInfoPath));
      } else {
        folders.emplace_back(folder);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::vector<std::string> names{std::string(name)};
  if (lowerCase(name) != name) names.push_back(lowerCase(name));
  for (const std::string& folder : folders) {
    for (const std::string& n : names) {
      for (std::string_view suffix : infoSuffixes) {
        std::string file = base::joinPath("", folder, n + std::string(suffix));
        if (regularFile(file)) return file;
      }
    }
  }
  return "";
}

int openDocument(const std::string& path) {
  state.problem.clear();
  const std::string file = fileName(path);
  const std::string source = qlbase::documentPath(path);
  const std::string own = platform::userDataDirectory();
  if (source.empty()) {
    state.problem = "Could not import " + file + ": it is no longer there";
    return notImported;
  }
  if (own.empty()) {
    state.problem = "Could not import " + file + ": HOME is not set, so there is no folder to keep it in";
    return notImported;
  }
  const std::string folder = own + "/imported";
  if (int16_t code = platform::makeDirectories(folder); code != 0) {
    state.problem = "Could not import " + file + ": cannot make " + folder + " (" + qlbase::fileCause(code) + ")";
    return notImported;
  }
  const std::string name = qlbase::keptName(folder, source);
  if (name.empty()) {
    state.problem = "Could not import " + file + ": cannot read the folder " + folder;
    return notImported;
  }
  // Open here already, it stays as it is until it is opened again from a fresh start.
  if (!qlbase::keptInStep(name, source) && !openHere(name)) {
    platform::FileIdentity id;
    const bool earlier = platform::pathIdentity(name + ".qtb", id) == 0;
    dialogs::waitNotice("Importing " + file);
    qlbase::KeptImport out;
    const bool imported = qlbase::keepImported(source, name, out);
    dialogs::waitNotice("");
    if (!imported) {
      for (const qlbase::Diagnostic& d : out.problems) {
        platform::writeConsole("qlread: " + qlbase::formatDiagnostic(d) + "\n");
      }
      if (!earlier) {
        state.problem = "Could not import " + file + ": " + out.failure;
        return notImported;
      }
      // What must be read comes first: the box holds two lines, the console's record all of it.
      tell("Could not import " + file + " again; the earlier import is shown: " + out.failure);
    } else {
      tellOutcome(out, file);
    }
  }
  return openNamedTextbase(name);
}

const std::string& importProblem() { return state.problem; }

int openNamed(std::string_view name) {
  return namesDocument(name) ? openDocument(std::string(name)) : openTextbaseOrManual(name);
}

int openTextbaseOrManual(std::string_view name) {
  int result = openNamedTextbase(name.substr(0, std::min<std::size_t>(name.size(), 255)));
  if (result == 0 || result == store::resDamaged) return result;
  // A bare name that no textbase has may be an info manual's, as `info NAME` finds it.
  std::string manual = infoManual(name);
  return manual.empty() ? result : openDocument(manual);
}

}  // namespace reader
