// DSZ end to end with real lrzsz on the caller's side of two linked ptys
// (socat): the whole download after pinwex's list, failures (a missing
// file, a caller who cancels, a hang-up), signals, and a receive. Every
// wait is bounded, so a hung transfer fails the test instead of hanging it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "platform/host/process.hpp"
#include "tests/compat/dsz_peers.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/read_until.hpp"
#include "tests/support/telnet_caller.hpp"

namespace {

using dsz_test::caller;
using dsz_test::fields;
using dsz_test::lines_of;
using dsz_test::random_bytes;
using dsz_test::run_dsz;
using dsz_test::XmodemNode;
using testsupport::eventually;

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
using namespace std::chrono_literals;

// Checks one DSZLOG line: letter, bytes and name, and the fixed words.
void expect_log_line(const std::string& line, char letter, long long bytes,
                     const std::string& name) {
  const auto f = fields(line);
  ASSERT_EQ(f.size(), 12u) << line;
  EXPECT_EQ(f[0], std::string(1, letter)) << line;
  if (bytes >= 0) {
    EXPECT_EQ(f[1], std::to_string(bytes)) << line;
  }
  EXPECT_EQ(f[3], "bps") << line;
  EXPECT_EQ(f[5], "cps") << line;
  EXPECT_EQ(f[7], "errors") << line;
  EXPECT_EQ(f[10], name) << line;
  EXPECT_EQ(f[11], "-1") << line;
  EXPECT_EQ(line.substr(line.size() - 2), std::string("-1"));
}

std::int64_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(n);
}

// True once an upload of `name` into `folder` has begun: DSZ receives
// into a staging folder inside it and moves only whole files out.
bool receiving(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (e.is_directory(ec) && size_of(e.path() / name) > 0) return true;
  }
  return size_of(folder + "/" + name) > 0;
}

// The processes a program started, and theirs: after a signal, lrzsz and
// DSZ must both be gone before "as found" is judged.
std::vector<pid_t> descendants(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& proc : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = proc.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    std::getline(std::ifstream(proc.path() / "stat"), stat);
    // "pid (comm) state ppid ...": the comm may hold blanks, so read after ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    children[ppid].push_back(std::stoi(pid));
  }
  std::vector<pid_t> out;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (pid_t c : children[p]) {
      out.push_back(c);
      todo.push_back(c);
    }
  }
  return out;
}

// True once none of `pids` runs any more (a zombie has let go of its files).
bool all_gone(const std::vector<pid_t>& pids) {
  for (pid_t p : pids) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(p) + "/stat"), stat);
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && stat.substr(close + 2, 1) != "Z") return false;
  }
  return true;
}

