// The Markdown importer. libcmark parses each file into its tree; this module lays the tree
// out as frame lines. Each file is laid out twice: the first time to learn its headings and
// length (which decide whether and where it is split, and so the names of all frames), the
// second time with every link resolved against those names.
//
// Inline text is gathered into cells (a character with its style and link) with cmark's
// iterator, never by recursion, and blocks nest at most deepestBlock levels before the rest
// is laid out flat, so a hostile file cannot exhaust the stack.
#include "qlbase/markdown.h"

#include <algorithm>
#include <unordered_map>

#include "base/charset.h"
#include "platform/cmarkcalls.h"

namespace qlbase {
namespace {

constexpr int splitLines = 100;  // a file longer than this many lines is split at headings
constexpr int deepestBlock = 24;
constexpr int narrowest = 20;    // paragraphs keep at least this width however deep they sit

// Hilite colours: bright white, yellow and light cyan over the hilite background.
constexpr int emphasisColour = 16;
constexpr int strongColour = 15;
constexpr int codeColour = 12;
constexpr int headingColour = 15;

enum Style : uint8_t { plain = 0, emphasis = 1, strong = 2, code = 4 };

// One character of laid-out text.
struct Cell {
  char c = ' ';
  uint8_t style = plain;
  int link = -1;  // the link whose mark covers it
};

// A link as the second layout resolves it.
struct Link {
  int frame = -1;  // the frame it leads to; -1 for an address outside the folder
};

// A heading of a file.
struct Heading {
  int line = 0;       // its first line in the file's layout
  int level = 1;
  std::string text;   // frame bytes
  std::string slug;   // the anchor links use for it
  bool topLevel = false;  // a heading of the document itself, not inside a list or quote
};

// A mark in a file's layout.
struct Mark {
  int line = 0;  // 0-based line of the layout
  int column = 0;
  int endColumn = 0;
  int colour = 0;    // a hilite's colour; 0 for an XRef
  int frame = -1;    // an XRef's target frame
};

// What one file became, and what is known of the folder.
struct Layout {
  std::vector<std::string> lines;
  std::vector<Mark> marks;
  std::vector<Heading> headings;
  std::vector<Link> links;
  bool pendingBlank = false;
};

// A file of the folder and its frames.
struct FileFrames {
  const DocumentFile* file = nullptr;
  std::string bytes;                            // UTF-8, malformed bytes replaced
  int frame = -1;                               // the file's own frame
  std::vector<int> splitAt;                     // headings that start a section frame
  std::vector<int> sectionFrame;                // the frame of each of those
  std::unordered_map<std::string, int> anchor;  // heading slug -> frame that holds it
  std::string title;                            // the first heading, for the contents
};

struct Folder {
  FrameSet* set = nullptr;
  std::vector<FileFrames> files;
  std::unordered_map<std::string, int> byName;  // file name (UTF-8 relative path) -> files index
  bool resolving = false;                       // the second layout: links are resolved
  int current = -1;                             // the file being laid out
};

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// GitHub's anchor for a heading: lower case, punctuation dropped, blanks as hyphens.
std::string slugOf(const std::string& utf8) {
  std::string out;
  for (char ch : lower(utf8)) {
    auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      out.push_back('-');
    } else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' || b >= 0x80) {
      out.push_back(ch);
    }
  }
  return out;
}

std::string percentDecoded(const std::string& s) {
  std::string out;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// "a/b/../c" as "a/c"; false when the path climbs out of the folder.
bool normalPath(const std::string& path, std::string& out) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  out.clear();
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return true;
}

