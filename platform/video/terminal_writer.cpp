#include "platform/video/terminal_writer.hpp"

#include <array>

#include "platform/video/cp437.hpp"

namespace video {

namespace {

// DOS colour numbers in ANSI order: DOS counts blue, green, red as bits
// 0, 1, 2; ANSI counts red, green, blue.
constexpr std::array<int, 8> ansi_colour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int terminal_default = -2;

}  // namespace

std::string TerminalWriter::sgr(std::uint8_t attr) const {
  std::string s = "\x1b[0";
  if (monochrome_) {
    // Only intensity and reverse exist on a monochrome display.
    if (attr & 0x08) s += ";1";
    if (attr & 0x70) s += ";7";
  } else {
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    s += (attr & 0x08) ? ";9" : ";3";
    s += static_cast<char>('0' + ansi_colour[static_cast<std::size_t>(fg)]);
    s += ";4";
    s += static_cast<char>('0' + ansi_colour[static_cast<std::size_t>(bg)]);
  }
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

void TerminalWriter::move(int row, int col) {
  if (row == row_ && col == col_) return;
  buffer_ += "\x1b[";
  buffer_ += std::to_string(row + 1);
  buffer_ += ';';
  buffer_ += std::to_string(col + 1);
  buffer_ += 'H';
  row_ = row;
  col_ = col;
}

void TerminalWriter::render(Screen& screen, bool all) {
  if (!all && !screen.damaged()) return;
  for (int r = 0; r < screen.rows(); ++r) {
    Screen::Span span = screen.damage(r);
    if (all) span = Screen::Span{0, Screen::cols - 1};
    for (int c = span.first; c <= span.last; ++c) {
      const CellState state = screen.state(r, c);
      if (state == CellState::untouched) continue;
      const Cell cell = screen.at(r, c);
      move(r, c);
      const int attr = state == CellState::erased ? terminal_default : cell.attr;
      if (attr != attr_) {
        buffer_ += attr == terminal_default ? std::string("\x1b[0m") : sgr(cell.attr);
        attr_ = attr;
      }
      buffer_ += state == CellState::erased ? std::string_view(" ") : cp437::to_utf8(cell.ch);
      // After the last column the terminal's cursor waits to wrap; where
      // it stands then differs between terminals, so it is placed anew.
      col_ = c + 1 < Screen::cols ? c + 1 : unknown;
    }
  }
  screen.clear_damage();
}

void TerminalWriter::scroll(int bottom_row) {
  move(bottom_row, 0);
  buffer_ += '\n';
  row_ = unknown;
  col_ = unknown;
}

void TerminalWriter::place_cursor(Position p) {
  move(p.row, p.col);
}

void TerminalWriter::reset_attribute() {
  if (attr_ == terminal_default) return;
  buffer_ += "\x1b[0m";
  attr_ = terminal_default;
}

void TerminalWriter::flush(Sink& sink) {
  if (buffer_.empty()) return;
  sink.write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace video