// The node's end of the cable as a BBS leaves it: cooked, echoing. Opened
// by the test for the whole run, so its settings can be read afterwards.
class NodeEnd {
 public:
  explicit NodeEnd(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios t{};
    ::tcgetattr(fd_, &t);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    ::tcsetattr(fd_, TCSANOW, &t);
    ::tcgetattr(fd_, &before_);
  }
  ~NodeEnd() { ::close(fd_); }
  NodeEnd(const NodeEnd&) = delete;
  NodeEnd& operator=(const NodeEnd&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::string changes() const {
    termios now{};
    if (::tcgetattr(fd_, &now) != 0) return "settings unreadable";
    return testsupport::termios_difference(before_, now);
  }

 private:
  int fd_;
  termios before_{};
};

// Reads and drops what the node sent before the transfer (pinwex's
// messages), so that the caller's program starts on a quiet line.
void drain(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  char buf[4096];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
  ::close(fd);
}

// A download as a node runs it: PCBDSZ.LST names a ZIP, an ARJ and a GIF
// on the CD (stamped copies go to F:\TEMP1), a text file on the CD and
// one on the hard disk (sent as they are).
struct Download {
  testsupport::NodeFolder node;
  std::string dszlog;
  std::vector<std::string> listed;  // PINWEX.LST's names
};

void prepare(Download& d) {
  testsupport::NodeFolder& node = d.node;
  const std::string c = node.drive('C');
  const std::string l = node.drive('L');
  testsupport::make_dirs(node.drive('F') + "/TEMP1");
  testsupport::make_dirs(c + "/PCB");
  testsupport::make_dirs(c + "/DL");
  testsupport::make_dirs(l + "/CDROM");
  write_file(c + "/PCB/LOGO.TXT", "Downloaded from THE TEST BBS\r\n");
  write_file(c + "/PCB/AD.TXT", "THE TEST BBS\r\n");
  write_file(c + "/PCB/GIFCOM.EXT", std::string("\x21\xfe\x08TEST BBS\x00", 12));
  write_file(c + "/PCB/CALLER", "");
  write_file(c + "/DL/README.TXT", random_bytes(3000, 3));
  write_file(l + "/CDROM/UTIL.DOC", random_bytes(20000, 4));
  write_file(l + "/CDROM/NOTES.TXT", "Notes from the CD\r\n");
  const std::string cd = l + "/CDROM";
  ASSERT_EQ(testsupport::tool({"zip", "-q", "-j", cd + "/UTIL.ZIP", cd + "/UTIL.DOC"}).exit_code,
            0);
  ASSERT_EQ(
      testsupport::tool({"arj", "a", "-y", "-e", cd + "/TOOLS.ARJ", cd + "/UTIL.DOC"}).exit_code,
      0);
  ASSERT_EQ(
      testsupport::tool({"convert", "-size", "64x48", "gradient:blue-yellow", cd + "/SUNSET.GIF"})
          .exit_code,
      0);
  node.graphics_flag('N');
  node.list(
      "L:\\CDROM\\UTIL.ZIP\r\nL:\\CDROM\\TOOLS.ARJ\r\nL:\\CDROM\\SUNSET.GIF\r\n"
      "L:\\CDROM\\NOTES.TXT\r\nC:\\DL\\README.TXT\r\n");
  d.dszlog = c + "/PCB/DSZLOG";
}

class DszDownload : public ::testing::TestWithParam<std::string> {};

TEST_P(DszDownload, CallerReceivesEveryListedFileAndDszlogSaysSo) {
  const std::string command = GetParam();  // sz or sb
  const std::string receiver = command == "sz" ? "rz -vv" : "rb -vv";
  Download d;
  ASSERT_NO_FATAL_FAILURE(prepare(d));
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  const std::string cfg = d.node.config(testsupport::NodeFolder::default_lines());
  const auto stamped = d.node.pinwex({cfg, "1", "@", "1"}, {{"DOSCOM1", cable.a()}});
  ASSERT_EQ(stamped.exit_code, 0) << stamped.out << stamped.err;
  const std::string list = d.node.read("pinwex.lst");
  const auto listed = lines_of(list);
  ASSERT_EQ(listed.size(), 5u) << list;
  EXPECT_EQ(listed[0], "F:\\TEMP1\\UTIL.ZIP");
  EXPECT_EQ(listed[4], "C:\\DL\\README.TXT");
  drain(cable.b());

  NodeEnd node_end(cable.a());
  ASSERT_TRUE(node_end.ok());
  TempDir caller_side;
  testsupport::make_dirs(caller_side / "in");
  auto rz = caller(receiver, cable.b(), caller_side / "in");
  auto env = d.node.env();
  env["DOSCOM1"] = cable.a();
  env["DSZLOG"] = "C:\\PCB\\DSZLOG";
  auto dsz = std::async(std::launch::async, [&] {
    return run_dsz({"port", "1", "handshake", "both", command, "@PINWEX.LST"}, env, d.node.home());
  });
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  EXPECT_EQ(r.exit_code, 0) << r.err << read_file(caller_side / "caller.err");
  EXPECT_EQ(rz->wait(60), 0) << read_file(caller_side / "caller.err");

  const auto log = lines_of(read_file(d.dszlog));
  ASSERT_EQ(log.size(), listed.size()) << read_file(d.dszlog);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string name = listed[i].substr(listed[i].rfind('\\') + 1);
    const std::string host =
        d.node.env()["DOSDRIVE_" + listed[i].substr(0, 1)] + "/" + listed[i].substr(3);
    std::string sent = host;
    for (char& ch : sent) {
      if (ch == '\\') ch = '/';
    }
    const std::string original = read_file(sent);
    ASSERT_FALSE(original.empty()) << sent;
    EXPECT_EQ(read_file(caller_side / ("in/" + name)), original) << name;
    expect_log_line(log[i], command == "sz" ? 'z' : 'b', static_cast<long long>(original.size()),
                    listed[i]);
  }
  // The stamped copies are what went, not the CD's files.
  EXPECT_TRUE(read_file(caller_side / "in/UTIL.ZIP") !=
              read_file(d.node.env()["DOSDRIVE_L"] + "/CDROM/UTIL.ZIP"));
  EXPECT_EQ(node_end.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(ZmodemAndYmodem, DszDownload, ::testing::Values("sz", "sb"));

// Three files for the failure cases: a small one, a large one that is
// still on its way when the trouble comes, and one after it.
struct Batch {
  TempDir dir;
  std::string list;
  std::string dszlog;
  Batch() {
    testsupport::make_dirs(dir / "files");
    testsupport::make_dirs(dir / "in");
    write_file(dir / "files/FIRST.BIN", random_bytes(10000, 11));
    write_file(dir / "files/LARGE.BIN", random_bytes(24 << 20, 12));
    write_file(dir / "files/LAST.BIN", random_bytes(5000, 13));
    list = dir / "PINWEX.LST";
    write_file(list, dir / "files/FIRST.BIN\r\n" + dir / "files/GONE.BIN\r\n" +
                         dir / "files/LARGE.BIN\r\n" + dir / "files/LAST.BIN\r\n");
    dszlog = dir / "DSZLOG";
  }
  // DSZ sending the list down the line `com` (the node's end of the
  // cable), in the background; `env` added.
  std::future<testsupport::Result> send(const std::string& com,
                                        std::map<std::string, std::string> env = {}) const {
    env["DOSCOM1"] = com;
    env["DSZLOG"] = dszlog;
    return std::async(std::launch::async, [this, env] {
      return run_dsz({"port", "1", "sz", "@" + list}, env);
    });
  }
  // The first file arrived whole and the large one has begun.
  bool under_way() const {
    return size_of(dir / "in/FIRST.BIN") == 10000 && size_of(dir / "in/LARGE.BIN") > 0;
  }
};

TEST(DszFailures, MissingFileIsLoggedAndTheOthersStillGo) {
  Batch b;
  write_file(b.list, b.dir / "files/FIRST.BIN\r\n" + b.dir / "files/GONE.BIN\r\n" +
                         b.dir / "files/LAST.BIN\r\n");
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  NodeEnd node_end(cable.a());
  auto rz = caller("rz", cable.b(), b.dir / "in");
  auto dsz = b.send(cable.a());
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("GONE.BIN"), std::string::npos) << r.err;
  EXPECT_EQ(rz->wait(60), 0);
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 3u) << read_file(b.dszlog);
  expect_log_line(log[0], 'z', 10000, b.dir / "files/FIRST.BIN");
  expect_log_line(log[1], 'e', 0, b.dir / "files/GONE.BIN");
  expect_log_line(log[2], 'z', 5000, b.dir / "files/LAST.BIN");
  EXPECT_EQ(read_file(b.dir / "in/LAST.BIN"), read_file(b.dir / "files/LAST.BIN"));
  EXPECT_EQ(node_end.changes(), "");
}

