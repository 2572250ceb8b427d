/*
 * Checks the names nameFrames works out: how a button's target gets its name from the frame the
 * button stands on, which names set in the source are kept, and which sources are refused with
 * what message. Each test parses a source from memory with frames and hands the result to
 * nameFrames, whose output has one entry per frame in source order. Parsing has to succeed first,
 * because the faults looked for here belong to the naming step.
 */
#include "qlbase/naming.h"

#include <gtest/gtest.h>

namespace {

// Parses one in-memory source file.
std::vector<qlbase::SourceFrame> frames(const std::string& text) {
  // The path is ignored, so the name n.src matters only as the file that messages point to.
  qlbase::SourceReader read = [&text](const std::string&, std::string& bytes) {
    bytes = text;
    return true;
  };
  std::vector<qlbase::SourceFrame> out;
  std::vector<qlbase::Diagnostic> errors;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do.
  EXPECT_TRUE(qlbase::parseSource("n.src", read, out, errors));
  return out;
}

// Button names can hold a zero byte, where a std::string made from a plain literal would end, so
// they are put together byte by byte.
std::string name(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A target is named by its button's frame plus one byte, the button's number: Start is 0, its
// second button makes B 0 2, and the first button of A makes Deep 0 1 1. Loose has a button but no
// button leads to it, so it heads a tree under another kind of name. Alone has neither, and gets
// Start's button name as its home name.
TEST(Naming, ButtonsMakeATreeHomewardCanClimb) {
  auto f = frames(
      "#MARKUP ON\n#F Start\n[[a->A]] [[b->b]]\n#F A\n[[deeper->Deep]]\n#F B\nleaf\n#F Deep\nx\n"
      "#F Loose\n[[to c->C]]\n#F C\nc\n#F Alone\nnothing\n");
  std::vector<qlbase::FrameNaming> n;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(qlbase::nameFrames(f, n, errors));
  struct Expect {
    const char* frame;
    // The literals for Loose and C are split after \x80 because a hex escape would take the zeros
    // as more digits.
    std::string buttonName, homeName;
    int buttonCount;
  } expect[] = {
      {"Start", name({0}), "", 2},
      {"A", name({0, 1}), "", 1},
      {"B", name({0, 2}), "", 0},
      {"Deep", name({0, 1, 1}), "", 0},
      {"Loose", "\x80" "000", "", 1},
      {"C", "\x80" "000" "\x01", "", 0},
      {"Alone", "", name({0}), 0},
  };
  ASSERT_EQ(n.size(), std::size(expect));
  for (std::size_t i = 0; i < n.size(); ++i) {
    SCOPED_TRACE(expect[i].frame);
    EXPECT_EQ(n[i].buttonName, expect[i].buttonName);
    EXPECT_EQ(n[i].homeName, expect[i].homeName);
    EXPECT_EQ(n[i].buttonCount, expect[i].buttonCount);
  }
  // Targets are indexes into the parsed frames, in button order: A is 1 and B is 2.
  EXPECT_EQ(n[0].buttonTargets, (std::vector<int>{1, 2}));
}

TEST(Naming, DumpedIdsAndHandSetNamesAreKept) {
  auto f = frames(
      "#F Start\ntext\n#B 1 1 0 2 A @3\n#F A\na\n#F Side\n#SET Button Name = side\n#SET Home Name = Start\n"
      "s\n#B 1 1 0 1 Kid\n#F Kid\nk\n");
  std::vector<qlbase::FrameNaming> n;
  std::vector<qlbase::Diagnostic> errors;
  ASSERT_TRUE(qlbase::nameFrames(f, n, errors));
  // Start has one button, but @3 numbers it 3, and the count follows the highest number.
  EXPECT_EQ(n[0].buttonCount, 3);
  EXPECT_EQ(n[1].buttonName, name({0, 3}));
  EXPECT_EQ(n[2].buttonName, "side");
  EXPECT_EQ(n[2].homeName, "Start");
  // A name set by hand is carried on: Kid hangs on the first button of Side, so it gets side and a
  // byte 1.
  EXPECT_EQ(n[3].buttonName, "side\x01");
}

TEST(Naming, ErrorsPointAtThePlaces) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"#F S\nx\n#B 1 1 0 1 Nowhere\n", "n.src:3: button leads to Nowhere, which is no frame of this textbase"},
      {"#F S\nx\n#B 1 1 0 1 T\n#F T\nx\n#F U\ny\n#B 1 1 0 1 t\n",
       "n.src:8: frame T is the target of two buttons: here and at n.src:3"},
      {"#F S\nx\n#B 1 1 0 1 S\n",
       "n.src:3: button leads to the first frame S, which Homeward reaches already; no button may lead there"},
      {"#F S\nx\n#F P\np\n#B 1 1 0 1 Q\n#F Q\nq\n#B 1 1 0 1 P\n",
       "n.src:8: the buttons leading to P form a cycle that no frame outside it leads into"},
      {"#F S\nx\n#B 1 1 0 1 T\n#F T\n#SET Button Name = mine\nt\n",
       "n.src:5: frame T is a button target; its Button Name is given by the button"},
      {"#F S\nx\n#F S\ny\n", "n.src:3: frame name S is used already at n.src:1"},
      // Names the index takes for one: case, blanks, delimiters at the end.
      {"#F S\nx\n#F s\ny\n",
       "n.src:3: frame name s is the same to the index as S at n.src:1 (blanks, case and delimiters at the end do "
       "not count)"},
      {"#F S\nx\n#F a\ny\n#F A.\nz\n",
       "n.src:5: frame name A. is the same to the index as a at n.src:3 (blanks, case and delimiters at the end do "
       "not count)"},
      {"#F S\nx\n#F Big Bird\ny\n#F bigbird!?\nz\n#F BIG  BIRD ...\nw\n",
       "n.src:7: frame name BIG  BIRD ... is the same to the index as Big Bird at n.src:3 (blanks, case and delimiters "
       "at the end do not count)"},
      {"#F S\nx\n#B 1 1 0 1 T @2\n#B 1 1 0 1 U @2\n#F T\nt\n#F U\nu\n",
       "n.src:4: button number 2 is not above the numbers before it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto f = frames(c.source);
    std::vector<qlbase::FrameNaming> n;
    std::vector<qlbase::Diagnostic> errors;
    EXPECT_FALSE(qlbase::nameFrames(f, n, errors));
    // Fatal, because the next line reads errors[0].
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(qlbase::formatDiagnostic(errors[0]), c.message);
  }
}

