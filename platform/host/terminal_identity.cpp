#include "platform/host/terminal_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace host {

namespace {

// /dev/tty is a device of its own (5,0) whatever terminal it leads to.
constexpr unsigned tty_major = 5;
constexpr unsigned tty_minor = 0;

// The terminal a character device stands for; nothing for /dev/tty when
// the controlling terminal cannot be learned.
std::optional<dev_t> terminal_number(const struct stat& st) {
  if (major(st.st_rdev) == tty_major && minor(st.st_rdev) == tty_minor) {
    return controlling_terminal();
  }
  return st.st_rdev;
}

}  // namespace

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
  if (field == 0) return std::nullopt;  // no controlling terminal
  const auto nr = static_cast<unsigned long long>(field);
  const unsigned major_nr = static_cast<unsigned>((nr >> 8) & 0xfff);
  const unsigned minor_nr = static_cast<unsigned>((nr & 0xff) | ((nr >> 12) & 0xfff00));
  return makedev(major_nr, minor_nr);
}

bool same_place(int fd_a, int fd_b) {
  struct stat a {};
  struct stat b {};
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  const bool device_a = S_ISCHR(a.st_mode);
  if (device_a != S_ISCHR(b.st_mode)) return false;
  if (!device_a) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  const auto number_a = terminal_number(a);
  const auto number_b = terminal_number(b);
  if (number_a && number_b) return *number_a == *number_b;
  if (!number_a && !number_b) return true;  // both are /dev/tty
  // One is /dev/tty and /proc cannot name the terminal behind it: the other
  // is that terminal when it belongs to this process's session.
  const int other = number_a ? fd_a : fd_b;
  return ::isatty(other) == 1 && ::tcgetsid(other) == ::getsid(0);
}

}  // namespace host
