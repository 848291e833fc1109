/*
 * Maps COM port names and UART base addresses to port numbers: parse_com_port reads "N" or "COMN"
 * in any case, com_port_in_argument looks for a digit, and the base lookups pair 0x3F8 and 0x2F8
 * with ports 1 and 2.
 */
#include "platform/serial/com_port.hpp"

#include <charconv>

namespace serial {

std::optional<int> parse_com_port(std::string_view word, int highest) {
  // Only a longer word loses "com", so "COM" alone fails the digit check.
  if (word.size() > 3) {
    const std::string_view head = word.substr(0, 3);
    bool com = true;
    for (std::size_t i = 0; i < 3; ++i) {
      // OR with 0x20 lowers ASCII letters: 'C' (0x43) becomes 'c' (0x63).
      com = com && (head[i] | 0x20) == "com"[i];
    }
    if (com) word.remove_prefix(3);
  }
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int n = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (ec != std::errc() || end != word.data() + word.size() || n < 1 || n > highest) {
    return std::nullopt;
  }
  return n;
}

std::optional<int> com_port_in_argument(std::string_view argument) {
  // '1' is tested first, so "COM12" is port 1.
  if (argument.find('1') != std::string_view::npos) return 1;
  if (argument.find('2') != std::string_view::npos) return 2;
  return std::nullopt;
}

std::optional<int> port_for_base(unsigned base) {
  if (base == com1_base) return 1;
  if (base == com2_base) return 2;
  return std::nullopt;
}

std::optional<unsigned> base_for_port(int port) {
  if (port == 1) return com1_base;
  if (port == 2) return com2_base;
  return std::nullopt;
}

}  // namespace serial