TEST(DszFailures, CallerCancelsAfterTheFirstFile) {
  Batch b;
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  NodeEnd node_end(cable.a());
  auto rz = caller("rz", cable.b(), b.dir / "in");
  auto dsz = b.send(cable.a());
  ASSERT_TRUE(eventually([&] { return b.under_way(); }, 60s));
  // The caller's terminal program cancels: CAN CAN ... down the line.
  const int fd = ::open(cable.b().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string cancel(10, '\x18');
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(::write(fd, cancel.data(), cancel.size()), 10);
    std::this_thread::sleep_for(20ms);
  }
  ::close(fd);
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 4u) << read_file(b.dszlog);
  expect_log_line(log[0], 'z', 10000, b.dir / "files/FIRST.BIN");
  expect_log_line(log[1], 'e', 0, b.dir / "files/GONE.BIN");
  expect_log_line(log[2], 'E', -1, b.dir / "files/LARGE.BIN");
  expect_log_line(log[3], 'E', 0, b.dir / "files/LAST.BIN");
  EXPECT_EQ(node_end.changes(), "");
}

TEST(DszFailures, HangUpOnAPtyLine) {
  Batch b;
  TempDir wire;
  auto cable = std::make_unique<testsupport::PtyPair>(wire.path());
  auto rz = caller("rz", cable->b(), b.dir / "in");
  auto dsz = b.send(cable->a());
  ASSERT_TRUE(eventually([&] { return b.under_way(); }, 60s));
  cable.reset();  // the caller hangs up: both ends of the cable go
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  EXPECT_EQ(dsz.get().exit_code, 1);
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 4u) << read_file(b.dszlog);
  expect_log_line(log[0], 'z', 10000, b.dir / "files/FIRST.BIN");
  expect_log_line(log[1], 'e', 0, b.dir / "files/GONE.BIN");
  expect_log_line(log[2], 'L', -1, b.dir / "files/LARGE.BIN");
  expect_log_line(log[3], 'L', 0, b.dir / "files/LAST.BIN");
}

