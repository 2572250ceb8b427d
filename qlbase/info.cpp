// The info importer. A manual is read in three steps: the files are cut at their node
// separators into nodes (text converted to frame bytes as it is read), the menus, pointers
// and references of every node are resolved against the node names, and then the frames are
// made: the menu tree first (it decides which entries are buttons), then text and marks.
//
// Positions inside a node are offsets into its body, the frame lines after the first joined
// with line feeds, so that a reference broken over two lines is found and marked like any
// other. Every scan is linear or bounded, so no input can make the import hang.
#include "qlbase/info.h"

#include <algorithm>
#include <unordered_map>

#include "base/charset.h"

namespace qlbase {
namespace {

constexpr char quote = '\x7F';         // info's quote around node names with punctuation
constexpr std::size_t longestName = 256;  // longer "names" are not references but damage
constexpr int deepest = 34;            // levels of buttons below a root (Button Names of 39)

// A menu entry or a "*note" reference.
struct Link {
  int node = -1;               // the node it is in
  int target = -1;             // the node it leads to; -1 when missing or in another manual
  bool external = false;       // it names a node of another manual
  bool menu = false;           // a menu entry, else a *note reference
  std::string name;            // the node name as written, blanks collapsed
  std::string term;            // a menu entry's label (an index entry's term)
  std::size_t nameStart = 0;   // offsets of the part the mark covers, end exclusive
  std::size_t nameEnd = 0;
  std::size_t labelStart = 0;  // offsets of a menu entry's label (its button), end exclusive
  std::size_t labelEnd = 0;
  int indexLine = 0;           // an index entry's "(line N)", 0 when it has none
};

struct Node {
  std::string name;                    // as in the header, unquoted, blanks collapsed
  std::string pointer[3];              // Next, Prev and Up as written
  int target[3] = {-1, -1, -1};        // the nodes they name
  std::vector<std::string> lines;      // the frame lines after the first
  std::vector<int> rawOfLine;          // for each of those, the node's own line it came from
  std::vector<int> lineOfRaw;          // for each of the node's own lines, its first frame line
  std::string body;                    // lines joined with line feeds
  std::vector<std::size_t> lineStart;  // the offset of each line in body
  std::string file;                    // the file it is in
  int headerLine = 0;                  // the line of its header in that file
  bool index = false;                  // an index node
  int frame = -1;                      // the frame made of it
};

struct Manual {
  const SourceReader* read = nullptr;
  FrameSet* set = nullptr;
  std::string self;                             // the manual's own name, for "(self)Node"
  base::Encoding encoding = base::Encoding::utf8;           // how its text is read
  std::vector<Node> nodes;
  std::unordered_map<std::string, int> byName;   // node name -> node
  std::unordered_map<std::string, int> byUpper;  // the same without regard to case
  std::vector<Link> links;
  std::vector<std::pair<long, std::string>> tagNodes;  // the tag table's nodes and their offsets
  std::vector<std::pair<long, std::string>> anchors;   // its anchors ("Ref:") and their offsets
};

const char* const pointerLabels[3] = {"Next", "Prev", "Up"};

bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + 32) : s[i];
    if (a != prefix[i]) return false;
  }
  return true;
}

// Blanks and line ends collapsed to one blank, quotes dropped, trimmed.
std::string collapse(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == quote) continue;
    if (blank(c)) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The manual's name as other manuals write it: "coreutils" for ".../coreutils.info-2.gz".
std::string manualName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
  std::size_t info = name.rfind(".info");
  if (info != std::string::npos) name.resize(info);
  return upper(name);
}

// The value of "Key:" in a node header, or empty.
std::string headerField(const std::string& header, std::string_view key) {
  for (std::size_t at = header.find(key); at != std::string::npos; at = header.find(key, at + 1)) {
    if (at > 0 && header[at - 1] != ' ' && header[at - 1] != ',' && header[at - 1] != '\t') continue;
    std::size_t i = at + key.size();
    while (i < header.size() && header[i] == ' ') ++i;
    std::size_t end = 0;
    if (i < header.size() && header[i] == quote) {
      end = header.find(quote, i + 1);
      if (end == std::string::npos) end = header.size();
      return collapse(header.substr(i + 1, end - i - 1));
    }
    end = header.find_first_of(",\t", i);
    if (end == std::string::npos) end = header.size();
    return collapse(header.substr(i, end - i));
  }
  return {};
}

