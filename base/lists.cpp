// Line lists and the parts registry. Owns the 32 list records, the list stack, the line
// nodes and the 200 parts entries.
//
// Each line is a node of text length + 12 bytes: next and prev (32-bit node numbers),
// capacity (16 bits), the length byte and capacity text bytes. A node is a guarded heap block
// of its own, or (lines appended in bulk, appendLines) one of many packed into a line block
// that belongs to its list: its capacity field then carries inBlock. Node numbers index the
// node table, which maps them to their bytes; 0 is no node. The nodes of a list form a
// circular doubly linked ring, so the last line is one step from head and every step by one
// line is constant time. count and lineNo never leave 0 to 32767.
//
// A node that lives in a line block is only ever in the ring of the list that owns the block:
// moving every line of a list into another (nsrtList) moves its blocks too. Freeing such a
// node only gives its number back; its bytes go when the list's blocks are released, in one
// step per block when the list is removed or cleared.
#include "base/lists.h"

#include "base/errors.h"
#include "base/strings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace base {
namespace {

using NodeId = uint32_t;

constexpr std::size_t offNext = 0;
constexpr std::size_t offPrev = 4;
constexpr std::size_t offCapacity = 8;
constexpr std::size_t offLength = 10;
constexpr std::size_t offText = 11;
constexpr std::size_t nodeOverhead = 12;  // block size is capacity + nodeOverhead
constexpr uint16_t inBlock = 0x8000;      // capacity flag: the node lives in a line block

// A heap block holding the nodes of lines appended in bulk.
struct LineBlock {
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
};

struct ListRecord {
  bool active = false;                         // the slot is in use
  bool changed = false;                        // the lines changed since resetList
  NodeId head = 0;                             // first node, 0 when empty
  NodeId current = 0;                          // current node, 0 when empty
  int16_t lineNo = 0;                          // current line number, 0 before line 1
  int16_t count = 0;                           // number of lines
  int16_t callDepth = 0;                       // saved positions in callStack
  std::array<int16_t, callSlots + 1> callStack{};  // entries 1 to 8
  uint8_t way = wayNone;                       // direction of the last move
  ListView view;                               // display fields of the list
  std::vector<LineBlock> blocks;               // line blocks of nodes in this ring
};

struct Part {
  uint8_t owner = 255;   // owner that made it; 255 in all three bytes marks a free entry
  uint8_t kind = 255;    // partLineList or partTextbase
  uint8_t handle = 255;  // list or textbase handle
};

struct State {
  // Line lists.
  std::array<ListRecord, listSlots + 1> lists{};  // slots 1 to 32; slot 0 unused
  int16_t active = listSlots;                     // the active handle
  std::array<int16_t, listStackDepth> stack{};    // saved active handles
  int stackDepth = 0;                             // handles saved
  std::vector<unsigned char*> nodes;              // node number -> block; entry 0 unused
  std::vector<NodeId> freeNodes;                  // node numbers free for reuse
  // Parts registry, set up on its own, earlier than the lists.
  std::array<Part, partSlots> parts{};            // the registry
  uint8_t owner = 0;                              // the current owner
};

State state;

// Node fields.

unsigned char* block(NodeId id) { return state.nodes[id]; }

NodeId readId(NodeId id, std::size_t off) {
  NodeId v;
  std::memcpy(&v, block(id) + off, sizeof v);
  return v;
}

void writeId(NodeId id, std::size_t off, NodeId v) { std::memcpy(block(id) + off, &v, sizeof v); }

NodeId next(NodeId id) { return readId(id, offNext); }
NodeId prev(NodeId id) { return readId(id, offPrev); }
void setNext(NodeId id, NodeId v) { writeId(id, offNext, v); }
void setPrev(NodeId id, NodeId v) { writeId(id, offPrev, v); }

uint16_t capacityField(NodeId id) {
  uint16_t c;
  std::memcpy(&c, block(id) + offCapacity, sizeof c);
  return c;
}

std::size_t capacity(NodeId id) { return capacityField(id) & ~inBlock; }

std::string_view text(NodeId id) {
  return {reinterpret_cast<const char*>(block(id) + offText), block(id)[offLength]};
}

void setText(NodeId id, std::string_view s) {
  if (!s.empty()) std::memcpy(block(id) + offText, s.data(), s.size());
  block(id)[offLength] = static_cast<unsigned char>(s.size());
}

std::string_view shortText(std::string_view s) { return s.substr(0, 255); }

// A node number for the bytes at p.
NodeId numberNode(unsigned char* p) {
  if (state.nodes.empty()) state.nodes.push_back(nullptr);  // number 0 is no node
  if (!state.freeNodes.empty()) {
    const NodeId id = state.freeNodes.back();
    state.freeNodes.pop_back();
    state.nodes[id] = p;
    return id;
  }
  state.nodes.push_back(p);
  return static_cast<NodeId>(state.nodes.size() - 1);
}

// Fills the node at p with s (at most 255 bytes) and its capacity field.
void fillNode(unsigned char* p, std::string_view s, uint16_t field) {
  std::memcpy(p + offCapacity, &field, sizeof field);
  p[offLength] = static_cast<unsigned char>(s.size());
  if (!s.empty()) std::memcpy(p + offText, s.data(), s.size());
}

// A node for s in a heap block of its own, linked to itself both ways.
NodeId makeNode(std::string_view s) {
  s = shortText(s);
  const auto cap = static_cast<uint16_t>(s.size());
  auto* p = static_cast<unsigned char*>(allocate(cap + nodeOverhead));
  const NodeId id = numberNode(p);
  fillNode(p, s, cap);
  setNext(id, id);
  setPrev(id, id);
  return id;
}

void freeNode(NodeId id) {
  const uint16_t field = capacityField(id);
  if ((field & inBlock) == 0) release(block(id), field + nodeOverhead);
  state.nodes[id] = nullptr;
  state.freeNodes.push_back(id);
}

// The one linking primitive: exchanges the successors of a and b. For nodes of two rings
// it joins them (b's ring follows a); for two nodes of one ring it splits it in two.
void splice(NodeId a, NodeId b) {
  const NodeId an = next(a);
  const NodeId bn = next(b);
  setNext(a, bn);
  setNext(b, an);
  setPrev(bn, a);
  setPrev(an, b);
}

// Links the ring that starts at q in directly after p, q first.
void insertAfter(NodeId p, NodeId q) { splice(p, prev(q)); }

// Cuts q out of the ring of list L into a ring of its own; head moves on first.
void cutOut(ListRecord& L, NodeId q) {
  if (L.head == q) {
    L.head = next(q);
    if (L.head == q) L.head = 0;
  }
  splice(prev(q), q);
}

// Handle checks.

[[noreturn]] void handleError(int code, int h, const char* what, std::string_view op) {
  fail(code, "List handle " + valueText(h, 1) + what + std::string(op));
}

ListRecord& checked(int h, std::string_view op) {
  if (h < 1 || h > listSlots) handleError(111, h, " error in ", op);
  ListRecord& L = state.lists[static_cast<std::size_t>(h)];
  if (!L.active) handleError(112, h, " inactive in ", op);
  return L;
}

ListRecord& checkedActive(std::string_view op) { return checked(state.active, op); }

void resetView(ListView& v) {
  v.redraw = true;
  v.top = v.column = v.row = v.newColumn = v.newRow = 1;
}

// Frees every node of the ring without unlinking them one by one, then the line blocks.
void freeAllLines(ListRecord& L) {
  if (L.head != 0) {
    NodeId q = L.head;
    do {
      const NodeId after = next(q);
      freeNode(q);
      q = after;
    } while (q != L.head);
    L.head = 0;
    L.changed = true;
  }
  for (const LineBlock& b : L.blocks) release(b.bytes, b.size);
  L.blocks.clear();
  L.current = 0;
  L.lineNo = 0;
  L.count = 0;
}

// The moves, shared by the public operations and the operations built on them.

void doHead(ListRecord& L) {
  L.current = L.head;
  L.lineNo = L.head != 0 ? 1 : 0;
  L.way = wayBackward;
}

void doTail(ListRecord& L) {
  if (L.head == 0) return;
  L.current = prev(L.head);
  L.lineNo = L.count;
  L.way = wayForward;
}

bool hasLast(const ListRecord& L) { return L.head != 0 && L.current != L.head; }
bool hasNext(const ListRecord& L) { return L.head != 0 && next(L.current) != L.head; }

void doLast(ListRecord& L) {
  if (!hasLast(L)) return;
  L.current = prev(L.current);
  --L.lineNo;
  L.way = wayBackward;
}

void doNext(ListRecord& L) {
  if (!hasNext(L)) return;
  L.way = wayForward;
  if (L.lineNo != 0) L.current = next(L.current);
  ++L.lineNo;
}

void doGoto(ListRecord& L, int n) {
  if (n <= 0) {
    doHead(L);
    L.lineNo = 0;
  } else if (n == 1) {
    doHead(L);
  } else if (n >= L.count) {
    doTail(L);
  } else {
    while (n < L.lineNo && hasLast(L)) doLast(L);
    while (n > L.lineNo && hasNext(L)) doNext(L);
  }
}

void doNewLine(ListRecord& L, int h, std::string_view s, std::string_view op) {
  if (L.count >= maxListLines) handleError(116, h, " full in ", op);
  const NodeId q = makeNode(s);
  if (L.head == 0) {
    L.head = L.current = q;
    L.lineNo = 1;
  } else if (L.lineNo == 0) {
    insertAfter(prev(L.head), q);
    L.head = L.current = q;
  } else {
    insertAfter(L.current, q);
  }
  ++L.count;
  L.changed = true;
  L.way = wayNone;
}

void doFreeLine(ListRecord& L) {
  if (L.head == 0) return;
  const NodeId q = L.current;
  const bool wasLast = next(q) == L.head;
  const NodeId after = next(q);
  const NodeId before = prev(q);
  cutOut(L, q);
  freeNode(q);
  --L.count;
  L.changed = true;
  if (L.count == 0) {
    L.current = 0;
    L.lineNo = 0;
  } else if (wasLast) {
    L.current = before;
    if (L.lineNo > 0) --L.lineNo;
  } else {
    L.current = after;
  }
}

// The first eight bytes of a line, blanks after its end, as one big-endian number: two lines
// whose numbers differ compare as their numbers do, so most comparisons of a sort never
// leave this array to read the lines themselves.
uint64_t sortPrefix(std::string_view s) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = v << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : ' ');
  return v;
}

