/*
 * Checks the find expression evaluator without a server: a fake lookup answers each term from a
 * table of hits, and the tests compare the frame offsets that come back, in order. The lookup also
 * counts its calls, and a notify hook collects error messages, so a test can tell a term without
 * hits from a faulty expression. The fixture refills the table and clears both records before each
 * test.
 */
#include "textbase/findexpr.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/hooks.h"
#include "module_setup.h"

namespace {

using store::FrameAddress;

// Server order of the hits of each term, by upper-cased key as the server would see it.
std::map<std::string, std::vector<int32_t>> hitsByKey;
std::map<std::string, int> lookups;

std::vector<FrameAddress> fakeLookup(std::string_view key) {
  // Keys are upper-cased only here, so the table can be written in one case whatever the evaluator
  // passes. A key missing from the table gets an empty list, which means no hits.
  std::string k = base::upperCopy(key);
  ++lookups[k];
  std::vector<FrameAddress> out;
  for (int32_t offset : hitsByKey[k]) out.push_back(FrameAddress{offset, 7});
  return out;
}

std::vector<std::string> errors;
void recordError(std::string_view message) { errors.emplace_back(message); }

class FindExprTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // The term A is looked up as RA. A and B share 3 and 4, A and C share 2, B and C share
    // nothing, and C's hits are out of numeric order, so a result shows both which sets were
    // combined and in what order.
    hitsByKey = {{"RA", {1, 2, 3, 4}}, {"RB", {3, 4, 5}}, {"RC", {6, 2}}, {"RX + Y", {9}}};
    lookups.clear();
    errors.clear();
    base::UiHooks hooks;
    hooks.notify = recordError;
    base::setUiHooks(hooks);
  }
  void TearDown() override {
    // The default hooks go back first, so nothing reported during the base class's teardown
    // reaches errors.
    base::setUiHooks(base::UiHooks{});
    ModuleTest::TearDown();
  }
  static std::vector<int32_t> eval(const std::string& text) {
    std::vector<int32_t> offsets;
    for (const FrameAddress& a : textbase::evaluateExpression(text, fakeLookup)) {
      offsets.push_back(a.offset);
    }
    return offsets;
  }
};

TEST_F(FindExprTest, TokensComeOffTheFront) {
  // The last quote is never closed, so its token runs to the end of the text; after that an empty,
  // unquoted token marks the end.
  std::string rest = "  abc+\"d (e)\" 'f  (x)";
  struct Step {
    const char* text;
    bool quoted;
  } steps[] = {{"abc", false}, {"+", false}, {"d (e)", true}, {"f  (x)", true}, {"", false}};
  for (const Step& s : steps) {
    textbase::FindToken t = textbase::nextFindToken(rest);
    EXPECT_EQ(t.text, s.text);
    EXPECT_EQ(t.quoted, s.quoted);
  }
  // A quote inside a word is an ordinary character, while a parenthesis ends the word and stays in
  // rest for the next call.
  rest = "a\"b)c";
  EXPECT_EQ(textbase::nextFindToken(rest).text, "a\"b");
  EXPECT_EQ(rest, ")c");
}

// Order is part of the result. A AND B gives 3, 4; joining C turns that round to 4, 3 and puts 6,
// 2 in front. When one side of an OR is empty, the other keeps its order, as in A OR.
TEST_F(FindExprTest, OperatorsBindAndCombineInTheirOrder) {
  using V = std::vector<int32_t>;
  struct Case {
    const char* text;
    V frames;
  } cases[] = {
      {"A", V{4, 3, 2, 1}},                  // reverse of the server's order
      {"A AND B OR C", V{6, 2, 4, 3}},       // (A AND B) OR C
      {"(A AND B) OR C", V{6, 2, 4, 3}},
      {"C OR A AND B", V{4, 3, 6, 2}},
      {"A & (B + C)", V{2, 3, 4}},
      {"A * (B ! C)", V{2, 3, 4}},
      {"a and (b or c)", V{2, 3, 4}},
      {"A BUTNOT B", V{1, 2}},
      {"A - B", V{1, 2}},
      {"a butnot b", V{1, 2}},
      {"A - B - C", V{1}},
      {"A - B + C", V{6, 2, 1}},
      {"A B", V{4, 3, 2, 1}},                // no operator: the rest is ignored
      {"A AND", V{}},                        // an operator at the end: the empty set
      {"A OR", V{4, 3, 2, 1}},
      {"Z OR B", V{5, 4, 3}},                // a term without hits is the empty set
      {"'x + y' OR C", V{6, 2, 9}},          // quotes keep blanks and operator characters
      {"", V{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eval(c.text), c.frames);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(FindExprTest, EachTermIsLookedUpOncePerEvaluation) {
  // The fake counts a and A under one key, so a count of 1 shows that the evaluator itself ignores
  // case when it remembers terms.
  EXPECT_EQ(eval("A OR (a AND A)"), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(lookups["RA"], 1);
  EXPECT_EQ(lookups.size(), 1u);
  eval("A");
  EXPECT_EQ(lookups["RA"], 2);  // the register lives for one evaluation only
}

TEST_F(FindExprTest, BadFactorsAndMissingParentheses) {
  // A bad factor is reported, then counts as the empty set and evaluation goes on, so B's hits
  // still appear here while the AND below yields nothing.
  EXPECT_EQ(eval(") OR B"), (std::vector<int32_t>{5, 4, 3}));
  EXPECT_EQ(eval("A AND * B"), (std::vector<int32_t>{}));
  EXPECT_EQ(errors, (std::vector<std::string>{"Error in find expression",
                                              "Error in find expression"}));
  testing::internal::CaptureStdout();
  std::vector<int32_t> got = eval("(A AND B");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(out, "parens: \n");
  testing::internal::CaptureStdout();
  // C is taken where the closing parenthesis was due, so the text printed as left over begins with
  // the parenthesis itself.
  eval("(A C) OR B");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "parens: ) OR B\n");
}

// Unlike a bad factor, nesting beyond the limit empties the whole result: B and C contribute
// nothing even though they stand outside the parentheses. It is reported once, not once per level.
TEST_F(FindExprTest, ParenthesesNestedTooDeepFindNothingAndSayWhy) {
  auto nested = [](int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '(') + inner + std::string(static_cast<std::size_t>(depth), ')');
  };
  struct Case {
    std::string text;
    std::vector<int32_t> frames;
    std::size_t errors;
  } cases[] = {
      {nested(textbase::maxFindNesting, "A"), {4, 3, 2, 1}, 0},
      {"B OR " + nested(textbase::maxFindNesting, "A AND B"), {3, 4, 5}, 0},
      {nested(textbase::maxFindNesting + 1, "A"), {}, 1},
      {"B OR " + nested(textbase::maxFindNesting + 1, "A") + " OR C", {}, 1},
      {std::string(254, '(') + "A", {}, 1},  // as deep as 255 characters go, unclosed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    errors.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(eval(c.text), c.frames);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no "parens:" line for each level
    EXPECT_EQ(errors.size(), c.errors);
  }
}

}  // namespace