// The encoding the manual declares in its Local Variables, or the one its bytes show.
base::Encoding manualEncoding(const std::string& bytes) {
  std::size_t lv = bytes.rfind("Local Variables:");
  if (lv != std::string::npos) {
    std::size_t c = bytes.find("coding:", lv);
    if (c != std::string::npos && c < lv + 200) {
      std::size_t i = c + 7;
      while (i < bytes.size() && bytes[i] == ' ') ++i;
      std::string value = upper(bytes.substr(i, bytes.find('\n', i) - i));
      if (startsWith(value, "UTF-8")) return base::Encoding::utf8;
      if (startsWith(value, "LATIN-1") || startsWith(value, "ISO-8859-1") || startsWith(value, "ISO-LATIN-1")) {
        return base::Encoding::latin1;
      }
    }
  }
  return base::isUtf8(bytes) ? base::Encoding::utf8 : base::Encoding::latin1;
}

// Removes the inline cookies makeinfo writes ("\0\b[index\0\b]", images): an image leaves
// its alternative text; sets index when the node is marked as an index.
std::string withoutCookies(std::string_view raw, bool& index) {
  static const std::string open("\0\b[", 3);
  static const std::string close("\0\b]", 3);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = raw.find(open, pos);
    if (at == std::string::npos) break;
    out.append(raw.substr(pos, at - pos));
    std::size_t end = raw.find(close, at + 3);
    if (end == std::string::npos) {
      pos = at + 3;
      continue;
    }
    std::string_view cookie = raw.substr(at + 3, end - at - 3);
    if (startsWith(cookie, "index")) index = true;
    if (startsWith(cookie, "image")) {
      std::size_t alt = cookie.find("alt=\"");
      std::size_t altEnd = alt == std::string::npos ? alt : cookie.find('"', alt + 5);
      out += altEnd == std::string::npos ? std::string("[image]")
                                         : "[image: " + std::string(cookie.substr(alt + 5, altEnd - alt - 5)) + "]";
    }
    pos = end + 3;
  }
  out.append(raw.substr(pos));
  return out;
}

// Adds the node whose header and body (raw bytes) start at line of file.
void addNode(Manual& m, const std::string& file, int line, std::string_view header, std::string_view rawBody) {
  FrameSet& set = *m.set;
  FileTally& tally = tallyFor(set, file);
  base::LineTally t;
  std::string head = base::frameLine(header, m.encoding, t);
  Node n;
  n.file = file;
  n.headerLine = line;
  n.name = headerField(head, "Node:");
  n.pointer[0] = headerField(head, "Next:");
  n.pointer[1] = headerField(head, "Prev:");
  if (n.pointer[1].empty()) n.pointer[1] = headerField(head, "Previous:");
  n.pointer[2] = headerField(head, "Up:");
  if (n.name.empty()) {
    report(set, SourcePlace{file, line, 0}, "a node header without a node name; the node is left out");
    return;
  }
  std::string body = withoutCookies(rawBody, n.index);
  std::size_t pos = 0;
  int raw = 0;
  while (pos <= body.size()) {
    std::size_t end = body.find('\n', pos);
    if (end == std::string::npos) end = body.size();
    std::string_view rawLine(body.data() + pos, end - pos);
    if (!rawLine.empty() && rawLine.back() == '\r') rawLine.remove_suffix(1);
    base::LineTally lt;
    std::string text = base::frameLine(rawLine, m.encoding, lt);
    for (char& c : text) {
      if (c == quote) c = ' ';
    }
    tally.unmapped += lt.unmapped;
    tally.bad += lt.bad;
    if (lt.bad > 0) {
      report(set, SourcePlace{file, line + 1 + raw, 0},
             m.encoding == base::Encoding::utf8 ? "binary bytes or malformed UTF-8 in the text, shown as ?"
                                          : "binary bytes in the text, shown as ?");
    }
    n.lineOfRaw.push_back(static_cast<int>(n.lines.size()) + 2);
    // A line longer than a frame line goes on in the next one.
    do {
      n.rawOfLine.push_back(raw);
      n.lines.push_back(text.substr(0, maxTextLine));
      text.erase(0, std::min(text.size(), maxTextLine));
    } while (!text.empty());
    ++raw;
    if (end == body.size()) break;
    pos = end + 1;
  }
  m.nodes.push_back(std::move(n));
}

