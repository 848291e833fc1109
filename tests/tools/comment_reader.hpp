#pragma once
// Reads a GIF comment extension back as a GIF reader would, for the gifcom
// tests on both sides of the program boundary.
#include <string>

namespace gifcom_test {

// Walks the bytes as a GIF reader would: the text back, or a description
// of what is wrong with them.
inline std::string text_of(const std::string& e) {
  if (e.size() < 3 || e[0] != '\x21' || e[1] != '\xFE') return "<no comment introducer>";
  std::string text;
  std::size_t at = 2;
  for (;;) {
    if (at >= e.size()) return "<no terminator>";
    const auto n = static_cast<unsigned char>(e[at++]);
    if (n == 0) break;
    if (at + n > e.size()) return "<short sub-block>";
    text.append(e, at, n);
    at += n;
  }
  if (at != e.size()) return "<bytes after the terminator>";
  return text;
}

}  // namespace gifcom_test
