#include "tests/support/read_until.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

namespace {

// One wait of at most `wait_ms` for `fd`, and one read appended to `got`.
// False once nothing more will come in that time: the wait ran out, the
// writers are gone, or the read failed.
bool read_once(int fd, int wait_ms, std::string& got) {
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, wait_ms);
  if (r < 0) return errno == EINTR;
  if (r == 0) return false;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    got.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EAGAIN || errno == EINTR);
}

}  // namespace

std::string read_until(int fd, const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got;
  while (!done(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_once(fd, static_cast<int>(left.count()), got)) break;
  }
  return got;
}

std::string read_until(int fd, const std::string& text, std::chrono::milliseconds timeout) {
  return read_until(
      fd, [&text](const std::string& got) { return got.find(text) != std::string::npos; }, timeout);
}

std::string read_to_end(int fd, std::chrono::milliseconds timeout) {
  return read_until(
      fd, [](const std::string&) { return false; }, timeout);
}

std::string read_queued(int fd) {
  std::string got;
  while (read_once(fd, 0, got)) {
  }
  return got;
}

std::string read_path_until(const std::string& path, const std::string& text,
                            std::chrono::milliseconds timeout) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string got = read_until(fd, text, timeout);
  ::close(fd);
  return got;
}

}  // namespace testsupport