// The tag table's entries, "Node: NAME\x7fOFFSET" and "Ref: NAME\x7fOFFSET". Nodes are found
// by scanning; the table is kept for its anchors, which belong to the node before them.
void readTagTable(Manual& m, std::string_view table) {
  std::size_t p = 0;
  while (p < table.size()) {
    std::size_t e = table.find('\n', p);
    if (e == std::string::npos) e = table.size();
    std::string_view entry = table.substr(p, e - p);
    p = e + 1;
    bool node = startsWith(entry, "Node: ");
    if (!node && !startsWith(entry, "Ref: ")) continue;
    std::size_t del = entry.rfind(quote);
    if (del == std::string::npos) continue;
    long offset = 0;
    for (std::size_t k = del + 1; k < entry.size() && entry[k] >= '0' && entry[k] <= '9' && offset < 100000000; ++k) {
      offset = offset * 10 + (entry[k] - '0');
    }
    std::size_t nameStart = node ? 6 : 5;
    base::LineTally t;
    std::string name = collapse(base::frameLine(entry.substr(nameStart, del - nameStart), m.encoding, t));
    (node ? m.tagNodes : m.anchors).emplace_back(offset, name);
  }
}

// Cuts one file at its node separators. The main file may hold the Indirect table.
void scanFile(Manual& m, const std::string& file, const std::string& bytes, std::vector<std::string>* indirect,
              bool& tagTable) {
  FrameSet& set = *m.set;
  std::size_t pos = bytes.find('\x1f');
  int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(pos, bytes.size())), '\n'));
  while (pos != std::string::npos && pos < bytes.size()) {
    std::size_t start = pos + 1;
    std::size_t next = bytes.find('\x1f', start);
    std::size_t end = next == std::string::npos ? bytes.size() : next;
    std::string_view chunk(bytes.data() + start, end - start);
    int chunkLines = static_cast<int>(std::count(chunk.begin(), chunk.end(), '\n'));
    int at = line;
    if (!chunk.empty() && chunk[0] == '\f') chunk.remove_prefix(1);
    if (!chunk.empty() && chunk[0] == '\r') chunk.remove_prefix(1);
    if (!chunk.empty() && chunk[0] == '\n') {
      chunk.remove_prefix(1);
      ++at;
    }
    std::size_t headerEnd = chunk.find('\n');
    std::string_view header = chunk.substr(0, headerEnd);
    std::string_view rest = headerEnd == std::string::npos ? std::string_view() : chunk.substr(headerEnd + 1);
    if (startsWith(header, "Indirect:")) {
      if (indirect == nullptr) {
        report(set, SourcePlace{file, at, 0}, "an Indirect table outside the main file; left out");
      } else {
        std::size_t p = 0;
        while (p < rest.size()) {
          std::size_t e = rest.find('\n', p);
          if (e == std::string::npos) e = rest.size();
          std::string_view entry = rest.substr(p, e - p);
          std::size_t colon = entry.rfind(':');
          if (colon != std::string::npos && colon > 0) indirect->emplace_back(entry.substr(0, colon));
          p = e + 1;
        }
      }
    } else if (startsWith(header, "Tag Table:")) {
      tagTable = true;
      readTagTable(m, rest);
    } else if (startsWith(header, "End Tag Table") || startsWith(header, "Local Variables:")) {
      // Nothing of these is needed: nodes are found by scanning.
    } else if (header.find("Node:") != std::string::npos) {
      addNode(m, file, at, header, rest);
    } else if (std::any_of(chunk.begin(), chunk.end(), [](char c) { return !blank(c) && c != '\f'; })) {
      report(set, SourcePlace{file, at, 0}, "a part that is neither a node nor a table; left out");
    }
    line += chunkLines;
    pos = next;
  }
}