TEST(DszFailures, HangUpOnASocketLineLeavesItsFlagsAsFound) {
  // A telnet node hands DSZ its socket as fd:K; the caller drops the
  // connection mid-batch. The descriptor's flags are the BBS's: as found.
  Batch b;
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
  const int flags_before = ::fcntl(sv[0], F_GETFL);
  // The caller: rz on the socket's other end.
  const int caller_fd = sv[1];
  auto caller_run = std::async(std::launch::async, [&] {
    testsupport::Process p;
    const std::string fd = std::to_string(caller_fd);
    p.argv = {"/bin/sh", "-c", "exec rz <&" + fd + " >&" + fd + " 2>/dev/null", "rz"};
    p.cwd = b.dir / "in";
    p.keep_fds = {caller_fd};
    return testsupport::run(p);
  });
  auto dsz = std::async(std::launch::async, [&] {
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz"), "port", "1", "sz", "@" + b.list};
    p.env = {{"DOSCOM1", "fd:" + std::to_string(sv[0])}, {"DSZLOG", b.dszlog}};
    p.keep_fds = {sv[0]};
    return testsupport::run(p);
  });
  ASSERT_TRUE(eventually([&] { return b.under_way(); }, 60s));
  ::shutdown(sv[1], SHUT_RDWR);  // the caller is gone
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  EXPECT_EQ(dsz.get().exit_code, 1);
  ASSERT_EQ(caller_run.wait_for(60s), std::future_status::ready);
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 4u) << read_file(b.dszlog);
  expect_log_line(log[0], 'z', 10000, b.dir / "files/FIRST.BIN");
  expect_log_line(log[2], 'L', -1, b.dir / "files/LARGE.BIN");
  expect_log_line(log[3], 'L', 0, b.dir / "files/LAST.BIN");
  EXPECT_EQ(::fcntl(sv[0], F_GETFL), flags_before);
  ::close(sv[0]);
  ::close(sv[1]);
}

// A program started with its pid known, so that the test can signal it.
host::Process start(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::string>>& env) {
  host::ProcessLaunch launch;
  launch.program = argv[0];
  launch.arguments = argv;
  launch.environment = env;
  launch.output_fd = host::null_fd;
  launch.error_fd = host::null_fd;
  return host::start_process(launch);
}

// pinwex started in XModem mode on the line `line`, with `env` added to
// the node's.
host::Process start_pinwex(XmodemNode& x, const std::string& line,
                           std::vector<std::pair<std::string, std::string>> env = {}) {
  env.insert(env.begin(), x.node.env().begin(), x.node.env().end());
  env.emplace_back("DOSCOM2", line);
  std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", x.node.home(),
                                   testsupport::program("pinwex")};
  const auto args = x.pinwex_args();
  argv.insert(argv.end(), args.begin(), args.end());
  return start(argv, env);
}

class DszSignal : public ::testing::TestWithParam<int> {};

TEST_P(DszSignal, DszAloneLeavesTheLineAsFound) {
  const int sig = GetParam();
  TempDir dir;
  testsupport::make_dirs(dir / "in");
  write_file(dir / "DATA.BIN", random_bytes(2 << 20, 21));
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  NodeEnd node_end(cable.a());
  auto rx = caller("rx -c DATA.BIN", cable.b(), dir / "in");
  host::Process dsz =
      start({testsupport::adapter("dsz"), "port", "1", "sx", "-k", dir / "DATA.BIN"},
            {{"DOSCOM1", cable.a()}});
  ASSERT_TRUE(eventually([&] { return size_of(dir / "in/DATA.BIN") > 0; }, 60s));
  EXPECT_NE(node_end.changes(), "");  // raw while lrzsz has it
  const std::vector<pid_t> lrzsz = descendants(dsz.pid());
  ASSERT_EQ(lrzsz.size(), 1u);
  ::kill(dsz.pid(), sig);
  const host::ProcessExit exit = dsz.wait(60);
  EXPECT_EQ(exit.status, 128 + sig);
  ASSERT_TRUE(eventually([&] { return all_gone(lrzsz); }, 30s));
  EXPECT_EQ(node_end.changes(), "");
}

TEST_P(DszSignal, PinwexInXmodemModeLeavesTheLineAsFound) {
  const int sig = GetParam();
  XmodemNode x(random_bytes(2 << 20, 22));
  TempDir wire, caller_side;
  testsupport::PtyPair cable(wire.path());
  NodeEnd node_end(cable.a());
  host::Process pinwex = start_pinwex(x, cable.a());
  ASSERT_TRUE(x.port_closed());
  drain(cable.b());
  auto rx = caller("rx -c DATA.BIN", cable.b(), caller_side.path());
  ASSERT_TRUE(eventually([&] { return size_of(caller_side / "DATA.BIN") > 0; }, 60s));
  const std::vector<pid_t> dsz_and_lrzsz = descendants(pinwex.pid());
  ASSERT_EQ(dsz_and_lrzsz.size(), 2u);
  ::kill(pinwex.pid(), sig);
  const host::ProcessExit exit = pinwex.wait(60);
  EXPECT_EQ(exit.status, 128 + sig);
  ASSERT_TRUE(eventually([&] { return all_gone(dsz_and_lrzsz); }, 30s));
  EXPECT_EQ(node_end.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, DszSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT));

// The caller's program on the master side of a pty whose slave is DSZ's
// line and controlling terminal, as under a telnet server or sshd: DSZ
// runs as a session leader on it, so the caller's hang-up is a SIGHUP.
struct TerminalNode {
  testsupport::Pty pty;
  host::Process caller;
  host::Process dsz;

