#include "platform/video/display.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/dos/process.hpp"

namespace video {

namespace {

// "tput colors" (-1 for a terminal type without colours), or nullopt when
// it cannot be run or says nothing useful.
std::optional<int> tput_colours() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  dos::ProcessSpec spec;
  spec.program = "tput";
  spec.arguments = {"tput", "colors"};
  spec.output_fd = out[1];
  spec.error_fd = dos::null_fd;
  dos::Process tput = dos::start_process(spec);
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
    if (!tput.wait().ok()) text.clear();
  }
  ::close(out[0]);
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  return static_cast<int>(n);
}

// Device number of the controlling terminal (field 7 of /proc/self/stat),
// or nullopt when /proc cannot tell.
std::optional<dev_t> controlling_terminal() {
  const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  // The command name may hold blanks and parentheses: fields start after
  // the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return std::nullopt;
  long long field = 0;
  char state = 0;
  long long ppid = 0, pgrp = 0, session = 0;
  if (std::sscanf(p + 1, " %c %lld %lld %lld %lld", &state, &ppid, &pgrp, &session, &field) != 5) {
    return std::nullopt;
  }
  const auto nr = static_cast<unsigned long long>(field);
  const unsigned major_nr = static_cast<unsigned>((nr >> 8) & 0xfff);
  const unsigned minor_nr = static_cast<unsigned>((nr & 0xff) | ((nr >> 12) & 0xfff00));
  return makedev(major_nr, minor_nr);
}

}  // namespace

bool terminal_has_colours() {
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::string_view(term) == "dumb") return false;
  if (const auto colours = tput_colours()) return *colours >= 8;
  const std::string_view t(term);
  return t.find("mono") == std::string_view::npos && !t.ends_with("-m");
}

Display open_display() {
  Display d;
  d.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (d.fd < 0) return d;
  winsize ws{};
  if (::ioctl(d.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) d.rows = ws.ws_row;
  d.monochrome = !terminal_has_colours();
  struct stat out {};
  if (::fstat(1, &out) == 0 && S_ISCHR(out.st_mode) && ::isatty(1) == 1) {
    // /dev/tty itself is a device of its own (5,0); the terminal behind it
    // is the process's controlling terminal, which /proc names by number.
    const auto ctty = controlling_terminal();
    d.stdout_is_display = ctty ? *ctty == out.st_rdev : true;
  }
  return d;
}

void FdSink::write(const char* data, std::size_t size) {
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