// The node a reference names: -1 when there is none; external when it is in another manual.
int resolve(const Manual& m, const std::string& written, bool& external) {
  external = false;
  std::string name = written;
  if (!name.empty() && name[0] == '(') {
    std::size_t close = name.find(')');
    if (close == std::string::npos) return -1;
    std::string manual = upper(collapse(name.substr(1, close - 1)));
    std::size_t dot = manual.rfind(".INFO");
    if (dot != std::string::npos) manual.resize(dot);
    name = collapse(name.substr(close + 1));
    if (manual != m.self) {
      external = true;
      return -1;
    }
    if (name.empty()) name = "Top";
  }
  auto it = m.byName.find(name);
  if (it != m.byName.end()) return it->second;
  it = m.byUpper.find(upper(name));
  return it != m.byUpper.end() ? it->second : -1;
}

// Where a node name ends in a reference: at a comma, a tab or a full stop that ends a
// sentence; in a menu also at the end of the line. Returns npos when none comes soon.
std::size_t nameEnd(const std::string& s, std::size_t i, bool menu) {
  if (i < s.size() && s[i] == quote) {
    std::size_t close = s.find(quote, i + 1);
    return close == std::string::npos || close - i > longestName ? std::string::npos : close + 1;
  }
  std::size_t limit = std::min(s.size(), i + longestName);
  int depth = 0;
  for (std::size_t k = i; k < limit; ++k) {
    char c = s[k];
    if (c == '(' && k == i) depth = 1;
    if (c == ')' && depth > 0) depth = 0;
    if (c == '\n' && menu) return k;
    if (c == ',' || c == '\t') return k;
    if (c == '.' && depth == 0 && (k + 1 == s.size() || !((s[k + 1] >= 'a' && s[k + 1] <= 'z') || (s[k + 1] >= 'A' && s[k + 1] <= 'Z') || (s[k + 1] >= '0' && s[k + 1] <= '9')))) {
      return k;
    }
  }
  return menu && limit == s.size() ? limit : std::string::npos;
}

// Reads "Label::" or "Label: Node." at offset i of a node's body into link; false when the
// text there is no reference. A menu entry ends with its line.
bool readReference(const std::string& s, std::size_t i, bool menu, Link& link, std::size_t colonFrom = 0) {
  std::size_t labelStart = i;
  std::size_t labelEnd = 0;
  std::size_t after = 0;
  if (i < s.size() && s[i] == quote) {
    std::size_t close = s.find(quote, i + 1);
    if (close == std::string::npos || close - i > longestName) return false;
    labelStart = i + 1;
    labelEnd = close;
    after = close + 1;
  } else {
    std::size_t limit = std::min(s.size(), i + longestName);
    std::size_t k = std::max(i, colonFrom);
    for (; k < limit; ++k) {
      if (menu && s[k] == '\n') return false;
      if (s[k] == ':' && (k + 1 == s.size() || s[k + 1] == ':' || blank(s[k + 1]))) break;
    }
    if (k >= limit) return false;
    labelEnd = k;
    after = k;
  }
  if (after >= s.size() || s[after] != ':' || labelEnd <= labelStart) return false;
  link.labelStart = labelStart;
  link.labelEnd = labelEnd;
  link.term = collapse(s.substr(labelStart, labelEnd - labelStart));
  if (link.term.empty()) return false;
  if (after + 1 < s.size() && s[after + 1] == ':') {
    link.name = link.term;
    link.nameStart = labelStart;
    link.nameEnd = labelEnd;
    return true;
  }
  std::size_t k = after + 1;
  while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || (!menu && s[k] == '\n'))) ++k;
  std::size_t end = nameEnd(s, k, menu);
  if (end == std::string::npos || end <= k) return false;
  std::size_t first = s[k] == quote ? k + 1 : k;
  std::size_t last = s[end - 1] == quote ? end - 1 : end;
  link.name = collapse(s.substr(k, end - k));
  if (link.name.empty()) return false;
  link.nameStart = first;
  link.nameEnd = std::max(first + 1, last);
  return true;
}

