#pragma once
// The screen model: 80 columns by at least 25 rows of cells, a hardware
// cursor, and per-row damage (the span of cells changed since the last
// render). Each cell also remembers whether the program ever wrote it:
// cells it never wrote are never drawn, so the terminal keeps what it
// showed there.
#include <cstdint>
#include <vector>

#include "platform/video/cell.hpp"

namespace video {

enum class CellState : std::uint8_t {
  untouched,  // never written: the terminal shows its own contents
  written,    // holds a cell the program drew
  erased,     // was restored to "unknown" (wclose over untouched cells): drawn as a default blank
};

struct Position {
  int row = 0;
  int col = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

class Screen {
 public:
  static constexpr int cols = 80;
  static constexpr int min_rows = 25;

  explicit Screen(int rows = min_rows);

  int rows() const { return rows_; }
  bool contains(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < cols;
  }

  Cell at(int row, int col) const { return cells_[index(row, col)]; }
  CellState state(int row, int col) const { return states_[index(row, col)]; }

  // Writes a cell; marks damage only when what the terminal shows changes.
  // Positions off the screen are ignored.
  void put(int row, int col, Cell cell);
  // Puts back a saved cell together with its state (window restore).
  void restore(int row, int col, Cell cell, CellState state);

  // Scrolls the whole screen up one row; the new bottom row is blank in
  // `attr`. Damage must have been rendered first: the terminal is asked to
  // scroll the same way, so nothing moved needs drawing again.
  void scroll_up(std::uint8_t attr);

  Position cursor() const { return cursor_; }
  void set_cursor(Position p) { cursor_ = p; }

  // Damaged span of a row, [first, last]; first > last when none.
  struct Span {
    int first = cols;
    int last = -1;
    bool empty() const { return first > last; }
  };
  Span damage(int row) const { return damage_[static_cast<std::size_t>(row)]; }
  bool damaged() const { return any_damage_; }
  void clear_damage();

 private:
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row) * cols + static_cast<std::size_t>(col);
  }
  void mark(int row, int col);

  int rows_;
  std::vector<Cell> cells_;
  std::vector<CellState> states_;
  std::vector<Span> damage_;
  bool any_damage_ = false;
  Position cursor_;
};

}  // namespace video