  void start_caller(const std::vector<std::string>& argv, const std::string& cwd) {
    host::ProcessLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd};
    launch.arguments.insert(launch.arguments.end(), argv.begin(), argv.end());
    launch.input_fd = pty.master();
    launch.output_fd = pty.master();
    launch.error_fd = host::null_fd;
    caller = host::start_process(launch);
  }
  void start_dsz(const std::vector<std::string>& args,
                 std::vector<std::pair<std::string, std::string>> env, const std::string& cwd) {
    host::ProcessLaunch launch;
    launch.program = "/bin/sh";
    // Opened by a session leader without O_NOCTTY: the terminal becomes
    // DSZ's controlling terminal.
    launch.arguments = {"/bin/sh",
                        "-c",
                        "cd \"$1\" && shift 2 && exec \"$0\" \"$@\" <>\"$SLAVE\" >&0",
                        testsupport::adapter("dsz"),
                        cwd,
                        "-"};
    launch.arguments.insert(launch.arguments.end(), args.begin(), args.end());
    env.emplace_back("SLAVE", pty.slave_path());
    env.emplace_back("DOSCOM1", "fd:0");
    launch.environment = std::move(env);
    launch.error_fd = host::null_fd;
    launch.new_session = true;
    dsz = host::start_process(launch);
  }
  // The caller hangs up: the connection goes with no last word from its
  // program (a program that is asked to stop cancels the transfer first).
  void hang_up() {
    ::kill(caller.pid(), SIGKILL);
    caller.wait(30);
    pty.close_master();
  }
};

TEST(DszHangUp, SendOnItsControllingTerminal) {
  Batch b;
  TerminalNode node;
  node.start_caller({"rz"}, b.dir / "in");
  node.start_dsz({"port", "1", "sz", "@" + b.list}, {{"DSZLOG", b.dszlog}}, b.dir.path());
  ASSERT_TRUE(eventually([&] { return b.under_way(); }, 60s));
  const std::vector<pid_t> lrzsz = descendants(node.dsz.pid());
  node.hang_up();
  const host::ProcessExit exit = node.dsz.wait(60);
  EXPECT_NE(exit.status, 0);
  EXPECT_FALSE(exit.failure.kind == host::Failure::Kind::timed_out);
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 4u) << read_file(b.dszlog);
  expect_log_line(log[0], 'z', 10000, b.dir / "files/FIRST.BIN");
  expect_log_line(log[1], 'e', 0, b.dir / "files/GONE.BIN");
  expect_log_line(log[2], 'L', -1, b.dir / "files/LARGE.BIN");
  expect_log_line(log[3], 'L', 0, b.dir / "files/LAST.BIN");
  // The bytes that went, not 0 and not the whole file.
  const long long large = std::stoll(fields(log[2])[1]);
  EXPECT_GT(large, 0);
  EXPECT_LT(large, 24 << 20);
  EXPECT_TRUE(eventually([&] { return all_gone(lrzsz); }, 30s));
}

TEST(DszHangUp, ReceiveOnItsControllingTerminal) {
  TempDir dir;
  testsupport::make_dirs(dir / "out");
  testsupport::make_dirs(dir / "UPLOAD");
  write_file(dir / "out/SMALL.TXT", "small\r\n");
  write_file(dir / "out/LARGE.BIN", random_bytes(64 << 20, 41));
  TerminalNode node;
  node.start_dsz({"port", "1", "rz"}, {{"DSZLOG", dir / "DSZLOG"}}, dir / "UPLOAD");
  node.start_caller({"sz", "SMALL.TXT", "LARGE.BIN"}, dir / "out");
  ASSERT_TRUE(eventually([&] { return receiving(dir / "UPLOAD", "LARGE.BIN"); }, 60s));
  const std::vector<pid_t> lrzsz = descendants(node.dsz.pid());
  node.hang_up();
  const host::ProcessExit exit = node.dsz.wait(60);
  EXPECT_NE(exit.status, 0);
  const auto log = lines_of(read_file(dir / "DSZLOG"));
  ASSERT_EQ(log.size(), 2u) << read_file(dir / "DSZLOG");
  expect_log_line(log[0], 'Z', 7, "SMALL.TXT");
  expect_log_line(log[1], 'L', -1, "LARGE.BIN");
  EXPECT_LT(std::stoll(fields(log[1])[1]), 64 << 20);
  EXPECT_TRUE(eventually([&] { return all_gone(lrzsz); }, 30s));
}