// Where each line of a selection sort ends: element i of the result is the original position
// of the line that lands at position i. The sort that swaps the earliest smallest line of the
// rest into place orders unequal lines as any sort does; only the arrangement of equal lines
// depends on its swaps. So the lines are sorted once (ties by position), and the swaps are
// then replayed on positions alone: at step i the line placed is the earliest one still
// unplaced of the class of equal lines that rank i belongs to, and the line it displaces was
// the earliest of its own class. Each class keeps the positions of its unplaced lines in a
// min-heap of its own, a slice of one array; no line is compared again.
std::vector<uint32_t> selectionOrder(const std::vector<NodeId>& nodes) {
  const auto n = static_cast<uint32_t>(nodes.size());
  struct Key {
    uint64_t prefix;  // sortPrefix of the line
    uint32_t pos;     // its original position
  };
  std::vector<Key> keys(n);
  std::vector<std::string_view> texts(n);
  for (uint32_t i = 0; i < n; ++i) {
    texts[i] = text(nodes[i]);
    keys[i] = {sortPrefix(texts[i]), i};
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = compareLines(texts[a.pos], texts[b.pos]);
    return c != 0 ? c < 0 : a.pos < b.pos;
  });

  // Class of each original position, and each class's slice of heap: the positions of its
  // lines, ascending as the sort left them (an ascending array is a min-heap).
  std::vector<uint32_t> classOf(n), heapStart, heapSize;
  std::vector<uint32_t> heap(n);
  bool ties = false;
  for (uint32_t r = 0; r < n; ++r) {
    const bool same = r > 0 && keys[r].prefix == keys[r - 1].prefix &&
                      compareLines(texts[keys[r].pos], texts[keys[r - 1].pos]) == 0;
    if (!same) {
      heapStart.push_back(r);
      heapSize.push_back(0);
    }
    ties = ties || same;
    const auto c = static_cast<uint32_t>(heapStart.size() - 1);
    classOf[keys[r].pos] = c;
    heap[r] = keys[r].pos;
    ++heapSize[c];
  }
  std::vector<uint32_t> order(n);
  for (uint32_t r = 0; r < n; ++r) order[r] = keys[r].pos;
  if (!ties) return order;  // all lines differ: the sorted order is the only one

  // Replay the swaps. order holds the original position of the line now at each position.
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  const auto later = std::greater<uint32_t>();
  auto slice = [&](uint32_t c) { return heap.begin() + heapStart[c]; };
  uint32_t c = 0;  // class of rank i
  for (uint32_t i = 0; i + 1 < n; ++i) {
    while (heapSize[c] == 0) ++c;
    const uint32_t j = heap[heapStart[c]];  // earliest unplaced line of the class
    std::pop_heap(slice(c), slice(c) + heapSize[c], later);
    --heapSize[c];
    if (j == i) continue;
    // The line at i goes to j; it was the earliest unplaced line of its class.
    const uint32_t d = classOf[order[i]];
    std::pop_heap(slice(d), slice(d) + heapSize[d], later);
    heap[heapStart[d] + heapSize[d] - 1] = j;
    std::push_heap(slice(d), slice(d) + heapSize[d], later);
    std::swap(order[i], order[j]);
  }
  return order;
}

}  // namespace