// The "(line N)" of an index entry that starts at offset from, on its line or the next.
int indexLineNumber(const std::string& s, std::size_t from) {
  std::size_t lineEnd = s.find('\n', from);
  std::size_t limit = lineEnd == std::string::npos ? s.size() : s.find('\n', lineEnd + 1);
  if (limit == std::string::npos) limit = s.size();
  std::size_t at = s.find("(line", from);
  if (at == std::string::npos || at >= limit) return 0;
  std::size_t k = at + 5;
  while (k < limit && s[k] == ' ') ++k;
  int n = 0;
  while (k < limit && s[k] >= '0' && s[k] <= '9' && n < 1000000) n = n * 10 + (s[k++] - '0');
  return k < limit && s[k] == ')' ? n : 0;
}

// Finds the menu entries and references of node n.
void findLinks(Manual& m, int n) {
  Node& node = m.nodes[static_cast<std::size_t>(n)];
  const std::string& s = node.body;
  bool inMenu = false;
  for (std::size_t l = 0; l < node.lines.size(); ++l) {
    const std::string& line = node.lines[l];
    std::size_t start = node.lineStart[l];
    if (startsWithNoCase(line, "* menu:")) {
      inMenu = true;
    } else if (inMenu && startsWith(line, "* ")) {
      Link link;
      std::size_t i = start + 2;
      while (i < s.size() && s[i] == ' ') ++i;
      if (readReference(s, i, true, link)) {
        // An index term may hold a colon itself ("range: flag:  PO Files."): while the
        // node named is missing, the label is taken to a later colon.
        Link later;
        for (int tries = 0; tries < 4 && resolve(m, link.name, link.external) < 0 && !link.external; ++tries) {
          if (!readReference(s, i, true, later, link.labelEnd + 1) || resolve(m, later.name, later.external) < 0) break;
          link = later;
        }
        link.node = n;
        link.menu = true;
        if (node.index) link.indexLine = indexLineNumber(s, link.nameEnd);
        m.links.push_back(std::move(link));
      }
    }
  }
  for (std::size_t at = s.find('*'); at != std::string::npos; at = s.find('*', at + 1)) {
    if (!startsWithNoCase(std::string_view(s).substr(at), "*note") || at + 5 >= s.size() || !blank(s[at + 5])) continue;
    std::size_t i = at + 5;
    while (i < s.size() && blank(s[i])) ++i;
    Link link;
    if (readReference(s, i, false, link)) {
      link.node = n;
      m.links.push_back(std::move(link));
    }
  }
}

// The frame line and column of an offset in node n's body.
void position(const Node& node, std::size_t offset, int& line, int& column) {
  auto it = std::upper_bound(node.lineStart.begin(), node.lineStart.end(), offset);
  auto l = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - node.lineStart.begin() - 1));
  line = static_cast<int>(l) + 2;
  column = static_cast<int>(offset - node.lineStart[l]) + 1;
}

SourcePlace placeOf(const Node& node, std::size_t offset) {
  int line = 0, column = 0;
  position(node, offset, line, column);
  auto l = static_cast<std::size_t>(line - 2);
  int raw = l < node.rawOfLine.size() ? node.rawOfLine[l] : 0;
  return SourcePlace{node.file, node.headerLine + 1 + raw, 0};
}

// Marks the part of link.node's text from start to end (exclusive) as an XRef under word.
bool markPart(Manual& m, const Link& link, std::size_t start, std::size_t end, const std::string& word) {
  const Node& node = m.nodes[static_cast<std::size_t>(link.node)];
  int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
  position(node, start, l1, c1);
  position(node, end - 1, l2, c2);
  return addXRef(*m.set, node.frame, l1, c1, l2 - l1, c2, word, placeOf(node, start));
}