bool hasScheme(const std::string& url) {
  std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// The frame a link of the current file leads to, or -1 when it leads outside the folder.
int linkTarget(const Folder& folder, const std::string& url) {
  if (url.empty() || hasScheme(url) || url.compare(0, 2, "//") == 0) return -1;
  const FileFrames& here = folder.files[static_cast<std::size_t>(folder.current)];
  std::string path = url;
  std::string anchorText;
  std::size_t hash = path.find('#');
  if (hash != std::string::npos) {
    anchorText = lower(percentDecoded(path.substr(hash + 1)));
    path.resize(hash);
  }
  std::size_t query = path.find('?');
  if (query != std::string::npos) path.resize(query);
  int file = folder.current;
  if (!path.empty()) {
    std::string dir = directoryPart(here.file->name);
    std::string resolved;
    if (path[0] == '/' || !normalPath(dir + percentDecoded(path), resolved)) return -1;
    auto found = folder.byName.find(resolved);
    if (found == folder.byName.end()) found = folder.byName.find(resolved + ".md");
    if (found == folder.byName.end()) found = folder.byName.find(resolved.empty() ? "README.md" : resolved + "/README.md");
    if (found == folder.byName.end()) return -1;
    file = found->second;
  }
  const FileFrames& target = folder.files[static_cast<std::size_t>(file)];
  auto a = target.anchor.find(anchorText);
  return !anchorText.empty() && a != target.anchor.end() ? a->second : target.frame;
}

std::string literal(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s == nullptr ? std::string() : std::string(s);
}

// Converts UTF-8 text to frame bytes, counting what had no glyph.
std::string converted(Folder& folder, const std::string& utf8) {
  base::LineTally t;
  std::string out = base::frameLine(utf8, base::Encoding::utf8, t);
  FileTally& tally = tallyFor(*folder.set, folder.files[static_cast<std::size_t>(folder.current)].file->path);
  tally.unmapped += t.unmapped;
  tally.bad += t.bad;
  return out;
}

void appendText(std::vector<Cell>& cells, const std::string& text, uint8_t style, int link) {
  for (char c : text) cells.push_back(Cell{c, style, link});
}

// A hard line break inside a run of cells.
constexpr char breakCell = '\n';

// The inline content of block as cells; plainUtf8 receives its text for headings' anchors.
std::vector<Cell> inlineCells(Folder& folder, Layout& out, cmark_node* block, bool keepBreaks, std::string* plainUtf8) {
  std::vector<Cell> cells;
  int emph = 0, strongs = 0;
  std::vector<int> links;  // open links: index into out.links, or -1 for an outside one
  std::vector<std::string> addresses;
  cmark_iter* it = cmark_iter_new(block);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    if (n == block) continue;
    bool enter = ev == CMARK_EVENT_ENTER;
    uint8_t style = static_cast<uint8_t>((emph > 0 ? emphasis : 0) | (strongs > 0 ? strong : 0));
    int link = links.empty() ? -1 : links.back();
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_HTML_INLINE:
        if (plainUtf8 != nullptr) *plainUtf8 += literal(n);
        appendText(cells, converted(folder, literal(n)), style, link);
        break;
      case CMARK_NODE_CODE:
        if (plainUtf8 != nullptr) *plainUtf8 += literal(n);
        appendText(cells, converted(folder, literal(n)), static_cast<uint8_t>(style | code), link);
        break;
      case CMARK_NODE_SOFTBREAK:
        cells.push_back(Cell{keepBreaks ? breakCell : ' ', style, link});
        if (plainUtf8 != nullptr) *plainUtf8 += " ";
        break;
      case CMARK_NODE_LINEBREAK:
        cells.push_back(Cell{breakCell, style, link});
        break;
      case CMARK_NODE_EMPH:
        emph += enter ? 1 : -1;
        break;
      case CMARK_NODE_STRONG:
        strongs += enter ? 1 : -1;
        break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE: {
        bool image = cmark_node_get_type(n) == CMARK_NODE_IMAGE;
        const char* u = cmark_node_get_url(n);
        std::string url = u == nullptr ? std::string() : u;
        if (enter) {
          if (image) appendText(cells, "[image: ", style, -1);
          int target = folder.resolving && !image ? linkTarget(folder, url) : -1;
          if (target >= 0) {
            out.links.push_back(Link{target});
            links.push_back(static_cast<int>(out.links.size()) - 1);
          } else {
            links.push_back(-1);
          }
          addresses.push_back(url);
          // Where the link's text begins, so that its text can be compared with its target.
          cells.push_back(Cell{'\0', style, -2});
        } else {
          int id = links.back();
          links.pop_back();
          std::string address = addresses.back();
          addresses.pop_back();
          auto begin = std::find_if(cells.rbegin(), cells.rend(), [](const Cell& c) { return c.link == -2; });
          std::size_t from = begin == cells.rend() ? cells.size() : static_cast<std::size_t>(cells.rend() - begin);
          std::string shown;
          for (std::size_t k = from; k < cells.size(); ++k) shown.push_back(cells[k].c);
          if (from > 0) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(from) - 1);
          if (image) appendText(cells, "]", style, -1);
          int outerLink = links.empty() ? -1 : links.back();
          if (id >= 0) {
            // Following a word finds the frame of that name: a link whose text is not its
            // target's name shows the name after it, and the XRef covers the name.
            const std::string& name = folder.set->frames[static_cast<std::size_t>(out.links[static_cast<std::size_t>(id)].frame)].source.name;
            if (frameNameKey(shown) != frameNameKey(name)) {
              for (std::size_t k = from > 0 ? from - 1 : 0; k < cells.size(); ++k) {
                if (cells[k].link == id) cells[k].link = outerLink;
              }
              appendText(cells, " (", style, outerLink);
              appendText(cells, name, style, id);
              appendText(cells, ")", style, outerLink);
            }
          } else if (!address.empty()) {
            // An address outside the folder is shown, unless the text is the address already.
            std::string shownAddress = converted(folder, address);
            if (shown != shownAddress && "mailto:" + shown != shownAddress) {
              appendText(cells, " <" + shownAddress + ">", style, outerLink);
            }
          }
        }
        break;
      }
      default:
        break;
    }
  }
  cmark_iter_free(it);
  std::erase_if(cells, [](const Cell& c) { return c.link == -2; });
  return cells;
}