void initLists() {
  for (ListRecord& L : state.lists) L = ListRecord{};
  state.active = listSlots;
  state.stack.fill(0);
  state.stackDepth = 0;
}

void resetLists() {
  for (ListRecord& L : state.lists) freeAllLines(L);
  initLists();
  state.nodes.clear();
  state.freeNodes.clear();
}

void newList() {
  int h = 1;
  while (h <= listSlots && state.lists[static_cast<std::size_t>(h)].active) ++h;
  if (h > listSlots) fail(113, "No more lists available");
  ListRecord& L = state.lists[static_cast<std::size_t>(h)];
  L.active = true;
  L.changed = false;
  L.view.wrap = false;
  L.head = L.current = 0;
  L.lineNo = L.count = L.callDepth = 0;
  L.callStack.fill(0);
  L.way = wayNone;
  resetView(L.view);
  addPart(partLineList, static_cast<uint8_t>(h));
  state.active = static_cast<int16_t>(h);
}

void removeList(int h) {
  ListRecord& L = checked(h, "removeList");
  freeAllLines(L);
  L.callDepth = 0;
  L.callStack.fill(0);
  L.way = wayNone;
  resetView(L.view);
  L.active = false;
  L.changed = false;
  L.view.wrap = false;
  dropPart(partLineList, static_cast<uint8_t>(h));
  if (state.active == h) state.active = static_cast<int16_t>(-h);
}

