/*
 * Relays one caller session between the node under test and a locally spawned rz. Bytes from the
 * node are telnet-decoded when telnet is set and collect in before_rz; once prompt appears, typed
 * is sent back once. When start_after appears, rz is started in the received folder on a socket
 * pair and fed everything collected so far and all that follows, while its output goes back to the
 * node. The loop ends when both sides close, at the deadline, or once hang_up_after bytes have
 * reached rz; the last two cases kill rz.
 */
#include "tests/support/caller_relay.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/telnet_wire.hpp"

extern char** environ;

namespace testsupport {

namespace {

// Retries after EINTR and continues after partial writes; returns false on an error or a zero-byte
// write.
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

CallerRelay::Relayed CallerRelay::run(int limit_s) {
  // A side that has gone shows as a failed write, not as a signal.
  ::signal(SIGPIPE, SIG_IGN);
  Relayed outcome;
  TelnetDecoder decoder;
  // Our wishes first: both ways binary, no go-aheads.
  if (telnet) {
    write_all(to_node, decoder.hello());
  }
  int sv[2] = {-1, -1};
  pid_t rz = -1;
  std::string pending;  // decoded bytes for rz, not yet written
  // With an empty prompt there is nothing to wait for or type.
  bool typed_done = prompt.empty();
  bool node_open = true;
  bool rz_open = false;
  std::size_t to_rz = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);

  // rz's stdin and stdout are both sv[1]. The parent closes its copy afterwards, so rz's exit
  // shows on sv[0] as end of file. rz_ran is true only if the spawn succeeded.
  auto start_rz = [&] {
    if (ready) ready();
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
    posix_spawn_file_actions_addchdir_np(&fa, received.c_str());
    const char* argv[] = {"/usr/bin/rz", "-q", "-y", nullptr};
    if (::posix_spawn(&rz, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0) {
      rz = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    outcome.rz_ran = rz > 0;
    rz_open = rz > 0;
  };

  while (node_open || rz_open) {
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome.timed_out = true;
      break;
    }
    // Bytes still count toward hang_up_after even if the write failed. With hang_up_after at 1000,
    // for example, the relay stops on the first pass where the total reaches 1000.
    if (rz_open && !pending.empty()) {
      if (!write_all(sv[0], pending)) rz_open = false;
      to_rz += pending.size();
      pending.clear();
      if (hang_up_after > 0 && to_rz >= hang_up_after) {
        outcome.hung_up = true;
        break;
      }
    }
    std::vector<pollfd> fds;
    if (node_open) fds.push_back({from_node, POLLIN, 0});
    if (rz_open) fds.push_back({sv[0], POLLIN, 0});
    // The 200 ms poll timeout means a quiet session still reaches the deadline check at least that
    // often.
    if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (p.fd == from_node) {
        if (n <= 0) {
          node_open = false;
          // A half close lets rz see the end of its input while its remaining output still flows
          // back to the node.
          if (rz_open) ::shutdown(sv[0], SHUT_WR);
          continue;
        }
        std::string data(buf, static_cast<std::size_t>(n));
        std::string answers;
        if (telnet) {
          std::string decoded;
          decoder.feed(data, decoded, answers);
          data = decoded;
        }
        if (!answers.empty()) write_all(to_node, answers);
        if (rz > 0) {
          pending += data;
          continue;
        }
        outcome.before_rz += data;
        // Searching all of before_rz finds the prompt even when it was split across reads.
        if (!typed_done && outcome.before_rz.find(prompt) != std::string::npos) {
          typed_done = true;
          write_all(to_node, telnet ? telnet_encode(typed, false) : typed);
        }
        if (outcome.before_rz.find(start_after) != std::string::npos) {
          start_rz();
          // The whole collected text, including start_after itself, becomes rz's first input.
          pending = outcome.before_rz;
        }
      } else {
        if (n <= 0) {
          rz_open = false;
          continue;
        }
        const std::string out(buf, static_cast<std::size_t>(n));
        write_all(to_node, telnet ? telnet_encode(out, false) : out);
      }
    }
  }
  if (rz > 0) {
    if (outcome.timed_out || outcome.hung_up) ::kill(rz, SIGKILL);
    int st = 0;
    ::waitpid(rz, &st, 0);
    // A signal death is reported as 128 plus the signal number, so a SIGKILL gives 137.
    outcome.rz_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    ::close(sv[0]);
  }
  return outcome;
}

}  // namespace testsupport
