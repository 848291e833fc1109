#pragma once
// An interactive terminal for end-to-end tests: a tmux server on a private
// socket, one pane of a given size running a script, keys sent as a person
// types them while it runs, and the pane read back as text or as cells
// with their DOS attributes. (tmux.hpp runs a program to its end.)
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// One cell read from the pane: its character (UTF-8) and the DOS
// attribute byte its colours stand for (background high, foreground low).
struct PaneCell {
  std::string ch = " ";
  int attr = 0x07;
};

using PaneCells = std::vector<std::vector<PaneCell>>;  // [row][column]

class TmuxPane {
 public:
  TmuxPane(int columns = 80, int rows = 25);
  ~TmuxPane();  // kills the server and everything in it
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Starts the pane running `sh script`.
  void start_script(const std::string& script_path);
  // Keys by tmux name ("Enter", "Escape", "BSpace", "Left", "F1").
  void keys(const std::vector<std::string>& names);
  // Literal text, typed as it is.
  void type(const std::string& text);

  std::vector<std::string> text();  // rows as text, padded to the width
  PaneCells cells();                // rows of cells with attributes
  int cursor_row();
  int cursor_column();
  // The pane's terminal device (a pty slave), for programs told to draw
  // on it from outside.
  std::string tty();
  // True while the pane's terminal is in raw mode (no line editing), the
  // sign that a program is taking keys one by one: keys sent before then
  // would be echoed and edited by the terminal itself.
  bool raw_input();

  // Polls `ready` until it holds or the deadline passes.
  static bool wait_for(const std::function<bool()>& ready,
                       std::chrono::seconds deadline = std::chrono::seconds(60));
  // Waits until some row of the pane contains `needle`.
  bool wait_for_text(const std::string& needle,
                     std::chrono::seconds deadline = std::chrono::seconds(60));

  // Ends the server now: the pane's terminal hangs up.
  void kill_server();

  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  std::string tmux(const std::vector<std::string>& args);
  std::string socket_;
  int columns_;
  int rows_;
  bool started_ = false;
};

// The process id of a child of `parent` (0 when it has none yet).
int child_of(int parent);
// True while the process exists and has not ended (a zombie has ended).
bool process_alive(int pid);

}  // namespace testsupport
