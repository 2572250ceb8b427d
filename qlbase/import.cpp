// The import command's driver: it reads the files (through the file layer, gunzipping what
// is compressed), decides what the document is, hands it to its importer and makes the
// frames ready to build.
#include "qlbase/import.h"

#include <algorithm>
#include <cstdio>

#include "base/charset.h"
#include "platform/files.h"
#include "platform/zlibcalls.h"
#include "qlbase/info.h"
#include "qlbase/markdown.h"
#include "qlbase/naming.h"
#include "qlbase/plaintext.h"

namespace qlbase {
namespace {

// Largest document an import takes in, decompressed: far beyond any manual, and a limit for
// compressed data that would unpack without end.
constexpr std::size_t largestDocument = 256u << 20;
// Files of a folder and folders below it that an import reads at most.
constexpr std::size_t mostFiles = 10000;
// walkFolder starts at depth 0 for the folder imported, so files up to 16 folders below it are
// read, and a folder on the seventeenth level is reported and left out.
constexpr int deepestFolder = 16;

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Trailing slashes go first, so "docs/manual/" gives "manual" and not an empty name. A lone "/" is
// kept by the size test and then gives an empty string.
std::string lastPart(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A path counts as a folder when it can be listed. One that cannot be listed is handled as a
// single file by importDocument.
bool isFolder(const std::string& path) {
  std::vector<platform::DirEntry> entries;
  return platform::listDirectory(path, entries) == 0;
}

// An info file by its name: NAME.info, NAME.info-N, either with .gz.
bool infoName(const std::string& path) {
  std::string name = lastPart(path);
  if (endsWith(name, ".gz")) name.resize(name.size() - 3);
  // For "emacs.info-12.gz" the ".gz" is gone by now and the rest after ".info" is "-12", which is
  // accepted; "x.info-" and "x.information" are not. A name that starts with ".info" has no manual
  // name before it and is refused.
  std::size_t at = name.rfind(".info");
  if (at == std::string::npos || at == 0) return false;
  std::string rest = name.substr(at + 5);
  if (rest.empty()) return true;
  return rest[0] == '-' && rest.size() > 1 && rest.find_first_not_of("0123456789", 1) == std::string::npos;
}

// The entries of one folder: files and folders, by name, without hidden ones.
void listFolder(const std::string& dir, std::vector<std::string>& files, std::vector<std::string>& folders) {
  std::vector<platform::DirEntry> entries;
  if (platform::listDirectory(dir, entries) != 0) return;
  for (const platform::DirEntry& e : entries) {
    if (e.name.empty() || e.name[0] == '.') continue;
    if (e.regular) files.push_back(e.name);
    if (e.directory) folders.push_back(e.name);
  }
}

// The files of a folder and its folders, relative names in name order, folders after files.
void walkFolder(FrameSet& set, const std::string& root, const std::string& relative, int depth, bool markdownOnly,
                std::vector<DocumentFile>& out) {
  std::string dir = relative.empty() ? root : root + "/" + relative;
  std::vector<std::string> files, folders;
  listFolder(dir, files, folders);
  for (const std::string& f : files) {
    if (markdownOnly && !markdownName(f)) continue;
    // The whole walk shares out, so the limit counts files across all folders, not per folder.
    // Files passed over by the Markdown test above do not count towards it.
    if (out.size() >= mostFiles) {
      reportMissing(set, SourcePlace{dir, 0, 0}, "more than " + std::to_string(mostFiles) + " files; the rest are left out");
      return;
    }
    DocumentFile d;
    // The name leaves the root out while the path keeps it: root "docs", relative "guide" and file
    // "a.md" give the name "guide/a.md" and the path "docs/guide/a.md".
    d.name = relative.empty() ? f : relative + "/" + f;
    d.path = dir + "/" + f;
    out.push_back(std::move(d));
  }
  for (const std::string& f : folders) {
    if (depth >= deepestFolder) {
      reportMissing(set, SourcePlace{dir + "/" + f, 0, 0}, "folders nested too deep; left out");
      continue;
    }
    walkFolder(set, root, relative.empty() ? f : relative + "/" + f, depth + 1, markdownOnly, out);
  }
}

// Reads every file of the list; files that cannot be read are reported and dropped.
void readFiles(FrameSet& set, std::vector<DocumentFile>& files) {
  for (DocumentFile& f : files) {
    bool damaged = false;
    if (!readDocumentFile(f.path, f.bytes, damaged)) {
      reportMissing(set, SourcePlace{f.path, 0, 0},
                    "cannot read the file" + (f.bytes.empty() ? std::string() : " (" + f.bytes + ")") + "; left out");
      // An empty path marks the entry for removal after the loop. Its bytes hold the reason of the
      // failure instead of contents, so it must not reach an importer. The path is cleared last
      // because the report above still needs it.
      f.path.clear();
    } else if (damaged) {
      reportMissing(set, SourcePlace{f.path, 0, 0}, "the compressed data is damaged; what came before the damage is read");
    }
  }
  std::erase_if(files, [](const DocumentFile& f) { return f.path.empty(); });
}

}  // namespace

bool inflateBytes(const std::string& compressed, std::string& out, std::size_t maxBytes) {
  out.clear();
  if (std::string why; !platform::loadLibrary(platform::Library::zlib, why)) return false;
  z_stream z{};
  // 15 + 32: gzip or zlib header, whichever the data has.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
  // The cast is needed because zlib declares next_in without const; inflate only reads through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string block(1 << 16, '\0');
  bool ok = true;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    int r = inflate(&z, Z_NO_FLUSH);
    // The output is kept before the return code is looked at, so that what was decompressed ahead
    // of an error is still in out when the result is false.
    out.append(block.data(), block.size() - z.avail_out);
    // out grows by at most one block of 65,536 bytes a round, so it passes the limit by no more
    // than that before it is cut back. Output of exactly maxBytes is not an error.
    if (out.size() > maxBytes) {
      out.resize(maxBytes);
      ok = false;
      break;
    }
    if (r == Z_STREAM_END) {
      // gzip files may hold several members one after the other.
      if (z.avail_in == 0) break;
      // The reset readies the stream for a new header but leaves next_in and avail_in alone, so
      // the next member is read from where the last one ended.
      if (inflateReset(&z) != Z_OK) {
        ok = false;
        break;
      }
      continue;
    }
    // Input used up with room left in the block means that the data ended before its end mark. A
    // full block may have more output waiting inside zlib, so the loop goes round again even
    // without input; if nothing was waiting, inflate then returns Z_BUF_ERROR and the first test
    // ends the loop.
    if (r != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) {
      ok = false;
      break;
    }
  }
  inflateEnd(&z);
  return ok;
}

bool readDocumentFile(const std::string& path, std::string& bytes, bool& damaged) {
  damaged = false;
  std::string raw;
  if (!readSourceFile(path, raw)) {
    bytes = std::move(raw);  // why, when the file layer could say
    return false;
  }
  // These are the two bytes every gzip file starts with. They are compared as unsigned because
  // plain char may be signed, and 0x8B would then be negative and never match.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1F && static_cast<unsigned char>(raw[1]) == 0x8B) {
    // zlib is loaded with the first compressed file; without it the file cannot be read at
    // all, which is said rather than taken for damage.
    if (std::string why; !platform::loadLibrary(platform::Library::zlib, why)) {
      bytes = "compressed, and " + why;
      return false;
    }
    // Damage is not a failure here: the function still returns true, and the caller reports it and
    // goes on with the bytes there are. Data cut at largestDocument counts as damaged too.
    damaged = !inflateBytes(raw, bytes, largestDocument);
  } else {
    bytes = std::move(raw);
  }
  return true;
}

