// The built DSZ adapter: what it makes of its command line, and real
// XMODEM transfers with lrzsz over two linked ptys.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "tests/compat/dsz_peers.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/table.hpp"

namespace {

using dsz_test::random_bytes;
using dsz_test::XmodemNode;

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

TEST(DszAdapter, RefusesWhatItCannotSend) {
  TempDir dir;
  write_file(dir / "FILE.BIN", "x");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string message;
  };
  const std::string file = dir / "FILE.BIN";
  const Case cases[] = {
      {"no send command", {"port", "2", file}, {}, "Usage: DSZ"},
      {"no file", {"port", "2", "sx", "-k"}, {}, "Usage: DSZ"},
      {"bad port", {"port", "x", "sx", file}, {}, "Usage: DSZ"},
      {"missing device",
       {"port", "2", "sx", file},
       {{"DOSCOM2", dir / "nodev"}},
       "cannot open COM2"},
      {"closed descriptor",
       {"port", "2", "sx", file},
       {{"DOSCOM2", "fd:97"}},
       "not an open descriptor"},
      {"unmapped drive", {"port", "2", "sx", "Q:\\FILE.BIN"}, {}, "no such drive"},
      // Words quoted in a complaint keep no control character.
      {"escape in a port", {"port", "\x1b]0;x\x07", "sx", file}, {}, "no such port: ?]0;x?\n"},
      {"escape in a name",
       {"port", "2", "sx",
        "Q:\\\x1b[2J\xc2\x9b"
        "2J.BIN"},
       {},
       "no such drive: Q:\\?[2J?2J.BIN"},
  };
  for_each_row(cases, [&](const Case& c) {
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz")};
    p.argv.insert(p.argv.end(), c.args.begin(), c.args.end());
    p.env = c.env;
    p.unset = {"DOSDRIVE_Q"};
    const auto r = testsupport::run(p);
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  });
}

// Plays the receiving modem's first moves: asks for CRC blocks until the
// sender answers, and returns the first byte of its first block (SOH for
// 128-byte blocks, STX for 1K blocks), then cancels the transfer.
int first_block_header(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  int header = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (header < 0 && std::chrono::steady_clock::now() < deadline) {
    if (::write(fd, "C", 1) != 1) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) {
      unsigned char b = 0;
      if (::read(fd, &b, 1) == 1) header = b;
    }
  }
  const char cancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18";
  for (int k = 0; k < 3; ++k) {
    [[maybe_unused]] ssize_t n = ::write(fd, cancel, sizeof cancel - 1);
  }
  ::close(fd);
  return header;
}

TEST(DszAdapter, BlockSizeFollowsTheFlags) {
  TempDir dir;
  write_file(dir / "DATA.BIN", random_bytes(8192, 1));
  struct Case {
    std::vector<std::string> flags;
    int header;
  };
  const Case cases[] = {
      {{}, 0x01},
      {{"-k"}, 0x02},
      {{"-k", "-g"}, 0x02},
      {{"-k", "-k", "-g"}, 0x02},
  };
  for_each_row(cases, [&](const Case& c) {
    testsupport::PtyPair ptys(dir.path());
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz"),
              "port",
              "2",
              "handshake",
              "both",
              "pB4096",
              "estimate",
              "0",
              "2400",
              "sx"};
    p.argv.insert(p.argv.end(), c.flags.begin(), c.flags.end());
    p.argv.push_back(dir / "DATA.BIN");
    p.env = {{"DOSCOM2", ptys.a()}};
    auto dsz = std::async(std::launch::async, [&] { return testsupport::run(p); });
    EXPECT_EQ(first_block_header(ptys.b()), c.header) << ::testing::PrintToString(c.flags);
    ASSERT_EQ(dsz.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // A cancelled transfer is a failure, and DSZ says so.
    EXPECT_NE(dsz.get().exit_code, 0);
  });
}

// A descriptor closed at the end of the scope.
struct Fd {
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int fd;
};

TEST(DszTransfer, CallerReceivesTheTempCopy) {
  // The caller on node 2 asks for a file from the CD; pinwex copies it to
  // the TEMP folder, lists it and hands COM2 to DSZ, while the caller's
  // side runs lrzsz rx on the other end of the cable.
  // Not a multiple of 128: the last block is padded.
  XmodemNode x(random_bytes(5000, 7));

  TempDir wire, caller_side;
  // Declared before the cable: should anything fail, the cable goes first
  // and takes DSZ and pinwex down with it instead of leaving them waiting.
  std::future<testsupport::Result> run;
  testsupport::PtyPair ptys(wire.path());
  // The BBS left the line in cooked mode: it must be found so afterwards.
  termios before{};
  const Fd a_end(::open(ptys.a().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  const int a = a_end.fd;
  ASSERT_GE(a, 0);
  ASSERT_EQ(::tcgetattr(a, &before), 0);
  before.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(::tcsetattr(a, TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(a, &before), 0);
  // The caller's end stays open throughout: a pty whose last user closes
  // it hangs up, and socat would end the cable.
  const Fd b_end(::open(ptys.b().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  const int b = b_end.fd;
  ASSERT_GE(b, 0);

  // The caller's terminal shows what the node sends until the port is
  // closed, which is just before the elapsed time is logged; only then
  // does the caller start the receiving program.
  run = std::async(std::launch::async, [&x, com = ptys.a()] {
    return x.node.pinwex(x.pinwex_args(), {{"DOSCOM2", com}});
  });
  ASSERT_TRUE(x.port_closed());
  ASSERT_EQ(read_file(x.caller_log).size(), 64u);
  char screen[4096];
  while (::read(b, screen, sizeof screen) > 0) {
  }
  // rx speaks through a relay: on its way out it flushes its terminal,
  // and on a pty (unlike a UART) that discards its last ACK if the other
  // side has not read it yet, leaving sx waiting for it.
  testsupport::Background rx({"socat", "-", "EXEC:rx -c DATA.BIN"}, ptys.b(), caller_side.path(),
                             caller_side / "rx.err");
  ASSERT_EQ(rx.wait(120), 0) << read_file(caller_side / "rx.err");
  EXPECT_NE(read_file(caller_side / "rx.err").find("Transfer complete"), std::string::npos)
      << read_file(caller_side / "rx.err");
  ASSERT_EQ(run.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto r = run.get();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("PINWEX: XModem Mode\n"), std::string::npos) << r.out;

  const std::string copy = read_file(x.node.drive('F') + "/TEMP2/DATA.BIN");
  EXPECT_EQ(copy, x.data);
  const std::string got = read_file(caller_side / "DATA.BIN");
  // XMODEM sends whole blocks: the file, then ^Z up to the block's end.
  ASSERT_GE(got.size(), copy.size());
  EXPECT_EQ(got.size() % 128, 0u);
  EXPECT_LT(got.size() - copy.size(), 1024u);
  EXPECT_TRUE(got.compare(0, copy.size(), copy) == 0);
  EXPECT_EQ(got.substr(copy.size()), std::string(got.size() - copy.size(), '\x1a'));

  termios after{};
  ASSERT_EQ(::tcgetattr(a, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

}  // namespace