// Starts a new block: one empty line between blocks.
void beginBlock(Layout& out) {
  if (out.pendingBlank && !out.lines.empty()) out.lines.emplace_back();
  out.pendingBlank = false;
}

// Lays out cells after the prefixes (first line, later lines), wrapped at width unless wrap
// is false; marks runs of styles and links. Returns the first line used.
int layCells(Layout& out, const std::vector<Cell>& cells, const std::string& first, const std::string& rest, int width,
             bool wrap, int forcedColour) {
  int firstLine = static_cast<int>(out.lines.size());
  std::vector<std::vector<Cell>> lines(1);
  std::size_t room = static_cast<std::size_t>(std::max(narrowest, width - static_cast<int>(first.size())));
  std::size_t restRoom = static_cast<std::size_t>(std::max(narrowest, width - static_cast<int>(rest.size())));
  if (!wrap) room = restRoom = maxTextLine - std::min(rest.size(), maxTextLine - 1);
  std::size_t i = 0;
  auto limit = [&]() { return lines.size() == 1 ? room : restRoom; };
  while (i < cells.size()) {
    if (cells[i].c == breakCell) {
      lines.emplace_back();
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cells.size() && cells[j].c != ' ' && cells[j].c != breakCell) ++j;
    std::size_t word = j - i;
    std::vector<Cell>& line = lines.back();
    if (word == 0) {
      // Blanks: kept inside a line, dropped where a line would start with them.
      if (!line.empty() && (!wrap || line.size() < limit())) line.push_back(cells[i]);
      ++i;
      continue;
    }
    if (!line.empty() && line.size() + word > limit() && wrap) {
      while (!line.empty() && line.back().c == ' ') line.pop_back();
      lines.emplace_back();
    }
    for (std::size_t k = i; k < j; ++k) {
      if (lines.back().size() >= limit()) lines.emplace_back();
      lines.back().push_back(cells[k]);
    }
    i = j;
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::vector<Cell>& line = lines[l];
    while (!line.empty() && line.back().c == ' ') line.pop_back();
    const std::string& prefix = l == 0 ? first : rest;
    std::string text = prefix;
    for (const Cell& c : line) text.push_back(c.c == '\0' ? ' ' : c.c);
    if (text.size() > maxTextLine) text.resize(maxTextLine);
    int row = static_cast<int>(out.lines.size());
    out.lines.push_back(text);
    auto base = static_cast<int>(prefix.size());
    // Runs of one style or one link become one mark each.
    for (std::size_t k = 0; k < line.size();) {
      std::size_t e = k;
      while (e < line.size() && line[e].style == line[k].style) ++e;
      int colour = forcedColour;
      if (colour == 0) {
        uint8_t s = line[k].style;
        colour = (s & code) ? codeColour : (s & strong) ? strongColour : (s & emphasis) ? emphasisColour : 0;
      }
      if (colour != 0) out.marks.push_back(Mark{row, base + static_cast<int>(k) + 1, base + static_cast<int>(e), colour, -1});
      k = e;
    }
    for (std::size_t k = 0; k < line.size();) {
      std::size_t e = k;
      while (e < line.size() && line[e].link == line[k].link) ++e;
      if (line[k].link >= 0) {
        out.marks.push_back(Mark{row, base + static_cast<int>(k) + 1, base + static_cast<int>(e), 0,
                                 out.links[static_cast<std::size_t>(line[k].link)].frame});
      }
      k = e;
    }
  }
  return firstLine;
}

