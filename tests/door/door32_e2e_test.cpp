// pinwex as a door on a node reached over telnet or SSH: the caller's line
// is a socket or the door's own terminal, the door script starts from
// door32.sys, and the caller receives the caller messages and nothing of
// the node's status screen. Every outside program runs under `timeout`.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/caller_relay.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/shell_quote.hpp"
#include "tests/support/table.hpp"
#include "tests/support/tmux_pane.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::sh_quoted;
using namespace std::chrono_literals;
using testsupport::file_exists;
using testsupport::NodeFolder;
using testsupport::Process;
using testsupport::Pty;
using testsupport::read_file;
using testsupport::Result;
using testsupport::termios_difference;
using testsupport::write_file;
using testsupport::write_script;

const std::string bs10(10, '\b');

// The two files asked for: one off the matched drives (passed through),
// one on the CD-ROM (copied to TEMP, copy-any-format on).
const std::vector<std::string> requested = {"C:\\DL\\README.TXT", "L:\\CD\\NOTES.TXT"};

const std::string plain_catalogue =
    "\r\nOne moment please, processing your transfer request...\r\n\r\n"
    "Filename         Status\r\n"
    "------------     ---------------\r\n"
    "README.TXT       Working..." +
    bs10 +
    "Processed\r\n"
    "NOTES.TXT        Working..." +
    bs10 +
    "Processed\r\n"
    "\r\n\r\nStart your transfer NOW!\r\n"
    "CTRL-X Aborts\r\n";

const std::string colour_catalogue =
    "\r\nOne moment please, processing your transfer request...\r\n\r\n"
    "\x1b[31mFilename         Status\r\n"
    "------------     ---------------\r\n"
    "\x1b[37mREADME.TXT       \x1b[33mWorking..." +
    bs10 +
    "\x1b[34mProcessed\r\n"
    "\x1b[37mNOTES.TXT        \x1b[33mWorking..." +
    bs10 +
    "\x1b[34mProcessed\r\n"
    "\x1b[35m\r\n\r\nStart your transfer NOW!\r\n"
    "\x1b[37mCTRL-X Aborts\r\n";

// Words only the status screen shows, one from each of its windows (the
// terminal writer moves the cursor over blanks, so words stand alone).
const char* const screen_texts[] = {"PINWEX", "Configuration", "Total"};

void expect_no_screen(const std::string& bytes, const std::string& what) {
  for (const char* text : screen_texts) {
    EXPECT_EQ(bytes.find(text), std::string::npos) << what << ": the caller got \"" << text << "\"";
  }
}

// Single-quoted for sh.
std::string door_script() {
  return std::string(PINWEX_SOURCE_DIR) + "/examples/door32.sh";
}

// A node of a Linux BBS: drives C:, L: and F:, PINWEX.CFG with
// copy-any-format on and ZIP support off, the caller log, the two files
// asked for, and a door32.sys written per test.
struct DoorNode {
  NodeFolder node;
  std::string cfg;
  std::string readme = "readme on the hard disk\r\n";
  // Every byte value, 0xFF among them, which a telnet line must double.
  std::string notes = [] {
    std::string bytes = "notes on the CD\r\n";
    for (int i = 0; i < 256; ++i) bytes += std::string(4, static_cast<char>(i));
    return bytes;
  }();
  std::string drop_name = "door32.sys";  // as the door is told it

  DoorNode() {
    const std::string c = node.drive('C');
    const std::string l = node.drive('L');
    testsupport::make_dirs(node.drive('F') + "/TEMP1");
    testsupport::make_dirs(c + "/PCB");
    testsupport::make_dirs(c + "/DL");
    testsupport::make_dirs(l + "/CD");
    write_file(c + "/PCB/CALLER", "");
    write_file(c + "/DL/README.TXT", readme);
    write_file(l + "/CD/NOTES.TXT", notes);
    auto lines = NodeFolder::default_lines();
    lines[8] = "N";   // zs
    lines[10] = "Y";  // cc
    cfg = node.config(lines);
    node.env()["PATH"] = testsupport::program_dir() + ":/usr/local/bin:/usr/bin:/bin";
    node.env()["DSZLOG"] = node.home() + "/DSZLOG";
  }

  // door32.sys as a BBS writes it (CR LF lines): the connection type, the
  // handle, the BBS program, the emulation, node 1. A socket door here is
  // one whose BBS hands over decoded sockets (raw bytes, no telnet); a
  // door on its own terminal gets line 1 = 0 and handle -1, as one BBS
  // writes for standard I/O.
  void drop_file(const std::string& type, int handle, int emulation,
                 const std::string& program = "Synchronet BBS for Linux  Version 3.22a") {
    std::ostringstream d;
    d << type << "\r\n"
      << handle << "\r\n38400\r\n"
      << program << "\r\n7\r\nJane Caller\r\njane\r\n"
      << "20\r\n55\r\n"
      << emulation << "\r\n1\r\n";
    write_file(node.home() + "/door32.sys", d.str());
  }

  // The line that starts the door script with the two files asked for.
  std::string door_command() const {
    std::string cmd = sh_quoted(door_script()) + " " + sh_quoted(drop_name) + " PINWEX.CFG";
    for (const auto& f : requested) cmd += " " + sh_quoted(f);
    return cmd;
  }
};