bool importDocument(const std::string& path, const ImportOptions& options, ImportResult& result) {
  result = ImportResult{};
  FrameSet set;
  ImportKind kind = options.kind;
  std::vector<DocumentFile> files;
  const bool folder = isFolder(path);
  std::string title = lastPart(path);
  if (folder) {
    if (kind == ImportKind::info) {
      set.problems.push_back({SourcePlace{path, 0, 0}, "an info manual is a file, not a folder"});
      result.problems = set.problems;
      return false;
    }
    bool markdownOnly = kind != ImportKind::text;
    walkFolder(set, path, "", 0, markdownOnly, files);
    // Only a guess falls back to text: the first walk found no Markdown and left the list empty,
    // so the second can fill it with every file. With Markdown asked for, an empty list ends in
    // "no file to import" below.
    if (files.empty() && kind == ImportKind::guess) {
      walkFolder(set, path, "", 0, false, files);
      kind = ImportKind::text;
    } else if (kind == ImportKind::guess) {
      kind = ImportKind::markdown;
    }
  } else {
    DocumentFile d;
    d.name = lastPart(path);
    d.path = path;
    files.push_back(std::move(d));
  }
  // Reading comes before the guess for a single file, because looksLikeInfo needs the decompressed
  // bytes.
  readFiles(set, files);
  if (files.empty()) {
    set.problems.push_back({SourcePlace{path, 0, 0}, folder ? "no file to import" : "cannot read the file"});
    result.problems = set.problems;
    return false;
  }
  // A folder's kind is settled above, so this concerns a single file. Info is tested first, so a
  // file with a Markdown name whose contents look like info is read as info.
  if (kind == ImportKind::guess) {
    if (infoName(path) || looksLikeInfo(files[0].bytes)) {
      kind = ImportKind::info;
    } else if (markdownName(path)) {
      kind = ImportKind::markdown;
    } else {
      kind = ImportKind::text;
    }
  }
  if (kind == ImportKind::info) {
    // The main file is read again through the reader, with the parts of a split manual.
    const std::string mainBytes = std::move(files[0].bytes);
    // The main file is answered from memory, which saves reading and decompressing it twice. The
    // captures are references to locals, so the reader must not be kept after importInfo returns.
    auto read = [&set, &path, &mainBytes](const std::string& p, std::string& bytes) {
      if (p == path) {
        bytes = mainBytes;
        return true;
      }
      bool damaged = false;
      if (!readDocumentFile(p, bytes, damaged)) return false;
      if (damaged) reportMissing(set, SourcePlace{p, 0, 0}, "the compressed data is damaged; what came before the damage is read");
      return true;
    };
    if (!importInfo(path, read, set)) {
      report(set, SourcePlace{path, 0, 0}, "no info node found; the file is read as plain text");
      // The bytes were moved out above and must be put back, or the text importer would find the
      // file empty. The new kind then leads into the text branch below, even when info was asked
      // for by option.
      files[0].bytes = mainBytes;
      kind = ImportKind::text;
    }
  }
  if (kind == ImportKind::markdown) {
    importMarkdown(title, files, set);
  } else if (kind == ImportKind::text) {
    if (!folder) {
      // One file's frames are named after it without its extension.
      std::string& name = files[0].name;
      // Only the last extension goes: "notes.txt" becomes "notes" and "manual.txt.gz" becomes
      // "manual.txt". A name like ".profile", whose only dot comes first, stays whole. The title
      // was taken earlier and keeps the extension.
      std::size_t dot = name.rfind('.');
      if (dot != std::string::npos && dot > 0) name.resize(dot);
    }
    importText(title, files, options.pages, set);
  }
  // This must come before the frames and problems are taken from the set, since it still changes
  // both: it splits long frames and adds the count of unreported problems.
  finishFrames(set);
  result.kind = kind;
  result.frames = sourceFrames(set);
  result.problems = std::move(set.problems);
  result.missing = std::move(set.missing);
  result.files = std::move(set.files);
  if (result.frames.empty()) {
    result.problems.push_back({SourcePlace{path, 0, 0}, "nothing to import"});
    return false;
  }
  return true;
}

