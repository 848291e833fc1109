#include "platform/video/terminal_writer.hpp"

#include <string_view>

#include "platform/video/attribute_escape.hpp"
#include "platform/video/cp437.hpp"

namespace video {

namespace {

constexpr int terminal_default = -2;

}  // namespace

void TerminalWriter::set_attribute(int attr) {
  if (attr == attr_) return;
  if (attr == terminal_default) {
    buffer_ += "\x1b[0m";
  } else {
    const std::string full = attribute_escape(static_cast<std::uint8_t>(attr), monochrome_);
    // From a known colour only what differs; a full selection when that
    // is no longer (it resets everything, so it is always right).
    if (attr_ >= 0) {
      const std::string change = attribute_change_escape(
          static_cast<std::uint8_t>(attr_), static_cast<std::uint8_t>(attr), monochrome_);
      buffer_ += change.size() < full.size() ? change : full;
    } else {
      buffer_ += full;
    }
  }
  attr_ = attr;
}

void TerminalWriter::move(int row, int col, bool relative) {
  if (row == row_ && col == col_) return;
  // The shortest absolute form: "ESC[H" for the corner, "ESC[rH" for the
  // first column.
  std::string to = "\x1b[";
  if (row != 0 || col != 0) to += std::to_string(row + 1);
  if (col != 0) {
    to += ';';
    to += std::to_string(col + 1);
  }
  to += 'H';
  // Within one render the writer knows where the cursor stands, and it
  // only ever moves on along a row or down to a later row, so a relative
  // move may be shorter; between renders another program may have moved
  // the cursor, and only an absolute move is safe.
  if (relative && row_ != unknown && col_ != unknown) {
    std::string on;
    if (row == row_ && col > col_) {
      on = "\x1b[";
      if (col - col_ > 1) on += std::to_string(col - col_);
      on += 'C';
    } else if (row > row_ && col == 0) {
      on = "\x1b[";
      if (row - row_ > 1) on += std::to_string(row - row_);
      on += 'E';
    }
    if (!on.empty() && on.size() < to.size()) to = on;
  }
  buffer_ += to;
  row_ = row;
  col_ = col;
}

void TerminalWriter::render(Screen& screen) {
  if (!screen.damaged()) return;
  bool placed = false;  // the cursor has been put somewhere in this render
  for (int r = 0; r < screen.rows(); ++r) {
    const Screen::Span span = screen.damage(r);
    for (int c = span.first; c <= span.last; ++c) {
      const CellState state = screen.state(r, c);
      if (state == CellState::untouched) continue;
      const Cell cell = screen.at(r, c);
      move(r, c, placed);
      placed = true;
      set_attribute(state == CellState::erased ? terminal_default : cell.attr);
      buffer_ += state == CellState::erased ? std::string_view(" ") : cp437::to_utf8(cell.ch);
      // After the last column the terminal's cursor waits to wrap; where
      // it stands then differs between terminals, so it is placed anew.
      col_ = c + 1 < Screen::cols ? c + 1 : unknown;
    }
  }
  screen.clear_damage();
}

void TerminalWriter::scroll(int bottom_row) {
  move(bottom_row, 0, false);
  buffer_ += '\n';
  row_ = unknown;
  col_ = unknown;
}

void TerminalWriter::place_cursor(Position p) {
  move(p.row, p.col, false);
}

void TerminalWriter::reset_attribute() {
  set_attribute(terminal_default);
}

void TerminalWriter::flush(Sink& sink) {
  if (buffer_.empty()) return;
  sink.write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace video