// A node reached over TCP on 127.0.0.1: socat accepts one connection and
// starts the door with it, a caller's socat records every byte the node
// sends while lrzsz rz takes the transfer into `received`.
struct TcpCall {
  testsupport::TempDir dir;
  std::string received = dir / "received";
  std::string recording = dir / "caller.bytes";
  std::string door_status = dir / "door.status";
  std::string door_err = dir / "door.err";
  std::string door_out = dir / "door.out";

  // `redirections` are added to the door script's command; `socat_options`
  // to the EXEC address (",pty,setsid,ctty,..." for a terminal).
  Result call(DoorNode& n, const std::string& redirections, const std::string& socat_options,
              const std::map<std::string, std::string>& env = {}) {
    testsupport::make_dirs(received);
    const std::string wrapper = dir / "door.sh";
    write_script(wrapper, "cd " + sh_quoted(n.node.home()) + " || exit 9\n" + n.door_command() +
                              " " + redirections + "\necho $? > " + sh_quoted(door_status) + "\n");
    const std::string listen_log = dir / "listen.log";
    Process listener;
    listener.argv = {
        "/bin/sh", "-c",
        "timeout 60 socat -d -d TCP-LISTEN:0,bind=127.0.0.1 EXEC:" + sh_quoted(wrapper) +
            socat_options + " </dev/null >/dev/null 2>" + sh_quoted(listen_log) + " &"};
    listener.env = n.node.env();
    for (const auto& [k, v] : env) listener.env[k] = v;
    listener.unset = {"COMSPEC", "PINWEX_SCREEN"};
    for (const auto& [k, v] : env) std::erase(listener.unset, k);
    const Result started = testsupport::run(listener);
    if (started.exit_code != 0) return started;

    const std::string port = listening_port(listen_log);
    if (port.empty()) return Result{-1, "", "socat never listened:\n" + read_file(listen_log)};
    if (telnet) return call_telnet(std::stoi(port));
    Process caller;
    caller.argv = {"/usr/bin/timeout",      "60", "socat", "-r", recording, "TCP:127.0.0.1:" + port,
                   "EXEC:/usr/bin/rz -q -y"};
    caller.cwd = received;
    return testsupport::run(caller);
  }

  // A caller whose client decodes telnet: what it decodes before the
  // transfer is kept as the recording.
  bool telnet = false;

  Result call_telnet(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(sock);
      return Result{-1, "", "cannot connect"};
    }
    testsupport::CallerRelay relay;
    relay.from_node = sock;
    relay.to_node = sock;
    relay.telnet = true;
    relay.received = received;
    relay.start_after = "CTRL-X Aborts\r\n";
    const auto outcome = relay.run();
    ::close(sock);
    write_file(recording, outcome.before_rz);
    return Result{outcome.timed_out ? 124 : outcome.rz_status, "", ""};
  }

  static std::string listening_port(const std::string& log) {
    const std::string key = "listening on AF=2 127.0.0.1:";
    std::string port;
    testsupport::eventually(
        [&] {
          const std::string text = read_file(log);
          const std::size_t at = text.find(key);
          if (at == std::string::npos) return false;
          const std::size_t from = at + key.size();
          const std::size_t to = text.find_first_not_of("0123456789", from);
          if (to == std::string::npos || to == from) return false;
          port = text.substr(from, to - from);
          return true;
        },
        30s);
    return port;
  }

  // The door's exit status, once its script has ended.
  std::optional<int> status() const {
    std::string text;
    if (!testsupport::eventually(
            [&] {
              text = read_file(door_status);
              return !text.empty() && text.back() == '\n';
            },
            30s)) {
      return std::nullopt;
    }
    return std::stoi(text);
  }

  std::string caller_bytes() const { return read_file(recording); }
};

// What the caller received before the transfer began: everything up to
// the first bytes of the ZMODEM sender ("rz\r", then "**" CAN "B").
std::string before_transfer(const std::string& bytes) {
  const std::size_t rz = bytes.find("rz\r");
  const std::size_t header = bytes.find(
      "**\x18"
      "B");
  return bytes.substr(0, std::min(rz, header));
}

// Both files arrived byte for byte, the one on the CD from its TEMP copy.
void expect_transfer(const DoorNode& n, const TcpCall& call, const std::string& what) {
  EXPECT_EQ(read_file(call.received + "/README.TXT"), n.readme) << what;
  EXPECT_EQ(read_file(call.received + "/NOTES.TXT"), n.notes) << what;
  const std::string log = read_file(n.node.home() + "/DSZLOG");
  EXPECT_NE(log.find(" C:\\DL\\README.TXT -1\r\n"), std::string::npos) << what << "\n" << log;
  EXPECT_NE(log.find(" F:\\TEMP1\\NOTES.TXT -1\r\n"), std::string::npos) << what << "\n" << log;
  // The request is over: its list and TEMP copies are gone.
  EXPECT_FALSE(file_exists(n.node.home() + "/pinwex.lst")) << what;
  EXPECT_TRUE(std::filesystem::is_empty(n.node.root() / "drive_F/TEMP1")) << what;
}

