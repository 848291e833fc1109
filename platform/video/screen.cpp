#include "platform/video/screen.hpp"

#include <algorithm>

namespace video {

Screen::Screen(int rows)
    : rows_(std::max(rows, min_rows)),
      cells_(static_cast<std::size_t>(rows_) * cols),
      states_(cells_.size(), CellState::untouched),
      damage_(static_cast<std::size_t>(rows_)) {}

void Screen::mark(int row, int col) {
  Span& s = damage_[static_cast<std::size_t>(row)];
  s.first = std::min(s.first, col);
  s.last = std::max(s.last, col);
  any_damage_ = true;
}

void Screen::put(int row, int col, Cell cell) {
  if (!contains(row, col)) return;
  const std::size_t i = index(row, col);
  if (states_[i] == CellState::written && cells_[i] == cell) return;
  cells_[i] = cell;
  states_[i] = CellState::written;
  mark(row, col);
}

void Screen::restore(int row, int col, Cell cell, CellState state) {
  if (!contains(row, col)) return;
  const std::size_t i = index(row, col);
  if (state == CellState::untouched) {
    // What the terminal showed there is unknown; a default blank is the
    // closest thing to "what was beneath".
    if (states_[i] == CellState::untouched) return;
    state = CellState::erased;
    cell = Cell{};
  }
  if (states_[i] == state && cells_[i] == cell) return;
  cells_[i] = cell;
  states_[i] = state;
  mark(row, col);
}

void Screen::scroll_up(std::uint8_t attr) {
  std::move(cells_.begin() + cols, cells_.end(), cells_.begin());
  std::move(states_.begin() + cols, states_.end(), states_.begin());
  std::move(damage_.begin() + 1, damage_.end(), damage_.begin());
  const std::size_t last = static_cast<std::size_t>(rows_ - 1) * cols;
  // The terminal scrolls its own contents, so the new row is known blank:
  // drawn already by the terminal's scroll, in its default colours.
  std::fill(cells_.begin() + static_cast<long>(last), cells_.end(), Cell{' ', attr});
  std::fill(states_.begin() + static_cast<long>(last), states_.end(), CellState::erased);
  damage_.back() = Span{};
}

void Screen::clear_damage() {
  if (!any_damage_) return;
  std::fill(damage_.begin(), damage_.end(), Span{});
  any_damage_ = false;
}

}  // namespace video
