// The serial kit against real ptys and sockets.
#include "platform/serial/async.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/serial/line_device.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/read_until.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::eventually;
using testsupport::for_each_row;
using namespace std::chrono_literals;
using testsupport::Pty;
using testsupport::ScopedEnv;
using testsupport::termios_difference;

struct OpenPort {
  serial::ASYNC a;
  int status = -1;
  explicit OpenPort(unsigned base = serial::com1_base, std::size_t tx = 2048) {
    EXPECT_EQ(serial::AllocRingBuffer(&a, 4096, tx, 1), 1);
    status = serial::async_open(&a, base, 0x10, 0x0C, "");
  }
  int send(const std::string& s) {
    return serial::async_txblk(&a, s.data(), static_cast<int>(s.size()));
  }
};

TEST(LineName, FdFormAndPaths) {
  struct Case {
    const char* text;
    bool valid;
    int fd;
    const char* path;
    bool telnet = false;
  } cases[] = {
      {"/dev/ttyS1", true, -1, "/dev/ttyS1"},
      {"fd:0", true, 0, ""},
      {"fd:17", true, 17, ""},
      {"fd:", false, -1, ""},
      {"fd:x", false, -1, ""},
      {"fd:-3", false, -1, ""},
      {"fd:3 ", false, -1, ""},
      {"fd:99999999999999", false, -1, ""},
      {"FD:3", true, -1, "FD:3"},  // only the lower-case form names a descriptor
      {"fd:5,telnet", true, 5, "", true},
      {"fd:5,raw", false, -1, ""},
      {"fd:5,", false, -1, ""},
      {"fd:,telnet", false, -1, ""},
      {"fd:5,TELNET", false, -1, ""},
  };
  for_each_row(cases, [&](const Case& c) {
    const auto name = serial::parse_line_name(c.text);
    ASSERT_EQ(name.has_value(), c.valid) << c.text;
    if (!name) return;
    EXPECT_EQ(name->fd, c.fd) << c.text;
    EXPECT_EQ(name->path, c.path) << c.text;
    EXPECT_EQ(name->telnet, c.telnet) << c.text;
  });
}

TEST(AsyncOpen, StatusOfEachFailure) {
  Pty pty;
  const termios before = pty.settings();
  struct Case {
    const char* what;
    const char* doscom1;  // "PTY": the test's pty
    unsigned base;
    const char* params;
    bool rings;
    int status;
    // The cause kept in the record: its kind, part of its subject, errno.
    host::Failure::Kind kind;
    const char* subject;
    int error;
  } cases[] = {
      {"no rings", "PTY", serial::com1_base, "", false, serial::open_no_rings,
       host::Failure::Kind::refused, "ring", 0},
      {"COM3 base", "PTY", 0x3E8, "", true, serial::open_no_such_port, host::Failure::Kind::refused,
       "0x3E8", 0},
      {"fd: without a number", "fd:x", serial::com1_base, "", true, serial::open_bad_name,
       host::Failure::Kind::refused, "fd:x", 0},
      {"no such device", "/nonexistent/ttyS9", serial::com1_base, "", true, serial::open_no_device,
       host::Failure::Kind::open_failed, "/nonexistent/ttyS9", ENOENT},
      {"descriptor not open", "fd:987", serial::com1_base, "", true, serial::open_no_device,
       host::Failure::Kind::open_failed, "fd:987", EBADF},
      {"line parameters given", "PTY", serial::com1_base, "9600,N,8,1", true,
       serial::open_bad_params, host::Failure::Kind::refused, "9600,N,8,1", 0},
      {"a pty", "PTY", serial::com1_base, "", true, serial::open_ok, host::Failure::Kind::none, "",
       0},
  };
  for_each_row(cases, [&](const Case& c) {
    ScopedEnv env("DOSCOM1", std::string(c.doscom1) == "PTY" ? pty.slave_path() : c.doscom1);
    serial::ASYNC a;
    if (c.rings) {
      ASSERT_EQ(serial::AllocRingBuffer(&a, 4096, 2048, 1), 1);
    }
    EXPECT_EQ(serial::async_open(&a, c.base, 0x10, 0x0C, c.params), c.status) << c.what;
    EXPECT_EQ(a.open, c.status == serial::open_ok) << c.what;
    EXPECT_EQ(a.failure.kind, c.kind) << c.what << ": " << a.failure.describe();
    EXPECT_NE(a.failure.subject.find(c.subject), std::string::npos)
        << c.what << ": " << a.failure.subject;
    EXPECT_EQ(a.failure.error, c.error) << c.what;
    if (c.status != serial::open_ok) {
      const std::string block = "x";
      EXPECT_EQ(serial::async_txblk(&a, block.data(), 1), -1) << c.what;
      serial::async_close(&a);  // does nothing on a record that is not open
    } else {
      // A second open of an open record leaves it as it is.
      EXPECT_EQ(serial::async_open(&a, serial::com2_base, 0x08, 0x0B, ""),
                serial::open_already_open);
      EXPECT_EQ(a.base, serial::com1_base);
      EXPECT_EQ(serial::AllocRingBuffer(&a, 1, 1, 1), 0) << "rings swapped under an open line";
      serial::async_close(&a);
      EXPECT_FALSE(a.open);
    }
    EXPECT_EQ(termios_difference(before, pty.settings()), "") << c.what;
  });
  EXPECT_EQ(pty.drain(), "");
}