// The socket the BBS hands down: as descriptor 5 with standard output
// kept for the node, and as standard input and output themselves.
TEST(DoorOverTcp, SocketHandleGetsExactlyTheCallerMessages) {
  struct Case {
    const char* what;
    int handle;
    int emulation;
    const char* redirections;
    const std::string* catalogue;
  } cases[] = {
      {"socket on descriptor 5, ANSI", 5, 1, "5<&0 </dev/null >'%d/door.out' 2>'%d/door.err'",
       &colour_catalogue},
      {"socket on descriptor 5, ASCII", 5, 0, "5<&0 </dev/null >'%d/door.out' 2>'%d/door.err'",
       &plain_catalogue},
      {"socket on standard input and output, Avatar", 0, 2, "2>'%d/door.err'", &colour_catalogue},
  };
  for_each_row(cases, [&](const Case& c) {
    DoorNode n;
    n.drop_file("2", c.handle, c.emulation);
    TcpCall call;
    std::string redirections = c.redirections;
    for (std::size_t at; (at = redirections.find("%d")) != std::string::npos;) {
      redirections.replace(at, 2, call.dir.path());
    }
    const Result r = call.call(n, redirections, ",nofork");
    ASSERT_NE(r.exit_code, 124) << c.what << ": the caller's side timed out";
    const auto status = call.status();
    ASSERT_TRUE(status) << c.what << ": the door never ended\n" << read_file(call.door_err);
    const std::string bytes = call.caller_bytes();
    EXPECT_EQ(before_transfer(bytes), *c.catalogue) << c.what << "\n" << read_file(call.door_err);
    expect_no_screen(bytes, c.what);
    // Console text never reaches the caller: list mode prints one line end.
    if (c.handle == 5) {
      EXPECT_EQ(read_file(call.door_out), "\n") << c.what;
    }
    const std::string sys = n.node.read("PCBOARD.SYS");
    ASSERT_EQ(sys.size(), 128u) << c.what;
    EXPECT_EQ(sys[11], c.emulation == 0 ? 'N' : 'Y') << c.what;
    EXPECT_EQ(sys.substr(0, 11) + sys.substr(12), std::string(127, ' ')) << c.what;
    expect_transfer(n, call, c.what);
    EXPECT_EQ(*status, 0) << c.what << "\n" << read_file(call.door_err);
  });
}

// The caller's socket as the door's standard input, output and error, and
// pinwex unable to work (no PINWEX.CFG): the files go out as they lie, and
// every complaint goes to the sysop's PINWEX_DOOR_LOG, none to the caller.
TEST(DoorOverTcp, ComplaintsStayOffTheCallersSocket) {
  // The sysop's log, and one that cannot be written: the door still runs.
  for (const bool writable : {true, false}) {
    DoorNode n;
    n.drop_file("2", -1, 1);
    ::unlink(n.cfg.c_str());
    TcpCall call;
    const std::string door_log = writable ? call.dir / "door.log" : call.dir / "none/door.log";
    const Result r = call.call(n, ">&0 2>&0", ",nofork", {{"PINWEX_DOOR_LOG", door_log}});
    ASSERT_NE(r.exit_code, 124) << door_log << ": the caller's side timed out";
    const auto status = call.status();
    ASSERT_TRUE(status) << door_log << ": the door never ended";
    EXPECT_EQ(*status, 0) << read_file(door_log);
    const std::string bytes = call.caller_bytes();
    for (const char* text : {"door32.sh", "node-protocol.sh", "pinwex", "PINWEX.CFG"}) {
      EXPECT_EQ(before_transfer(bytes).find(text), std::string::npos)
          << door_log << ": the caller got \"" << text << "\":\n"
          << before_transfer(bytes);
    }
    if (writable) {
      EXPECT_NE(read_file(door_log).find("node-protocol.sh: pinwex ended with status 1; sending "
                                         "PCBDSZ.LST unstamped"),
                std::string::npos)
          << read_file(door_log);
    }
    EXPECT_EQ(read_file(call.received + "/README.TXT"), n.readme) << door_log;
    EXPECT_TRUE(read_file(call.received + "/NOTES.TXT") == n.notes) << door_log;
    EXPECT_NE(read_file(n.node.home() + "/DSZLOG").find(" L:\\CD\\NOTES.TXT -1\r\n"),
              std::string::npos)
        << door_log;
  }
}

