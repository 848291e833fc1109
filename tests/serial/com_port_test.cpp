// COM port names as each program reads them.
#include "platform/serial/com_port.hpp"

#include <gtest/gtest.h>

#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

// A word is an optional COM prefix in any case, then digits only, from 1 to highest. So "3" with
// highest 2 gives nothing while "2" gives 2, and blanks, signs, trailing letters or an overflowing
// number give nothing.
TEST(ComPort, WordsAndRanges) {
  struct Case {
    const char* word;
    int highest;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"1", 999, 1},      {"2", 999, 2},        {"COM2", 999, 2},
      {"com3", 999, 3},   {"Com12", 999, 12},   {"999", 999, 999},
      {"1000", 999, {}},  {"0", 999, {}},       {"COM0", 999, {}},
      {"COM", 999, {}},   {"", 999, {}},        {"2x", 999, {}},
      {" 2", 999, {}},    {"-2", 999, {}},      {"+2", 999, {}},
      {"COM 2", 999, {}}, {"3", 2, {}},         {"2", 2, 2},
      {"CON2", 999, {}},  {"COMCOM2", 999, {}}, {"99999999999", 999, {}},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(serial::parse_com_port(c.word, c.highest), c.port) << c.word << " " << c.highest;
  });
}

// Unlike parse_com_port, the argument is searched for a digit: a 1 anywhere wins over a 2, as "21"
// shows, and no 1 or 2 gives nothing.
TEST(ComPort, PinwexArgumentByTheDosRule) {
  struct Case {
    const char* argument;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"1", 1},  {"2", 2},    {"0", {}}, {"", {}},   {"12", 1},
      {"21", 1}, {"COM2", 2}, {"3", {}}, {"x2y", 2}, {"10", 1},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(serial::com_port_in_argument(c.argument), c.port) << c.argument;
  });
}

// Only COM1 and COM2 have bases, so 0x3E8 and port 3 map to nothing.
TEST(ComPort, BasesOfTheTwoUarts) {
  EXPECT_EQ(serial::port_for_base(0x3F8), 1);
  EXPECT_EQ(serial::port_for_base(0x2F8), 2);
  EXPECT_EQ(serial::port_for_base(0x3E8), std::nullopt);
  EXPECT_EQ(serial::base_for_port(1), 0x3F8u);
  EXPECT_EQ(serial::base_for_port(2), 0x2F8u);
  EXPECT_EQ(serial::base_for_port(3), std::nullopt);
}

}  // namespace