TEST(DszHangUp, ReceiveOnASocket) {
  TempDir dir;
  testsupport::make_dirs(dir / "out");
  testsupport::make_dirs(dir / "UPLOAD");
  write_file(dir / "out/LARGE.BIN", random_bytes(64 << 20, 42));
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const int flags_before = ::fcntl(sv[0], F_GETFL);
  host::ProcessLaunch sender;
  sender.program = "/bin/sh";
  sender.arguments = {"/bin/sh", "-c", "cd \"$0\" && exec sz LARGE.BIN", dir / "out"};
  sender.input_fd = sv[1];
  sender.output_fd = sv[1];
  sender.error_fd = host::null_fd;
  host::Process sz = host::start_process(sender);
  auto dsz = std::async(std::launch::async, [&] {
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz"), "port", "1", "rz"};
    p.env = {{"DOSCOM1", "fd:" + std::to_string(sv[0])}, {"DSZLOG", dir / "DSZLOG"}};
    p.keep_fds = {sv[0]};
    p.cwd = dir / "UPLOAD";
    return testsupport::run(p);
  });
  ASSERT_TRUE(eventually([&] { return receiving(dir / "UPLOAD", "LARGE.BIN"); }, 60s));
  ::kill(sz.pid(), SIGKILL);
  sz.wait(30);
  ::shutdown(sv[1], SHUT_RDWR);  // the caller is gone
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  EXPECT_EQ(dsz.get().exit_code, 1);
  const auto log = lines_of(read_file(dir / "DSZLOG"));
  ASSERT_EQ(log.size(), 1u) << read_file(dir / "DSZLOG");
  expect_log_line(log[0], 'L', -1, "LARGE.BIN");
  EXPECT_EQ(::fcntl(sv[0], F_GETFL), flags_before);
  ::close(sv[0]);
  ::close(sv[1]);
}

// A signal mid-batch: every file still gets its line, L for a hang-up
// and E for the others, and DSZ ends by the signal.
class DszSignalMidBatch : public ::testing::TestWithParam<int> {};

TEST_P(DszSignalMidBatch, EveryFileIsLogged) {
  const int sig = GetParam();
  Batch b;
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  NodeEnd node_end(cable.a());
  auto rz = caller("rz", cable.b(), b.dir / "in");
  host::Process dsz = start({testsupport::adapter("dsz"), "port", "1", "sz", "@" + b.list},
                            {{"DOSCOM1", cable.a()}, {"DSZLOG", b.dszlog}});
  ASSERT_TRUE(eventually([&] { return b.under_way(); }, 60s));
  const std::vector<pid_t> lrzsz = descendants(dsz.pid());
  ::kill(dsz.pid(), sig);
  const host::ProcessExit exit = dsz.wait(60);
  EXPECT_EQ(exit.status, 128 + sig);
  const char letter = sig == SIGHUP ? 'L' : 'E';
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 4u) << read_file(b.dszlog);
  expect_log_line(log[0], 'z', 10000, b.dir / "files/FIRST.BIN");
  expect_log_line(log[1], 'e', 0, b.dir / "files/GONE.BIN");
  expect_log_line(log[2], letter, -1, b.dir / "files/LARGE.BIN");
  expect_log_line(log[3], letter, 0, b.dir / "files/LAST.BIN");
  ASSERT_TRUE(eventually([&] { return all_gone(lrzsz); }, 30s));
  EXPECT_EQ(node_end.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, DszSignalMidBatch,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT));

// A caller on a telnet connection (door32.sys type 2, the BBS handing DSZ
// the raw socket): every byte value arrives, 0xFF included, whether or not
// the caller's client negotiates in the middle of the transfer.
class DszTelnet : public ::testing::TestWithParam<bool> {};

TEST_P(DszTelnet, BatchArrivesWholeThroughAnIndependentClient) {
  TempDir dir;
  testsupport::make_dirs(dir / "files");
  testsupport::make_dirs(dir / "in");
  std::string every;
  for (int round = 0; round < 4; ++round) {
    for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  }
  write_file(dir / "files/EVERY.BIN", every);
  write_file(dir / "files/RANDOM.BIN", random_bytes(2 << 20, 51));
  testsupport::Listener listener;
  testsupport::TelnetCaller client(listener.port, {"rz", "-b"}, dir / "in", GetParam());
  const int line = listener.accept_one();
  ASSERT_GE(line, 0);
  testsupport::Process p;
  p.argv = {testsupport::adapter("dsz"), "port", "1", "sz", dir / "files/EVERY.BIN",
            dir / "files/RANDOM.BIN"};
  p.env = {{"DOSCOM1", "fd:" + std::to_string(line) + ",telnet"}, {"DSZLOG", dir / "DSZLOG"}};
  p.keep_fds = {line};
  const auto r = testsupport::run(p);
  ::close(line);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(client.wait(60).ok());
  EXPECT_EQ(read_file(dir / "in/EVERY.BIN"), every);
  EXPECT_EQ(read_file(dir / "in/RANDOM.BIN"), read_file(dir / "files/RANDOM.BIN"));
  EXPECT_EQ(client.negotiated(), GetParam());
  const auto log = lines_of(read_file(dir / "DSZLOG"));
  ASSERT_EQ(log.size(), 2u) << read_file(dir / "DSZLOG");
  expect_log_line(log[0], 'z', 1024, dir / "files/EVERY.BIN");
  expect_log_line(log[1], 'z', 2 << 20, dir / "files/RANDOM.BIN");
}

