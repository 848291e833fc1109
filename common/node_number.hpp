#pragma once
// The node number rule shared by pinwex (argument 2) and pwxsetup (the
// node count, which names the TEMP folders it makes): 1 to 3 digits. The
// number becomes part of paths, so nothing else may stand in it.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace node_number {

inline constexpr std::size_t most_digits = 3;
inline constexpr long highest = 999;

inline bool valid(std::string_view mn) {
  return !mn.empty() && mn.size() <= most_digits &&
         std::all_of(mn.begin(), mn.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace node_number
