// What the caller receives from a pinwex run, byte for byte, on a real
// pty (or an inherited socket), and what the caller's terminal shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stamper/caller_line.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using namespace std::chrono_literals;
using testsupport::NodeFolder;
using testsupport::Process;
using testsupport::Pty;
using testsupport::Result;
using testsupport::termios_difference;

const std::string bs10(10, '\b');

// Three routes whose messages depend on nothing but the name: a file off
// the matched drives (passed through), a matched file of no special
// format (by-passed with cc off, moved with cc on), a ZIP with ZIP support
// off; and a name longer than the 17-column field.
const char* const list_lines =
    "C:\\DL\\README.TXT\r\n"
    "L:\\CD\\NOTES.TXT\r\n"
    "L:\\CD\\UTIL.ZIP\r\n"
    "L:\\CD\\A_VERY_LONG_FILENAME.TXT\r\n";

const std::string plain_stream =
    "\r\nOne moment please, processing your transfer request...\r\n\r\n"
    "Filename         Status\r\n"
    "------------     ---------------\r\n"
    "README.TXT       Working..." +
    bs10 +
    "Processed\r\n"
    "NOTES.TXT        Working..." +
    bs10 +
    "Processed\r\n"
    "UTIL.ZIP         Working..." +
    bs10 +
    "Processed\r\n"
    "A_VERY_LONG_FILENWorking..." +
    bs10 +
    "Processed\r\n"
    "\r\n\r\nStart your transfer NOW!\r\n"
    "CTRL-X Aborts\r\n";

const std::string colour_stream =
    "\r\nOne moment please, processing your transfer request...\r\n\r\n"
    "\x1b[31mFilename         Status\r\n"
    "------------     ---------------\r\n"
    "\x1b[37mREADME.TXT       \x1b[33mWorking..." +
    bs10 +
    "\x1b[34mProcessed\r\n"
    "\x1b[37mNOTES.TXT        \x1b[33mWorking..." +
    bs10 +
    "\x1b[34mProcessed\r\n"
    "\x1b[37mUTIL.ZIP         \x1b[33mWorking..." +
    bs10 +
    "\x1b[34mProcessed\r\n"
    "\x1b[37mA_VERY_LONG_FILEN\x1b[33mWorking..." +
    bs10 +
    "\x1b[34mProcessed\r\n"
    "\x1b[35m\r\n\r\nStart your transfer NOW!\r\n"
    "\x1b[37mCTRL-X Aborts\r\n";