// Literal lines (code and HTML blocks) after the prefixes, long ones continued.
void layLiteral(Folder& folder, Layout& out, const std::string& text, const std::string& first, const std::string& rest) {
  std::size_t pos = 0;
  bool isFirst = true;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = (isFirst ? first : rest) + converted(folder, text.substr(pos, end - pos));
    isFirst = false;
    do {
      out.lines.push_back(line.substr(0, maxTextLine));
      line.erase(0, std::min(line.size(), maxTextLine));
    } while (!line.empty());
    pos = end + 1;
  }
}

// All text below node, laid out as one paragraph (for blocks nested too deep to lay out).
void layFlat(Folder& folder, Layout& out, cmark_node* node, const std::string& first, const std::string& rest) {
  std::string text;
  cmark_iter* it = cmark_iter_new(node);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev == CMARK_EVENT_ENTER && (cmark_node_get_literal(n) != nullptr)) text += literal(n) + " ";
  }
  cmark_iter_free(it);
  std::vector<Cell> cells;
  appendText(cells, converted(folder, text), plain, -1);
  beginBlock(out);
  layCells(out, cells, first, rest, markdownWidth, true, 0);
  out.pendingBlank = true;
}

// A paragraph whose lines all start with "|" is a table: its lines are kept as written.
bool tableLike(cmark_node* paragraph) {
  cmark_node* c = cmark_node_first_child(paragraph);
  if (c == nullptr || cmark_node_get_type(c) != CMARK_NODE_TEXT) return false;
  std::string s = literal(c);
  return !s.empty() && s[0] == '|';
}

void layBlock(Folder& folder, Layout& out, cmark_node* node, const std::string& first, const std::string& rest, int depth,
              bool tight);

void layChildren(Folder& folder, Layout& out, cmark_node* node, const std::string& first, const std::string& rest,
                 int depth, bool tight) {
  bool isFirst = true;
  for (cmark_node* c = cmark_node_first_child(node); c != nullptr; c = cmark_node_next(c)) {
    layBlock(folder, out, c, isFirst ? first : rest, rest, depth + 1, tight);
    isFirst = false;
  }
}

