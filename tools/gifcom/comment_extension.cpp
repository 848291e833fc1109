/*
 * Emits a GIF comment extension: introducer, label, the text in length-led chunks, then a
 * terminator.
 */
#include "tools/gifcom/comment_extension.hpp"

#include <algorithm>

namespace gifcom {

std::string comment_extension(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / longest_sub_block + 4);
  out += '\x21';
  out += '\xFE';
  while (!text.empty()) {
    // 600 bytes give chunks of 255, 255 and 90.
    const std::size_t n = std::min(text.size(), longest_sub_block);
    out += static_cast<char>(n);
    out.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  out += '\0';
  return out;
}

}  // namespace gifcom
