#include "platform/host/diagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

namespace host {

namespace {

struct Sink {
  DiagnosticsTarget target;
  std::string program = "pinwex";
  std::string node;
};

Sink& sink() {
  static Sink s;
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

void diagnostics_to(DiagnosticsTarget target, std::string_view program, std::string_view node) {
  Sink& s = sink();
  s.target = std::move(target);
  s.program = std::string(program);
  s.node = std::string(node);
}

bool diagnostics_on() {
  return sink().target.kind != DiagnosticsTarget::Kind::off;
}

void diagnose(std::string_view text) {
  const Sink& s = sink();
  if (!diagnostics_on()) return;
  std::string body = s.program + "[node " + (s.node.empty() ? "-" : s.node) + "]: ";
  // One event, one line: a cause never splits the log, and no control
  // character in a file name can drive the terminal the sysop reads it on.
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    body += (c == '\n' || c == '\r') ? ' ' : (u < 0x20 && c != '\t') || u == 0x7F ? '?' : c;
  }
  if (s.target.kind == DiagnosticsTarget::Kind::syslog) {
    ::openlog("pinwex", LOG_PID, LOG_USER);
    ::syslog(LOG_WARNING, "%s", body.c_str());
    ::closelog();
    return;
  }
  append_locked(s.target.path, timestamp() + " " + body + "\n");
}

void diagnose(std::string_view what, const Failure& why) {
  if (!diagnostics_on()) return;
  std::string text(what);
  if (why) text += ": " + why.describe();
  diagnose(text);
}

}  // namespace host
