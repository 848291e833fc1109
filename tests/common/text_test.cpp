/*
 * Tests the text helpers. Trimming removes trailing white space only. Fixed-width sizing cuts or
 * pads. Counting runs with and without regard to case, and replacement touches only the first
 * case-sensitive match.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

TEST(Text, TrimRemovesTrailingWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\PCB\\CALLER \t\r\n", "C:\\PCB\\CALLER"},
      {"  lead", "  lead"},
      {"x\v\f", "x"},
      {"\r\n", ""},
      {"", ""},
      {"a b ", "a b"},
  };
  // Leading blanks survive, and \v and \f count as white space like \t, \r and \n.
  for_each_row(cases, [&](const auto& c) {
    std::string s = c.in;
    text::strtrim(s);
    EXPECT_EQ(s, c.out) << "input: [" << c.in << "]";
  });
}

TEST(Text, SetSizeCutsOrPads) {
  // Too short pads with blanks to exactly 17; too long cuts to the first 17.
  EXPECT_EQ(text::strsetsz("FILE.ZIP", 17), "FILE.ZIP         ");
  EXPECT_EQ(text::strsetsz("ABCDEFGHIJKLMNOPQRSTUV", 17), "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(text::strsetsz("", 3), "   ");
}

TEST(Text, Counts) {
  // striocc ignores case (n, N, N make 3); strocc counts only 'N' (2).
  EXPECT_EQ(text::striocc("NnN", 'n'), 3u);
  EXPECT_EQ(text::strocc("NnN", 'N'), 2u);
}

TEST(Text, ReplacesFirstOccurrenceWithRegardToCase) {
  std::string s = "a speed SPEED SPEED";
  // Lower-case "speed" is skipped; only the first "SPEED" changes, and the result says whether
  // anything changed.
  EXPECT_TRUE(text::strsrep(s, "SPEED", "2400"));
  EXPECT_EQ(s, "a speed 2400 SPEED");
  std::string none = "no match";
  EXPECT_FALSE(text::strsrep(none, "SPEED", "2400"));
  EXPECT_EQ(none, "no match");
}

}  // namespace