// Decides which menu entries become buttons: each node is led to by one entry at most, the
// first frame by none, no entry leads back up its own branch, no frame holds more than 255,
// and no branch grows deeper than a Button Name can say.
std::vector<bool> menuTree(Manual& m, int start) {
  const std::size_t count = m.nodes.size();
  std::vector<int> parent(count, -1);
  std::vector<int> viaLink(count, -1);
  std::vector<int> buttons(count, 0);
  std::vector<bool> button(m.links.size(), false);
  std::vector<bool> reported(m.links.size(), false);
  auto tryLink = [&](std::size_t e, bool last) {
    const Link& link = m.links[e];
    if (!link.menu || link.target < 0 || button[e]) return;
    auto s = static_cast<std::size_t>(link.node);
    auto t = static_cast<std::size_t>(link.target);
    if (m.nodes[s].index || link.target == start) return;
    // The branch above s, as far as a button could reach; t in it would close a circle.
    int steps = 0;
    bool circle = t == s;
    for (int a = parent[s]; a >= 0 && !circle && steps <= deepest; a = parent[static_cast<std::size_t>(a)], ++steps) {
      if (static_cast<std::size_t>(a) == t) circle = true;
    }
    if (circle) {
      if (last && !reported[e]) {
        reported[e] = true;
        report(*m.set, placeOf(m.nodes[s], link.nameStart),
               "the menus lead in a circle: " + base::utf8Text(link.name) + " is above " + base::utf8Text(m.nodes[s].name) +
                   " already; the entry is an XRef");
      }
      return;
    }
    if (steps > deepest || parent[t] >= 0 || buttons[s] >= maxFrameButtons) return;
    parent[t] = static_cast<int>(s);
    viaLink[t] = static_cast<int>(e);
    ++buttons[s];
    button[e] = true;
  };
  // Entries in a node's Up first, so that the buttons lead down the way Up leads back.
  for (std::size_t e = 0; e < m.links.size(); ++e) {
    const Link& link = m.links[e];
    if (link.menu && link.target >= 0 && m.nodes[static_cast<std::size_t>(link.target)].target[2] == link.node) tryLink(e, false);
  }
  for (std::size_t e = 0; e < m.links.size(); ++e) tryLink(e, true);

  // Branches that grew too deep once their roots were reached too are cut where they pass the limit.
  std::vector<std::vector<int>> children(count);
  for (std::size_t t = 0; t < count; ++t) {
    if (parent[t] >= 0) children[static_cast<std::size_t>(parent[t])].push_back(static_cast<int>(t));
  }
  std::vector<std::pair<int, int>> stack;
  for (std::size_t r = 0; r < count; ++r) {
    if (parent[r] < 0) stack.emplace_back(static_cast<int>(r), 0);
  }
  while (!stack.empty()) {
    auto [f, depth] = stack.back();
    stack.pop_back();
    for (int c : children[static_cast<std::size_t>(f)]) {
      int d = depth + 1;
      if (d > deepest) {
        button[static_cast<std::size_t>(viaLink[static_cast<std::size_t>(c)])] = false;
        d = 0;
      }
      stack.emplace_back(c, d);
    }
  }
  return button;
}

// The first line of node n's frame: its Next, Prev and Up, each an XRef to its node.
void navigationLine(Manual& m, Node& node, SourceFrame& frame) {
  std::string line;
  struct Part {
    int column;
    int length;
    int target;
  };
  std::vector<Part> parts;
  for (int k = 0; k < 3; ++k) {
    const std::string& name = node.pointer[k];
    if (name.empty() || upper(name) == "(DIR)") continue;
    std::string lead = (line.empty() ? "" : ",  ") + std::string(pointerLabels[k]) + ": ";
    if (line.size() + lead.size() + name.size() > maxTextLine) continue;
    line += lead;
    parts.push_back(Part{static_cast<int>(line.size()) + 1, static_cast<int>(name.size()), node.target[k]});
    line += name;
  }
  frame.text.push_back(line);
  for (const Part& p : parts) {
    if (p.target < 0) continue;
    addXRef(*m.set, node.frame, 1, p.column, 0, p.column + p.length - 1,
            m.nodes[static_cast<std::size_t>(p.target)].name, SourcePlace{node.file, node.headerLine, 0});
  }
}