// The line while open: raw output and no echo, but speed and stop bits as
// found; afterwards every field as found, whether closed or destroyed.
TEST(AsyncOpen, SettingsRawWhileOpenAndPutBackOnCloseOrDestruction) {
  for (const bool by_destructor : {false, true}) {
    Pty pty;
    pty.set_distinct_settings();
    const termios before = pty.settings();
    ScopedEnv env("DOSCOM2", pty.slave_path());
    {
      OpenPort port(serial::com2_base);
      ASSERT_EQ(port.status, serial::open_ok);
      const termios during = pty.settings();
      EXPECT_EQ(during.c_oflag & OPOST, 0u);
      EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
      EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
      EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB),
                before.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB));
      EXPECT_EQ(during.c_iflag & (IXON | IXOFF), before.c_iflag & (IXON | IXOFF));

      // Raw: "\n" is not turned into "\r\n" by the driver.
      ASSERT_GE(port.send("a\nb\r\n"), 0);
      EXPECT_EQ(pty.read_bytes(5), "a\nb\r\n");

      // What the caller types is taken and dropped: never echoed back,
      // and the line keeps taking it long after its buffers would be full.
      std::string typing(64 * 1024, 'k');
      std::size_t sent = 0;
      ASSERT_TRUE(eventually(
          [&] {
            const ssize_t n = ::write(pty.master(), typing.data() + sent, typing.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            return sent == typing.size();
          },
          30s));
      if (!by_destructor) serial::async_close(&port.a);
    }
    EXPECT_EQ(termios_difference(before, pty.settings()), "") << "by destructor " << by_destructor;
    EXPECT_EQ(pty.drain(), "") << "echo reached the caller";
  }
}

// Ptys have no modem lines: TIOCMGET is refused, and the kit must then
// neither fail nor touch them. (On a real UART the saved DTR and RTS are
// put back with TIOCMBIS/TIOCMBIC; no test device here has them.)
TEST(AsyncOpen, PtyWithoutModemLinesStillOpens) {
  Pty pty;
  int bits = 0;
  EXPECT_NE(::ioctl(pty.slave(), TIOCMGET, &bits), 0) << "this pty has modem lines after all";
  ScopedEnv env("DOSCOM1", pty.slave_path());
  OpenPort port;
  ASSERT_EQ(port.status, serial::open_ok);
  ASSERT_GE(port.send("ok"), 0);
  EXPECT_EQ(pty.read_bytes(2), "ok");
}

// A line that takes nothing (nobody reads, output held as by XOFF): the
// ring fills, a block too long for what is left is dropped whole, a
// shorter one still goes, and once the line moves the caller receives
// exactly the blocks that were accepted, in order.
TEST(AsyncTxblk, FullRingDropsWholeBlockAndShorterOnesStillGo) {
  Pty pty;
  ScopedEnv env("DOSCOM1", pty.slave_path());
  ASSERT_EQ(::tcflow(pty.slave(), TCOOFF), 0);
  OpenPort port;
  ASSERT_EQ(port.status, serial::open_ok);

  const std::string a(2000, 'A'), b(100, 'B'), c(48, 'C'), d(1, 'D');
  EXPECT_EQ(port.send(a), 48);
  EXPECT_EQ(port.send(b), -1);
  EXPECT_EQ(port.send(c), 0);
  EXPECT_EQ(port.send(d), -1);
  EXPECT_EQ(port.send(""), 0);

  ASSERT_EQ(::tcflow(pty.slave(), TCOON), 0);
  const std::string got = pty.read_bytes(a.size() + c.size());
  EXPECT_EQ(got, a + c);
  // With the ring emptied, a block of the whole ring's size fits again.
  ASSERT_TRUE(eventually([&] { return port.send(std::string(2048, 'E')) == 0; }, 30s));
  EXPECT_EQ(pty.read_bytes(2048), std::string(2048, 'E'));

  // Closing waits for nothing: what the line cannot take is dropped...
  ASSERT_EQ(::tcflow(pty.slave(), TCOOFF), 0);
  // (The sender may not have counted the last E's as gone yet.)
  ASSERT_TRUE(eventually([&] { return port.send("dropped at the close") >= 0; }, 30s));
  serial::async_close(&port.a);
  ASSERT_EQ(::tcflow(pty.slave(), TCOON), 0);
  EXPECT_EQ(pty.drain(), "");
  // ...and what it takes at once still goes, however soon the close.
  ASSERT_EQ(serial::async_open(&port.a, serial::com1_base, 0x10, 0x0C, ""), serial::open_ok);
  ASSERT_GE(port.send("sent just before the close"), 0);
  serial::async_close(&port.a);
  EXPECT_EQ(pty.drain(), "sent just before the close");
}

