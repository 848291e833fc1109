// The last bytes of a transfer reach the caller on a pseudo-terminal
// line, the line of a telnet server, sshd or a terminal door. lrzsz
// drains and flushes its terminal on its way out, and a pty's drain does
// not wait for the far side to read: what it wrote last (ZMODEM's "OO",
// an XMODEM or YMODEM receiver's last ACK) was thrown away whenever the
// caller had not read it yet, and the caller's program waited for it (rz
// 30 seconds, sx and sb until they gave up and reported a failure).
//
// DSZ runs on the slave of a pty; the test relays between the master and
// the caller's lrzsz on a socket pair, recording what the node sent. Once
// DSZ has ended, a marker written through the test's own slave descriptor
// and read back at the master closes the record: whatever DSZ wrote came
// before it, so the record is complete without waiting on silence.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/process.hpp"
#include "tests/compat/dsz_peers.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty.hpp"

namespace {

using dsz_test::lines_of;
using dsz_test::random_bytes;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

constexpr char end_marker[] = "\x01<end-of-node-bytes>\x02";

struct Transfer {
  std::string from_node;  // every byte the node sent, in order
  host::ProcessExit dsz;
  host::ProcessExit caller;
};

bool write_all(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Runs DSZ with `dsz_args` on a pty's slave and the caller's `caller_argv`
// in `caller_dir` on a socket pair, relaying between the two.
Transfer transfer(const std::vector<std::string>& dsz_args,
                  const std::vector<std::string>& caller_argv, const std::string& node_dir,
                  const std::string& caller_dir) {
  testsupport::Pty pty;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
  const int caller_end = pair[0];

  host::ProcessLaunch c;
  c.program = caller_argv[0];
  c.arguments = caller_argv;
  c.input_fd = pair[1];
  c.output_fd = pair[1];
  c.error_fd = host::null_fd;
  c.folder = caller_dir;
  host::Process caller = host::start_process(c);
  ::close(pair[1]);

  host::ProcessLaunch d;
  d.program = testsupport::adapter("dsz");
  d.arguments = {d.program};
  d.arguments.insert(d.arguments.end(), dsz_args.begin(), dsz_args.end());
  d.environment = {{"DOSCOM1", pty.slave_path()}, {"DSZLOG", node_dir + "/DSZLOG"}};
  d.error_fd = host::null_fd;
  d.folder = node_dir;
  host::Process dsz = host::start_process(d);

  Transfer t;
  bool dsz_done = false;
  bool caller_open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buf[64 * 1024];
  while (std::chrono::steady_clock::now() < deadline) {
    if (!dsz_done) {
      if (const auto ended = dsz.try_wait()) {
        t.dsz = *ended;
        dsz_done = true;
        // Everything DSZ wrote is ahead of this in the master's queue.
        write_all(pty.slave(), end_marker, sizeof end_marker - 1);
      }
    }
    pollfd fds[2] = {{pty.master(), POLLIN, 0}, {caller_open ? caller_end : -1, POLLIN, 0}};
    if (::poll(fds, 2, 20) < 0) continue;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(pty.master(), buf, sizeof buf);
      if (n > 0) {
        const std::size_t before = t.from_node.size();
        t.from_node.append(buf, static_cast<std::size_t>(n));
        const std::size_t at = t.from_node.find(end_marker);
        if (dsz_done && at != std::string::npos) {
          t.from_node.resize(at);
          if (caller_open && at > before) write_all(caller_end, buf, at - before);
          break;
        }
        if (caller_open) write_all(caller_end, buf, static_cast<std::size_t>(n));
      }
    }
    if (caller_open && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = ::read(caller_end, buf, sizeof buf);
      if (n > 0) {
        write_all(pty.master(), buf, static_cast<std::size_t>(n));
      } else {
        caller_open = false;
      }
    }
  }
  if (!dsz_done) t.dsz = dsz.stop();
  // The node is done: the caller's program gets the end of the line, after
  // every byte the node sent, and ends now unless it still waits for one.
  ::shutdown(caller_end, SHUT_WR);
  t.caller = caller.wait(60);
  ::close(caller_end);
  return t;
}

struct LastBytesCase {
  const char* name;
  std::vector<std::string> dsz;     // DSZ's command after "port 1"
  std::vector<std::string> caller;  // the caller's lrzsz
  bool node_sends;                  // DSZ sends DATA.BIN, else receives it
  std::string last_bytes;           // what the node sends last
  char logged;                      // DSZLOG's letter for the file
};

void PrintTo(const LastBytesCase& k, std::ostream* os) {
  *os << k.name;
}

class DszLastBytes : public ::testing::TestWithParam<LastBytesCase> {};

// Several transfers in a row: on a pty the loss depended on whether the
// caller's side read before lrzsz flushed, which went either way.
TEST_P(DszLastBytes, ReachTheCallerOnAPseudoTerminal) {
  const LastBytesCase& k = GetParam();
  // Whole XMODEM blocks: rx keeps a last block's padding.
  const std::string data = random_bytes(48 * 128, 11);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir node, caller;
    std::vector<std::string> dsz{"port", "1"};
    dsz.insert(dsz.end(), k.dsz.begin(), k.dsz.end());
    write_file((k.node_sends ? node : caller) / "DATA.BIN", data);

    const Transfer t = transfer(dsz, k.caller, node.path(), caller.path());

    EXPECT_TRUE(t.dsz.ok()) << t.dsz.status;
    ASSERT_GE(t.from_node.size(), k.last_bytes.size());
    EXPECT_EQ(t.from_node.substr(t.from_node.size() - k.last_bytes.size()), k.last_bytes);
    EXPECT_TRUE(t.caller.ok()) << k.caller[0] << " ended with " << t.caller.status;
    EXPECT_TRUE(read_file((k.node_sends ? caller : node) / "DATA.BIN") == data);
    const std::vector<std::string> log = lines_of(read_file(node / "DSZLOG"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][0], k.logged) << log[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, DszLastBytes,
    ::testing::Values(
        // sz's over-and-out after the caller's ZFIN.
        LastBytesCase{"ZmodemSend", {"sz", "DATA.BIN"}, {"rz", "-b"}, true, "OO", 'z'},
        // The receiver's ACK of the sender's EOT.
        LastBytesCase{"XmodemReceive", {"rx", "DATA.BIN"}, {"sx", "DATA.BIN"}, false, "\x06", 'R'},
        // The receiver's ACK of the empty header that ends a batch.
        LastBytesCase{"YmodemReceive", {"rb"}, {"sb", "DATA.BIN"}, false, "\x06", 'B'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
