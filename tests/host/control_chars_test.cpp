// Control characters in outside text: C0, DEL and C1 (in UTF-8, or as a
// lone byte when the text is meant for a terminal) are found and replaced
// one character at a time; well-formed UTF-8 letters, whatever bytes they
// are made of, are kept whole.
#include "platform/host/control_chars.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/table.hpp"

namespace {

using host::LoneHighByte;
using testsupport::for_each_row;

TEST(ControlChars, EachControlBecomesOneReplacementAndLettersStay) {
  struct Case {
    const char* what;
    std::string in;
    LoneHighByte lone;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "UTIL.ZIP", LoneHighByte::control, "UTIL.ZIP"},
      {"escape sequence", "a\x1b[2Jb", LoneHighByte::control, "a?[2Jb"},
      {"line ends, tab, bell, DEL", "a\r\nb\tc\x07\x7f", LoneHighByte::control, "a??b?c??"},
      {"C1 CSI and NEL in UTF-8",
       "a\xc2\x9b"
       "2J\xc2\x85z",
       LoneHighByte::control, "a?2J?z"},
      {"C1 in UTF-8 is a control for a DOS name too", "a\xc2\x90z", LoneHighByte::letter, "a?z"},
      {"lone C1 bytes for a terminal",
       "a\x9b"
       "2J\x80\x9f",
       LoneHighByte::control, "a?2J??"},
      {"lone 0x80-0x9F are CP437 letters in a DOS name", "M\x9aLLER\x81.ZIP", LoneHighByte::letter,
       "M\x9aLLER\x81.ZIP"},
      // U+00DC is C3 9C, U+00C4 C3 84, U+00DF C3 9F: continuation bytes
      // in the C1 range that belong to letters.
      {"UTF-8 letters with C1-range continuation bytes", "\xc3\x9c\xc3\x84\xc3\x9f",
       LoneHighByte::control, "\xc3\x9c\xc3\x84\xc3\x9f"},
      {"three and four byte characters", "\xe2\x82\xac \xf0\x9f\x98\x80", LoneHighByte::control,
       "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"U+00A0 and Latin-1 range letters stay", "\xc2\xa0\xc3\xa9", LoneHighByte::control,
       "\xc2\xa0\xc3\xa9"},
      {"a lone byte 0xA0-0xFF stays", "a\xa0\xe9\xff", LoneHighByte::control, "a\xa0\xe9\xff"},
      // Not UTF-8: the bytes count one by one.
      {"overlong C1 form", "\xc1\x9b", LoneHighByte::control, "\xc1?"},
      {"lead byte cut short by a control", "\xc3\x1b[m", LoneHighByte::control, "\xc3?[m"},
      {"surrogate", "\xed\xa0\x80", LoneHighByte::control, "\xed\xa0?"},
      {"character cut at the end", "ab\xe2\x82", LoneHighByte::control, "ab\xe2?"},
      {"C2 at the very end", "ab\xc2", LoneHighByte::control, "ab\xc2"},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(host::controls_replaced(c.in, '?', c.lone), c.out) << c.what;
    EXPECT_EQ(host::has_control(c.in, c.lone), c.in != c.out) << c.what;
  });
}

TEST(ControlChars, LengthIsTheWholeCharacter) {
  struct Case {
    std::string s;
    std::size_t at;
    std::size_t length;
  };
  const Case cases[] = {
      {"\x1b[", 0, 1},    {"\xc2\x9b", 0, 2}, {"\x9b", 0, 1}, {"a\xc2\x85", 1, 2},
      {"\xc3\x9c", 0, 0}, {"A", 0, 0},        {"A", 5, 0},    {"\xc2\xa0", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(host::control_length(c.s, c.at), c.length) << c.at;
  EXPECT_EQ(host::control_length("\x9a", 0, LoneHighByte::letter), 0u);
}

}  // namespace
