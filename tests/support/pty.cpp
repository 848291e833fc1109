/*
 * Pseudo-terminals and readers for tests. Pty opens a master and its slave, both close-on-exec and
 * neither made a controlling terminal, and keeps its own slave descriptor. Reads go through
 * read_until on the master, settings through tcgetattr and tcsetattr on the slave. `drain` and
 * `drain_socket` write a marker on one side and read up to it on the other, so what precedes the
 * marker is everything written so far. `termios_difference` lists only fields that differ.
 */
#include "tests/support/pty.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "tests/support/read_until.hpp"

namespace testsupport {

namespace {

constexpr char marker[] = "\x01<end-of-test-stream>\x02";

std::string up_to_marker(int read_fd, int write_fd) {
  // The marker is written without its terminating NUL; a short write throws.
  if (::write(write_fd, marker, sizeof marker - 1) != static_cast<ssize_t>(sizeof marker - 1)) {
    throw std::runtime_error("cannot write the drain marker");
  }
  // Anything read past the marker in the same read is cut off by the resize below.
  std::string got = read_until(read_fd, marker, std::chrono::seconds(30));
  const std::size_t at = got.find(marker);
  if (at == std::string::npos) throw std::runtime_error("drain marker never arrived");
  got.resize(at);
  return got;
}

}  // namespace

Pty::Pty() {
  // O_NOCTTY keeps the test process from taking the pty as its controlling terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pty");
  }
  char name[128];
  // The reentrant ptsname_r writes into a local buffer; a name longer than 128 bytes fails here.
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no ptsname");
  slave_path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open " + slave_path_);
}

Pty::~Pty() {
  if (slave_ >= 0) ::close(slave_);
  close_master();
}

void Pty::close_master() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

termios Pty::settings() const {
  termios t{};
  if (::tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr failed");
  return t;
}

void Pty::set_settings(const termios& t) {
  if (::tcsetattr(slave_, TCSANOW, &t) != 0) throw std::runtime_error("tcsetattr failed");
}

void Pty::set_distinct_settings() {
  termios t = settings();
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  t.c_cflag |= CSTOPB;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_iflag |= ICRNL | IXON;
  t.c_cc[VMIN] = 4;
  t.c_cc[VTIME] = 7;
  set_settings(t);
}

std::string Pty::read_until(const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds timeout) {
  return testsupport::read_until(master_, done, timeout);
}

std::string Pty::read_bytes(std::size_t n, std::chrono::milliseconds timeout) {
  return testsupport::read_until(
      master_, [n](const std::string& s) { return s.size() >= n; }, timeout);
}

std::string Pty::drain() {
  return up_to_marker(master_, slave_);
}

std::string drain_socket(int read_fd, int peer_fd) {
  return up_to_marker(read_fd, peer_fd);
}

std::string termios_difference(const termios& a, const termios& b) {
  std::ostringstream out;
  auto field = [&](const char* name, unsigned long x, unsigned long y) {
    // Flags and speeds print in octal, then the stream returns to decimal for the lines that
    // follow.
    if (x != y) out << name << ": " << std::oct << x << " -> " << y << std::dec << "\n";
  };
  field("c_iflag", a.c_iflag, b.c_iflag);
  field("c_oflag", a.c_oflag, b.c_oflag);
  field("c_cflag", a.c_cflag, b.c_cflag);
  field("c_lflag", a.c_lflag, b.c_lflag);
  field("ispeed", cfgetispeed(&a), cfgetispeed(&b));
  field("ospeed", cfgetospeed(&a), cfgetospeed(&b));
  // Each of the NCCS control characters is compared, printed as numbers.
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) {
      out << "c_cc[" << i << "]: " << int(a.c_cc[i]) << " -> " << int(b.c_cc[i]) << "\n";
    }
  }
  return out.str();
}

}  // namespace testsupport
