#include "tests/support/tmux.hpp"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/node.hpp"

namespace testsupport {

namespace {

std::string find_tmux() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "/usr/bin/tmux";
}

// ANSI colour order (black red green yellow blue magenta cyan white) to
// DOS order (black blue green cyan red magenta brown grey).
int dos_colour(int ansi) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[ansi & 7] | (ansi & 8);
}

}  // namespace

TmuxPane::TmuxPane(int columns, int rows) : columns_(columns), rows_(rows) {
  static std::atomic<int> counter{0};
  socket_ = "pwxtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

TmuxPane::~TmuxPane() {
  if (started_) {
    try {
      tmux({"kill-server"});
    } catch (...) {
    }
  }
}

std::string TmuxPane::tmux(const std::vector<std::string>& args) {
  Process p;
  p.argv = {find_tmux(), "-u", "-L", socket_, "-f", "/dev/null"};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.env["LANG"] = "C.UTF-8";
  p.unset = {"TMUX", "LC_ALL"};
  const Result r = run(p);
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

void TmuxPane::type(const std::string& text) { tmux({"send-keys", "-t", "0", "-l", "--", text}); }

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
  return parse_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}), columns_, rows_);
}

int TmuxPane::cursor_row() { return std::stoi(tmux({"display", "-p", "-t", "0", "#{cursor_y}"})); }
int TmuxPane::cursor_column() {
  return std::stoi(tmux({"display", "-p", "-t", "0", "#{cursor_x}"}));
}

bool TmuxPane::wait_for(const std::function<bool()>& ready, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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

PaneCells parse_capture(const std::string& capture, int columns, int rows) {
  PaneCells out;
  std::stringstream lines(capture);
  std::string line;
  int fg = 7, bg = 0;
  bool bold = false;
  while (static_cast<int>(out.size()) < rows && std::getline(lines, line)) {
    std::vector<PaneCell> row;
    for (std::size_t i = 0; i < line.size();) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == 0x1b && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7e)) ++end;
        if (end < line.size() && line[end] == 'm') {
          std::vector<int> params;
          std::stringstream ps(line.substr(i + 2, end - i - 2));
          std::string p;
          while (std::getline(ps, p, ';')) params.push_back(p.empty() ? 0 : std::stoi(p));
          if (params.empty()) params.push_back(0);
          for (std::size_t k = 0; k < params.size(); ++k) {
            const int v = params[k];
            if (v == 0) {
              fg = 7, bg = 0, bold = false;
            } else if (v == 1) {
              bold = true;
            } else if (v == 22) {
              bold = false;
            } else if (v >= 30 && v <= 37) {
              fg = v - 30;
            } else if (v == 39) {
              fg = 7;
            } else if (v >= 40 && v <= 47) {
              bg = v - 40;
            } else if (v == 49) {
              bg = 0;
            } else if (v >= 90 && v <= 97) {
              fg = v - 90 + 8;
            } else if (v >= 100 && v <= 107) {
              bg = v - 100 + 8;
            } else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
              (v == 38 ? fg : bg) = params[k + 2] & 15;
              k += 2;
            }
          }
        }
        i = end + 1;
        continue;
      }
      std::size_t len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      PaneCell cell;
      cell.ch = line.substr(i, len);
      const int f = (bold && fg < 8) ? fg + 8 : fg;
      cell.attr = (dos_colour(bg) << 4) | dos_colour(f);
      row.push_back(cell);
      i += len;
    }
    row.resize(static_cast<std::size_t>(columns));
    out.push_back(row);
  }
  out.resize(static_cast<std::size_t>(rows), std::vector<PaneCell>(static_cast<std::size_t>(columns)));
  return out;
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