// A node with the three drives the list needs, cc as given, ZIP support
// off, and its caller log in place.
struct ListNode {
  NodeFolder node;
  std::string cfg;
  explicit ListNode(bool cc) {
    const std::string l = node.drive('L');
    testsupport::make_dirs(l + "/CD");
    for (const char* name : {"NOTES.TXT", "UTIL.ZIP", "A_VERY_LONG_FILENAME.TXT"}) {
      testsupport::write_file(l + "/CD/" + name, std::string("contents of ") + name);
    }
    testsupport::make_dirs(node.drive('F') + "/TEMP1");
    testsupport::make_dirs(node.drive('C') + "/PCB");
    auto lines = NodeFolder::default_lines();
    lines[8] = "N";              // zs
    lines[10] = cc ? "Y" : "N";  // cc
    cfg = node.config(lines);
    node.list(list_lines);
  }
  Process process(const std::string& com, std::map<std::string, std::string> env = {}) {
    Process p;
    p.argv = {testsupport::program("pinwex"), cfg, "1", "@", com};
    p.cwd = node.home();
    p.env = node.env();
    for (auto& [k, v] : env) p.env[k] = v;
    if (p.env["COMSPEC"].empty()) {  // the DOS layer runs COPY itself
      p.env.erase("COMSPEC");
      p.unset.push_back("COMSPEC");
    }
    return p;
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    std::istringstream in(node.read("pinwex.lst"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST(CallerLine, ExactStreamForColourFlagsAndRoutes) {
  struct Case {
    const char* what;
    char flag;  // 0: no PCBOARD.SYS
    bool cc;
    const char* com;
    const std::string* stream;
  } cases[] = {
      {"flag Y, cc on, COM2", 'Y', true, "2", &colour_stream},
      {"flag y, cc off, COM2", 'y', false, "2", &plain_stream},
      {"flag N, cc on, COM1", 'N', true, "1", &plain_stream},
      {"no PCBOARD.SYS, cc off, COM1", 0, false, "1", &plain_stream},
  };
  for_each_row(cases, [&](const Case& c) {
    ListNode n(c.cc);
    if (c.flag) n.node.graphics_flag(c.flag);
    Pty pty;
    pty.set_distinct_settings();
    const termios before = pty.settings();
    const std::string var = std::string("DOSCOM") + c.com;
    const Result r = testsupport::run(n.process(c.com, {{var, pty.slave_path()}}));
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(pty.drain(), *c.stream) << c.what;
    EXPECT_EQ(termios_difference(before, pty.settings()), "") << c.what;
    const auto listed = n.listed();
    ASSERT_EQ(listed.size(), 4u) << c.what;
    EXPECT_EQ(listed[1], c.cc ? "F:\\TEMP1\\NOTES.TXT\r" : "L:\\CD\\NOTES.TXT\r") << c.what;
  });
}

// A list line ends at its first NUL: what follows it reaches neither the
// caller's line, nor PINWEX.LST, nor the path looked up for the copy.
TEST(CallerLine, AListLineEndsAtItsFirstNul) {
  ListNode n(true);
  n.node.list(std::string("C:\\DL\\README.TXT\0garbage\r\nL:\\CD\\NOTES.TXT\0\x01junk\r\n", 49));
  Pty pty;
  const Result r = testsupport::run(n.process("2", {{"DOSCOM2", pty.slave_path()}}));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(pty.drain(), plain_stream.substr(0, plain_stream.find("NOTES.TXT")) +
                             "NOTES.TXT        Working..." + bs10 + "Processed\r\n" +
                             "\r\n\r\nStart your transfer NOW!\r\nCTRL-X Aborts\r\n");
  EXPECT_EQ(n.node.read("pinwex.lst"), "C:\\DL\\README.TXT\r\nF:\\TEMP1\\NOTES.TXT\r\n");
  EXPECT_EQ(testsupport::read_file(n.node.drive('F') + "/TEMP1/NOTES.TXT"),
            "contents of NOTES.TXT");
  EXPECT_EQ(r.out.find('\0'), std::string::npos);
}

// Argument 4 picks the port: "3" none (nothing sent, the run unchanged),
// "12" and "21" COM1 only (the last named), COM2 left as found.
TEST(CallerLine, PortChosenByArgumentFour) {
  struct Case {
    const char* com;
    bool on_com1;
    bool on_com2;
  } cases[] = {
      {"3", false, false}, {"1", true, false},  {"2", false, true},
      {"12", true, false}, {"21", true, false},
  };
  for_each_row(cases, [&](const Case& c) {
    ListNode n(false);
    Pty com1, com2;
    com1.set_distinct_settings();
    com2.set_distinct_settings();
    const termios before1 = com1.settings(), before2 = com2.settings();
    const Result r = testsupport::run(
        n.process(c.com, {{"DOSCOM1", com1.slave_path()}, {"DOSCOM2", com2.slave_path()}}));
    EXPECT_EQ(r.exit_code, 0) << c.com;
    EXPECT_EQ(com1.drain(), c.on_com1 ? plain_stream : "") << c.com;
    EXPECT_EQ(com2.drain(), c.on_com2 ? plain_stream : "") << c.com;
    EXPECT_EQ(termios_difference(before1, com1.settings()), "") << c.com;
    EXPECT_EQ(termios_difference(before2, com2.settings()), "") << c.com;
    EXPECT_EQ(n.listed().size(), 4u) << c.com;
  });
}

// A port that does not open is no reason to stop the run, but the cause
// comes back (and goes to the diagnostics): an argument naming no port, a
// device that is not there.
// Runs that end early still hand the line back as found: without its
// configuration the caller sees nothing; without PCBDSZ.LST, the greeting
// and headers only. A single file gets its one line and the closing lines.
TEST(CallerLine, ShortRunsAndEarlyEnds) {
  const std::string greeting_and_headers = plain_stream.substr(0, plain_stream.find("README.TXT"));
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after the configuration path
    bool config;
    bool list;
    int exit_code;
    std::string stream;
  } cases[] = {
      {"no PINWEX.CFG", {"1", "@", "2"}, false, true, 1, ""},
      {"no PCBDSZ.LST", {"1", "@", "2"}, true, false, 1, greeting_and_headers},
      {"single file",
       {"1", "C:\\DL\\README.TXT", "2"},
       true,
       false,
       0,
       greeting_and_headers + "README.TXT       Working..." + bs10 + "Processed\r\n" +
           "\r\n\r\nStart your transfer NOW!\r\nCTRL-X Aborts\r\n"},
  };
  for_each_row(cases, [&](const Case& c) {
    ListNode n(false);
    if (!c.list) ::unlink((n.node.home() + "/PCBDSZ.LST").c_str());
    if (!c.config) ::unlink(n.cfg.c_str());
    Pty pty;
    pty.set_distinct_settings();
    const termios before = pty.settings();
    Process p = n.process("2", {{"DOSCOM2", pty.slave_path()}});
    p.argv.resize(2);
    p.argv.insert(p.argv.end(), c.args.begin(), c.args.end());
    const Result r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out;
    EXPECT_EQ(pty.drain(), c.stream) << c.what;
    EXPECT_EQ(termios_difference(before, pty.settings()), "") << c.what;
  });
}

// A descriptor the BBS hands down: a socket, and the pty slave itself.
TEST(CallerLine, InheritedDescriptor) {
  {
    ListNode n(false);
    n.node.graphics_flag('Y');
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Process p = n.process("2", {{"DOSCOM2", "fd:" + std::to_string(sv[1])}});
    p.keep_fds = {sv[1]};
    const Result r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::drain_socket(sv[0], sv[1]), colour_stream);
    ::close(sv[0]);
    ::close(sv[1]);
  }
  {
    ListNode n(true);
    Pty pty;
    pty.set_distinct_settings();
    const termios before = pty.settings();
    const int flags = ::fcntl(pty.slave(), F_GETFL);
    Process p = n.process("1", {{"DOSCOM1", "fd:" + std::to_string(pty.slave())}});
    p.keep_fds = {pty.slave()};
    const Result r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(pty.drain(), plain_stream);
    EXPECT_EQ(termios_difference(before, pty.settings()), "");
    EXPECT_EQ(::fcntl(pty.slave(), F_GETFL), flags) << "O_NONBLOCK left on the BBS's descriptor";
  }
}

// A COMSPEC that stands for COPY and holds the run until the test says
// go, telling the test pinwex's process id first.
struct HeldCopy {
  testsupport::TempDir dir;
  std::string script = dir / "hold.sh";
  HeldCopy() {
    testsupport::write_file(script,
                            "#!/bin/sh\n"
                            "echo $PPID > '" +
                                dir / "pinwex.pid" +
                                "'\n"
                                "i=0\n"
                                "while [ ! -e '" +
                                dir / "go" +
                                "' ] && [ $i -lt 1200 ]; do\n"
                                "  sleep 0.05; i=$((i+1))\n"
                                "done\n");
    ::chmod(script.c_str(), 0755);
  }
  // Waits until pinwex is inside its first copy; its process id.
  pid_t wait_held() const {
    std::string text;
    if (!testsupport::eventually(
            [&] {
              text = testsupport::read_file(dir / "pinwex.pid");
              return !text.empty() && text.back() == '\n';
            },
            60s)) {
      return -1;
    }
    return static_cast<pid_t>(std::stoi(text));
  }
  void go() const { testsupport::write_file(dir / "go", ""); }
};

// The caller's terminal: tmux shows the received bytes, and its pane is
// read back as rows of characters with their foreground colour.
class CallerTerminal {
 public:
  struct Cell {
    char ch = ' ';
    int fg = 0;  // 30-37, or 0 for the terminal's default
  };
  using Row = std::vector<Cell>;

  explicit CallerTerminal(const std::string& received) {
    testsupport::write_file(dir_ / "received", received);
    tmux({"new-session", "-d", "-x", "80", "-y", "30",
          "cat '" + dir_ / "received" + "'; exec sleep 600"});
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      capture_ = tmux({"capture-pane", "-p", "-e"}).out;
      if (capture_.find("CTRL-X Aborts") != std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    }
    parse();
  }
  ~CallerTerminal() { tmux({"kill-server"}); }

  const std::vector<Row>& rows() const { return rows_; }
  std::string text(std::size_t row) const {
    std::string t;
    if (row < rows_.size()) {
      for (const Cell& c : rows_[row]) t += c.ch;
    }
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  // The colour of each cell of `row` from `col` for `n` columns, when they
  // all share one; -1 when they differ.
  int colour(std::size_t row, std::size_t col, std::size_t n) const {
    int fg = -2;
    for (std::size_t i = col; i < col + n; ++i) {
      const int c = row < rows_.size() && i < rows_[row].size() ? rows_[row][i].fg : 0;
      if (fg == -2) fg = c;
      if (c != fg) return -1;
    }
    return fg;
  }
  const std::string& capture() const { return capture_; }

 private:
  Result tmux(std::vector<std::string> args) {
    Process p;
    p.argv = {"/usr/bin/tmux", "-f", "/dev/null", "-S", dir_ / "socket"};
    p.argv.insert(p.argv.end(), args.begin(), args.end());
    p.env["TERM"] = "xterm";
    return testsupport::run(p);
  }
  // SGR sequences as tmux writes them with -e; the colour carries on
  // from row to row as on the terminal.
  void parse() {
    int fg = 0;
    Row row;
    for (std::size_t i = 0; i < capture_.size(); ++i) {
      const char c = capture_[i];
      if (c == '\n') {
        rows_.push_back(row);
        row.clear();
      } else if (c == '\x1b' && i + 1 < capture_.size() && capture_[i + 1] == '[') {
        const std::size_t end = capture_.find('m', i);
        std::istringstream params(capture_.substr(i + 2, end - i - 2));
        for (std::string p; std::getline(params, p, ';');) {
          const int v = p.empty() ? 0 : std::stoi(p);
          if (v >= 30 && v <= 37) fg = v;
          if (v == 0 || v == 39) fg = 0;
        }
        i = end;
      } else {
        row.push_back({c, fg});
      }
    }
    if (!row.empty()) rows_.push_back(row);
  }

  testsupport::TempDir dir_;
  std::string capture_;
  std::vector<Row> rows_;
};

// Header over file lines, "Processed" over "Working..." with its last "."
// left, colours where they belong (and none at all without the flag).
TEST(CallerLine, WhatTheCallerSees) {
  for (const bool colours : {true, false}) {
    ListNode n(false);
    n.node.graphics_flag(colours ? 'Y' : 'N');
    Pty pty;
    const Result r = testsupport::run(n.process("1", {{"DOSCOM1", pty.slave_path()}}));
    ASSERT_EQ(r.exit_code, 0);
    const CallerTerminal term(pty.drain());
    const std::vector<std::string> screen = {
        "",
        "One moment please, processing your transfer request...",
        "",
        "Filename         Status",
        "------------     ---------------",
        "README.TXT       Processed.",
        "NOTES.TXT        Processed.",
        "UTIL.ZIP         Processed.",
        "A_VERY_LONG_FILENProcessed.",
        "",
        "",
        "Start your transfer NOW!",
        "CTRL-X Aborts",
    };
    for (std::size_t row = 0; row < screen.size(); ++row) {
      EXPECT_EQ(term.text(row), screen[row]) << "row " << row << "\n" << term.capture();
    }
    auto expect = [&](std::size_t row, std::size_t col, std::size_t n, int fg) {
      EXPECT_EQ(term.colour(row, col, n), colours ? fg : 0)
          << "row " << row << " col " << col << " colours " << colours;
    };
    expect(1, 0, 54, 0);   // the greeting is never coloured
    expect(3, 0, 23, 31);  // header red...
    expect(4, 0, 32, 31);  // ...and the dashes after it too: no reset is sent
    for (std::size_t row = 5; row <= 8; ++row) {
      expect(row, 0, 17, 37);  // name white
      expect(row, 17, 9, 34);  // "Processed" blue
      expect(row, 26, 1, 33);  // the "." left of yellow "Working..."
    }
    expect(11, 0, 24, 35);  // "Start your transfer NOW!" magenta
    expect(12, 0, 13, 37);  // "CTRL-X Aborts" white
  }
}

// What the caller has when pinwex is held in the copy of the second file
// (with cc on the copy comes before that file's line).
const std::string before_second_file = plain_stream.substr(0, plain_stream.find("NOTES.TXT"));

// SIGTERM or SIGHUP while the line is raw: the signal restorer puts it back.
TEST(CallerLine, SignalMidRunPutsLineBack) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ListNode n(true);
    HeldCopy hold;
    Pty pty;
    pty.set_distinct_settings();
    const termios before = pty.settings();
    auto run = std::async(std::launch::async, [&] {
      return testsupport::run(
          n.process("2", {{"DOSCOM2", pty.slave_path()}, {"COMSPEC", hold.script}}));
    });
    const pid_t pid = hold.wait_held();
    ASSERT_GT(pid, 1);
    EXPECT_EQ(pty.read_bytes(before_second_file.size()), before_second_file);
    const termios during = pty.settings();
    EXPECT_EQ(during.c_oflag & OPOST, 0u) << "output not raw during the run";
    EXPECT_EQ(during.c_lflag & ECHO, 0u);
    ASSERT_EQ(::kill(pid, sig), 0);
    hold.go();
    const Result r = run.get();
    EXPECT_EQ(r.exit_code, 128 + sig);
    EXPECT_EQ(termios_difference(before, pty.settings()), "");
    EXPECT_EQ(pty.drain(), "");
  }
}

// The caller hangs up in the middle: pinwex neither dies nor stalls, every
// file is listed and the run ends with 0.
TEST(CallerLine, OtherEndClosedMidRun) {
  ListNode n(true);
  HeldCopy hold;
  Pty pty;
  auto run = std::async(std::launch::async, [&] {
    return testsupport::run(
        n.process("2", {{"DOSCOM2", pty.slave_path()}, {"COMSPEC", hold.script}}));
  });
  ASSERT_GT(hold.wait_held(), 1);
  EXPECT_EQ(pty.read_bytes(before_second_file.size()), before_second_file);
  pty.close_master();
  hold.go();
  const Result r = run.get();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto listed = n.listed();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], "C:\\DL\\README.TXT\r");
  EXPECT_EQ(listed[3], "F:\\TEMP1\\A_VERY_LONG_FILENAME.TXT\r");
}

}  // namespace
