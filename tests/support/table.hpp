#pragma once
// Table-driven tests: one check run on every row of a table of cases. Each
// row is checked even when an earlier one fails (a fatal assertion ends
// only its own row), and every failure says which row it came from: its
// number from the top, and its `what` or `name` when it has one.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

namespace testsupport {

template <class Row>
std::string row_title(const Row& row, std::size_t number) {
  std::ostringstream title;
  title << "row " << number;
  if constexpr (requires { title << row.what; }) {
    title << ": " << row.what;
  } else if constexpr (requires { title << row.name; }) {
    title << ": " << row.name;
  }
  return title.str();
}

// Runs `check(row)` for each row of `rows`, in order.
template <class Rows, class Check>
void for_each_row(const Rows& rows, Check check) {
  std::size_t number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row_title(row, ++number));
    check(row);
  }
}

}  // namespace testsupport