// The frame line of an index entry's "(line N)" in the target node, or 0 when it lies outside
// the node's text.
int indexedLine(const Node& target, int n) {
  if (n < 1) return 0;
  if (n == 1) return 1;
  auto raw = static_cast<std::size_t>(n - 2);
  if (raw >= target.lineOfRaw.size()) return 0;
  int line = target.lineOfRaw[raw];
  int last = static_cast<int>(target.lines.size()) + 1;
  while (last > 1 && target.lines[static_cast<std::size_t>(last - 2)].empty()) --last;
  return line <= last ? line : 0;
}

// The index term without the " <1>" makeinfo adds to repeated terms.
std::string indexTerm(const std::string& label) {
  std::string t = label;
  if (!t.empty() && t.back() == '>') {
    std::size_t open = t.rfind(" <");
    if (open != std::string::npos) t.resize(open);
  }
  return t;
}

void makeFrames(Manual& m) {
  FrameSet& set = *m.set;
  int start = 0;
  auto top = m.byUpper.find("TOP");
  if (top != m.byUpper.end()) start = top->second;
  std::vector<int> order{start};
  for (std::size_t n = 0; n < m.nodes.size(); ++n) {
    if (static_cast<int>(n) != start) order.push_back(static_cast<int>(n));
  }
  for (int n : order) {
    Node& node = m.nodes[static_cast<std::size_t>(n)];
    node.frame = addFrame(set, node.name, SourcePlace{node.file, node.headerLine, 0});
  }
  for (Node& node : m.nodes) {
    if (node.target[2] >= 0) set.frames[static_cast<std::size_t>(node.frame)].home = m.nodes[static_cast<std::size_t>(node.target[2])].frame;
  }
  std::vector<bool> button = menuTree(m, start);
  for (Node& node : m.nodes) {
    SourceFrame& frame = set.frames[static_cast<std::size_t>(node.frame)].source;
    navigationLine(m, node, frame);
    frame.text.insert(frame.text.end(), node.lines.begin(), node.lines.end());
  }
  // Marks go in text order within each frame: links were found menu entries first, then
  // references, so they are sorted by node and place.
  std::vector<std::size_t> byPlace(m.links.size());
  for (std::size_t e = 0; e < byPlace.size(); ++e) byPlace[e] = e;
  std::stable_sort(byPlace.begin(), byPlace.end(), [&m](std::size_t a, std::size_t b) {
    const Link& x = m.links[a];
    const Link& y = m.links[b];
    return x.node != y.node ? x.node < y.node : std::min(x.labelStart, x.nameStart) < std::min(y.labelStart, y.nameStart);
  });
  for (std::size_t e : byPlace) {
    const Link& link = m.links[e];
    const Node& node = m.nodes[static_cast<std::size_t>(link.node)];
    if (link.target < 0) continue;
    const Node& target = m.nodes[static_cast<std::size_t>(link.target)];
    if (button[e]) {
      int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
      position(node, link.labelStart, l1, c1);
      position(node, link.labelEnd - 1, l2, c2);
      if (l1 == l2 && addButton(set, node.frame, l1, c1, c2, target.frame, placeOf(node, link.labelStart))) continue;
    }
    markPart(m, link, link.nameStart, link.nameEnd, target.name);
    if (node.index && link.menu) {
      // The term registered where the entry points, so that finding it puts the cursor there.
      std::string term = indexTerm(link.term);
      int line = indexedLine(target, link.indexLine);
      SourcePlace at = placeOf(node, link.labelStart);
      if (line == 0 || !addXRef(set, target.frame, line, 0, 0, 0, term, at)) addReference(set, target.frame, term, at);
    }
  }
  // An index entry's whole-line XRef went onto its target in index order; the marks table
  // keeps them in the order given, which is all the builder needs.
}

}  // namespace