void layBlock(Folder& folder, Layout& out, cmark_node* node, const std::string& first, const std::string& rest, int depth,
              bool tight) {
  if (depth > deepestBlock) {
    layFlat(folder, out, node, first, rest);
    return;
  }
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT:
      layChildren(folder, out, node, first, rest, depth, false);
      break;
    case CMARK_NODE_PARAGRAPH: {
      bool table = tableLike(node);
      std::vector<Cell> cells = inlineCells(folder, out, node, table, nullptr);
      if (!tight) beginBlock(out);
      layCells(out, cells, first, rest, markdownWidth, !table, 0);
      out.pendingBlank = true;
      break;
    }
    case CMARK_NODE_HEADING: {
      std::string plainText;
      std::vector<Cell> cells = inlineCells(folder, out, node, false, &plainText);
      beginBlock(out);
      int level = cmark_node_get_heading_level(node);
      int line = layCells(out, cells, first, rest, markdownWidth, true, headingColour);
      std::string text;
      for (const Cell& c : cells) text.push_back(c.c == breakCell ? ' ' : c.c);
      out.headings.push_back(Heading{line, level, text, slugOf(plainText), depth <= 1});
      if (level <= 2) {
        std::size_t width = out.lines.back().size() - std::min(out.lines.back().size(), rest.size());
        out.lines.push_back(rest + std::string(std::max<std::size_t>(width, 1), level == 1 ? '=' : '-'));
      }
      out.pendingBlank = true;
      break;
    }
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK: {
      bool codeBlock = cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK;
      std::string text = literal(node);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      beginBlock(out);
      layLiteral(folder, out, text, first + (codeBlock ? "    " : ""), rest + (codeBlock ? "    " : ""));
      out.pendingBlank = true;
      break;
    }
    case CMARK_NODE_THEMATIC_BREAK:
      beginBlock(out);
      out.lines.push_back(first + std::string(static_cast<std::size_t>(std::max(narrowest, markdownWidth - static_cast<int>(first.size()))), '-'));
      out.pendingBlank = true;
      break;
    case CMARK_NODE_BLOCK_QUOTE:
      beginBlock(out);
      layChildren(folder, out, node, first + "> ", rest + "> ", depth, false);
      out.pendingBlank = true;
      break;
    case CMARK_NODE_LIST: {
      bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
      bool isTight = cmark_node_get_list_tight(node) != 0;
      int number = cmark_node_get_list_start(node);
      const char* delim = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ") " : ". ";
      static const char* const bullets[] = {"* ", "- ", "+ "};
      const char* bullet = bullets[(depth / 2) % 3];
      beginBlock(out);
      bool firstItem = true;
      for (cmark_node* item = cmark_node_first_child(node); item != nullptr; item = cmark_node_next(item)) {
        std::string marker = ordered ? std::to_string(number++) + delim : bullet;
        if (!isTight && !firstItem) out.lines.emplace_back();
        std::string itemFirst = (firstItem ? first : rest) + marker;
        std::string itemRest = rest + std::string(marker.size(), ' ');
        out.pendingBlank = false;
        if (cmark_node_first_child(item) == nullptr) {
          out.lines.push_back(itemFirst);
        } else {
          layChildren(folder, out, item, itemFirst, itemRest, depth, isTight);
        }
        firstItem = false;
      }
      out.pendingBlank = true;
      break;
    }
    default:
      layChildren(folder, out, node, first, rest, depth, tight);
      break;
  }
}

Layout layOut(Folder& folder, int file) {
  folder.current = file;
  const std::string& bytes = folder.files[static_cast<std::size_t>(file)].bytes;
  Layout out;
  cmark_node* doc = cmark_parse_document(bytes.data(), bytes.size(), CMARK_OPT_DEFAULT);
  if (doc != nullptr) {
    layBlock(folder, out, doc, "", "", 0, false);
    cmark_node_free(doc);
  }
  return out;
}

