#pragma once
// A real terminal for end-to-end tests: a tmux server on a private socket
// with one pane of a given size, in which a program runs to its end; the
// pane stays (remain-on-exit) so that its picture can be captured.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/node.hpp"

namespace testsupport {

// One cell of a captured pane. Colours are ANSI numbers 0-15 (8-15 the
// bright ones), -1 the terminal's default.
struct TermCell {
  std::string ch = " ";  // UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};
using TermGrid = std::vector<std::vector<TermCell>>;

// Parses "capture-pane -p -e" output into rows of cells, padded with
// default blanks to `cols` columns and `rows` rows.
TermGrid parse_capture(std::string_view captured, int cols, int rows = 0);

class Tmux {
 public:
  Tmux(int cols, int rows);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs argv (argv[0] a path) in `cwd` with `env` added and `unset`
  // removed, and waits until it has ended (generous deadline). False when
  // it did not end in time.
  bool run(const std::vector<std::string>& argv, const std::string& cwd,
           const std::map<std::string, std::string>& env = {},
           const std::vector<std::string>& unset = {});
  int exit_status();
  std::vector<std::string> text();  // one string per row, padded to cols
  std::string escapes();            // the raw capture with escapes
  TermGrid cells() { return parse_capture(escapes(), cols_, rows_); }
  // Cursor row and column of the pane.
  std::pair<int, int> cursor();

 private:
  Result tmux(std::vector<std::string> args);
  std::string query(const std::string& format);

  int cols_, rows_;
  TempDir dir_;
  std::string socket_;
  std::string tmux_path_;
};

}  // namespace testsupport