// Blocks of every size through the ring while the caller reads: the
// stream arrives whole and in order across many wraps of the ring.
TEST(AsyncTxblk, StreamArrivesInOrderAcrossWraps) {
  Pty pty;
  ScopedEnv env("DOSCOM1", pty.slave_path());
  OpenPort port;
  ASSERT_EQ(port.status, serial::open_ok);
  std::string sent;
  for (std::size_t i = 0; sent.size() < 300000; ++i) {
    std::string block(1 + (i * 37) % 700, '\0');
    for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>('!' + (i + j) % 90);
    sent += block;
  }
  std::string got;
  std::thread caller([&] { got = pty.read_bytes(sent.size()); });
  std::size_t at = 0;
  for (std::size_t i = 0; at < sent.size(); ++i) {
    const std::size_t n = 1 + (i * 37) % 700;
    const std::string block = sent.substr(at, n);
    // A refused block is offered again until the ring has room for it.
    while (port.send(block) < 0) std::this_thread::yield();
    at += block.size();
  }
  caller.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "stream reordered or corrupted";
}

// The caller hangs up mid-stream: later blocks are refused and no call
// ever blocks. (A hung-up pty refuses tcgetattr, so its settings cannot
// be compared afterwards.)
TEST(AsyncTxblk, HangUpDropsLaterBlocksWithoutStalling) {
  Pty pty;
  pty.set_distinct_settings();
  ScopedEnv env("DOSCOM1", pty.slave_path());
  OpenPort port;
  ASSERT_EQ(port.status, serial::open_ok);
  ASSERT_GE(port.send("hello"), 0);
  EXPECT_EQ(pty.read_bytes(5), "hello");
  pty.close_master();
  EXPECT_TRUE(eventually([&] { return port.send("line after hang-up\r\n") == -1; }, 30s));
  for (int i = 0; i < 1000; ++i) port.send(std::string(100, 'x'));
  const auto t0 = std::chrono::steady_clock::now();
  serial::async_close(&port.a);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_FALSE(port.a.open);
}

// An inherited descriptor: a socket takes raw bytes (it has no terminal
// settings), a peer that goes away is an error value and never a SIGPIPE
// (this test program does not ignore SIGPIPE), and the descriptor stays
// open with its flags as found.
TEST(AsyncFd, SocketRawBytesPeerGoneAndDescriptorKept) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const int flags_before = ::fcntl(sv[1], F_GETFL);
  ScopedEnv env("DOSCOM2", "fd:" + std::to_string(sv[1]));
  OpenPort port(serial::com2_base);
  ASSERT_EQ(port.status, serial::open_ok);
  ASSERT_GE(port.send("\x1b[31mraw\r\n"), 0);
  EXPECT_EQ(testsupport::read_until(sv[0], "\x1b[31mraw\r\n", 30s), "\x1b[31mraw\r\n");

  ::close(sv[0]);
  EXPECT_TRUE(eventually([&] { return port.send(std::string(500, 'z')) == -1; }, 30s));
  serial::async_close(&port.a);
  EXPECT_EQ(::fcntl(sv[1], F_GETFL), flags_before) << "descriptor flags not put back";
  EXPECT_EQ(::fcntl(sv[1], F_GETFD), FD_CLOEXEC) << "inherited descriptor closed or changed";
  ::close(sv[1]);
}

TEST(AsyncFd, InheritedPtyKeepsItsFlagsAndSettings) {
  Pty pty;
  pty.set_distinct_settings();
  const termios before = pty.settings();
  const int flags_before = ::fcntl(pty.slave(), F_GETFL);
  ASSERT_EQ(flags_before & O_NONBLOCK, 0);
  ScopedEnv env("DOSCOM1", "fd:" + std::to_string(pty.slave()));
  {
    OpenPort port;
    ASSERT_EQ(port.status, serial::open_ok);
    ASSERT_GE(port.send("via fd\r\n"), 0);
    EXPECT_EQ(pty.read_bytes(8), "via fd\r\n");
  }
  EXPECT_EQ(::fcntl(pty.slave(), F_GETFL), flags_before);
  EXPECT_EQ(termios_difference(before, pty.settings()), "");
  EXPECT_EQ(pty.drain(), "");  // the slave descriptor still works
}

}  // namespace
