// Where the node's screen goes: PINWEX_SCREEN's values, the console route,
// telling two descriptors for one line, and opening the node's display
// on real ptys, sockets and files.
#include "platform/video/display.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host/terminal_identity.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using video::ConsoleRoute;
using video::ScreenTarget;
using Kind = video::ScreenTarget::Kind;

TEST(ScreenTarget, ValuesOfTheVariable) {
  struct Case {
    const char* value;
    Kind kind;
    std::string path;
  } cases[] = {
      {nullptr, Kind::controlling_terminal, ""},
      {"", Kind::controlling_terminal, ""},
      {"tty", Kind::controlling_terminal, ""},
      {"none", Kind::none, ""},
      {"/dev/pts/7", Kind::device, "/dev/pts/7"},
      // Only the exact words are words; anything else is a path.
      {"NONE", Kind::device, "NONE"},
      {"/dev/tty", Kind::device, "/dev/tty"},
  };
  for_each_row(cases, [&](const Case& c) {
    const ScreenTarget t = video::screen_target(c.value);
    const std::string shown = c.value ? c.value : "(unset)";
    EXPECT_EQ(t.kind, c.kind) << shown;
    EXPECT_EQ(t.path, c.path) << shown;
  });
}

TEST(ConsoleRoute, NeverToTheCallersLine) {
  struct Case {
    bool drawn, stdout_is_display, stdout_is_caller, stderr_is_caller;
    ConsoleRoute route;
  } cases[] = {
      // A DOS-style node: through the screen when it is standard output's.
      {true, true, false, false, ConsoleRoute::screen},
      {true, false, false, false, ConsoleRoute::standard_output},
      {false, false, false, false, ConsoleRoute::standard_output},
      // Standard output is the caller's line: the drawn screen, else
      // standard error, else nowhere.
      {true, false, true, false, ConsoleRoute::screen},
      {true, false, true, true, ConsoleRoute::screen},
      {false, false, true, false, ConsoleRoute::standard_error},
      {false, false, true, true, ConsoleRoute::nowhere},
      // Standard error being the line changes nothing while standard
      // output is elsewhere.
      {false, false, false, true, ConsoleRoute::standard_output},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(
        video::console_route(c.drawn, c.stdout_is_display, c.stdout_is_caller, c.stderr_is_caller),
        c.route)
        << "drawn " << c.drawn << ", stdout display " << c.stdout_is_display << ", stdout caller "
        << c.stdout_is_caller << ", stderr caller " << c.stderr_is_caller;
  });
}

TEST(SamePlace, TerminalsSocketsAndFiles) {
  testsupport::Pty a, b;
  const int a_again = ::open(a.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(a_again, 0);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const int sv_dup = ::dup(sv[0]);
  testsupport::TempDir dir;
  testsupport::write_file(dir / "f", "x");
  const int file = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  const int file_again = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);

  struct Case {
    const char* what;
    int x, y;
    bool same;
  } cases[] = {
      {"one pty opened twice", a.slave(), a_again, true},
      {"two ptys", a.slave(), b.slave(), false},
      {"a pty's two ends", a.slave(), a.master(), false},
      {"a socket and its duplicate", sv[0], sv_dup, true},
      {"a socket pair's two ends", sv[0], sv[1], false},
      {"one file opened twice", file, file_again, true},
      {"a file and a pty", file, a.slave(), false},
      {"a closed descriptor", a.slave(), 987, false},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(host::same_place(c.x, c.y), c.same) << c.what;
    EXPECT_EQ(host::same_place(c.y, c.x), c.same) << c.what << " (reversed)";
  });
  for (int fd : {a_again, sv[0], sv[1], sv_dup, file, file_again}) ::close(fd);
}

// The node's display on a device named by path: drawn there unless that
// device is the caller's line, headless when it cannot be a screen.
TEST(NodeDisplay, NamedDeviceAndCallersLine) {
  testsupport::Pty sysop, caller;
  winsize ws{};
  ws.ws_row = 43;
  ws.ws_col = 80;
  ASSERT_EQ(::ioctl(sysop.slave(), TIOCSWINSZ, &ws), 0);
  testsupport::TempDir dir;
  testsupport::write_file(dir / "file", "");
  const ScreenTarget on_sysop{Kind::device, sysop.slave_path()};

  struct Case {
    const char* what;
    ScreenTarget target;
    int caller_fd;
    bool drawn;
  } cases[] = {
      {"the sysop's terminal, caller elsewhere", on_sysop, caller.slave(), true},
      {"the sysop's terminal, no caller line", on_sysop, -1, true},
      {"the caller's own terminal named", ScreenTarget{Kind::device, caller.slave_path()},
       caller.slave(), false},
      {"none", ScreenTarget{Kind::none, ""}, caller.slave(), false},
      {"a path that is no terminal", ScreenTarget{Kind::device, dir / "file"}, -1, false},
      {"a path that does not exist", ScreenTarget{Kind::device, dir / "missing"}, -1, false},
  };
  for_each_row(cases, [&](const Case& c) {
    const video::Display d = video::open_node_display(c.target, c.caller_fd);
    EXPECT_EQ(d.fd >= 0, c.drawn) << c.what;
    if (d.fd >= 0) {
      EXPECT_EQ(d.rows, 43) << c.what;
      EXPECT_TRUE(host::same_place(d.fd, sysop.slave())) << c.what;
      EXPECT_EQ(::fcntl(d.fd, F_GETFL) & O_NONBLOCK, 0) << c.what << ": screen writes must wait";
      ::close(d.fd);
    }
  });
  // What the sysop's terminal shows is written to it, and arrives.
  const video::Display d = video::open_node_display(on_sysop, caller.slave());
  ASSERT_GE(d.fd, 0);
  video::FdSink(d.fd).write("screen", 6);
  EXPECT_EQ(sysop.read_bytes(6), "screen");
  ::close(d.fd);
}

}  // namespace