// The door on a pty that is its controlling terminal, the caller's line
// on standard input and output (fd:0): the screen that would be drawn on
// that terminal is not drawn at all, or goes to the sysop's terminal that
// PINWEX_SCREEN names (a tmux pane), where all three windows show.
TEST(DoorOverTcp, DoorOnItsOwnTerminal) {
  struct Case {
    const char* what;
    bool sysop_pane;
  } cases[] = {
      {"screen on the controlling terminal (the caller's)", false},
      {"screen on the sysop's terminal", true},
  };
  for_each_row(cases, [&](const Case& c) {
    DoorNode n;
    n.drop_file("0", -1, 1);
    std::optional<testsupport::TmuxPane> pane;
    std::map<std::string, std::string> env = {{"TERM", "xterm"}};
    if (c.sysop_pane) {
      write_file(n.node.root() / "idle.sh", "exec sleep 120\n");
      pane.emplace(80, 25);
      pane->start_script(n.node.root() / "idle.sh");
      env["PINWEX_SCREEN"] = pane->tty();
    }
    TcpCall call;
    const Result r =
        call.call(n, "2>" + sh_quoted(call.door_err), ",pty,setsid,ctty,raw,echo=0", env);
    ASSERT_NE(r.exit_code, 124) << c.what << ": the caller's side timed out";
    const auto status = call.status();
    ASSERT_TRUE(status) << c.what << ": the door never ended";
    const std::string bytes = call.caller_bytes();
    EXPECT_EQ(before_transfer(bytes), colour_catalogue) << c.what << "\n"
                                                        << read_file(call.door_err);
    expect_no_screen(bytes, c.what);
    if (c.sysop_pane) {
      ASSERT_TRUE(pane->wait_for_text("Total Files Processed - 2", 60s)) << c.what;
      const auto rows = pane->text();
      std::string shown;
      for (const auto& row : rows) shown += row + "\n";
      EXPECT_NE(shown.find("PINWEX v2.25   Download stamper for PCBoard"), std::string::npos)
          << shown;
      EXPECT_NE(shown.find("[ Configuration ]"), std::string::npos) << shown;
      EXPECT_NE(shown.find("[Filename     Status               Processed  ]"), std::string::npos)
          << shown;
      EXPECT_NE(shown.find("NOTES.TXT"), std::string::npos) << shown;
    } else {
      // Console text went to the door's standard error, not to the caller.
      EXPECT_EQ(read_file(call.door_err).substr(0, 1), "\n") << c.what;
    }
    expect_transfer(n, call, c.what);
    EXPECT_EQ(*status, 0) << c.what << "\n" << read_file(call.door_err);
  });
}

// A drop file's lines joined with the BBS's line ending (the last line
// ends with one too).
std::string drop_file(std::initializer_list<std::string> lines, const std::string& eol) {
  std::string d;
  for (const std::string& line : lines) d += line + eol;
  return d;
}

// DOOR.SYS: 52 lines of `filler`, with the lines numbered (from 1) in `set`
// holding their own values.
std::string door_sys_lines(const std::map<int, std::string>& set, const std::string& filler,
                           const std::string& eol) {
  std::string d;
  for (int i = 1; i <= 52; ++i) {
    const auto it = set.find(i);
    d += (it == set.end() ? filler : it->second) + eol;
  }
  return d;
}

// Drop files laid out as BBS programs write them (line endings, the
// name's case, line 1's values, DOOR.SYS), each call ending with the
// files at the caller: a decoded socket handed down, and the door's own
// terminal.
TEST(DoorOverTcp, DropFilesAsBbsProgramsWriteThem) {
  const std::string sync = "Synchronet BBS for Linux  Version 3.22a";
  auto door32 = [](const std::string& type, const std::string& handle, const std::string& program,
                   const std::string& emulation, const std::string& eol) {
    return drop_file(
        {type, handle, "115200", program, "7", "Jane Caller", "jane", "20", "55", emulation, "1"},
        eol);
  };
  auto door_sys = [](const std::string& port, const std::string& graphics, const std::string& eol) {
    return door_sys_lines({{1, port}, {2, "38400"}, {4, "1"}, {10, "Jane Caller"}, {20, graphics}},
                          "0", eol);
  };
  const std::string pty = ",pty,setsid,ctty,raw,echo=0";
  struct Case {
    const char* what;
    const char* written_as;  // the name the BBS gives the file
    const char* told_as;     // the name the door is given
    std::string bytes;
    bool socket;  // handed down as descriptor 5; else the door's own terminal
    const std::string* catalogue;
  } cases[] = {
      {"door32.sys, CR LF, type 2, a decoded socket", "door32.sys", "door32.sys",
       door32("2", "5", sync, "1", "\r\n"), true, &colour_catalogue},
      {"door32.sys, CR LF, type 2, the raw telnet connection", "door32.sys", "door32.sys",
       door32("2", "5", "WWIV 5.9.0", "1", "\r\n"), true, &colour_catalogue},
      {"door32.sys, LF, type 0 and still the raw telnet connection", "door32.sys", "DOOR32.SYS",
       door32("0", "5", "Magicka 0.9", "0", "\n"), true, &plain_catalogue},
      {"DOOR32.SYS, LF, type 0 and handle -1 on standard I/O", "DOOR32.SYS", "door32.sys",
       door32("0", "-1", "Envy 1.0", "0", "\n"), false, &plain_catalogue},
      {"DOOR.SYS, CR LF, COM1:, ANSI", "DOOR.SYS", "DOOR.SYS", door_sys("COM1:", "GR", "\r\n"),
       false, &colour_catalogue},
      {"door.sys, LF, COM1 without colon, no graphics", "door.sys", "DOOR.SYS",
       door_sys("COM1", "NG", "\n"), false, &plain_catalogue},
  };
  for_each_row(cases, [&](const Case& c) {
    DoorNode n;
    write_file(n.node.home() + "/" + c.written_as, c.bytes);
    n.drop_name = c.told_as;
    TcpCall call;
    // A socket from any BBS but Synchronet carries the caller's telnet.
    call.telnet = c.socket && c.bytes.find("Synchronet") == std::string::npos;
    const std::string err = sh_quoted(call.door_err);
    const Result r = c.socket ? call.call(n, "5<&0 </dev/null >/dev/null 2>" + err, ",nofork")
                              : call.call(n, "2>" + err, pty, {{"TERM", "xterm"}});
    ASSERT_NE(r.exit_code, 124) << c.what << ": the caller's side timed out";
    const auto status = call.status();
    ASSERT_TRUE(status) << c.what << ": the door never ended";
    EXPECT_EQ(before_transfer(call.caller_bytes()), *c.catalogue) << c.what << "\n"
                                                                  << read_file(call.door_err);
    expect_transfer(n, call, c.what);
    EXPECT_EQ(*status, 0) << c.what << "\n" << read_file(call.door_err);
  });
}

