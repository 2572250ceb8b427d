// qlbase import: documents people already have (info manuals, Markdown, plain text) turned
// into frames. The result is frame source, which can be read, edited and built like any
// other, or a textbase built from it at once. A document is never refused for what it holds:
// what is damaged is reported with its file and line and left out, characters without a
// glyph become "?" and are counted per file.
//
// This is a library function as much as a command: the reader opens such documents through
// the same calls.
#pragma once

#include <string>
#include <vector>

#include "qlbase/build.h"
#include "qlbase/frameset.h"
#include "qlbase/source.h"

namespace qlbase {

// What a document is read as.
enum class ImportKind {
  guess,     // by its name and its first bytes (a folder: Markdown when it holds any, else text)
  info,      // an info manual (plain or gzip-compressed, split or whole)
  markdown,  // a Markdown file, or a folder of them
  text,      // plain text: a file, or a folder of files
};

struct ImportOptions {
  ImportKind kind = ImportKind::guess;
  bool pages = false;  // plain text: one frame per form-feed page instead of one per file
};

// What an import gives back.
struct ImportResult {
  ImportKind kind = ImportKind::guess;  // what the document was read as
  std::vector<SourceFrame> frames;      // ready to build; the first is the start frame
  std::vector<Diagnostic> problems;     // what was damaged or could not be carried over
  std::vector<FileTally> files;         // per file read, the characters shown as "?"
  std::string missing;                  // the first of the problems that left a part of the
                                        //   document out ("": it was read whole)
};

// Imports the document at path (a file or a folder). False, with the reason in problems,
// only when nothing could be read at all; otherwise every frame that could be made is there.
bool importDocument(const std::string& path, const ImportOptions& options, ImportResult& result);

// Reads a file through the file layer and decompresses it when it is gzip data; false when
// it cannot be read whole (bytes then says why, when the file layer could tell). Damaged
// compressed data sets damaged and gives what came before the damage.
bool readDocumentFile(const std::string& path, std::string& bytes, bool& damaged);

// Decompresses gzip data (one member or several) in memory; false when it is damaged or ends early (out then
// holds what could be decompressed). At most maxBytes are produced.
bool inflateBytes(const std::string& compressed, std::string& out, std::size_t maxBytes);

// The frames as frame source (UTF-8).
std::string importSourceText(const ImportResult& result);

// Builds the frames into the textbase name (NAME.qtb and NAME.ndx), as qlbase build would
// build their frame source. The textbase server must be set up (initModules).
bool importTextbase(const ImportResult& result, const std::string& name, BuildReport& report,
                    std::vector<Diagnostic>& errors);

// The lines the import command prints at the end: one per file whose characters were
// replaced, "FILE: N characters without a glyph shown as ?".
std::vector<std::string> tallyLines(const ImportResult& result);

// qlbase import [-k info|markdown|text] [-p] SOURCE [-t NAME]: writes the
// frame source to standard output, or builds the textbase NAME; problems and the counts of
// replaced characters go to errors and standard error. Returns the exit status: 0 when the
// document was imported (problems notwithstanding), 1 when nothing could be, 2 for a wrong
// command line.
int importCommand(const std::vector<std::string>& args, std::vector<Diagnostic>& errors);

}  // namespace qlbase
