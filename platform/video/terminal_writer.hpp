#pragma once
// Turns the screen's damaged cells into ANSI escapes. It remembers the
// terminal's cursor and attribute so that it sends only changes, and it
// draws only cells the program wrote. Output collects in a buffer that the
// owner sends with one write (DIRECT) or after every character (BIOS).
#include <cstdint>
#include <string>

#include "platform/video/screen.hpp"

namespace video {

// Where the escapes go: the terminal, or a counting sink in tests and
// benchmarks.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const char* data, std::size_t size) = 0;
};

class TerminalWriter {
 public:
  explicit TerminalWriter(bool monochrome) : monochrome_(monochrome) {}

  // Appends the damaged cells and clears the damage.
  void render(Screen& screen);
  // Appends a scroll of the whole terminal by one row (cursor to the
  // bottom row, then a line feed).
  void scroll(int bottom_row);
  // Appends a move of the terminal's cursor to `p` unless it stands there.
  void place_cursor(Position p);
  // Appends a reset to the terminal's default colours, so that other
  // programs (and the shell after exit) do not inherit ours.
  void reset_attribute();
  // Sends what was appended.
  void flush(Sink& sink);
  bool pending() const { return !buffer_.empty(); }

 private:
  static constexpr int unknown = -1;
  // `relative`: the cursor position is known for sure (same render).
  void move(int row, int col, bool relative);
  void set_attribute(int attr);

  bool monochrome_;
  std::string buffer_;
  int row_ = unknown;
  int col_ = unknown;
  int attr_ = unknown;  // -2: terminal default
};

}  // namespace video