// pinwex run on node `n` in list mode with descriptor `fd` as its standard
// input and output, after `wrapper` (a command prefix, or nothing), with
// DOSCOM1 naming `line`.
Process pinwex_on_descriptor(DoorNode& n, int fd, const std::string& wrapper,
                             const std::string& line) {
  const std::string number = std::to_string(fd);
  Process p;
  p.argv = {"/bin/sh",
            "-c",
            "exec timeout 60 " + wrapper + "\"$0\" \"$@\" <&" + number + " >&" + number,
            testsupport::program("pinwex"),
            n.cfg,
            "1",
            "@",
            "1"};
  p.keep_fds = {fd};
  p.cwd = n.node.home();
  p.env = n.node.env();
  p.env["DOSCOM1"] = line;
  return p;
}

// pinwex itself with the caller on its own controlling terminal: the line
// is standard input or output (fd:0, fd:1), the caller gets exactly the
// caller messages whatever PINWEX_SCREEN says, the terminal's settings
// and descriptor flags are put back as found, and console text goes to
// standard error (or to a screen drawn elsewhere), never to the caller.
TEST(CallerOnOwnTerminal, ExactMessagesAndLineAsFound) {
  Pty sysop;  // a terminal the screen may be sent to instead
  struct Case {
    const char* what;
    const char* line;
    std::optional<std::string> screen;  // PINWEX_SCREEN; nothing: unset
    bool drawn_on_sysop;
  } cases[] = {
      {"fd:0, screen unset", "fd:0", std::nullopt, false},
      {"fd:1, screen unset", "fd:1", std::nullopt, false},
      {"fd:0, screen tty", "fd:0", "tty", false},
      {"fd:0, screen none", "fd:0", "none", false},
      {"fd:0, screen names the line's own device", "fd:0", "", false},
      {"fd:1, screen on the sysop's terminal", "fd:1", sysop.slave_path(), true},
  };
  for_each_row(cases, [&](const Case& c) {
    DoorNode n;
    n.node.graphics_flag('N');
    n.node.list("C:\\DL\\README.TXT\r\nL:\\CD\\NOTES.TXT\r\n");
    Pty pty;
    pty.set_distinct_settings();
    const termios before = pty.settings();
    const int flags = ::fcntl(pty.slave(), F_GETFL);
    // setsid -c makes the pty (standard input) the controlling terminal
    // of a session of pinwex's own.
    Process p = pinwex_on_descriptor(n, pty.slave(), "setsid -w -c ", c.line);
    p.env["TERM"] = "xterm";
    p.unset = {"COMSPEC", "PINWEX_SCREEN"};
    if (c.screen) {
      p.env["PINWEX_SCREEN"] = c.screen->empty() ? pty.slave_path() : *c.screen;
      std::erase(p.unset, std::string("PINWEX_SCREEN"));
    }
    // The sysop's terminal is read while pinwex draws, so it never fills.
    auto drawn = std::async(std::launch::async, [&] {
      if (!c.drawn_on_sysop) return std::string();
      return sysop.read_until(
          [](const std::string& s) { return s.find("Total Files Processed") != std::string::npos; },
          60s);
    });
    const Result r = testsupport::run(p);
    const std::string screen = drawn.get();
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(pty.drain(), plain_catalogue) << c.what;
    EXPECT_EQ(termios_difference(before, pty.settings()), "") << c.what;
    EXPECT_EQ(::fcntl(pty.slave(), F_GETFL), flags) << c.what;
    if (c.drawn_on_sysop) {
      for (const char* text : screen_texts) {
        EXPECT_NE(screen.find(text), std::string::npos) << c.what << ": no \"" << text << "\"";
      }
      EXPECT_EQ(r.err, "") << c.what << ": console text belongs on the drawn screen";
    } else {
      EXPECT_EQ(r.err, "\n") << c.what << ": console text belongs on standard error";
    }
  });
}

// The caller's socket as pinwex's standard input and output: fd:0 and
// fd:1 take it as the line, the caller gets exactly the caller messages,
// the descriptor's flags are put back, console text goes to standard error.
TEST(CallerOnOwnTerminal, SocketOnStandardInputAndOutput) {
  for (const char* line : {"fd:0", "fd:1"}) {
    DoorNode n;
    n.node.graphics_flag('Y');
    n.node.list("C:\\DL\\README.TXT\r\nL:\\CD\\NOTES.TXT\r\n");
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const int flags = ::fcntl(sv[1], F_GETFL);
    Process p = pinwex_on_descriptor(n, sv[1], "", line);
    p.unset = {"COMSPEC", "PINWEX_SCREEN"};
    const Result r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.err;
    EXPECT_EQ(testsupport::drain_socket(sv[0], sv[1]), colour_catalogue) << line;
    EXPECT_EQ(::fcntl(sv[1], F_GETFL), flags) << line;
    EXPECT_EQ(r.err, "\n") << line << ": console text belongs on standard error";
    ::close(sv[0]);
    ::close(sv[1]);
  }
}

