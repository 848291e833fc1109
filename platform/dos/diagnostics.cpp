#include "platform/dos/diagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace dos {

namespace {

struct Sink {
  bool read = false;
  bool syslog = false;
  std::string path;  // empty: off (unless syslog)
  std::string program = "pinwex";
  std::string node;
  bool exported = false;  // the node variable is ours, not our parent's
};

Sink& sink() {
  static Sink s;
  if (!s.read) {
    s.read = true;
    s.syslog = false;
    s.path.clear();
    if (const char* v = std::getenv(diagnostics_variable); v && *v) {
      if (std::string_view(v) == "syslog") {
        s.syslog = true;
      } else {
        s.path = v;
      }
    }
  }
  return s;
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// One write of the whole line under a whole-file write lock, waiting at
// most three seconds for it, as caller-log records are written.
void append_locked(const std::string& path, const std::string& line) {
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool locked = false;
  // Only a lock held by someone else is worth waiting for: a filesystem
  // without locks gets the line at once, unlocked.
  while (!(locked = ::fcntl(fd, F_SETLK, &fl) == 0) &&
         (errno == EACCES || errno == EAGAIN || errno == EINTR) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ssize_t r;
  do {
    r = ::write(fd, line.data(), line.size());
  } while (r < 0 && errno == EINTR);
  if (locked) {
    fl.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &fl);
  }
  ::close(fd);
}

}  // namespace

void diagnostics_start(std::string_view program, std::string_view node) {
  Sink& s = sink();
  s.read = false;  // the variable as it is now, not as a stray early call found it
  sink();
  s.program = std::string(program);
  s.node = std::string(node);
  // The programs pinwex starts (DSZ, pkzip) learn the node from it, so that
  // their lines name the node too.
  if (!s.node.empty()) {
    ::setenv(node_variable, s.node.c_str(), 1);
    s.exported = true;
  } else if (const char* inherited = std::getenv(node_variable); inherited && !s.exported) {
    s.node = inherited;
  }
}

DiagnosticsAs::DiagnosticsAs(std::string_view program) : outer_(sink().program) {
  sink().program = std::string(program);
}

DiagnosticsAs::~DiagnosticsAs() {
  sink().program = outer_;
}

bool diagnostics_on() {
  const Sink& s = sink();
  return s.syslog || !s.path.empty();
}

void diagnose(std::string_view text) {
  Sink& s = sink();
  if (!s.syslog && s.path.empty()) return;
  std::string body = s.program + "[node " + (s.node.empty() ? "-" : s.node) + "]: ";
  // One event, one line: a cause never splits the log, and no control
  // character in a file name can drive the terminal the sysop reads it on.
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    body += (c == '\n' || c == '\r') ? ' ' : (u < 0x20 && c != '\t') || u == 0x7F ? '?' : c;
  }
  if (s.syslog) {
    ::openlog("pinwex", LOG_PID, LOG_USER);
    ::syslog(LOG_WARNING, "%s", body.c_str());
    ::closelog();
    return;
  }
  append_locked(s.path, timestamp() + " " + body + "\n");
}

void diagnose(std::string_view what, const Failure& why) {
  if (!diagnostics_on()) return;
  std::string text(what);
  if (why) text += ": " + why.describe();
  diagnose(text);
}

}  // namespace dos
