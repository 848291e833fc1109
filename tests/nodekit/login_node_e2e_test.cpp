// Whole SSH and telnet nodes on 127.0.0.1: Debian's sshd (own config and
// host key in a temporary folder) runs examples/ssh-node.sh as its
// ForceCommand, inetutils telnetd runs examples/telnet-node.sh; callers
// are `ssh -tt` wired to lrzsz rz, and a telnet-decoding caller of our own
// wired to rz. Every server is started here and stopped at the end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/caller_relay.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/node.hpp"
#include "tests/support/read_until.hpp"
#include "tests/support/shell_quote.hpp"

extern char** environ;

namespace {

using testsupport::sh_quoted;
using namespace std::chrono_literals;
using testsupport::CallerRelay;
using testsupport::file_exists;
using testsupport::NodeFolder;
using testsupport::read_file;
using testsupport::write_file;
using testsupport::write_script;

std::string example(const std::string& name) {
  return std::string(PINWEX_SOURCE_DIR) + "/examples/" + name;
}

// A program with pipes to its standard input and from its standard output
// (standard error joins the output).
struct Spawned {
  pid_t pid = -1;
  int to = -1;    // its standard input
  int from = -1;  // its standard output and error

  explicit Spawned(const std::vector<std::string>& argv) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A group of its own: a hang-up ends the caller's program under timeout too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    if (::posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to = in[1];
    from = out[0];
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  ~Spawned() {
    if (to >= 0) ::close(to);
    if (from >= 0) ::close(from);
    if (pid > 0) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // The caller's side goes away at once, as a dropped connection.
  void hang_up() const {
    if (pid > 0) ::kill(-pid, SIGKILL);
  }

  // Everything it writes until it ends, and its exit status.
  std::string drain() const { return testsupport::read_to_end(from, std::chrono::seconds(120)); }
  int wait() {
    if (to >= 0) ::close(to);
    to = -1;
    int st = 0;
    ::waitpid(pid, &st, 0);
    pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
};

// A server run in the background for one test, ended by its process id.
struct Server {
  pid_t pid = -1;
  std::string log;
  ~Server() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void start(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
  }
  // Waits for `text` in its log; the text that followed it up to the
  // line's end.
  std::string wait_for(const std::string& text) const {
    std::string rest;
    testsupport::eventually(
        [&] {
          const std::string all = read_file(log);
          const std::size_t at = all.find(text);
          if (at == std::string::npos || all.find('\n', at) == std::string::npos) return false;
          rest = all.substr(at + text.size(), all.find('\n', at) - at - text.size());
          return true;
        },
        30s);
    return rest;
  }
};

int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// The BBS: drives C:, L: (the CD) and F: (TEMP), PINWEX.CFG with
// copy-any-format on, the caller log, two files on the CD (every byte
// value; 300 KB of random bytes), the node kit's settings for two nodes.
struct Bbs {
  NodeFolder node;
  std::string settings = node.root() / "nodes.conf";
  std::string folders = node.root() / "nodes";
  std::string all_bytes;
  std::string random_bytes;
  const std::string request = "L:\\CD\\ALL.BIN L:\\CD\\RANDOM.BIN C:\\PCB\\CALLER";

  Bbs() {
    const std::string c = node.drive('C');
    const std::string l = node.drive('L');
    const std::string f = node.drive('F');
    testsupport::make_dirs(f + "/TEMP1");
    testsupport::make_dirs(f + "/TEMP2");
    testsupport::make_dirs(c + "/PCB");
    testsupport::make_dirs(l + "/CD");
    write_file(c + "/PCB/CALLER", "");
    for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
    std::mt19937 gen(22);
    for (int i = 0; i < 300 * 1024; ++i) random_bytes += static_cast<char>(gen() & 0xff);
    write_file(l + "/CD/ALL.BIN", all_bytes);
    write_file(l + "/CD/RANDOM.BIN", random_bytes);
    auto lines = NodeFolder::default_lines();
    lines[10] = "Y";  // copy any format: both files go out of TEMP
    node.config(lines);
    std::string s = "PINWEX_CFG=" + sh_quoted(node.home() + "/PINWEX.CFG") + "\n" +
                    "PINWEX_NODES=2\n" + "PINWEX_NODE_FOLDERS=" + sh_quoted(folders) + "\n" +
                    "PINWEX_CALLER_DRIVES=L\n" +
                    "PINWEX_NODE_LOG=" + sh_quoted(node.root() / "nodes.log") + "\n" +
                    "PATH=" + sh_quoted(testsupport::program_dir() + ":/usr/bin:/bin") + "\n";
    for (const char d : {'C', 'L', 'F'}) {
      s += std::string("DOSDRIVE_") + d + "=" +
           sh_quoted(node.env()["DOSDRIVE_" + std::string(1, d)]) + "\n";
    }
    write_file(settings, s);
  }

  // Node N's folder, after a call: both files went out of TEMP, and the
  // request left nothing behind.
  void expect_node(const std::string& n, const std::string& what) {
    const std::string log = read_file(folders + "/" + n + "/DSZLOG");
    EXPECT_NE(log.find(" F:\\TEMP" + n + "\\ALL.BIN -1\r\n"), std::string::npos) << what << log;
    EXPECT_NE(log.find(" F:\\TEMP" + n + "\\RANDOM.BIN -1\r\n"), std::string::npos) << what << log;
    EXPECT_EQ(log.find("CALLER"), std::string::npos) << what << ": a refused name was sent";
    EXPECT_EQ(read_file(folders + "/" + n + "/PCBDSZ.LST"),
              "L:\\CD\\ALL.BIN\r\nL:\\CD\\RANDOM.BIN\r\n")
        << what;
    EXPECT_FALSE(file_exists(folders + "/" + n + "/pinwex.lst")) << what;
    EXPECT_TRUE(std::filesystem::is_empty(node.root() / ("drive_F/TEMP" + n))) << what;
  }

  void expect_received(const std::string& folder, const std::string& what) {
    // Compared whole, reported by size: the bytes would flood the log.
    const std::string all = read_file(folder + "/ALL.BIN");
    const std::string random = read_file(folder + "/RANDOM.BIN");
    EXPECT_TRUE(all == all_bytes) << what << ": ALL.BIN, " << all.size() << " bytes";
    EXPECT_TRUE(random == random_bytes) << what << ": RANDOM.BIN, " << random.size() << " bytes";
    EXPECT_FALSE(file_exists(folder + "/CALLER")) << what;
  }
};

std::string user_name() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_name : "root";
}

// sshd on a free port of 127.0.0.1 with the node kit as its ForceCommand,
// and the key a caller logs in with.
struct SshNode {
  testsupport::TempDir dir;
  Server sshd;
  int port = free_port();
  std::string key = dir / "caller_key";