// A run of the door script with a DSZ that records how it was called and
// the list it was given (the transfer itself is shown over TCP above).
struct ScriptRun {
  testsupport::TempDir dir;
  std::string dsz_log = dir / "dsz.log";
  std::string dsz_list = dir / "dsz.list";
  std::string fake_dsz = dir / "dsz";

  ScriptRun() {
    write_script(fake_dsz, "echo \"$* $DOSCOM1\" > " + sh_quoted(dsz_log) +
                               "\nfor a; do case $a in @*) cat \"${a#@}\" > " +
                               sh_quoted(dsz_list) + ";; esac; done\nexit 3\n");
  }

  // door32.sh DROP PINWEX.CFG [FILE...] in the node's folder; `socket`
  // >= 0 hands a socket down as that descriptor.
  Result run(DoorNode& n, const std::string& drop, bool file_args, int socket = -1,
             const std::map<std::string, std::string>& env = {}) {
    Process p;
    int sv[2] = {-1, -1};
    std::string hand_down;
    if (socket >= 0) {
      ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
      p.keep_fds = {sv[1]};
      hand_down = " " + std::to_string(socket) + "<&" + std::to_string(sv[1]);
    }
    p.argv = {"/bin/sh", "-c",        "exec timeout 60 \"$@\"" + hand_down, "sh", door_script(),
              drop,      "PINWEX.CFG"};
    if (file_args) p.argv.insert(p.argv.end(), requested.begin(), requested.end());
    p.cwd = n.node.home();
    p.env = n.node.env();
    p.env["DSZ"] = fake_dsz;
    for (const auto& [k, v] : env) p.env[k] = v;
    p.unset = {"COMSPEC",          "PINWEX_SCREEN",    "DOSCOM1",
               "PINWEX_NODE_LOCK", "PINWEX_HELD_NODE", "PINWEX_DOOR_TELNET"};
    for (const auto& [k, v] : env) std::erase(p.unset, k);
    const Result r = testsupport::run(p);
    if (sv[0] >= 0) {
      ::close(sv[0]);
      ::close(sv[1]);
    }
    return r;
  }
};

