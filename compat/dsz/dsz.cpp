// DSZ for Linux: the one command line pinwex gives DSZ,
//
//   DSZ port N <options...> sx [-k] [-g] FILE
//
// sends FILE by XMODEM over COM N with lrzsz's sx (-k: 1K blocks). COM N
// is the device DOSCOM<N> names (default /dev/ttyS<N-1>), or "fd:K" for a
// descriptor handed down by the BBS. DSZ's other options (handshake,
// pB4096, estimate, the speed) are accepted and left to the line as it is
// set; -g asks DSZ for its streaming variant, which sx does not have, so
// the transfer goes with acknowledgements. The exit status is sx's.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/host_path.hpp"

namespace {

struct Request {
  int port = 1;  // DSZ's default
  bool one_k = false;
  std::string file;
};

bool same(const char* a, const char* b) {
  return dos::same_name_ignoring_case(a, b);
}

std::optional<Request> parse(int argc, char** argv) {
  Request r;
  int i = 1;
  bool send = false;
  for (; i < argc; ++i) {
    if (same(argv[i], "port") && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[i + 1], &end, 10);
      if (end == argv[i + 1] || *end != '\0' || n < 1 || n > 99) return std::nullopt;
      r.port = static_cast<int>(n);
      ++i;
    } else if (same(argv[i], "sx")) {
      send = true;
      ++i;
      break;
    }
  }
  if (!send) return std::nullopt;
  for (; i < argc; ++i) {
    if (same(argv[i], "-k")) {
      r.one_k = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      // -g and DSZ's other send flags: accepted.
    } else if (r.file.empty()) {
      r.file = argv[i];
    }
  }
  if (r.file.empty()) return std::nullopt;
  return r;
}

// The port's descriptor and whether we opened it (a handed-down one stays
// open).
struct Port {
  int fd = -1;
  bool owned = false;
};

std::optional<Port> open_port(int n) {
  const std::string var = "DOSCOM" + std::to_string(n);
  const char* mapped = std::getenv(var.c_str());
  const std::string device = mapped && *mapped ? mapped : "/dev/ttyS" + std::to_string(n - 1);
  if (device.rfind("fd:", 0) == 0) {
    char* end = nullptr;
    const long fd = std::strtol(device.c_str() + 3, &end, 10);
    if (end == device.c_str() + 3 || *end != '\0' || fd < 0 ||
        fcntl(static_cast<int>(fd), F_GETFD) < 0) {
      std::fprintf(stderr, "DSZ: %s=%s is not an open descriptor\n", var.c_str(), device.c_str());
      return std::nullopt;
    }
    return Port{static_cast<int>(fd), false};
  }
  // Non-blocking so that a line without carrier cannot hold the open.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "DSZ: cannot open COM%d (%s): %s\n", n, device.c_str(),
                 std::strerror(errno));
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Port{fd, true};
}

int run_sx(const Request& r, const std::string& file, int fd) {
  std::vector<const char*> args{"sx", "-b"};
  if (r.one_k) args.push_back("-k");
  args.push_back("--");
  args.push_back(file.c_str());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::fprintf(stderr, "DSZ: cannot start sx: %s\n", std::strerror(errno));
    return 1;
  }
  if (pid == 0) {
    if (::dup2(fd, 0) < 0 || ::dup2(fd, 1) < 0) _exit(127);
    ::execvp("sx", const_cast<char* const*>(args.data()));
    std::fprintf(stderr, "DSZ: cannot run sx: %s\n", std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  const auto request = parse(argc, argv);
  if (!request) {
    std::fprintf(stderr, "Usage: DSZ port N [options] sx [-k] [-g] FILE\n");
    return 1;
  }
  // Started by pinwex the file is already a host path; through a command
  // interpreter it may still be DOS text.
  const auto file = dos::host_path(request->file);
  if (!file) {
    std::fprintf(stderr, "DSZ: no such drive: %s\n", request->file.c_str());
    return 1;
  }
  const auto port = open_port(request->port);
  if (!port) return 1;

  // XMODEM needs all eight bits both ways: raw for the transfer, then the
  // line goes back as the BBS set it.
  termios saved{};
  const bool tty = ::tcgetattr(port->fd, &saved) == 0;
  if (tty) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cflag |= saved.c_cflag & CRTSCTS;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(port->fd, TCSANOW, &raw);
  }
  const int status = run_sx(*request, *file, port->fd);
  if (tty) ::tcsetattr(port->fd, TCSADRAIN, &saved);
  if (port->owned) ::close(port->fd);
  return status;
}