// The bytes as well-formed UTF-8: each byte that is not becomes "?", and its line is reported.
std::string wellFormed(FrameSet& set, const DocumentFile& file) {
  std::string out;
  const std::string& b = file.bytes;
  out.reserve(b.size());
  int line = 1;
  int lastReported = 0;
  FileTally& tally = tallyFor(set, file.path);
  for (std::size_t i = 0; i < b.size();) {
    char32_t cp = 0;
    std::size_t n = static_cast<unsigned char>(b[i]) < 0x80 ? 1 : base::utf8Sequence(b, i, cp);
    if (b[i] == '\n') ++line;
    if (n == 0) {
      out.push_back('?');
      ++tally.bad;
      if (line != lastReported) {
        report(set, SourcePlace{file.path, line, 0}, "not UTF-8; the bytes are shown as ?");
        lastReported = line;
      }
      ++i;
      continue;
    }
    out.append(b, i, n);
    i += n;
  }
  return out;
}

// Which headings start a section frame: those of the highest level, or of the next one when
// the highest is only the file's title.
std::vector<int> sectionHeadings(const Layout& l) {
  std::vector<int> at;
  if (static_cast<int>(l.lines.size()) <= splitLines || l.headings.empty()) return at;
  int top = 7;
  for (const Heading& h : l.headings) {
    if (h.topLevel) top = std::min(top, h.level);
  }
  int count = static_cast<int>(std::count_if(l.headings.begin(), l.headings.end(),
                                             [top](const Heading& h) { return h.topLevel && h.level == top; }));
  int level = top;
  if (count == 1 && l.headings[0].level == top) {
    level = 7;
    for (const Heading& h : l.headings) {
      if (h.topLevel && h.level > top) level = std::min(level, h.level);
    }
  }
  for (std::size_t k = 0; k < l.headings.size(); ++k) {
    const Heading& h = l.headings[k];
    if (h.topLevel && h.level == level && h.line > 0) at.push_back(static_cast<int>(k));
  }
  return at;
}

// The file's layout cut into its frames: the file's own frame, then its sections.
void fillFrames(Folder& folder, FileFrames& ff, Layout& l) {
  FrameSet& set = *folder.set;
  std::vector<int> cut{0};
  std::vector<int> frames{ff.frame};
  for (std::size_t k = 0; k < ff.splitAt.size(); ++k) {
    auto h = static_cast<std::size_t>(ff.splitAt[k]);
    if (h >= l.headings.size()) break;
    cut.push_back(l.headings[h].line);
    frames.push_back(ff.sectionFrame[k]);
  }
  cut.push_back(static_cast<int>(l.lines.size()));
  for (std::size_t k = 0; k + 1 < cut.size(); ++k) {
    int f = frames[k];
    auto& text = set.frames[static_cast<std::size_t>(f)].source.text;
    int from = cut[k], to = std::max(cut[k], cut[k + 1]);
    text.assign(l.lines.begin() + from, l.lines.begin() + to);
    while (!text.empty() && text.back().empty()) text.pop_back();
    for (const Mark& m : l.marks) {
      if (m.line < from || m.line >= to) continue;
      int line = m.line - from + 1;
      SourcePlace place{ff.file->path, 0, 0};
      if (m.colour > 0) {
        addHilite(set, f, line, m.column, m.endColumn, m.colour);
      } else if (m.frame >= 0) {
        addXRef(set, f, line, m.column, 0, m.endColumn, set.frames[static_cast<std::size_t>(m.frame)].source.name, place);
      }
    }
  }
  if (frames.size() > 1) {
    auto& text = set.frames[static_cast<std::size_t>(ff.frame)].source.text;
    text.emplace_back();
    text.emplace_back("Sections:");
    for (std::size_t k = 1; k < frames.size(); ++k) {
      const std::string& name = set.frames[static_cast<std::size_t>(frames[k])].source.name;
      text.push_back("  * " + name);
      int row = static_cast<int>(text.size());
      int end = 4 + static_cast<int>(name.size());
      SourcePlace place{ff.file->path, 0, 0};
      if (!addButton(set, ff.frame, row, 5, end, frames[k], place)) addXRef(set, ff.frame, row, 5, 0, end, name, place);
    }
  }
}

}  // namespace

