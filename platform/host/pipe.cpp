/*
 * Owns both ends of a close-on-exec pipe and closes whichever is still open when it is destroyed
 * or moved over; a moved-from pipe holds -1 for both.
 */
#include "platform/host/pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host {

std::optional<Pipe> Pipe::make(Failure* why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    // `why` is optional; a null pointer gets nothing.
    if (why) *why = Failure::of_errno(Failure::Kind::open_failed, errno, "pipe");
    return std::nullopt;
  }
  return Pipe(fds[0], fds[1]);
}

Pipe::Pipe(Pipe&& other) noexcept
    : read_fd_(std::exchange(other.read_fd_, -1)), write_fd_(std::exchange(other.write_fd_, -1)) {}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
  if (this != &other) {
    // Closes our own ends first, so no descriptor leaks when another pipe is moved in.
    this->~Pipe();
    read_fd_ = std::exchange(other.read_fd_, -1);
    write_fd_ = std::exchange(other.write_fd_, -1);
  }
  return *this;
}

Pipe::~Pipe() {
  if (read_fd_ >= 0) ::close(read_fd_);
  close_write_end();
  read_fd_ = -1;
}

void Pipe::close_write_end() {
  if (write_fd_ >= 0) ::close(write_fd_);
  write_fd_ = -1;
}

long Pipe::read(char* bytes, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(read_fd_, bytes, n);
    // A read cut short by a signal is tried again.
    if (r >= 0 || errno != EINTR) return static_cast<long>(r);
  }
}

}  // namespace host
