// The node number rule both programs apply: 1 to 3 digits, nothing else,
// since the number becomes part of the TEMP folder's and the log's paths.
#include "common/node_number.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

TEST(NodeNumber, OneToThreeDigitsOnly) {
  const struct {
    std::string mn;
    bool valid;
  } cases[] = {
      {"1", true},
      {"07", true},
      {"999", true},
      {"000", true},
      {"", false},
      {"1000", false},
      {"-1", false},
      {"1a", false},
      {" 1", false},
      {"1/", false},
      {"..", false},
      {"\xd9\xa1", false},  // an Arabic-Indic digit is no DOS digit
      {std::string("1\0", 2), false},
  };
  for_each_row(cases, [&](const auto& c) {
    EXPECT_EQ(node_number::valid(c.mn), c.valid) << '"' << c.mn << '"';
  });
  EXPECT_EQ(node_number::highest, 999);
  EXPECT_EQ(std::to_string(node_number::highest).size(), node_number::most_digits);
}

}  // namespace