INSTANTIATE_TEST_SUITE_P(QuietAndNegotiating, DszTelnet, ::testing::Bool());

TEST(DszTelnet, UploadThroughAnIndependentClient) {
  TempDir dir;
  testsupport::make_dirs(dir / "out");
  testsupport::make_dirs(dir / "UPLOAD");
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  write_file(dir / "out/EVERY.BIN", every + every);
  write_file(dir / "out/RANDOM.BIN", random_bytes(1 << 20, 52));
  testsupport::Listener listener;
  testsupport::TelnetCaller client(listener.port, {"sz", "-b", "EVERY.BIN", "RANDOM.BIN"},
                                   dir / "out", false);
  const int line = listener.accept_one();
  ASSERT_GE(line, 0);
  testsupport::Process p;
  p.argv = {testsupport::adapter("dsz"), "port", "1", "rz"};
  p.env = {{"DOSCOM1", "fd:" + std::to_string(line) + ",telnet"}, {"DSZLOG", dir / "DSZLOG"}};
  p.keep_fds = {line};
  p.cwd = dir / "UPLOAD";
  const auto r = testsupport::run(p);
  ::close(line);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "UPLOAD/EVERY.BIN"), every + every);
  EXPECT_EQ(read_file(dir / "UPLOAD/RANDOM.BIN"), read_file(dir / "out/RANDOM.BIN"));
}

// A listed file swapped for a FIFO after DSZ looked at it: lrzsz's open
// would wait for ever; the run is given up and the file logged as failed.
TEST(DszStall, FileSwappedForAFifoIsGivenUp) {
  Batch b;
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  auto rz = caller("rz", cable.b(), b.dir / "in");
  auto dsz = b.send(cable.a(), {{"DSZ_STALL_SECONDS", "3"}});
  ASSERT_TRUE(eventually([&] { return b.under_way(); }, 60s));
  const std::string last = b.dir / "files/LAST.BIN";
  ASSERT_EQ(::unlink(last.c_str()), 0);
  ASSERT_EQ(::mkfifo(last.c_str(), 0644), 0);
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no progress"), std::string::npos) << r.err;
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 4u) << read_file(b.dszlog);
  expect_log_line(log[2], 'z', 24 << 20, b.dir / "files/LARGE.BIN");
  expect_log_line(log[3], 'E', 0, b.dir / "files/LAST.BIN");
}

// A list too long for one lrzsz command line goes out in several runs; the
// caller's program takes each as a batch of its own.
TEST(DszLongList, GoesOutInSeveralRuns) {
  TempDir dir;
  const std::string folder = dir / std::string(60, 'f');
  testsupport::make_dirs(folder);
  testsupport::make_dirs(dir / "in");
  constexpr int count = 2500;
  std::string list;
  for (int i = 0; i < count; ++i) {
    const std::string name = folder + "/F" + std::to_string(i) + ".TXT";
    write_file(name, std::to_string(i));
    list += name + "\r\n";
  }
  write_file(dir / "LONG.LST", list);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  auto receiver = std::async(std::launch::async, [&] {
    testsupport::Process p;
    const std::string fd = std::to_string(sv[1]);
    // A caller's program starts a receive for every batch offered.
    p.argv = {"/bin/sh", "-c",
              "while [ $(ls | wc -l) -lt " + std::to_string(count) + " ]; do rz <&" + fd + " >&" +
                  fd + " 2>/dev/null || exit 1; done",
              "rz"};
    p.cwd = dir / "in";
    p.keep_fds = {sv[1]};
    return testsupport::run(p);
  });
  testsupport::Process p;
  // A small stack makes the command line's room the smallest Linux has.
  p.argv = {"/bin/sh", "-c", "ulimit -s 256 && exec \"$0\" port 1 sz \"@$1\"",
            testsupport::adapter("dsz"), dir / "LONG.LST"};
  p.env = {{"DOSCOM1", "fd:" + std::to_string(sv[0])}, {"DSZLOG", dir / "DSZLOG"}};
  p.keep_fds = {sv[0]};
  const auto r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(receiver.wait_for(120s), std::future_status::ready);
  EXPECT_EQ(receiver.get().exit_code, 0);
  ::close(sv[0]);
  ::close(sv[1]);
  const auto log = lines_of(read_file(dir / "DSZLOG"));
  ASSERT_EQ(log.size(), static_cast<std::size_t>(count));
  for (int i : {0, 1, count / 2, count - 1}) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    expect_log_line(log[i], 'z', static_cast<long long>(std::to_string(i).size()),
                    folder + "/" + name);
    EXPECT_EQ(read_file(dir / ("in/" + name)), std::to_string(i));
  }
}

