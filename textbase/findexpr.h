// Find expressions: reference lookups combined with AND, OR, BUTNOT and parentheses.
//
// Grammar (operators compared trimmed and upper-cased):
//   expression := and-term { ("+" | "!" | "OR" | "-" | "BUTNOT") and-term }
//   and-term   := factor { ("*" | "&" | "AND") factor }
//   factor     := "(" expression ")" | term
// so AND binds before OR and BUTNOT, which apply left to right. Tokens that follow a complete
// expression without an operator are ignored. A factor that starts with ")" or an operator
// shows "Error in find expression" and counts as the empty set; a missing ")" writes the line
// "parens: " + the rest of the text to standard output. A quoted term may hold blanks and
// operator characters. Each distinct term is looked up once per evaluation. Parentheses nest
// at most maxFindNesting deep: a deeper expression shows "Error in find expression" once and
// finds nothing.
//
// Result order: every set is built by putting frames at its front, so a term's frames come
// out in the reverse of the order the server reported them; A AND B and A BUTNOT B keep the
// frames of A (reversed), A OR B is B's frames not in A (reversed) followed by A reversed.
// Two frames are the same when their offsets are equal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/address.h"
#include "textbase/bases.h"

namespace textbase {

// The deepest nesting of parentheses an expression may have.
inline constexpr int maxFindNesting = 32;

// One token taken from the front of rest: empty when only blanks are left; a single
// operator character; a quoted text without its quotes (to the end when unclosed); or a word
// up to the next blank or operator character. quoted tells a quoted text.
struct FindToken {
  std::string text;
  bool quoted = false;
};
FindToken nextFindToken(std::string& rest);

// The frames of one term, in the order the server reports them; key is "R" + the term as
// the frame manager builds keys.
using TermLookup = std::vector<store::FrameAddress> (*)(std::string_view key);

// Evaluates the expression (cut to 255 characters), each distinct term through lookup once,
// and answers the result set's frames in list order.
std::vector<store::FrameAddress> evaluateExpression(std::string_view text, TermLookup lookup);

// One evaluation for the find list: the terms are looked up with findKeys in the server slot
// of textbase h (their hits collected apart from the find list) and the result's frames are
// appended to the find list with the handle h, an empty name and zero positions; the find
// list takes each frame once. Answers the result of the first lookup that failed (resDamaged
// when the index is broken), 0 when none did: a term that could not be looked up counts as
// the empty set all the same.
uint8_t evaluateIntoFindList(TextbaseHandle h, uint8_t slot, std::string_view expression);

// Sends the expression to the find evaluator for the top textbase h and waits (or, before the
// tasks run, evaluates it at once); the result is appended to the find list. Returns the
// evaluator's result: 0, or the first lookup's failure.
[[nodiscard]] int sendEvaluation(TextbaseHandle h, std::string_view expression);

// The find evaluator task: registers port 3, then for ever receives an evaluation request,
// evaluates it with evaluateIntoFindList and replies with its answer as the result.
void initFindEvaluator();
void resetFindEvaluator();
void findEvaluatorTask();

}  // namespace textbase
