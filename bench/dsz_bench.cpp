// DSZ's cost on a transfer: a 50 MB batch of five files sent by
// `DSZ port 1 sz @list` against lrzsz `sz -q` (its quietest, no report to
// write) run directly on the same files,
// to lrzsz `rz` on the far end, in interleaved rounds of one run, on three
// lines:
//   - a socket pair (a door handed a raw socket), target at most 1.05x;
//   - a pty, the sender on the slave and rz on the master, nothing
//     between, target at most 1.05x;
//   - a telnet socket (DOSCOM1=fd:0,telnet): DSZ relays and doubles every
//     0xFF, the caller's side decodes; sz directly sends raw to a caller
//     side that copies. Target at most 1.10x.
// The caller's telnet client is this program's own (a thread). Prints the
// ratio of the medians per line. Needs lrzsz. The DSZ measured
// is the one built here, or DSZ_BENCH_ADAPTER.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/process.hpp"

namespace fs = std::filesystem;

namespace {

std::string adapter() {
  if (const char* a = std::getenv("DSZ_BENCH_ADAPTER"); a && *a) return a;
  return std::string(PINWEX_BIN_DIR) + "/../libexec/pinwex/dsz";
}

enum class Line { socket_pair, pty, telnet };

// The caller's side of a telnet line, as a client sends and receives:
// from the node IAC IAC is one 0xFF and the other commands go (the node
// sends none); to the node 0xFF is doubled and CR goes as CR NUL. A
// sender that speaks no telnet gets a client that copies.
std::string from_node(std::string_view wire, bool& after_iac) {
  std::string out;
  out.reserve(wire.size());
  for (const char c : wire) {
    if (after_iac) {
      if (c == '\xFF') out.push_back(c);
      after_iac = false;
    } else if (c == '\xFF') {
      after_iac = true;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string to_node(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 16);
  for (const char c : data) {
    out.push_back(c);
    if (c == '\xFF') out.push_back(c);
    if (c == '\r') out.push_back('\0');
  }
  return out;
}

bool write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

void caller_relay(int node, int rz, bool telnet) {
  std::vector<char> buf(64 * 1024);
  bool after_iac = false;
  for (;;) {
    pollfd fds[2] = {{node, POLLIN, 0}, {rz, POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0) continue;
    if (fds[0].revents) {
      const ssize_t n = ::read(node, buf.data(), buf.size());
      if (n <= 0) {
        ::shutdown(rz, SHUT_WR);
        return;
      }
      const std::string_view got(buf.data(), static_cast<std::size_t>(n));
      if (!write_all(rz, telnet ? from_node(got, after_iac) : std::string(got))) return;
    }
    if (fds[1].revents) {
      const ssize_t n = ::read(rz, buf.data(), buf.size());
      if (n <= 0) {
        ::shutdown(node, SHUT_WR);
        return;
      }
      const std::string_view got(buf.data(), static_cast<std::size_t>(n));
      if (!write_all(node, telnet ? to_node(got) : std::string(got))) return;
    }
  }
}

host::Process start(std::vector<std::string> argv, int fd, const fs::path& cwd,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
  host::ProcessLaunch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd.string()};
  launch.arguments.insert(launch.arguments.end(), argv.begin(), argv.end());
  launch.input_fd = fd;
  launch.output_fd = fd;
  launch.error_fd = host::null_fd;
  launch.environment = std::move(env);
  return host::start_process(launch);
}

// One transfer; seconds until both sides are done.
double transfer(const fs::path& work, Line line, bool dsz, const std::vector<std::string>& files) {
  const fs::path in = work / "in";
  fs::remove_all(in);
  fs::create_directories(in);
  int node = -1, caller = -1;
  if (line == Line::pty) {
    if (::openpty(&caller, &node, nullptr, nullptr, nullptr) != 0) std::exit(1);
    // Each program gets only the end that is its own.
    ::fcntl(caller, F_SETFD, FD_CLOEXEC);
    ::fcntl(node, F_SETFD, FD_CLOEXEC);
  } else {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::exit(1);
    node = sv[0];
    caller = sv[1];
  }
  int rz_fd = caller;
  int relay_end = -1;
  if (line == Line::telnet) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::exit(1);
    rz_fd = sv[0];
    relay_end = sv[1];
  }
  const auto begin = std::chrono::steady_clock::now();
  std::thread relay;
  if (relay_end >= 0) relay = std::thread(caller_relay, caller, relay_end, dsz);
  host::Process rz = start({"rz", "-b"}, rz_fd, in);
  host::Process sender =
      dsz ? start({adapter(), "port", "1", "sz", "@" + (work / "PINWEX.LST").string()}, node, work,
                  {{"DOSCOM1", line == Line::telnet ? "fd:0,telnet" : "fd:0"}})
          : start(
                [&] {
                  std::vector<std::string> argv{"sz", "-q", "-b"};
                  argv.insert(argv.end(), files.begin(), files.end());
                  return argv;
                }(),
                node, work);
  // The node's own copy goes, so that the caller sees the end when the
  // sender is done.
  ::close(node);
  if (line == Line::telnet) ::close(rz_fd);
  const bool sent = sender.wait().ok();
  const bool received = rz.wait(120).ok();
  if (relay.joinable()) relay.join();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ::close(caller);
  if (relay_end >= 0) ::close(relay_end);
  for (int k = 1; k <= 5; ++k) {
    const fs::path got = in / ("FILE" + std::to_string(k) + ".BIN");
    if (!sent || !received || !fs::exists(got) ||
        fs::file_size(got) != fs::file_size(work / got.filename())) {
      std::fprintf(stderr, "%s: %s did not arrive whole\n", dsz ? "DSZ" : "sz", got.c_str());
      std::exit(1);
    }
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path work =
      fs::temp_directory_path() / ("dsz-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(work);
  std::mt19937 gen(5);
  std::string list;
  std::vector<std::string> files;
  for (int k = 1; k <= 5; ++k) {
    const std::string name = "FILE" + std::to_string(k) + ".BIN";
    std::string bytes(10 << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    std::ofstream(work / name, std::ios::binary) << bytes;
    list += (work / name).string() + "\r\n";
    files.push_back(name);
  }
  std::ofstream(work / "PINWEX.LST", std::ios::binary) << list;

  struct Medium {
    Line line;
    const char* name;
    double target;
  };
  const Medium media[] = {{Line::socket_pair, "socket pair", 1.05},
                          {Line::pty, "pty", 1.05},
                          {Line::telnet, "telnet socket (relayed)", 1.10}};
  bool all = true;
  std::printf("50 MB batch of 5 files by ZMODEM, DSZ against lrzsz sz, %d rounds\n", rounds);
  for (const Medium& m : media) {
    std::vector<double> direct, dsz;
    for (int r = 0; r < rounds; ++r) {
      // Each goes first in every other round: neither gains by order.
      if (r % 2 == 0) direct.push_back(transfer(work, m.line, false, files));
      dsz.push_back(transfer(work, m.line, true, files));
      if (r % 2 == 1) direct.push_back(transfer(work, m.line, false, files));
    }
    const double ratio = median(dsz) / median(direct);
    std::printf("  %-24s sz %.3f s  DSZ %.3f s  DSZ/sz %.3fx (target <= %.2fx)\n", m.name,
                median(direct), median(dsz), ratio, m.target);
    all = all && ratio <= m.target;
  }
  fs::remove_all(work);
  return all ? 0 : 2;
}
