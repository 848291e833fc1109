/*
 * Runs a shell script in a pane of a private tmux server, sends it keys and text, and reads the
 * pane back as cells with DOS colour attributes (background in the high four bits, foreground in
 * the low). Cursor, tty, terminal-mode queries and a polling wait serve interactive tests, and two
 * /proc readers look at processes. The server is killed only after start_script ran.
 */
#include "tests/support/tmux_pane.hpp"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/node.hpp"
#include "tests/support/tmux.hpp"

namespace testsupport {

namespace {

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "/usr/bin/" + name;
}

// ANSI colour order (black red green yellow blue magenta cyan white) to
// DOS order (black blue green cyan red magenta brown grey).
int dos_colour(int ansi) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The low three bits go through the table and the bright bit 8 is kept: ANSI 9 (bright red)
  // becomes 4 | 8 = 12.
  return map[ansi & 7] | (ansi & 8);
}

}  // namespace

TmuxPane::TmuxPane(int columns, int rows) : columns_(columns), rows_(rows) {
  static std::atomic<int> counter{0};
  socket_ = "pwxtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

void TmuxPane::kill_server() {
  if (started_) tmux({"kill-server"});
  started_ = false;
}

TmuxPane::~TmuxPane() {
  if (started_) {
    // Errors are swallowed, since an exception leaving a destructor would terminate the program.
    try {
      tmux({"kill-server"});
    } catch (...) {
    }
  }
}

std::string TmuxPane::tmux(const std::vector<std::string>& args) {
  Process p;
  // -u forces UTF-8 output and -f /dev/null skips any user config; LANG is set and LC_ALL removed
  // so the locale is UTF-8 as well.
  p.argv = {find_on_path("tmux"), "-u", "-L", socket_, "-f", "/dev/null"};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.env["LANG"] = "C.UTF-8";
  p.unset = {"TMUX", "LC_ALL"};
  const Result r = run(p);
  // A failing kill-server does not throw, so killing twice, or after the server has already ended,
  // is harmless.
  if (r.exit_code != 0 && args[0] != "kill-server") {
    throw std::runtime_error("tmux " + args[0] + " failed: " + r.err);
  }
  return r.out;
}

void TmuxPane::start_script(const std::string& script_path) {
  tmux({"new-session", "-d", "-x", std::to_string(columns_), "-y", std::to_string(rows_),
        "sh " + script_path});
  started_ = true;
}

void TmuxPane::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void TmuxPane::type(const std::string& text) {
  // -l sends the text literally rather than as key names, and -- keeps a leading dash from being
  // read as an option.
  tmux({"send-keys", "-t", "0", "-l", "--", text});
}

std::vector<std::string> TmuxPane::text() {
  std::vector<std::string> out;
  for (const auto& row : cells()) {
    std::string line;
    for (const auto& c : row) line += c.ch;
    out.push_back(line);
  }
  return out;
}

PaneCells TmuxPane::cells() {
  const TermGrid grid =
      parse_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}), columns_, rows_);
  PaneCells out;
  for (const auto& row : grid) {
    std::vector<PaneCell> cells;
    for (const TermCell& t : row) {
      // The terminal's default colours stand for grey on black.
      int fg = t.fg < 0 ? 7 : t.fg & 15;
      const int bg = t.bg < 0 ? 0 : t.bg & 15;
      if (t.bold && fg < 8) fg += 8;
      cells.push_back({t.ch, (dos_colour(bg) << 4) | dos_colour(fg)});
    }
    // Each row is cut or padded to exactly columns_ and the grid to rows_, so indexing by row and
    // column stays in range.
    cells.resize(static_cast<std::size_t>(columns_));
    out.push_back(cells);
  }
  out.resize(static_cast<std::size_t>(rows_),
             std::vector<PaneCell>(static_cast<std::size_t>(columns_)));
  return out;
}

int TmuxPane::cursor_row() {
  return std::stoi(tmux({"display", "-p", "-t", "0", "#{cursor_y}"}));
}
int TmuxPane::cursor_column() {
  return std::stoi(tmux({"display", "-p", "-t", "0", "#{cursor_x}"}));
}

std::string TmuxPane::tty() {
  std::string path = tmux({"display", "-p", "-t", "0", "#{pane_tty}"});
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

bool TmuxPane::raw_input() {
  const std::string tty = this->tty();
  Process p;
  p.argv = {find_on_path("stty"), "-a", "-F", tty};
  const Result r = run(p);
  // stty -a prints -icanon when canonical mode is off, so this holds once the program has switched
  // modes; a failing stty gives false.
  return r.exit_code == 0 && r.out.find("-icanon") != std::string::npos;
}

bool TmuxPane::wait_for(const std::function<bool()>& ready, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check after the deadline, so a condition met during the final sleep still counts.
  return ready();
}

bool TmuxPane::wait_for_text(const std::string& needle, std::chrono::seconds deadline) {
  return wait_for(
      [&] {
        for (const auto& row : text()) {
          if (row.find(needle) != std::string::npos) return true;
        }
        return false;
      },
      deadline);
}

bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter stands two bytes after the last ')', even when the name holds parentheses. A
  // zombie (Z), dead (X) or unreadable process counts as not alive.
  const std::size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z' &&
         all[close + 2] != 'X';
}

int child_of(int parent) {
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  int found = 0;
  while (dirent* e = ::readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    if (close == std::string::npos) continue;
    // After the name come the state and then the parent pid; the first match in directory order is
    // returned, or 0 when there is none.
    std::stringstream rest(all.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) {
      found = pid;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace testsupport