std::string importSourceText(const ImportResult& result) { return frameSourceText(result.frames); }

bool importTextbase(const ImportResult& result, const std::string& name, BuildReport& report,
                    std::vector<Diagnostic>& errors) {
  std::vector<FrameNaming> naming;
  // Names are settled first, so an error in them ends the import before writeTextbase is called.
  if (!nameFrames(result.frames, naming, errors)) return false;
  return writeTextbase(result.frames, naming, name, report, errors);
}

std::vector<std::string> tallyLines(const ImportResult& result) {
  std::vector<std::string> out;
  for (const FileTally& t : result.files) {
    if (t.unmapped > 0) out.push_back(t.file + ": " + std::to_string(t.unmapped) + " characters without a glyph shown as ?");
    if (t.bad > 0) out.push_back(t.file + ": " + std::to_string(t.bad) + " malformed or binary bytes shown as ?");
  }
  return out;
}

int importCommand(const std::vector<std::string>& args, std::vector<Diagnostic>& errors) {
  ImportOptions options;
  std::string source, textbase;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that lacks its value as the last argument fails this test and falls through to the
    // final branch, which returns 2. A second source, an empty argument and an unknown option end
    // there too.
    if (a == "-k" && i + 1 < args.size()) {
      const std::string& k = args[++i];
      if (k == "info") {
        options.kind = ImportKind::info;
      } else if (k == "markdown") {
        options.kind = ImportKind::markdown;
      } else if (k == "text") {
        options.kind = ImportKind::text;
      } else {
        return 2;
      }
    } else if (a == "-p") {
      options.pages = true;
    } else if (a == "-t" && i + 1 < args.size()) {
      textbase = args[++i];
    } else if (source.empty() && !a.empty() && a[0] != '-') {
      source = a;
    } else {
      return 2;
    }
  }
  if (source.empty()) return 2;
  ImportResult result;
  bool imported = importDocument(source, options, result);
  // The problems are passed on before the result is looked at, so the caller gets them for a
  // failed import as well as for one that succeeded in part.
  errors.insert(errors.end(), result.problems.begin(), result.problems.end());
  for (const std::string& line : tallyLines(result)) std::fprintf(stderr, "qlbase: %s\n", line.c_str());
  if (!imported) return 1;
  // The texts are indexed by the value of ImportKind and must stay in the order of its
  // enumerators: markdown is 2 and gives "Markdown".
  static const char* const kinds[] = {"a document", "an info manual", "Markdown", "plain text"};
  const char* kind = kinds[static_cast<int>(result.kind)];
  if (!textbase.empty()) {
    BuildReport report;
    if (!importTextbase(result, textbase, report, errors)) return 1;
    std::printf("qlbase: imported %s (%s) into %s: %d frames, %d marks, %d keys\n", source.c_str(), kind,
                textbase.c_str(), report.frames, report.marks, report.keys);
    return 0;
  }
  std::string text = importSourceText(result);
  // Output is buffered, so a full disk may show only at the flush. Without that test the command
  // could return 0 for frame source that was cut short.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    errors.push_back({SourcePlace{source, 0, 0}, "cannot write the frame source to standard output"});
    return 1;
  }
  // Standard output carries the frame source here, so the summary goes to standard error; with -t
  // it goes to standard output.
  std::fprintf(stderr, "qlbase: imported %s (%s): %zu frames\n", source.c_str(), kind, result.frames.size());
  return 0;
}

}  // namespace qlbase