  explicit SshNode(const Bbs& bbs) {
    if (::getuid() == 0) testsupport::make_dirs("/run/sshd");  // its privilege separation
    const std::string host_key = dir / "host_key";
    const std::string keygen = "ssh-keygen -q -t ed25519 -N '' -f ";
    std::system((keygen + sh_quoted(host_key) + " && " + keygen + sh_quoted(key) + " && cp " +
                 sh_quoted(key + ".pub") + " " + sh_quoted(dir / "authorized_keys"))
                    .c_str());
    const std::string config = dir / "sshd_config";
    write_file(config, "Port " + std::to_string(port) +
                           "\nListenAddress 127.0.0.1\n"
                           "HostKey " +
                           host_key + "\nPidFile " + (dir / "sshd.pid") + "\nAuthorizedKeysFile " +
                           (dir / "authorized_keys") +
                           "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                           "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                           "LogLevel VERBOSE\n"
                           "ForceCommand /bin/sh " +
                           example("ssh-node.sh") + " " + bbs.settings + "\n");
    sshd.log = dir / "sshd.log";
    // Under timeout, so that not even a crashed test leaves it running.
    sshd.start({"/usr/bin/timeout", "120", "/usr/sbin/sshd", "-D", "-e", "-f", config});
  }

  bool listening() const {
    return sshd.pid > 0 && !sshd.wait_for("Server listening on 127.0.0.1 port").empty();
  }