void clearList(int h) {
  ListRecord& L = checked(h, "clearList");
  L.changed = false;
  L.view.wrap = false;
  freeAllLines(L);
  L.callDepth = 0;
  L.callStack.fill(0);
  L.way = wayNone;
  resetView(L.view);
}

void activeList(int h) {
  checked(h, "activeList");
  state.active = static_cast<int16_t>(h);
}

int whichList() { return state.active; }

bool isList(int h) { return h >= 1 && h <= listSlots && state.lists[static_cast<std::size_t>(h)].active; }

int listsInUse() {
  return static_cast<int>(std::count_if(state.lists.begin() + 1, state.lists.end(),
                                        [](const ListRecord& L) { return L.active; }));
}

void pushList() {
  if (state.stackDepth >= listStackDepth) fail(114, "List stack overflow");
  state.stack[static_cast<std::size_t>(state.stackDepth++)] = state.active;
}

void popList() {
  if (state.stackDepth <= 0) fail(115, "List stack underflow");
  state.active = state.stack[static_cast<std::size_t>(--state.stackDepth)];
}

ListView& listView(int h) { return checked(h, "listView").view; }
ListView& activeView() { return checkedActive("activeView").view; }

bool aCurrentLine() {
  const ListRecord& L = checkedActive("aCurrentLine");
  return L.head != 0 && L.current != 0;
}