bool looksLikeInfo(const std::string& bytes) {
  for (std::size_t at = bytes.find('\x1f'); at != std::string::npos; at = bytes.find('\x1f', at + 1)) {
    std::size_t i = at + 1;
    while (i < bytes.size() && (bytes[i] == '\f' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    std::string_view rest = std::string_view(bytes).substr(i, 16);
    if (startsWith(rest, "File:") || startsWith(rest, "Indirect:") || startsWith(rest, "Tag Table:") ||
        (startsWith(rest, "Node:"))) {
      return true;
    }
  }
  return false;
}

bool importInfo(const std::string& path, const SourceReader& read, FrameSet& set) {
  Manual m;
  m.read = &read;
  m.set = &set;
  m.self = manualName(path);
  std::string bytes;
  if (!read(path, bytes)) {
    report(set, SourcePlace{path, 0, 0}, "cannot read the file");
    return false;
  }
  m.encoding = manualEncoding(bytes);
  std::vector<std::string> indirect;
  bool tagTable = false;
  scanFile(m, path, bytes, &indirect, tagTable);
  bytes.clear();
  const std::string dir = directoryPart(path);
  for (const std::string& part : indirect) {
    std::string name = part;
    if (name.find('/') != std::string::npos) name = name.substr(name.rfind('/') + 1);
    std::string partBytes;
    std::string partPath = dir + name;
    if (!read(partPath, partBytes)) {
      partPath += ".gz";
      if (!read(partPath, partBytes)) {
        reportMissing(set, SourcePlace{path, 0, 0}, "cannot read " + name + ", a part of this manual; its nodes are missing");
        continue;
      }
    }
    bool partTags = false;
    scanFile(m, partPath, partBytes, nullptr, partTags);
  }
  if (!tagTable) report(set, SourcePlace{path, 0, 0}, "the manual has no tag table; its nodes were found by scanning");
  if (m.nodes.empty()) return false;

  for (std::size_t n = 0; n < m.nodes.size(); ++n) {
    Node& node = m.nodes[n];
    auto [it, fresh] = m.byName.emplace(node.name, static_cast<int>(n));
    if (!fresh) {
      report(set, SourcePlace{node.file, node.headerLine, 0},
             "a second node named " + base::utf8Text(node.name) + "; references lead to the first");
    }
    m.byUpper.emplace(upper(node.name), static_cast<int>(n));
    for (std::size_t l = 0; l < node.lines.size(); ++l) {
      node.lineStart.push_back(node.body.size());
      node.body += node.lines[l];
      if (l + 1 < node.lines.size()) node.body.push_back('\n');
    }
  }
  // An anchor leads to the node it is in: the last node of the tag table before it.
  std::sort(m.tagNodes.begin(), m.tagNodes.end());
  for (const auto& [offset, name] : m.anchors) {
    auto it = std::upper_bound(m.tagNodes.begin(), m.tagNodes.end(), std::make_pair(offset, std::string("\xFF\xFF")));
    if (it == m.tagNodes.begin()) continue;
    bool external = false;
    int node = resolve(m, std::prev(it)->second, external);
    if (node < 0) continue;
    m.byName.emplace(name, node);
    m.byUpper.emplace(upper(name), node);
  }
  for (std::size_t n = 0; n < m.nodes.size(); ++n) {
    Node& node = m.nodes[n];
    for (int k = 0; k < 3; ++k) {
      if (node.pointer[k].empty() || upper(node.pointer[k]) == "(DIR)") continue;
      bool external = false;
      node.target[k] = resolve(m, node.pointer[k], external);
      if (node.target[k] < 0 && !external) {
        report(set, SourcePlace{node.file, node.headerLine, 0},
               std::string(pointerLabels[k]) + " names " + base::utf8Text(node.pointer[k]) + ", which is no node of this manual");
      }
    }
    findLinks(m, static_cast<int>(n));
  }
  for (Link& link : m.links) {
    link.target = resolve(m, link.name, link.external);
    if (link.target < 0 && !link.external) {
      const Node& node = m.nodes[static_cast<std::size_t>(link.node)];
      report(set, placeOf(node, link.nameStart),
             (link.menu ? "a menu entry leads to " : "a reference names ") + base::utf8Text(link.name) +
                 ", which is no node of this manual");
    }
  }
  makeFrames(m);
  return true;
}

}  // namespace qlbase
