/*
 * Drives a tmux server on its own socket and config, runs one program in a fixed-size pane and
 * turns the pane's capture with SGR escapes into a grid of cells. run starts the program under env
 * and a shell that writes its exit status to a file, then polls until the pane is dead and two
 * captures agree. The readers query the pane afterwards, and the destructor kills the server.
 */
#include "tests/support/tmux.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Uses <= so that a trailing empty entry after the last colon is tried too, as "/name".
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error(name + " not found on PATH");
}

// The ANSI colour a run of SGR parameters selects.
void apply_sgr(TermCell& pen, const std::vector<int>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    // Parameters are applied in order, so "0;1;31" resets, then sets bold, then foreground 1.
    if (p == 0)
      pen = TermCell{};
    else if (p == 1)
      pen.bold = true;
    else if (p == 22)
      pen.bold = false;
    else if (p == 7)
      pen.reverse = true;
    else if (p == 27)
      pen.reverse = false;
    else if (p >= 30 && p <= 37)
      pen.fg = p - 30;
    else if (p == 39)
      pen.fg = -1;
    else if (p >= 40 && p <= 47)
      pen.bg = p - 40;
    else if (p == 49)
      pen.bg = -1;
    else if (p >= 90 && p <= 97)
      pen.fg = p - 90 + 8;
    else if (p >= 100 && p <= 107)
      pen.bg = p - 100 + 8;
    else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen.fg : pen.bg) = params[i + 2];
      // Skips the 5 and the N of 38;5;N or 48;5;N, which select palette entry N.
      i += 2;
    }
  }
}

}  // namespace

TermGrid parse_capture(std::string_view captured, int cols, int rows) {
  // The grid starts with one empty row and each newline opens another, so a trailing newline
  // leaves an empty last row that is removed below.
  TermGrid grid(1);
  TermCell pen;
  std::size_t i = 0;
  while (i < captured.size()) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      grid.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      std::size_t j = i + 2;
      // Parameters build up in decimal, and an empty one counts as 0, so ESC[m and ESC[;m both
      // reset the pen.
      std::vector<int> params(1, 0);
      // The scan runs to the sequence's final byte (0x40-0x7E). Only an m sequence changes the
      // pen; any other, such as a cursor move, is dropped.
      while (j < captured.size() && !(captured[j] >= 0x40 && captured[j] <= 0x7e)) {
        if (captured[j] == ';')
          params.push_back(0);
        else if (captured[j] >= '0' && captured[j] <= '9')
          params.back() = params.back() * 10 + (captured[j] - '0');
        ++j;
      }
      if (j < captured.size() && captured[j] == 'm') apply_sgr(pen, params);
      i = j + 1;
      continue;
    }
    // The lead byte gives the UTF-8 length, so one character fills one cell; for example, 0xE2
    // takes three bytes.
    std::size_t len = 1;
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    TermCell cell = pen;
    cell.ch = std::string(captured.substr(i, len));
    grid.back().push_back(cell);
    i += len;
  }
  if (grid.back().empty()) grid.pop_back();
  if (static_cast<int>(grid.size()) < rows) grid.resize(static_cast<std::size_t>(rows));
  for (auto& row : grid) {
    if (static_cast<int>(row.size()) < cols) row.resize(static_cast<std::size_t>(cols));
  }
  return grid;
}

Tmux::Tmux(int cols, int rows) : cols_(cols), rows_(rows) {
  static std::atomic<int> counter{0};
  // The pid plus a per-process counter gives each instance its own socket, so parallel tests and
  // several Tmux objects never share a server.
  socket_ = "pwx-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  tmux_path_ = find_program("tmux");
  // A config of our own: no status line (the pane is the whole window),
  // the pane stays after its program ends, and no "Pane is dead" line is
  // written into the picture.
  write_file(dir_ / "tmux.conf",
             "set -g status off\n"
             "set -g remain-on-exit on\n"
             "set -g remain-on-exit-format ''\n"
             "set -g default-terminal screen\n");
}

Tmux::~Tmux() {
  tmux({"kill-server"});
}

Result Tmux::tmux(std::vector<std::string> args) {
  Process p;
  // -L picks the private socket and -f the config written above; TMUX is unset so tmux does not
  // see itself as nested in another session.
  p.argv = {tmux_path_, "-L", socket_, "-f", dir_ / "tmux.conf"};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.unset = {"TMUX"};
  return testsupport::run(p);
}

std::string Tmux::query(const std::string& format) {
  std::string out = tmux({"display-message", "-p", "-t", "pwx", format}).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool Tmux::run(const std::vector<std::string>& argv, const std::string& cwd,
               const std::map<std::string, std::string>& env,
               const std::vector<std::string>& unset) {
  // Several words: tmux runs them as an argument vector, no shell between.
  std::vector<std::string> args = {"new-session",
                                   "-d",
                                   "-s",
                                   "pwx",
                                   "-x",
                                   std::to_string(cols_),
                                   "-y",
                                   std::to_string(rows_),
                                   "-c",
                                   cwd,
                                   find_program("env")};
  // env -u removes each named variable, and the NAME=value words add the rest, before the command
  // runs.
  for (const auto& u : unset) args.insert(args.end(), {"-u", u});
  for (const auto& [k, v] : env) args.push_back(k + "=" + v);
  // tmux does not always learn the exit status of a pane's program, so
  // a shell records it; the program keeps the pane's terminal as its own.
  std::remove((dir_ / "status").c_str());
  // $0 is the status path and $@ the program's argv, so the shell runs the program directly and
  // writes $? afterwards.
  args.insert(args.end(), {"/bin/sh", "-c", "\"$@\"; echo $? > \"$0\"", dir_ / "status"});
  args.insert(args.end(), argv.begin(), argv.end());
  const Result started = tmux(args);
  if (started.exit_code != 0) throw std::runtime_error("tmux new-session failed: " + started.err);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (query("#{pane_dead}") == "1") {
      // The picture is final once two captures in a row agree.
      std::string last = escapes();
      // At most 50 more captures, 100 ms apart (about five seconds); a picture still changing
      // after that counts as not finished.
      for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string now = escapes();
        if (now == last) return true;
        last = std::move(now);
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int Tmux::exit_status() {
  const std::string status = read_file(dir_ / "status");
  return status.empty() ? -1 : std::atoi(status.c_str());
}

std::vector<std::string> Tmux::text() {
  std::vector<std::string> rows;
  for (const auto& row : cells()) {
    std::string line;
    for (const auto& cell : row) line += cell.ch;
    rows.push_back(line);
  }
  return rows;
}

std::string Tmux::escapes() {
  // -S 0 -E rows-1 limits the capture to the visible rows, and -N keeps trailing spaces.
  return tmux({"capture-pane", "-p", "-e", "-N", "-t", "pwx", "-S", "0", "-E",
               std::to_string(rows_ - 1)})
      .out;
}

std::pair<int, int> Tmux::cursor() {
  // Both numbers come from one query, split at the space: "3 10" gives row 3, column 10.
  const std::string s = query("#{cursor_y} #{cursor_x}");
  const std::size_t sp = s.find(' ');
  return {std::atoi(s.substr(0, sp).c_str()), std::atoi(s.substr(sp + 1).c_str())};
}

}  // namespace testsupport