bool aLastLine() { return hasLast(checkedActive("aLastLine")); }
bool aNextLine() { return hasNext(checkedActive("aNextLine")); }
int whichLine() { return checkedActive("whichLine").lineNo; }
uint8_t whichWay() { return checkedActive("whichWay").way; }
int whichChar() { return checkedActive("whichChar").view.column; }
int nrLines() { return checkedActive("nrLines").count; }
void headLine() { doHead(checkedActive("headLine")); }
void tailLine() { doTail(checkedActive("tailLine")); }
void lastLine() { doLast(checkedActive("lastLine")); }
void nextLine() { doNext(checkedActive("nextLine")); }
void gotoLine(int n) { doGoto(checkedActive("gotoLine"), n); }

void callLine(int n) {
  ListRecord& L = checkedActive("callLine");
  if (L.callDepth >= callSlots) handleError(117, state.active, " call stack overflow in ", "callLine");
  L.callStack[static_cast<std::size_t>(++L.callDepth)] = L.lineNo;
  doGoto(L, n);
}

void retLine() {
  ListRecord& L = checkedActive("retLine");
  if (L.callDepth <= 0) handleError(117, state.active, " call stack underflow in ", "retLine");
  const int n = L.callStack[static_cast<std::size_t>(L.callDepth)];
  L.callStack[static_cast<std::size_t>(L.callDepth--)] = 0;
  doGoto(L, n);
}

int topLine() { return checkedActive("topLine").view.top; }

void newTop(int n) {
  ListRecord& L = checkedActive("newTop");
  L.view.top = static_cast<int16_t>(n > L.count ? 1 : std::max(n, -32768));
}

int rowLine(int h, int r) {
  if (!isList(h)) return -1;
  const ListRecord& L = state.lists[static_cast<std::size_t>(h)];
  return std::min(r + L.view.top - 1, static_cast<int>(L.count));
}

void getLine(std::string& s) {
  const ListRecord& L = checkedActive("getLine");
  if (L.head == 0) s.clear();
  else s.assign(text(L.current));
}

std::string_view lineText() {
  const ListRecord& L = checkedActive("lineText");
  return L.head == 0 ? std::string_view() : text(L.current);
}

void newLine(std::string_view s) { doNewLine(checkedActive("newLine"), state.active, s, "newLine"); }

void freeLine() { doFreeLine(checkedActive("freeLine")); }

void oldLine() {
  ListRecord& L = checkedActive("oldLine");
  if (L.head == 0) return;
  L.changed = true;
  L.way = wayNone;
  if (hasNext(L)) {
    const int16_t removed = L.lineNo;
    doFreeLine(L);
    for (int i = 1; i <= L.callDepth; ++i)
      if (L.callStack[static_cast<std::size_t>(i)] > removed) --L.callStack[static_cast<std::size_t>(i)];
  } else {
    setText(L.current, {});
  }
  L.way = wayNone;
}

void putLine(std::string_view s) {
  ListRecord& L = checkedActive("putLine");
  if (L.head == 0) return;
  s = shortText(s);
  L.changed = true;
  L.way = wayNone;
  if (s.size() <= capacity(L.current)) {
    setText(L.current, s);
    return;
  }
  const NodeId old = L.current;
  const NodeId q = makeNode(s);
  insertAfter(old, q);
  cutOut(L, old);  // head moves on to q when old was the head
  freeNode(old);
  L.current = q;
}