// The files of a folder, by name.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The script's own handling of the drop files as BBS programs write them
// (door32.sys and DOOR.SYS, CR LF or LF, either case of the name), the
// caller's line it picks, PCBOARD.SYS and the lists.
TEST(DoorScript, DropFileAndListHandling) {
  struct Case {
    const char* what;
    std::string drop;                      // the drop file's bytes
    const char* drop_name = "door32.sys";  // as the BBS writes it
    const char* pcboard_name = nullptr;    // an existing PCBOARD.SYS, or nullptr
    bool file_args = true;                 // the files named on the command line
    bool config = true;                    // PINWEX.CFG present
    int socket = -1;                       // a socket handed down as this descriptor, or -1
    std::map<std::string, std::string> env = {};
    int exit_code = 3;
    char flag = 0;         // byte 11 afterwards; 0: PCBOARD.SYS untouched/absent
    std::string dsz = {};  // DSZ's arguments and DOSCOM1, "" when not run
  };
  const std::string head = "2\r\n0\r\n38400\r\nB\r\n1\r\nN\r\nn\r\n10\r\n5\r\n";
  const std::string sent = "port 1 speed 38400 handshake both sz @pinwex.lst ";
  const std::string sync = "Synchronet BBS for Linux  Version 3.22a";
  auto door32 = [](const std::string& type, const std::string& handle, const std::string& program,
                   const std::string& eol) {
    return drop_file({type, handle, "57600", program, "1", "Jane", "jane", "10", "55", "1", "1"},
                     eol);
  };
  // DOOR.SYS: the port, the speed, the node and the graphics.
  auto door_sys = [](const std::string& port, const std::string& graphics, const std::string& eol) {
    return door_sys_lines({{1, port}, {2, "19200"}, {4, "1"}, {20, graphics}}, "x", eol);
  };
  const std::string sent57 = "port 1 speed 57600 handshake both sz @pinwex.lst ";
  const std::string sent19 = "port 1 speed 19200 handshake both sz @pinwex.lst ";
  const Case cases[] = {
      {.what = "ASCII", .drop = head + "0\r\n1\r\n", .flag = 'N', .dsz = sent + "fd:0"},
      {.what = "ANSI", .drop = head + "1\r\n1\r\n", .flag = 'Y', .dsz = sent + "fd:0"},
      {.what = "Avatar", .drop = head + "2\r\n1\r\n", .flag = 'Y', .dsz = sent + "fd:0"},
      {.what = "RIP", .drop = head + "3\r\n1\r\n", .flag = 'Y', .dsz = sent + "fd:0"},
      {.what = "most graphics", .drop = head + "4\r\n1\r\n", .flag = 'Y', .dsz = sent + "fd:0"},
      {.what = "unknown emulation", .drop = head + "9\r\n1\r\n", .flag = 'N', .dsz = sent + "fd:0"},
      {.what = "LF lines, blanks, a raw telnet socket as handle 7",
       .drop = "2\n7 \n38400\nB\n1\nN\nn\n10\n5\n 1\n1\t\n",
       .socket = 7,
       .flag = 'Y',
       .dsz = sent + "fd:7,telnet"},
      {.what = "line 1 = 0 and still a raw telnet socket",
       .drop = door32("0", "6", "WWIV 5.9.0", "\n"),
       .socket = 6,
       .flag = 'Y',
       .dsz = sent57 + "fd:6,telnet"},
      {.what = "Synchronet's decoded socket",
       .drop = door32("2", "6", sync, "\r\n"),
       .socket = 6,
       .flag = 'Y',
       .dsz = sent57 + "fd:6"},
      {.what = "the sysop says raw",
       .drop = door32("2", "6", "WWIV 5.9.0", "\r\n"),
       .socket = 6,
       .env = {{"PINWEX_DOOR_TELNET", "no"}},
       .flag = 'Y',
       .dsz = sent57 + "fd:6"},
      {.what = "the sysop says telnet on Synchronet",
       .drop = door32("2", "6", sync, "\r\n"),
       .socket = 6,
       .env = {{"PINWEX_DOOR_TELNET", "yes"}},
       .flag = 'Y',
       .dsz = sent57 + "fd:6,telnet"},
      {.what = "DOOR32.SYS in upper case",
       .drop = door32("2", "6", "Magicka 0.9", "\n"),
       .drop_name = "DOOR32.SYS",
       .socket = 6,
       .flag = 'Y',
       .dsz = sent57 + "fd:6,telnet"},
      {.what = "DOOR.SYS, CR LF, COM1:, ANSI",
       .drop = door_sys("COM1:", "GR", "\r\n"),
       .drop_name = "DOOR.SYS",
       .flag = 'Y',
       .dsz = sent19 + "fd:0"},
      {.what = "door.sys, LF, COM1 without the colon, no graphics",
       .drop = door_sys("COM1", "NG", "\n"),
       .drop_name = "door.sys",
       .flag = 'N',
       .dsz = sent19 + "fd:0"},
      {.what = "DOOR.SYS: COM0: is a local session",
       .drop = door_sys("COM0:", "GR", "\r\n"),
       .drop_name = "DOOR.SYS",
       .exit_code = 0,
       .flag = 'Y'},
      {.what = "existing pcboard.sys patched",
       .drop = head + "1\r\n1\r\n",
       .pcboard_name = "pcboard.sys",
       .flag = 'Y',
       .dsz = sent + "fd:0"},
      {.what = "the list already in the folder",
       .drop = head + "0\r\n1\r\n",
       .file_args = false,
       .flag = 'N',
       .dsz = sent + "fd:0"},
      {.what = "pinwex cannot run: the files go as they lie",
       .drop = head + "0\r\n1\r\n",
       .config = false,
       .flag = 'N',
       .dsz = "port 1 speed 38400 handshake both sz @PCBDSZ.LST fd:0"},
      {.what = "node line not a number", .drop = head + "1\r\nX\r\n", .exit_code = 2},
      {.what = "local session: line 1 = 0, no socket, no terminal",
       .drop = "0\r\n0\r\n38400\r\nB\r\n1\r\nN\r\nn\r\n10\r\n5\r\n1\r\n1\r\n",
       .exit_code = 0,
       .flag = 'Y'},
  };
  for_each_row(cases, [&](const Case& c) {
    DoorNode n;
    ScriptRun run;
    write_file(n.node.home() + "/" + c.drop_name, c.drop);
    std::string other_bytes(200, '\0');
    for (std::size_t i = 0; i < other_bytes.size(); ++i) other_bytes[i] = static_cast<char>(i);
    if (c.pcboard_name) write_file(n.node.home() + "/" + c.pcboard_name, other_bytes);
    if (!c.file_args) n.node.list("C:\\DL\\README.TXT\r\nL:\\CD\\NOTES.TXT\r\n");
    if (!c.config) ::unlink(n.cfg.c_str());
    write_file(n.node.home() + "/pinwex.lst", "C:\\STALE.TXT\r\n");  // a request before
    // The BBS names the file in its own case; the script is given the other.
    std::string given = c.drop_name;
    given = std::isupper(static_cast<unsigned char>(given[0])) ? "door32.sys" : "DOOR32.SYS";
    if (std::string(c.drop_name).find("32") == std::string::npos) given = c.drop_name;
    const Result r = run.run(n, given, c.file_args, c.socket, c.env);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
    const std::string sys_name = c.pcboard_name ? c.pcboard_name : "PCBOARD.SYS";
    if (c.flag) {
      const std::string sys = n.node.read(sys_name);
      ASSERT_EQ(sys.size(), c.pcboard_name ? 200u : 128u) << c.what;
      EXPECT_EQ(sys[11], c.flag) << c.what;
      std::string others = sys;
      others.erase(11, 1);
      std::string expected = c.pcboard_name ? other_bytes : std::string(128, ' ');
      expected.erase(11, 1);
      EXPECT_EQ(others, expected) << c.what << ": only byte 11 may change";
    } else {
      EXPECT_FALSE(file_exists(n.node.home() + "/PCBOARD.SYS")) << c.what;
    }
    if (c.pcboard_name) {
      EXPECT_FALSE(file_exists(n.node.home() + "/PCBOARD.SYS")) << c.what << ": a second file";
    }
    EXPECT_EQ(read_file(run.dsz_log), c.dsz.empty() ? "" : c.dsz + "\n") << c.what;
    if (c.exit_code == 3 && c.config) {
      // A fresh list: the earlier request's line is gone.
      EXPECT_EQ(read_file(run.dsz_list), "C:\\DL\\README.TXT\r\nF:\\TEMP1\\NOTES.TXT\r\n")
          << c.what;
    }
    if (c.file_args && c.exit_code != 2) {
      EXPECT_EQ(n.node.read("PCBDSZ.LST"), "C:\\DL\\README.TXT\r\nL:\\CD\\NOTES.TXT\r\n") << c.what;
    }
    // Neither PINWEX.LST nor the copies outlive a request.
    if (c.exit_code != 2) {
      EXPECT_FALSE(file_exists(n.node.home() + "/pinwex.lst")) << c.what;
      EXPECT_EQ(files_in(n.node.drive('F') + "/TEMP1"), std::vector<std::string>{}) << c.what;
    }
  });
}