bool markdownName(const std::string& name) {
  std::string n = lower(name);
  if (n.size() > 3 && n.compare(n.size() - 3, 3, ".gz") == 0) n.resize(n.size() - 3);
  for (const char* ext : {".md", ".markdown", ".mdown", ".mkd", ".mkdn"}) {
    std::size_t len = std::char_traits<char>::length(ext);
    if (n.size() > len && n.compare(n.size() - len, len, ext) == 0) return true;
  }
  return false;
}

void importMarkdown(const std::string& title, const std::vector<DocumentFile>& files, FrameSet& set) {
  // libcmark is loaded with the first Markdown import; without it nothing is imported.
  if (std::string why; !platform::loadLibrary(platform::Library::cmark, why)) {
    set.problems.push_back({SourcePlace{files.empty() ? title : files[0].path, 0, 0}, "Markdown cannot be read: " + why});
    return;
  }
  Folder folder;
  folder.set = &set;
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileFrames ff;
    ff.file = &files[i];
    ff.bytes = wellFormed(set, files[i]);
    folder.files.push_back(std::move(ff));
    // Links name files by their paths in the folder, as the file system spells them.
    folder.byName.emplace(files[i].name, static_cast<int>(i));
  }
  int contents = files.size() > 1 ? addFrame(set, base::documentName(title), SourcePlace{title, 0, 0}) : -1;

  // First layout: headings and length decide the frames and their names.
  std::vector<Layout> first;
  for (std::size_t i = 0; i < folder.files.size(); ++i) {
    Layout l = layOut(folder, static_cast<int>(i));
    FileFrames& ff = folder.files[i];
    std::string name = ff.file->name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
    if (markdownName(name)) name.resize(name.rfind('.'));
    ff.frame = addFrame(set, base::documentName(name), SourcePlace{ff.file->path, 1, 0});
    if (!l.headings.empty()) ff.title = l.headings[0].text;
    ff.splitAt = sectionHeadings(l);
    for (int h : ff.splitAt) {
      const Heading& head = l.headings[static_cast<std::size_t>(h)];
      int f = addFrame(set, head.text, SourcePlace{ff.file->path, 0, 0});
      ff.sectionFrame.push_back(f);
      set.frames[static_cast<std::size_t>(f)].home = ff.frame;
    }
    // Each heading's anchor leads to the frame whose text holds it.
    std::size_t section = 0;
    for (std::size_t k = 0; k < l.headings.size(); ++k) {
      while (section < ff.splitAt.size() && static_cast<int>(k) >= ff.splitAt[section]) ++section;
      int holder = section == 0 ? ff.frame : ff.sectionFrame[section - 1];
      ff.anchor.emplace(l.headings[k].slug, holder);
    }
  }
  // Second layout, with links resolved.
  folder.resolving = true;
  for (std::size_t i = 0; i < folder.files.size(); ++i) {
    // The tally of the first layout is the one kept: the second converts the same text.
    std::vector<FileTally> kept = set.files;
    Layout l = layOut(folder, static_cast<int>(i));
    set.files = kept;
    fillFrames(folder, folder.files[i], l);
  }
  if (contents >= 0) {
    std::vector<ContentsEntry> entries;
    for (const FileFrames& ff : folder.files) entries.push_back(ContentsEntry{ff.frame, ff.title.substr(0, 120)});
    fillContents(set, contents, "Files in " + base::documentName(title), entries);
  }
}

}  // namespace qlbase
