/*
 * Connects to a loopback port and bridges that socket to a child program over a Unix socket pair.
 * A background thread decodes telnet toward the program and encodes the program's output toward
 * the node. The destructor sets stop_ and joins that thread before stopping the program and
 * closing both descriptors.
 */
#include "tests/support/telnet_caller.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/telnet_wire.hpp"

namespace testsupport {

namespace {

bool write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE that would end
    // the test; a zero or negative count gives up.
    const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Listener::Listener() {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  // The port was left zero, so bind took any free one and getsockname reads back which.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
}

Listener::~Listener() {
  ::close(fd);
}

int Listener::accept_one() const {
  return ::accept4(fd, nullptr, nullptr, 0);
}

TelnetCaller::TelnetCaller(int port, const std::vector<std::string>& argv, const std::string& cwd,
                           bool negotiate)
    : negotiate_(negotiate) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int pair[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  own_end_ = pair[0];
  host::ProcessLaunch launch;
  launch.program = "/bin/sh";
  // The shell gets cwd as $0 and the program's argv as $@, so it changes directory and then
  // becomes the program, with no quoting of the words.
  launch.arguments = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd};
  launch.arguments.insert(launch.arguments.end(), argv.begin(), argv.end());
  // The program's stdin and stdout share one end of the pair. The parent's copy is closed after
  // the start, so the program's exit shows up as end of file on own_end_.
  launch.input_fd = pair[1];
  launch.output_fd = pair[1];
  launch.error_fd = host::null_fd;
  program_ = host::start_process(launch);
  ::close(pair[1]);
  relay_ = std::thread(&TelnetCaller::relay, this);
}

TelnetCaller::~TelnetCaller() {
  stop_ = true;
  if (relay_.joinable()) relay_.join();
  program_.stop();
  ::close(socket_);
  ::close(own_end_);
}

host::ProcessExit TelnetCaller::wait(int timeout_s) {
  return program_.wait(timeout_s);
}

void TelnetCaller::relay() {
  TelnetDecoder decoder;
  std::size_t from_node = 0;
  bool node_open = true, program_open = true;
  char buf[16384];
  while (!stop_ && (node_open || program_open)) {
    pollfd fds[2] = {{node_open ? socket_ : -1, POLLIN, 0},
                     {program_open ? own_end_ : -1, POLLIN, 0}};
    // Poll waits at most 100 ms, so stop_ is seen soon; a timeout or error just loops.
    if (::poll(fds, 2, 100) <= 0) continue;
    if (fds[0].revents) {
      const ssize_t n = ::recv(socket_, buf, sizeof buf, 0);
      if (n <= 0) {
        // Half-closing toward the program lets it see end of input while its remaining output
        // still flows back to the node.
        node_open = false;
        ::shutdown(own_end_, SHUT_WR);
      } else {
        std::string out;
        // This caller leaves the node's negotiations unanswered.
        std::string unanswered;
        decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)), out, unanswered);
        from_node += static_cast<std::size_t>(n);
        if (!write_all(own_end_, out)) program_open = false;
        // A client's own ideas, sent while the node is streaming.
        if (negotiate_ && !negotiated_ && from_node > 300000) {
          const std::string talk = telnet_client_chatter();
          if (write_all(socket_, talk)) negotiated_ = true;
        }
      }
    }
    if (fds[1].revents) {
      const ssize_t n = ::recv(own_end_, buf, sizeof buf, 0);
      if (n <= 0) {
        program_open = false;
        ::shutdown(socket_, SHUT_WR);
      } else {
        const std::string out =
            telnet_encode(std::string_view(buf, static_cast<std::size_t>(n)), true);
        write_all(socket_, out);
      }
    }
  }
}

}  // namespace testsupport
