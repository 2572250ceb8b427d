// Find expressions. Only the evaluator's mailbox outlives an evaluation; everything else
// lives for one: the remaining text, the set register (every set built during the
// evaluation, terms under their text) and the lookup. Sets are vectors in list order; membership tests go through a
// hash of offsets so that combining large sets stays linear.
#include "textbase/findexpr.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/errors.h"
#include "base/hooks.h"
#include "base/strings.h"
#include "platform/terminal.h"
#include "textbase/bases.h"
#include "textbase/history.h"
#include "textbase/transport.h"

namespace textbase {
namespace {

using FrameSet = std::vector<store::FrameAddress>;

struct State {
  tasks::Mailbox box;           // the evaluator's port 3
  TextbaseHandle textbase = 0;  // the textbase of the evaluation under way
  uint8_t slot = 0;             // its server slot
  uint8_t fault = 0;            // the first failed lookup's result in that evaluation
                                //   (resDamaged for a broken index), 0 when none
};

State state;

bool isOperatorChar(char c) {
  return c == '!' || c == '&' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-';
}

bool isWordDelimiter(char c) { return c == ' ' || isOperatorChar(c); }

enum class Op { none, unite, differ, intersect };

// One evaluation.
struct Evaluation {
  std::string rest;                                    // the text not yet tokenized
  TermLookup lookup = nullptr;                         // the term lookup
  std::unordered_map<std::string, FrameSet> terms;     // register: sets of the terms by text
  int depth = 0;                                       // parentheses open around the factor
  bool abandoned = false;                              // nested too deep: the result is empty
};

std::unordered_set<int32_t> offsetsOf(const FrameSet& s) {
  std::unordered_set<int32_t> offsets;
  offsets.reserve(s.size() * 2);
  for (const store::FrameAddress& a : s) offsets.insert(a.offset);
  return offsets;
}

// The nodes of a taken in order with keep true, each put at the front of the result.
template <typename Keep>
FrameSet frontBuilt(const FrameSet& a, Keep keep) {
  FrameSet result;
  for (const store::FrameAddress& node : a) {
    if (keep(node)) result.push_back(node);
  }
  std::reverse(result.begin(), result.end());
  return result;
}

FrameSet intersect(const FrameSet& a, const FrameSet& b) {
  if (a.empty() || b.empty()) return {};
  std::unordered_set<int32_t> inB = offsetsOf(b);
  return frontBuilt(a, [&](const store::FrameAddress& n) { return inB.count(n.offset) != 0; });
}

FrameSet unite(const FrameSet& a, const FrameSet& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  std::unordered_set<int32_t> inA = offsetsOf(a);
  FrameSet result = frontBuilt(b, [&](const store::FrameAddress& n) { return inA.count(n.offset) == 0; });
  result.insert(result.end(), a.rbegin(), a.rend());
  return result;
}

FrameSet differ(const FrameSet& a, const FrameSet& b) {
  if (a.empty()) return {};
  if (b.empty()) return a;
  std::unordered_set<int32_t> inB = offsetsOf(b);
  return frontBuilt(a, [&](const store::FrameAddress& n) { return inB.count(n.offset) == 0; });
}

void putBack(Evaluation& ev, const FindToken& t) {
  if (t.quoted) {
    ev.rest = "\"" + t.text + "\"" + ev.rest;
  } else {
    ev.rest = t.text + ev.rest;
  }
}

std::string compared(const std::string& text) {
  std::string s = base::upperCopy(text);
  base::trimBlanks(s);
  return s;
}

// Reads an operator of the level; any other token is put back.
Op readOperator(Evaluation& ev, bool orLevel) {
  for (;;) {
    if (ev.rest.find_first_not_of(' ') == std::string::npos) return Op::none;
    FindToken t = nextFindToken(ev.rest);
    std::string op = compared(t.text);
    if (op.empty()) continue;
    if (orLevel && (op == "+" || op == "!" || op == "OR")) return Op::unite;
    if (orLevel && (op == "-" || op == "BUTNOT")) return Op::differ;
    if (!orLevel && (op == "*" || op == "&" || op == "AND")) return Op::intersect;
    putBack(ev, t);
    return Op::none;
  }
}

void showError() { base::notifyUser("Error in find expression"); }

FrameSet expression(Evaluation& ev);

FrameSet term(Evaluation& ev, const std::string& text) {
  std::string name = text;
  base::trimBlanks(name);
  if (name.empty()) return {};
  std::string registered = base::upperCopy(name);
  auto found = ev.terms.find(registered);
  if (found != ev.terms.end()) return found->second;
  FrameSet hits = ev.lookup(frameKey(keyReference, name));
  std::reverse(hits.begin(), hits.end());
  ev.terms.emplace(registered, hits);
  return hits;
}

FrameSet factor(Evaluation& ev) {
  FindToken t = nextFindToken(ev.rest);
  if (!t.quoted && !t.text.empty() && base::isDelimiter(t.text[0])) {
    if (t.text[0] == '(') {
      if (ev.depth >= maxFindNesting) {
        // Every level of parentheses is a level of recursion on the evaluator's stack: past
        // the limit the whole expression is refused once, and nothing more of it is read.
        ev.abandoned = true;
        ev.rest.clear();
        showError();
        return {};
      }
      ++ev.depth;
      FrameSet inner = expression(ev);
      --ev.depth;
      if (ev.abandoned) return {};
      FindToken close = nextFindToken(ev.rest);
      if (close.text.empty() || close.text[0] != ')' || close.quoted) {
        platform::writeConsole("parens: " + ev.rest + "\n");
      }
      return inner;
    }
    showError();
    return {};
  }
  return term(ev, t.text);
}

FrameSet andTerm(Evaluation& ev) {
  FrameSet a = factor(ev);
  while (readOperator(ev, false) == Op::intersect) a = intersect(a, factor(ev));
  return a;
}

FrameSet expression(Evaluation& ev) {
  FrameSet a = andTerm(ev);
  for (;;) {
    Op op = readOperator(ev, true);
    if (op == Op::none) return a;
    FrameSet b = andTerm(ev);
    a = op == Op::unite ? unite(a, b) : differ(a, b);
  }
}

}  // namespace

FindToken nextFindToken(std::string& rest) {
  base::trimBlanks(rest);
  FindToken t;
  if (rest.empty()) return t;
  char c = rest[0];
  if (isOperatorChar(c)) {
    t.text = std::string(1, c);
    rest.erase(0, 1);
  } else if (c == '"' || c == '\'') {
    t.quoted = true;
    std::size_t close = rest.find(c, 1);
    if (close == std::string::npos) {
      t.text = rest.substr(1);
      rest.clear();
    } else {
      t.text = rest.substr(1, close - 1);
      rest.erase(0, close + 1);
    }
  } else {
    std::size_t end = 1;
    while (end < rest.size() && !isWordDelimiter(rest[end])) ++end;
    t.text = rest.substr(0, end);
    rest.erase(0, end);
  }
  return t;
}

std::vector<store::FrameAddress> evaluateExpression(std::string_view text, TermLookup lookup) {
  Evaluation ev;
  ev.rest = std::string(text.substr(0, 255));
  ev.lookup = lookup;
  FrameSet result = expression(ev);
  if (ev.abandoned) return {};
  return result;
}


namespace {

// A term's hits through the server, collected in the request's own list rather than in a
// temporary find list: a line list ends at 32,767 lines, and a word holds up to 65,536
// values, every one of which counts for AND and BUTNOT.
std::vector<store::FrameAddress> serverLookup(std::string_view key) {
  std::vector<store::FindHit> found;
  store::Request r;
  r.head.destination = tasks::evaluatorPort;
  r.head.source = tasks::serverPort;
  r.textbase = state.textbase;
  r.code = store::req::findKeys;
  r.slot = state.slot;
  r.text = std::string(key.substr(0, 255));
  r.hits = &found;
  exchangeRequest(r, state.box);
  if (state.fault == 0) state.fault = r.result;
  std::vector<store::FrameAddress> hits;
  hits.reserve(found.size());
  for (const store::FindHit& h : found) hits.push_back(store::FrameAddress{h.offset, h.qualifier});
  return hits;
}

}  // namespace

uint8_t evaluateIntoFindList(TextbaseHandle h, uint8_t slot, std::string_view expression) {
  state.textbase = h;
  state.slot = slot;
  state.fault = 0;
  // The find list takes each frame once (addFindEntry): a frame that the set logic gives
  // twice keeps its first place.
  std::vector<store::FrameAddress> result = evaluateExpression(expression, serverLookup);
  for (const store::FrameAddress& a : result) {
    FindEntry e;
    e.textbase = h;
    e.address = a;
    addFindEntry(e);
  }
  return state.fault;
}

int sendEvaluation(TextbaseHandle h, std::string_view expression) {
  const TextbaseRecord& tb = textbaseRecord(h);
  if (!serverTasksRunning()) return evaluateIntoFindList(h, tb.slot, expression);
  store::Request r;
  r.head.destination = tasks::readerPort;
  r.head.source = tasks::evaluatorPort;
  r.textbase = h;
  r.code = 0;
  r.slot = tb.slot;
  r.text = std::string(expression.substr(0, 255));
  if (exchangeMessage(&r.head) != &r.head) base::fail(312, "No eval message");
  return r.result;
}

void initFindEvaluator() { state = State{}; }

void resetFindEvaluator() { state = State{}; }

void findEvaluatorTask() {
  tasks::registerPort(tasks::evaluatorPort, state.box);
  for (;;) {
    store::Request* r = reinterpret_cast<store::Request*>(tasks::receive(state.box));
    if (r == nullptr) base::fail(312, "No eval message");
    r->result = evaluateIntoFindList(r->textbase, r->slot, r->text);
    r->count = static_cast<int16_t>(r->text.size());
    tasks::reply(&r->head);
  }
}

}  // namespace textbase
