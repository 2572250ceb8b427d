// The plain text importer: lines as they stand, converted to frame bytes.
#include "qlbase/plaintext.h"

#include "base/charset.h"

namespace qlbase {
namespace {

// The pages of one file as frame lines; a form feed starts a new page when pages are asked
// for and is dropped otherwise.
std::vector<std::vector<std::string>> readPages(FrameSet& set, const DocumentFile& file, bool pages) {
  // One encoding is settled for the whole file: a single sequence that fails as UTF-8 makes every
  // line PC bytes.
  base::Encoding encoding = base::isUtf8(file.bytes) ? base::Encoding::utf8 : base::Encoding::pc;
  // The byte order mark is skipped only in a UTF-8 file; read as PC bytes, the same three would be
  // characters of the text.
  std::size_t start = file.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 && encoding == base::Encoding::utf8 ? 3 : 0;
  FileTally& tally = tallyFor(set, file.path);
  std::vector<std::vector<std::string>> out(1);
  int lineNo = 1;
  auto addLine = [&](std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    base::LineTally t;
    std::string text = base::frameLine(raw, encoding, t);
    tally.unmapped += t.unmapped;
    tally.bad += t.bad;
    if (t.bad > 0) {
      report(set, SourcePlace{file.path, lineNo, 0},
             encoding == base::Encoding::utf8 ? "binary bytes in the text, shown as ?" : "binary bytes in the text, shown as ?");
    }
    // The body runs at least once, so an empty line still gives one empty frame line. A line of
    // maxTextLine bytes gives one, a single byte more gives two.
    do {
      out.back().push_back(text.substr(0, maxTextLine));
      text.erase(0, std::min(text.size(), maxTextLine));
    } while (!text.empty());
  };
  std::size_t pos = start;
  std::size_t lineStart = start;
  const std::string& b = file.bytes;
  while (pos < b.size()) {
    char c = b[pos];
    if (c == '\n') {
      addLine(std::string_view(b).substr(lineStart, pos - lineStart));
      ++lineNo;
      lineStart = ++pos;
    } else if (c == '\f') {
      // Text before the form feed ends as a line of the old page, but lineNo stays, as no line
      // feed was passed: in "a\fb" both parts report the same line.
      if (pos > lineStart) addLine(std::string_view(b).substr(lineStart, pos - lineStart));
      if (pages) out.emplace_back();
      lineStart = ++pos;
      // The line feed that usually follows a form feed belongs to it.
      if (pos < b.size() && b[pos] == '\n') {
        // The line feed swallowed here adds no empty line to the page, yet it counts, so messages
        // keep to the file's own numbering.
        ++lineNo;
        lineStart = ++pos;
      }
    } else {
      ++pos;
    }
  }
  // A file that ends in a line feed has nothing left here and gets no extra empty line.
  if (lineStart < b.size()) addLine(std::string_view(b).substr(lineStart));
  // A form feed at the very end starts no page of its own.
  while (out.size() > 1 && out.back().empty()) out.pop_back();
  // Even an empty file leaves one page in out, which importFile needs for frames[0].
  return out;
}

// Adds the frames of one file; returns the frame of its first page.
int importFile(FrameSet& set, const DocumentFile& file, bool pages) {
  std::vector<std::vector<std::string>> text = readPages(set, file, pages);
  SourcePlace place{file.path, 1, 0};
  std::vector<int> frames;
  // All pages get their frames before any is filled, because a page's Next link needs the index
  // and name of the frame after it.
  for (std::size_t p = 0; p < text.size(); ++p) {
    std::string shown = base::documentName(file.name);
    std::string name = p == 0 ? shown : shown + ", page " + std::to_string(p + 1);
    frames.push_back(addFrame(set, name, place));
  }
  for (std::size_t p = 0; p < text.size(); ++p) {
    auto f = static_cast<std::size_t>(frames[p]);
    set.frames[f].source.text = std::move(text[p]);
    if (p > 0) set.frames[f].home = frames[0];
    // A file of one page keeps its trailing empty lines and gets no link line.
    if (frames.size() < 2) continue;
    std::vector<std::string>& lines = set.frames[f].source.text;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    lines.push_back("");
    std::string nav;
    struct Part {
      int column;
      int frame;
    };
    std::vector<Part> parts;
    auto part = [&](const char* label, int target) {
      if (!nav.empty()) nav += "   ";
      nav += label;
      // Columns count from 1: after "Prev: ", six characters, the name starts at column 7, and a
      // name of five characters ends at 7 + 5 - 1 = 11 below.
      parts.push_back(Part{static_cast<int>(nav.size()) + 1, target});
      nav += set.frames[static_cast<std::size_t>(target)].source.name;
    };
    if (p > 0) part("Prev: ", frames[p - 1]);
    if (p + 1 < frames.size()) part("Next: ", frames[p + 1]);
    lines.push_back(nav);
    int row = static_cast<int>(lines.size());
    for (const Part& x : parts) {
      const std::string& name = set.frames[static_cast<std::size_t>(x.frame)].source.name;
      addXRef(set, frames[p], row, x.column, 0, x.column + static_cast<int>(name.size()) - 1, name, place);
    }
  }
  return frames[0];
}

}  // namespace

void importText(const std::string& title, const std::vector<DocumentFile>& files, bool pages, FrameSet& set) {
  if (files.size() == 1) {
    importFile(set, files[0], pages);
    return;
  }
  // The contents frame is added before any file's so that it comes first, but filled last, once
  // the first frame of each file is known.
  int contents = addFrame(set, base::documentName(title), SourcePlace{title, 0, 0});
  std::vector<ContentsEntry> entries;
  for (const DocumentFile& file : files) entries.push_back(ContentsEntry{importFile(set, file, pages), {}});
  fillContents(set, contents, "Files in " + base::documentName(title), entries);
}

}  // namespace qlbase
