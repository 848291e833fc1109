/*
 * Finds the terminal a screen is drawn on and what it can show. open_display and open_node_display
 * open the device, and describe_terminal then reads its rows, asks terminal_has_colours and sets
 * the console route from the descriptors that share the device. terminal_has_colours runs tput
 * colors through a pipe and falls back to the TERM name. Every refusal in open_node_display yields
 * headless_display, whose console route is worked out the same way with no screen drawn. FdSink
 * writes to an open descriptor.
 */
#include "platform/video/display.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/host/diagnostics.hpp"
#include "platform/host/process.hpp"
#include "platform/host/terminal_identity.hpp"

namespace video {

namespace {

// "tput colors" (-1 for a terminal type without colours), or nullopt when
// it cannot be run or says nothing useful.
std::optional<int> tput_colours() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  host::ProcessLaunch launch;
  launch.program = "tput";
  launch.arguments = {"tput", "colors"};
  launch.output_fd = out[1];
  launch.error_fd = host::null_fd;
  // Right after the start, the parent closes its copy of the write end. Because of that, the read
  // loop below ends at end of file when tput exits, rather than blocking on a descriptor the
  // parent itself holds open.
  host::Process tput = host::start_process(launch);
  ::close(out[1]);
  std::string text;
  if (tput.running()) {
    char buf[64];
    for (;;) {
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    // A failed exit discards whatever tput printed, so strtol finds no digits and the result is
    // nullopt.
    if (!tput.wait().ok()) text.clear();
  }
  ::close(out[0]);
  char* end = nullptr;
  // Only the leading number counts: "256\n" gives 256, "-1" gives -1, and text without leading
  // digits gives nullopt.
  const long n = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace

bool terminal_has_colours() {
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::string_view(term) == "dumb") return false;
  // A tput answer wins over the name, so -1 or anything below 8 means monochrome. TERM is matched
  // only when tput gives nothing; for example, "vt100-m" or any name containing "mono" counts as
  // monochrome.
  if (const auto colours = tput_colours()) return *colours >= 8;
  const std::string_view t(term);
  return t.find("mono") == std::string_view::npos && !t.ends_with("-m");
}

ScreenTarget screen_target(const char* value) {
  ScreenTarget t;
  const std::string_view v = value ? value : "";
  if (v.empty() || v == "tty") return t;
  if (v == "none") {
    t.kind = ScreenTarget::Kind::none;
    return t;
  }
  t.kind = ScreenTarget::Kind::device;
  t.path = std::string(v);
  return t;
}

ConsoleRoute console_route(bool drawn, bool stdout_is_display, bool stdout_is_caller,
                           bool stderr_is_caller) {
  if (stdout_is_caller) {
    if (drawn) return ConsoleRoute::screen;
    return stderr_is_caller ? ConsoleRoute::nowhere : ConsoleRoute::standard_error;
  }
  return drawn && stdout_is_display ? ConsoleRoute::screen : ConsoleRoute::standard_output;
}

namespace {

// Size, colours and console route of a terminal already open on d.fd.
void describe_terminal(Display& d, int caller_fd) {
  winsize ws{};
  // Rows change only when the size query succeeds with a non-zero row count; otherwise the default
  // 25 stays. Columns are not read.
  if (::ioctl(d.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) d.rows = ws.ws_row;
  d.monochrome = !terminal_has_colours();
  // Descriptor 1 must be a terminal as well as the same device to count as the display.
  d.stdout_is_display = ::isatty(1) == 1 && host::same_place(d.fd, 1);
  d.console =
      console_route(true, d.stdout_is_display, caller_fd >= 0 && host::same_place(caller_fd, 1),
                    caller_fd >= 0 && host::same_place(caller_fd, 2));
}

}  // namespace

Display headless_display(int caller_fd) {
  Display d;
  d.console = console_route(false, false, caller_fd >= 0 && host::same_place(caller_fd, 1),
                            caller_fd >= 0 && host::same_place(caller_fd, 2));
  return d;
}

Display open_display() {
  Display d;
  d.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (d.fd < 0) return d;
  // The caller descriptor is -1 here, so neither standard output nor standard error can be taken
  // for the caller's line.
  describe_terminal(d, -1);
  return d;
}

Display open_node_display(const ScreenTarget& target, int caller_fd) {
  if (target.kind == ScreenTarget::Kind::none) return headless_display(caller_fd);
  const bool named = target.kind == ScreenTarget::Kind::device;
  const std::string path = named ? target.path : "/dev/tty";
  // The screen is only written: a terminal that lets the node write but
  // not read (a sysop's, mode 620) will do.
  const int fd =
      ::open(path.c_str(), (named ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // Only a failure on a sysop-named device is reported; failing to open /dev/tty falls back to
  // headless without a diagnostic.
  if (fd < 0) {
    if (named) {
      host::diagnose("opening the status screen's terminal",
                     host::Failure::of_errno(host::Failure::Kind::open_failed, errno, path));
    }
    return headless_display(caller_fd);
  }
  if (named && ::isatty(fd) != 1) {
    host::diagnose("opening the status screen's terminal",
                   host::Failure::of_errno(host::Failure::Kind::refused, ENOTTY, path));
    ::close(fd);
    return headless_display(caller_fd);
  }
  // The caller's line is no screen: the caller gets only its own bytes.
  if (caller_fd >= 0 && host::same_place(fd, caller_fd)) {
    ::close(fd);
    return headless_display(caller_fd);
  }
  // Opened without waiting for a modem's carrier; writes then wait for a
  // slow terminal, as on the controlling terminal.
  const int flags = ::fcntl(fd, F_GETFL);
  // If F_GETFL fails, the descriptor stays non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Display d;
  d.fd = fd;
  describe_terminal(d, caller_fd);
  return d;
}

void FdSink::write(const char* data, std::size_t size) {
  // broken_ is sticky: after one failed or zero-length write, this call and every later call
  // return at once and drop their data. A partial write advances data and size and loops, and
  // EINTR retries the same bytes.
  while (size > 0 && !broken_) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken_ = true;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace video
