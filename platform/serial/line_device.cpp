#include "platform/serial/line_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/host/exit_hooks.hpp"
#include "platform/serial/com_port.hpp"

namespace serial {

namespace {

// What open found on a line, kept where a signal handler can reach it.
struct SavedLine {
  std::atomic<bool> armed{false};
  int fd = -1;
  bool has_termios = false;
  termios settings{};
  bool has_modem = false;
  int modem = 0;
  bool has_flags = false;
  int flags = 0;
};

constexpr int max_saved_lines = 8;
SavedLine saved_lines[max_saved_lines];

// tcsetattr and tcflush on our own controlling terminal from a background
// process group would stop the program with SIGTTOU; blocked, the call
// simply goes through.
class SigttouBlocked {
 public:
  SigttouBlocked() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
  }
  ~SigttouBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Async-signal-safe: only tcsetattr, ioctl and fcntl.
void put_back(const SavedLine& s) {
  SigttouBlocked quiet;
  if (s.has_termios) ::tcsetattr(s.fd, TCSANOW, &s.settings);
  if (s.has_modem) {
    const int raise = s.modem & (TIOCM_DTR | TIOCM_RTS);
    const int lower = ~s.modem & (TIOCM_DTR | TIOCM_RTS);
    if (raise) ::ioctl(s.fd, TIOCMBIS, &raise);
    if (lower) ::ioctl(s.fd, TIOCMBIC, &lower);
  }
  if (s.has_flags) ::fcntl(s.fd, F_SETFL, s.flags);
}

void restore_all_lines() {
  for (auto& s : saved_lines) {
    if (s.armed.exchange(false)) put_back(s);
  }
}

int take_slot() {
  static const bool registered = [] {
    host::on_exit_restore(restore_all_lines);
    return true;
  }();
  (void)registered;
  for (int i = 0; i < max_saved_lines; ++i) {
    if (saved_lines[i].fd < 0) return i;
  }
  return -1;
}

// Raw output and raw input; what the line is (speed, parity, data and
// stop bits) and its flow control and modem handling stay as found.
termios raw_from(const termios& found) {
  termios t = found;
  t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

std::optional<LineName> parse_line_name(std::string_view text) {
  LineName name;
  if (text.substr(0, 3) != "fd:") {
    name.path = std::string(text);
    return name;
  }
  std::string_view digits = text.substr(3);
  if (const std::size_t comma = digits.find(','); comma != std::string_view::npos) {
    if (digits.substr(comma + 1) != "telnet") return std::nullopt;
    name.telnet = true;
    digits = digits.substr(0, comma);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), name.fd);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return name;
}

std::string line_name_for_port(int n) {
  const std::string var = "DOSCOM" + std::to_string(n);
  const char* value = std::getenv(var.c_str());
  if (value && *value) return value;
  return "/dev/ttyS" + std::to_string(n - 1);
}

std::optional<std::string> line_name_for(unsigned base) {
  const std::optional<int> n = port_for_base(base);
  if (!n) return std::nullopt;
  return line_name_for_port(*n);
}

bool is_pseudo_terminal(const LineName& name) {
  struct stat st {};
  if (name.fd >= 0) {
    // A master has a number, a slave has none.
    int number = 0;
    if (::ioctl(name.fd, TIOCGPTN, &number) == 0) return true;
    if (::fstat(name.fd, &st) != 0) return false;
  } else if (::stat(name.path.c_str(), &st) != 0) {
    return false;
  }
  // Unix98 pty slaves (/dev/pts/N) have majors 136 to 143.
  return S_ISCHR(st.st_mode) && ::major(st.st_rdev) >= 136 && ::major(st.st_rdev) <= 143;
}

host::Failure LineDevice::open(const LineName& name, Use use) {
  const std::string subject = name.fd >= 0 ? "fd:" + std::to_string(name.fd) : name.path;
  if (name.fd >= 0) {
    if (::fcntl(name.fd, F_GETFL) < 0) {
      return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, subject);
    }
    fd_ = name.fd;
    owned_ = false;
  } else {
    fd_ = ::open(name.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, subject);
    owned_ = true;
  }
  struct stat st {};
  socket_ = ::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);

  slot_ = take_slot();
  if (slot_ < 0) {
    // Without a place the signal restorer can see, the line could be left
    // changed by a SIGTERM: refuse rather than risk it.
    if (owned_) ::close(fd_);
    fd_ = -1;
    return host::Failure::of_errno(host::Failure::Kind::refused, EMFILE, subject);
  }
  SavedLine& saved = saved_lines[slot_];
  saved.fd = fd_;
  saved.has_flags = false;
  // A socket or a file has no terminal settings: it just takes raw bytes.
  saved.has_termios = ::tcgetattr(fd_, &saved.settings) == 0;
  saved.has_modem = saved.has_termios && ::ioctl(fd_, TIOCMGET, &saved.modem) == 0;
  if (!owned_) {
    // The descriptor's flags are shared with the BBS that handed it down.
    saved.flags = ::fcntl(fd_, F_GETFL);
    saved.has_flags = saved.flags >= 0;
  }
  saved.armed.store(true);

  if (use != Use::hand_over) {
    if (saved.has_flags) ::fcntl(fd_, F_SETFL, saved.flags | O_NONBLOCK);
  } else {
    // Opened non-blocking so that a line without carrier cannot hold the
    // open; the program it is handed to reads and writes blocking.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (saved.has_termios) {
    termios raw = raw_from(saved.settings);
    if (use == Use::relay) raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    SigttouBlocked quiet;
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
      const int error = errno;
      close(false);
      return host::Failure::of_errno(host::Failure::Kind::write_failed, error, subject);
    }
  }
  if (saved.has_modem) {
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &lines);
  }
  return {};
}

ssize_t LineDevice::send(const char* bytes, std::size_t n) const {
  if (socket_) return ::send(fd_, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  return ::write(fd_, bytes, n);
}

ssize_t LineDevice::receive(char* bytes, std::size_t n) const {
  return ::read(fd_, bytes, n);
}

bool LineDevice::hung_up() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

std::optional<long> LineDevice::speed_bps() const {
  termios t{};
  if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return std::nullopt;
  static constexpr struct {
    speed_t code;
    long bps;
  } speeds[] = {{B300, 300},      {B600, 600},       {B1200, 1200},     {B2400, 2400},
                {B4800, 4800},    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                {B57600, 57600},  {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
                {B921600, 921600}};
  const speed_t code = ::cfgetospeed(&t);
  for (const auto& s : speeds) {
    if (s.code == code) return s.bps;
  }
  return std::nullopt;
}

void LineDevice::close(bool stalled) {
  if (fd_ < 0) return;
  if (stalled && owned_) {
    SigttouBlocked quiet;
    ::tcflush(fd_, TCOFLUSH);
  }
  if (slot_ >= 0) {
    SavedLine& saved = saved_lines[slot_];
    // The signal restorer may have put the line back already.
    if (saved.armed.exchange(false)) put_back(saved);
    saved.fd = -1;
    slot_ = -1;
  }
  if (owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

}  // namespace serial
