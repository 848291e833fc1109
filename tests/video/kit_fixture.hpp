#pragma once
// A window kit over a headless screen, and ways to read its cells.
#include <string>

#include "platform/video/kit.hpp"

namespace videotest {

// CP437 bytes of screen cells [col, col + count) on `row`.
inline std::string chars(const video::Screen& s, int row, int col, int count) {
  std::string out;
  for (int c = col; c < col + count; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

// Whether cells [col, col + count) on `row` all hold `attr`.
inline bool all_attr(const video::Screen& s, int row, int col, int count, int attr) {
  for (int c = col; c < col + count; ++c) {
    if (s.at(row, c).attr != attr) return false;
  }
  return true;
}

// Collects what the kit sends to the terminal, write by write.
class CountingSink : public video::Sink {
 public:
  void write(const char* data, std::size_t size) override {
    ++writes;
    bytes.append(data, size);
  }
  int writes = 0;
  std::string bytes;
};

}  // namespace videotest