// Names a caller or another user may have put in the node's folder: the
// script writes through no link, waits on no FIFO, changes no file with a
// second name, and takes no planted list in another case.
TEST(DoorScript, NodeFilesAreNeverWrittenThroughOrWaitedOn) {
  struct Case {
    const char* what;
    std::function<void(DoorNode&, const std::string& outside)> lay;
    std::function<void(DoorNode&, const std::string& outside)> check;
  };
  const std::string drop = "2\r\n0\r\n38400\r\nB\r\n1\r\nN\r\nn\r\n10\r\n5\r\n1\r\n1\r\n";
  const Case cases[] = {
      {"PCBOARD.SYS a link to another file",
       [](DoorNode& n, const std::string& outside) {
         write_file(outside, std::string(128, 'o'));
         ::symlink(outside.c_str(), (n.node.home() + "/PCBOARD.SYS").c_str());
       },
       [](DoorNode&, const std::string& outside) {
         EXPECT_EQ(read_file(outside), std::string(128, 'o'));
       }},
      {"pcboard.sys a dangling link",
       [](DoorNode& n, const std::string& outside) {
         ::symlink(outside.c_str(), (n.node.home() + "/pcboard.sys").c_str());
       },
       [](DoorNode&, const std::string& outside) { EXPECT_FALSE(file_exists(outside)); }},
      {"PCBOARD.SYS a FIFO",
       [](DoorNode& n, const std::string&) {
         ::mkfifo((n.node.home() + "/PCBOARD.SYS").c_str(), 0644);
       },
       [](DoorNode&, const std::string&) {}},
      {"PCBOARD.SYS with a second name",
       [](DoorNode& n, const std::string& outside) {
         write_file(outside, std::string(128, 'h'));
         ::link(outside.c_str(), (n.node.home() + "/PCBOARD.SYS").c_str());
       },
       [](DoorNode&, const std::string& outside) {
         EXPECT_EQ(read_file(outside), std::string(128, 'h'));
       }},
      {"PCBDSZ.LST a FIFO, files named",
       [](DoorNode& n, const std::string&) {
         ::mkfifo((n.node.home() + "/PCBDSZ.LST").c_str(), 0644);
       },
       [](DoorNode& n, const std::string&) {
         EXPECT_EQ(n.node.read("PCBDSZ.LST"), "C:\\DL\\README.TXT\r\nL:\\CD\\NOTES.TXT\r\n");
       }},
      {"planted lists in other cases",
       [](DoorNode& n, const std::string&) {
         write_file(n.node.home() + "/Pinwex.Lst", "/etc/passwd\r\n");
         write_file(n.node.home() + "/PINWEX.lst", "/etc/passwd\r\n");
         write_file(n.node.home() + "/pcbdsz.LST", "/etc/passwd\r\n");
       },
       [](DoorNode& n, const std::string&) {
         EXPECT_FALSE(file_exists(n.node.home() + "/Pinwex.Lst"));
         EXPECT_FALSE(file_exists(n.node.home() + "/PINWEX.lst"));
         EXPECT_FALSE(file_exists(n.node.home() + "/pcbdsz.LST"));
       }},
  };
  for_each_row(cases, [&](const Case& c) {
    DoorNode n;
    ScriptRun run;
    const std::string outside = n.node.root() / "outside.sys";
    write_file(n.node.home() + "/door32.sys", drop);
    write_file(n.node.drive('F') + "/TEMP1/OLD.ZIP", "last caller's copy");
    c.lay(n, outside);
    const Result r = run.run(n, "door32.sys", true);
    ASSERT_NE(r.exit_code, 124) << c.what << ": the script waited";
    EXPECT_EQ(r.exit_code, 3) << c.what << "\n" << r.err;
    EXPECT_EQ(read_file(run.dsz_list), "C:\\DL\\README.TXT\r\nF:\\TEMP1\\NOTES.TXT\r\n")
        << c.what << "\n"
        << r.err;
    EXPECT_EQ(files_in(n.node.drive('F') + "/TEMP1"), std::vector<std::string>{}) << c.what;
    c.check(n, outside);
  });
}

}  // namespace