TEST(DszXmodem, PinwexModeLogsTheFileAsListed) {
  XmodemNode x(random_bytes(3000, 62));
  TempDir wire, caller_side;
  testsupport::PtyPair cable(wire.path());
  host::Process pinwex = start_pinwex(x, cable.a(), {{"DSZLOG", "C:\\PCB\\DSZLOG"}});
  ASSERT_TRUE(x.port_closed());
  drain(cable.b());
  auto rx = caller("rx -c DATA.BIN", cable.b(), caller_side.path());
  EXPECT_TRUE(pinwex.wait(120).ok());
  const std::string dszlog = x.node.drive('C') + "/PCB/DSZLOG";
  const auto log = lines_of(read_file(dszlog));
  ASSERT_EQ(log.size(), 1u) << read_file(dszlog);
  const auto listed = lines_of(x.node.read("pinwex.lst"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].substr(0, 3), "F:\\");
  expect_log_line(log[0], 'S', 3000, listed[0]);
}

TEST(DszXmodem, SendIsLoggedWithAnUpperCaseS) {
  TempDir dir;
  testsupport::make_dirs(dir / "in");
  write_file(dir / "DATA.BIN", random_bytes(5000, 61));
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  auto rx = caller("rx -c DATA.BIN", cable.b(), dir / "in");
  const auto r = run_dsz({"port", "1", "sx", "-k", dir / "DATA.BIN"},
                         {{"DOSCOM1", cable.a()}, {"DSZLOG", dir / "DSZLOG"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto log = lines_of(read_file(dir / "DSZLOG"));
  ASSERT_EQ(log.size(), 1u);
  // XMODEM pads the last block: the caller's copy is whole blocks long.
  expect_log_line(log[0], 'S', 5000, dir / "DATA.BIN");
  EXPECT_EQ(read_file(dir / "in/DATA.BIN").substr(0, 5000), read_file(dir / "DATA.BIN"));
}

TEST(DszReceive, TwoFilesFromTheCallersSz) {
  TempDir dir;
  testsupport::make_dirs(dir / "out");
  testsupport::make_dirs(dir / "UPLOAD");
  write_file(dir / "out/ONE.ZIP", random_bytes(70000, 31));
  write_file(dir / "out/TWO.TXT", "two\r\n");
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  NodeEnd node_end(cable.a());
  auto dsz = std::async(std::launch::async, [&] {
    return run_dsz({"port", "1", "rz"}, {{"DOSCOM1", cable.a()}, {"DSZLOG", dir / "DSZLOG"}},
                   dir / "UPLOAD");
  });
  auto sz = caller("sz " + dir / "out/ONE.ZIP" + " " + dir / "out/TWO.TXT", cable.b(), dir / "out");
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "UPLOAD/ONE.ZIP"), read_file(dir / "out/ONE.ZIP"));
  EXPECT_EQ(read_file(dir / "UPLOAD/TWO.TXT"), "two\r\n");
  const auto log = lines_of(read_file(dir / "DSZLOG"));
  ASSERT_EQ(log.size(), 2u) << read_file(dir / "DSZLOG");
  expect_log_line(log[0], 'Z', 70000, "ONE.ZIP");
  expect_log_line(log[1], 'Z', 5, "TWO.TXT");
  sz->wait(30);
  EXPECT_EQ(node_end.changes(), "");
}

}  // namespace

TEST(DszFailures, ComplaintsNeverReachACallerOnStandardError) {
  // A door on its own terminal or socket: the caller's line is DSZ's
  // standard input, output and error at once. What DSZ has to say about a
  // missing file goes to the diagnostics, never down the line.
  Batch b;
  write_file(b.list, b.dir / "files/GONE.BIN\r\n");
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  testsupport::Process p;
  const std::string fd = std::to_string(sv[0]);
  p.argv = {"/bin/sh", "-c",
            "exec \"$0\" port 1 sz \"@$1\" <&" + fd + " >&" + fd + " 2>&" + fd + " " + fd + "<&-",
            testsupport::adapter("dsz"), b.list};
  p.env = {
      {"DOSCOM1", "fd:0"}, {"DSZLOG", b.dszlog}, {"PINWEX_DIAGNOSTICS", b.dir / "diagnostics.log"}};
  p.keep_fds = {sv[0]};
  const auto r = testsupport::run(p);
  ::close(sv[0]);
  EXPECT_EQ(r.exit_code, 1);
  const std::string on_line = testsupport::read_queued(sv[1]);
  ::close(sv[1]);
  EXPECT_EQ(on_line.find("DSZ:"), std::string::npos) << on_line;
  EXPECT_NE(read_file(b.dir / "diagnostics.log").find("GONE.BIN"), std::string::npos);
  const auto log = lines_of(read_file(b.dszlog));
  ASSERT_EQ(log.size(), 1u);
  expect_log_line(log[0], 'e', 0, b.dir / "files/GONE.BIN");
}