// Names the index keeps apart pass: a delimiter in front or inside stays part of the key,
// and "?" is no delimiter. A button finds its target under any name with the same key.
TEST(Naming, NamesTheIndexTellsApartPass) {
  auto f = frames("#F S\nx\n#B 1 1 0 1 a...\n#F a\ny\n#F .a\nz\n#F a.b\nw\n#F ab\nv\n#F ab?\nu\n");
  std::vector<qlbase::FrameNaming> n;
  std::vector<qlbase::Diagnostic> errors;
  EXPECT_TRUE(qlbase::nameFrames(f, n, errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(n[0].buttonTargets, (std::vector<int>{1}));
}

// A chain of 41 frames, each the target of the one before. At one byte a level, F40 would need a
// name of 41 bytes.
TEST(Naming, DeepChainsStopAtTheKeyLength) {
  std::string src = "#F F0\nx\n#B 1 1 0 1 F1\n";
  for (int i = 1; i <= 40; ++i) {
    src += "#F F" + std::to_string(i) + "\nx\n";
    // The last frame gets no button: F41 does not exist, and a missing target would be a different
    // error.
    if (i < 40) src += "#B 1 1 0 1 F" + std::to_string(i + 1) + "\n";
  }
  auto f = frames(src);
  std::vector<qlbase::FrameNaming> n;
  std::vector<qlbase::Diagnostic> errors;
  EXPECT_FALSE(qlbase::nameFrames(f, n, errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].message.find("deep"), std::string::npos);
}

}  // namespace