  std::vector<std::string> caller(const std::string& request) const {
    return {"/usr/bin/timeout",
            "60",
            "ssh",
            "-tt",
            "-F",
            "/dev/null",
            "-p",
            std::to_string(port),
            "-i",
            key,
            "-o",
            "StrictHostKeyChecking=no",
            "-o",
            "UserKnownHostsFile=/dev/null",
            "-o",
            "BatchMode=yes",
            "-o",
            "LogLevel=ERROR",
            user_name() + "@127.0.0.1",
            request};
  }
};

const std::string greeting = "One moment please, processing your transfer request";

TEST(SshNode, CallerGetsTheFilesThroughTheNodeKit) {
  Bbs bbs;
  SshNode ssh(bbs);
  ASSERT_TRUE(ssh.listening()) << read_file(ssh.sshd.log);
  testsupport::TempDir received;
  Spawned client(ssh.caller(bbs.request));
  CallerRelay relay;
  relay.from_node = client.from;
  relay.to_node = client.to;
  relay.received = received.path();
  relay.start_after = greeting;
  const auto outcome = relay.run();
  const int status = client.wait();
  ASSERT_FALSE(outcome.timed_out) << outcome.before_rz << read_file(bbs.node.root() / "nodes.log");
  EXPECT_EQ(outcome.rz_status, 0);
  EXPECT_EQ(status, 0) << outcome.before_rz;
  EXPECT_NE(outcome.before_rz.find("Not offered here: C:\\PCB\\CALLER\r\n"), std::string::npos)
      << outcome.before_rz;
  bbs.expect_received(received.path(), "ssh");
  bbs.expect_node("1", "ssh");
}

// Two callers at once hold nodes 1 and 2; a third, while both are held,
// is told every node is busy and gets nothing.
TEST(SshNode, TwoCallersAtOnceGetTwoNodesAndAThirdIsTurnedAway) {
  Bbs bbs;
  SshNode ssh(bbs);
  ASSERT_TRUE(ssh.listening()) << read_file(ssh.sshd.log);
  std::mutex m;
  std::condition_variable cv;
  int greeted = 0;
  bool go = false;
  auto wait_for_both = [&] {
    std::unique_lock<std::mutex> hold(m);
    ++greeted;
    cv.notify_all();
    cv.wait_for(hold, 60s, [&] { return go; });
  };
  struct Call {
    testsupport::TempDir received;
    CallerRelay::Relayed outcome;
    int status = -1;
  } calls[2];
  std::vector<std::thread> threads;
  for (Call& call : calls) {
    threads.emplace_back([&] {
      Spawned client(ssh.caller(bbs.request));
      CallerRelay relay;
      relay.from_node = client.from;
      relay.to_node = client.to;
      relay.received = call.received.path();
      relay.start_after = greeting;
      relay.ready = wait_for_both;
      call.outcome = relay.run(120);
      call.status = client.wait();
    });
  }
  {
    std::unique_lock<std::mutex> hold(m);
    cv.wait_for(hold, 60s, [&] { return greeted == 2; });
  }
  Spawned third(ssh.caller(bbs.request));
  const std::string told = third.drain();
  const int third_status = third.wait();
  {
    std::lock_guard<std::mutex> hold(m);
    go = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
  EXPECT_EQ(third_status, 3) << told;
  EXPECT_NE(told.find("every node from 1 to 2 is in use"), std::string::npos) << told;
  EXPECT_EQ(told.find(greeting), std::string::npos) << told;
  for (Call& call : calls) {
    EXPECT_FALSE(call.outcome.timed_out) << call.outcome.before_rz;
    EXPECT_EQ(call.outcome.rz_status, 0);
    EXPECT_EQ(call.status, 0) << call.outcome.before_rz;
    bbs.expect_received(call.received.path(), "caller");
  }
  bbs.expect_node("1", "node 1");
  bbs.expect_node("2", "node 2");
}

// A caller who hangs up in the middle of a file: the node's programs end,
// DSZLOG names every file as lost, TEMP and PINWEX.LST are cleared and the
// node is free for the next caller.
TEST(SshNode, HangUpMidFileFreesTheNode) {
  Bbs bbs;
  std::string big(16 * 1024 * 1024, '\0');
  std::mt19937 gen(20);
  for (char& c : big) c = static_cast<char>(gen() & 0xff);
  write_file(bbs.node.root() / "drive_L/CD/BIG.BIN", big);
  SshNode ssh(bbs);
  ASSERT_TRUE(ssh.listening()) << read_file(ssh.sshd.log);
  testsupport::TempDir received;
  Spawned client(ssh.caller("L:\\CD\\BIG.BIN L:\\CD\\ALL.BIN"));
  CallerRelay relay;
  relay.from_node = client.from;
  relay.to_node = client.to;
  relay.received = received.path();
  relay.start_after = greeting;
  relay.hang_up_after = 256 * 1024;
  const auto outcome = relay.run();
  ASSERT_TRUE(outcome.hung_up) << outcome.before_rz;
  client.hang_up();
  client.wait();

  // Free again once every program that held node 1 has ended.
  testsupport::Process probe;
  probe.argv = {testsupport::program("pinwex"), "--hold-node", bbs.node.home() + "/PINWEX.CFG", "1",
                "/bin/true"};
  probe.unset = {"PINWEX_NODE_LOCK", "PINWEX_HELD_NODE"};
  const auto end = std::chrono::steady_clock::now() + 60s;
  testsupport::Result r = testsupport::run(probe);
  while (r.exit_code == 3 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
    r = testsupport::run(probe);
  }
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::string log = read_file(bbs.folders + "/1/DSZLOG");
  EXPECT_NE(log.find(" F:\\TEMP1\\BIG.BIN -1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" F:\\TEMP1\\ALL.BIN -1\r\n"), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.substr(0, 1), "L") << line;
  }
  EXPECT_FALSE(file_exists(bbs.folders + "/1/pinwex.lst"));
  EXPECT_TRUE(std::filesystem::is_empty(bbs.node.root() / "drive_F/TEMP1"));
}

// inetutils telnetd started per connection (as inetd would, here by
// socat) with telnet-node.sh instead of login; the caller decodes telnet.
// telnetd runs as root: with PINWEX_NODE_USER set, the node runs as that
// user (nobody here, when the test runs as root), and what it writes is
// that user's.
TEST(TelnetNode, CallerGetsTheFilesThroughTheNodeKit) {
  for (const bool as_nobody : {false, true}) {
    if (as_nobody && ::getuid() != 0) continue;  // only root can drop to another user
    const char* what = as_nobody ? "telnet, node as nobody" : "telnet";
    Bbs bbs;
    uid_t nobody = 0;
    if (as_nobody) {
      const passwd* pw = ::getpwnam("nobody");
      ASSERT_NE(pw, nullptr);
      nobody = pw->pw_uid;
      write_file(bbs.settings, read_file(bbs.settings) + "PINWEX_NODE_USER=nobody\n");
      const std::string root = bbs.node.root().path();
      ::chmod(root.c_str(), 0755);
      ASSERT_EQ(std::system(("chown -R nobody " + sh_quoted(root + "/")).c_str()), 0);
    }
    testsupport::TempDir dir;
    const std::string wrapper = dir / "telnetd.sh";
    write_script(wrapper,
                 "exec /usr/sbin/telnetd -h -E " +
                     sh_quoted("/bin/sh " + example("telnet-node.sh") + " " + bbs.settings) + "\n");
    Server inetd;
    inetd.log = dir / "socat.log";
    inetd.start({"/usr/bin/timeout", "120", "socat", "-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1,fork",
                 "EXEC:" + wrapper + ",nofork"});
    const std::string port = inetd.wait_for("listening on AF=2 127.0.0.1:");
    ASSERT_FALSE(port.empty()) << read_file(inetd.log);
    testsupport::TempDir received;
    Spawned client({"/usr/bin/timeout", "60", "socat", "-", "TCP:127.0.0.1:" + port});
    CallerRelay relay;
    relay.from_node = client.from;
    relay.to_node = client.to;
    relay.telnet = true;
    relay.received = received.path();
    relay.prompt = "Files to download";
    relay.typed = bbs.request + "\r";
    relay.start_after = greeting;
    const auto outcome = relay.run();
    client.wait();
    ASSERT_FALSE(outcome.timed_out)
        << what << outcome.before_rz << read_file(bbs.node.root() / "nodes.log");
    EXPECT_EQ(outcome.rz_status, 0) << what;
    EXPECT_NE(outcome.before_rz.find("Not offered here: C:\\PCB\\CALLER\r\n"), std::string::npos)
        << what << outcome.before_rz;
    bbs.expect_received(received.path(), what);
    bbs.expect_node("1", what);
    struct stat st {};
    ASSERT_EQ(::stat((bbs.folders + "/1/DSZLOG").c_str(), &st), 0) << what;
    EXPECT_EQ(st.st_uid, as_nobody ? nobody : ::getuid()) << what << ": DSZLOG's owner";
  }
}

}  // namespace
