#include "platform/serial/line_link.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace serial {

namespace {

// Bytes read at once, and the most kept waiting on either side: enough
// for a socket pair's speed, small enough that a stalled side stops the
// reading of the other.
constexpr std::size_t chunk = 64 * 1024;
constexpr std::size_t most_waiting = 4 * chunk;

bool transient(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

Relay relay_for(const LineName& name) {
  if (name.telnet) return Relay::telnet;
  return is_pseudo_terminal(name) ? Relay::plain : Relay::none;
}

LineLink::~LineLink() {
  if (own_end_ >= 0) ::close(own_end_);
  if (program_end_ >= 0) ::close(program_end_);
}

host::Failure LineLink::open(LineDevice& line, Relay relay) {
  line_ = &line;
  telnet_ = relay == Relay::telnet;
  if (relay == Relay::none) return {};
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return host::Failure::of_errno(host::Failure::Kind::spawn_failed, errno, "relay socket pair");
  }
  own_end_ = pair[0];
  program_end_ = pair[1];
  ::fcntl(own_end_, F_SETFL, ::fcntl(own_end_, F_GETFL) | O_NONBLOCK);
  return {};
}

void LineLink::program_started() {
  if (program_end_ >= 0) ::close(program_end_);
  program_end_ = -1;
}

void LineLink::lose_line() {
  line_lost_ = true;
  to_line_.clear();
}

// The caller's bytes, decoded, for the program.
bool LineLink::pump_line_in() {
  if (line_lost_ || to_program_.size() >= most_waiting) return false;
  char buf[chunk];
  const ssize_t n = line_->receive(buf, sizeof buf);
  if (n > 0) {
    received_ += static_cast<std::uint64_t>(n);
    const std::string_view got(buf, static_cast<std::size_t>(n));
    if (telnet_) {
      decoder_.decode(got, to_program_);
    } else {
      to_program_.append(got);
    }
    return true;
  }
  if (n == 0 || !transient(errno)) lose_line();
  return false;
}

bool LineLink::pump_line_out() {
  if (line_lost_ || to_line_.empty()) return false;
  const ssize_t n = line_->send(to_line_.data(), to_line_.size());
  if (n > 0) {
    sent_ += static_cast<std::uint64_t>(n);
    to_line_.erase(0, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && !transient(errno)) lose_line();
  return false;
}

// What the program wrote, encoded, for the line.
bool LineLink::pump_program_in() {
  if (program_eof_ || to_line_.size() >= most_waiting) return false;
  char buf[chunk];
  const ssize_t n = ::recv(own_end_, buf, sizeof buf, MSG_DONTWAIT);
  if (n > 0) {
    // Once the line is gone there is nobody to write to: dropped.
    const std::string_view got(buf, static_cast<std::size_t>(n));
    if (!line_lost_ && telnet_) telnet_encode(got, to_line_);
    if (!line_lost_ && !telnet_) to_line_.append(got);
    return true;
  }
  if (n == 0 || !transient(errno)) program_eof_ = true;
  return false;
}

bool LineLink::pump_program_out() {
  bool moved = false;
  if (!to_program_.empty()) {
    const ssize_t n =
        ::send(own_end_, to_program_.data(), to_program_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      to_program_.erase(0, static_cast<std::size_t>(n));
      moved = true;
    } else if (n < 0 && !transient(errno)) {
      to_program_.clear();  // the program is gone
    }
  }
  // The caller's last bytes are with the program: now it may see the end.
  if (line_lost_ && to_program_.empty()) ::shutdown(own_end_, SHUT_WR);
  return moved;
}

bool LineLink::wait(int timeout_ms, std::span<const int> watch, std::span<bool> ready) {
  std::vector<pollfd> fds;
  fds.reserve(watch.size() + 2);
  for (int fd : watch) fds.push_back({fd, POLLIN, 0});
  const std::size_t relay_at = fds.size();
  if (own_end_ >= 0) {
    pollfd line{line_lost_ ? -1 : line_->fd(), 0, 0};
    if (to_program_.size() < most_waiting) line.events |= POLLIN;
    if (!to_line_.empty()) line.events |= POLLOUT;
    pollfd own{own_end_, 0, 0};
    if (!program_eof_ && to_line_.size() < most_waiting) own.events |= POLLIN;
    if (!to_program_.empty()) own.events |= POLLOUT;
    fds.push_back(line);
    fds.push_back(own);
  }
  for (bool& r : ready) r = false;
  if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return false;
  for (std::size_t i = 0; i < watch.size() && i < ready.size(); ++i) {
    ready[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
  if (own_end_ < 0) return false;
  bool moved = false;
  const short line = fds[relay_at].revents;
  const short own = fds[relay_at + 1].revents;
  if (line & (POLLIN | POLLHUP | POLLERR)) moved |= pump_line_in();
  if (own & (POLLIN | POLLHUP | POLLERR)) moved |= pump_program_in();
  // Whatever was just read is offered at once: the other side is
  // usually ready, and a poll round less is a copy sooner.
  moved |= pump_line_out();
  moved |= pump_program_out();
  return moved;
}

void LineLink::finish(int limit_ms) {
  if (own_end_ < 0) return;
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  while (!line_lost_ && (!program_eof_ || !to_line_.empty())) {
    if (wait(100, {}, {})) last = clock::now();
    if (clock::now() - last > std::chrono::milliseconds(limit_ms)) break;
  }
}

}  // namespace serial