int appendLines(std::span<const std::string_view> lines) {
  ListRecord& L = checkedActive("appendLines");
  const std::size_t room = static_cast<std::size_t>(maxListLines - L.count);
  const std::size_t n = std::min(lines.size(), room);
  if (n == 0) return 0;
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) size += shortText(lines[i]).size() + nodeOverhead;
  auto* bytes = static_cast<unsigned char*>(allocate(size));
  L.blocks.push_back(LineBlock{bytes, size});
  // The new nodes are linked into a ring of their own, which then joins the list's at its end.
  NodeId first = 0, last = 0;
  unsigned char* p = bytes;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view t = shortText(lines[i]);
    fillNode(p, t, static_cast<uint16_t>(t.size() | inBlock));
    const NodeId id = numberNode(p);
    if (first == 0) {
      first = id;
    } else {
      setNext(last, id);
      setPrev(id, last);
    }
    last = id;
    p += t.size() + nodeOverhead;
  }
  setNext(last, first);
  setPrev(first, last);
  if (L.head == 0) L.head = first;
  else insertAfter(prev(L.head), first);
  L.count = static_cast<int16_t>(L.count + static_cast<int>(n));
  doTail(L);
  L.changed = true;
  L.way = wayNone;
  return static_cast<int>(n);
}

void copyList(int h) {
  ListRecord& from = checked(h, "copyList");
  ListRecord& L = checkedActive("copyList");
  // The texts are taken first, so that a list copied into itself copies its lines as they
  // were rather than chasing its own copies.
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(from.count));
  NodeId q = from.head;
  for (int i = 0; i < from.count; ++i, q = next(q)) texts.emplace_back(text(q));
  for (const std::string& t : texts) {
    doNewLine(L, state.active, t, "copyList");
    doNext(L);
  }
}

void nsrtList(int h) {
  ListRecord& from = checked(h, "nsrtList");
  ListRecord& L = checkedActive("nsrtList");
  if (&from == &L) return;
  if (L.count + from.count > maxListLines) handleError(116, state.active, " full in ", "nsrtList");
  // The lines' blocks go with them.
  L.blocks.insert(L.blocks.end(), from.blocks.begin(), from.blocks.end());
  from.blocks.clear();
  if (from.head != 0) {
    if (L.head == 0) {
      L.head = L.current = from.head;
      L.lineNo = 1;
    } else {
      insertAfter(L.current, from.head);
    }
    L.count = static_cast<int16_t>(L.count + from.count);
    from.head = from.current = 0;
    from.count = 0;
    from.lineNo = 0;
  }
  L.changed = true;
  L.view.redraw = true;
  L.way = wayNone;
  clearList(h);
}

bool changedList(int h) { return checked(h, "changedList").changed; }
void resetList(int h) { checked(h, "resetList").changed = false; }

void sortList(int h) {
  ListRecord& L = checked(h, "sortList");
  const auto n = static_cast<std::size_t>(L.count);
  if (n == 0) return;
  std::vector<NodeId> nodes(n);
  NodeId q = L.head;
  for (std::size_t i = 0; i < n; ++i, q = next(q)) nodes[i] = q;
  std::vector<uint32_t> order = selectionOrder(nodes);
  bool moved = false;
  for (std::size_t i = 0; i < n && !moved; ++i) moved = order[i] != i;
  if (moved) {
    for (std::size_t i = 0; i < n; ++i) {
      const NodeId a = nodes[order[i]];
      const NodeId b = nodes[order[(i + 1) % n]];
      setNext(a, b);
      setPrev(b, a);
    }
    L.head = nodes[order[0]];
    L.changed = true;
  }
  L.current = L.head;
  L.lineNo = 1;
}

// Trailing blanks do not count.
int compareLines(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c;
  for (std::size_t i = common; i < a.size(); ++i)
    if (a[i] != ' ') return static_cast<unsigned char>(a[i]) < ' ' ? -1 : 1;
  for (std::size_t i = common; i < b.size(); ++i)
    if (b[i] != ' ') return static_cast<unsigned char>(b[i]) < ' ' ? 1 : -1;
  return 0;
}

