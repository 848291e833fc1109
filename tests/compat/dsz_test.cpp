// DSZ on Linux: how it is found, what it makes of its command line, and
// real XMODEM transfers with lrzsz over two linked ptys.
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

#include "platform/dos/command_runner.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty_pair.hpp"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Sets PATH for the test's own lookups; put back at the end.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(DszLookup, PathFirstThenTheAdapter) {
  TempDir dir;
  testsupport::make_dirs(dir / "bin");
  {
    ScopedPath path(dir / "bin");
    const std::string found = dos::find_program("DSZ");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::filesystem::equivalent(found, testsupport::adapter("dsz"))) << found;
  }
  write_file(dir / "bin/Dsz", "#!/bin/sh\n");
  ::chmod((dir / "bin/Dsz").c_str(), 0755);
  ScopedPath path(dir / "bin");
  EXPECT_EQ(dos::find_program("DSZ"), dir / "bin/Dsz");
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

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
      {"missing device", {"port", "2", "sx", file}, {{"DOSCOM2", dir / "nodev"}}, "cannot open COM2"},
      {"closed descriptor", {"port", "2", "sx", file}, {{"DOSCOM2", "fd:97"}}, "not an open descriptor"},
      {"unmapped drive", {"port", "2", "sx", "Q:\\FILE.BIN"}, {}, "no such drive"},
  };
  for (const Case& c : cases) {
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz")};
    p.argv.insert(p.argv.end(), c.args.begin(), c.args.end());
    p.env = c.env;
    p.unset = {"DOSDRIVE_Q"};
    const auto r = testsupport::run(p);
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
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
  for (const Case& c : cases) {
    testsupport::PtyPair ptys(dir.path());
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz"), "port", "2", "handshake", "both", "pB4096",
              "estimate", "0", "2400", "sx"};
    p.argv.insert(p.argv.end(), c.flags.begin(), c.flags.end());
    p.argv.push_back(dir / "DATA.BIN");
    p.env = {{"DOSCOM2", ptys.a()}};
    auto dsz = std::async(std::launch::async, [&] { return testsupport::run(p); });
    EXPECT_EQ(first_block_header(ptys.b()), c.header) << ::testing::PrintToString(c.flags);
    ASSERT_EQ(dsz.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // A cancelled transfer is a failure, and DSZ says so.
    EXPECT_NE(dsz.get().exit_code, 0);
  }
}

TEST(DszTransfer, CallerReceivesTheTempCopy) {
  // The caller on node 2 asks for a file from the CD; pinwex copies it to
  // the TEMP folder, lists it and hands COM2 to DSZ, while the caller's
  // side runs lrzsz rx on the other end of the cable.
  testsupport::Node node;
  const std::string cd = node.drive('L');
  const std::string temp = node.drive('F');
  testsupport::make_dirs(cd + "/CDROM");
  testsupport::make_dirs(temp + "/TEMP2");
  // Not a multiple of 128: the last block is padded.
  const std::string data = random_bytes(5000, 7);
  write_file(cd + "/CDROM/DATA.BIN", data);
  node.graphics_flag('N');
  auto lines = testsupport::Node::default_lines();
  lines[10] = "Y";  // copy any format
  const std::string cfg = node.config(lines);

  TempDir wire, caller_side;
  testsupport::PtyPair ptys(wire.path());
  // The BBS left the line in cooked mode: it must be found so afterwards.
  termios before{};
  const int a = ::open(ptys.a().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(a, 0);
  ASSERT_EQ(::tcgetattr(a, &before), 0);
  before.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(::tcsetattr(a, TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(a, &before), 0);

  testsupport::Background rx({"rx", "-c", "DATA.BIN"}, ptys.b(), caller_side.path(),
                             caller_side / "rx.err");
  // What the node told the caller before the transfer reaches the
  // caller's side first, as it will once pinwex talks over the port.
  const std::string chatter =
      "\r\nOne moment please, processing your transfer request...\r\n\r\n"
      "DATA.BIN         Working...\b\b\b\b\b\b\b\b\b\bProcessed\r\n"
      "\r\n\r\nStart your transfer NOW!\r\nCTRL-X Aborts\r\n";
  ASSERT_EQ(::write(a, chatter.data(), chatter.size()), static_cast<ssize_t>(chatter.size()));
  const auto r = node.pinwex({cfg, "2", "L:\\CDROM\\DATA.BIN", "2", "38400", "O"},
                             {{"DOSCOM2", ptys.a()}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("PINWEX: XModem Mode\n"), std::string::npos) << r.out;
  ASSERT_EQ(rx.wait(120), 0) << read_file(caller_side / "rx.err");

  const std::string copy = read_file(temp + "/TEMP2/DATA.BIN");
  EXPECT_EQ(copy, data);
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
  ::close(a);
}

}  // namespace