void clearRegion() {
  if (!isList(state.active)) return;
  ListView& v = state.lists[static_cast<std::size_t>(state.active)].view;
  v.regionChanged = v.regionTouched = false;
  v.regionFirstLine = v.regionFirstColumn = v.regionLastLine = v.regionLastColumn = 0;
}

void setRegion(int firstLine, int firstColumn, int lastLine, int lastColumn) {
  if (!isList(state.active)) return;
  ListView& v = state.lists[static_cast<std::size_t>(state.active)].view;
  v.regionFirstLine = static_cast<int16_t>(firstLine);
  v.regionFirstColumn = static_cast<int16_t>(firstColumn);
  v.regionLastLine = static_cast<int16_t>(lastLine);
  v.regionLastColumn = static_cast<int16_t>(lastColumn);
  v.regionChanged = true;
}

void getRegion(int& firstLine, int& firstColumn, int& lastLine, int& lastColumn) {
  if (!isList(state.active)) return;
  const ListView& v = state.lists[static_cast<std::size_t>(state.active)].view;
  firstLine = v.regionFirstLine;
  firstColumn = v.regionFirstColumn;
  lastLine = v.regionLastLine;
  lastColumn = v.regionLastColumn;
}

bool findInList(std::string_view key, int n, int& column, FindOptions options) {
  ListRecord& L = checkedActive("findInList");
  const int16_t start = L.lineNo;
  const bool ignoreCase = options.test(findIgnoreCase);
  const std::string k = ignoreCase ? upperCopy(key) : std::string(shortText(key));
  if (column < 1) column = 1;
  // From before the first line the search starts on line 1. Stepping there the usual way
  // would keep the node and search the first line twice, counting one line as two hits.
  if (L.lineNo == 0 && L.head != 0) L.lineNo = 1;
  int hits = 0;
  bool found = false;
  std::string line;
  for (;;) {
    if (k.empty()) break;
    if (hits == n) {
      found = true;
      break;
    }
    line.assign(L.head == 0 ? std::string_view() : text(L.current));
    if (ignoreCase) upperText(line);
    const auto from = static_cast<std::size_t>(column - 1);
    const std::size_t d = from < line.size() ? line.find(k, from) : std::string::npos;
    if (d != std::string::npos) {
      column = static_cast<int>(d) + 1;
      ++hits;
    }
    if (hits < n || n < 0) {
      if (!hasNext(L)) break;
      doNext(L);
      column = 1;
    }
  }
  L.way = L.lineNo < start ? wayBackward : L.lineNo == start ? wayNone : wayForward;
  return found;
}

bool findFieldLine(int f, std::string_view key) {
  ListRecord& L = checkedActive("findFieldLine");
  if (L.head == 0) return false;
  const std::string k = upperCopy(key);
  for (;;) {
    if (upperCopy(field(text(L.current), f)) == k) return true;
    if (!hasNext(L)) return false;
    doNext(L);
  }
}

void initParts() {
  state.parts.fill(Part{});
  state.owner = 0;
}

void resetParts() { initParts(); }
void setPartOwner(uint8_t owner) { state.owner = owner; }
uint8_t partOwner() { return state.owner; }

void addPart(uint8_t kind, uint8_t handle) {
  for (Part& p : state.parts) {
    if (p.owner == 255 && p.kind == 255 && p.handle == 255) {
      p = Part{state.owner, kind, handle};
      return;
    }
  }
  fail(141, "Ran out of parts");
}

void dropPart(uint8_t kind, uint8_t handle) {
  for (Part& p : state.parts) {
    if (p.kind == kind && p.handle == handle && !(p.owner == 255 && p.kind == 255 && p.handle == 255)) {
      p = Part{};
      return;
    }
  }
}

uint8_t partOwnerOf(uint8_t kind, uint8_t handle) {
  for (const Part& p : state.parts)
    if (p.kind == kind && p.handle == handle && !(p.owner == 255 && p.kind == 255 && p.handle == 255)) return p.owner;
  return 255;
}

}  // namespace base
