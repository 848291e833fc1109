/*
 * Records one diagnostic line per event, either appended to a file with a timestamp or sent to
 * syslog, for the settings `diagnostics_to` stores in one shared `Sink`. `diagnose` prefixes the
 * program and node, flattens the text to one line and turns control characters into '?'. If a
 * record cannot be made, `complain` writes one line to standard error and the program goes on.
 * `DiagnosticsAs` swaps the program name in that shared state for its own lifetime.
 */
#include "platform/host/diagnostics.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/control_chars.hpp"
#include "platform/host/record_append.hpp"

namespace host {

namespace {

// The one process-wide state that every call here reads and changes; `sink()` makes it on first
// use.
struct Sink {
  DiagnosticsTarget target;
  std::string program = "pinwex";
  std::string node;
  bool complained = false;  // the one word on standard error is said
  bool log_probed = false;  // the system log socket was tried
  bool (*stderr_is_caller)() = nullptr;
};

Sink& sink() {
  static Sink s;
  return s;
}

// Local time, "YYYY-MM-DD HH:MM:SS": 19 characters and the terminator fit in the buffer.
std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Whether the system log takes lines: syslog() itself never says.
Failure log_socket_problem() {
  const char* path = "/dev/log";
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure::of_errno(Failure::Kind::open_failed, errno, path);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // Kept before close(), which may change errno.
  const int err = errno;
  ::close(fd);
  return r == 0 ? Failure{} : Failure::of_errno(Failure::Kind::open_failed, err, path);
}

// Once per program, never on the caller's line.
void complain(Sink& s, const Failure& why) {
  if (s.complained) return;
  s.complained = true;
  // The flag is set first, so `stderr_is_caller` is asked at most once; when it says yes, nothing
  // is ever written.
  if (s.stderr_is_caller && s.stderr_is_caller()) return;
  const std::string line = s.program + ": " + s.target.setting +
                           ": the diagnostics cannot be recorded: " + why.describe() +
                           "; going on without them\n";
  ssize_t r;
  do {
    r = ::write(2, line.data(), line.size());
  } while (r < 0 && errno == EINTR);
}

}  // namespace

void diagnostics_stderr_is_caller(bool (*stderr_is_caller)()) {
  sink().stderr_is_caller = stderr_is_caller;
}

void diagnostics_to(DiagnosticsTarget target, std::string_view program, std::string_view node) {
  Sink& s = sink();
  s.target = std::move(target);
  s.program = std::string(program);
  s.node = std::string(node);
}

// Saves the name in use and restores it on destruction, so nested instances unwind in reverse
// order.
DiagnosticsAs::DiagnosticsAs(std::string_view program) : outer_(sink().program) {
  sink().program = std::string(program);
}

DiagnosticsAs::~DiagnosticsAs() {
  sink().program = outer_;
}

bool diagnostics_on() {
  return sink().target.kind != DiagnosticsTarget::Kind::off;
}

void diagnose(std::string_view text) {
  Sink& s = sink();
  if (!diagnostics_on()) return;
  // With no node set this gives "pinwex[node -]: ".
  std::string body = s.program + "[node " + (s.node.empty() ? "-" : s.node) + "]: ";
  // One event, one line: a cause never splits the log, and no control
  // character in a file name can drive the terminal the sysop reads it on.
  std::string one_line(text);
  for (char& c : one_line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // Line ends were made spaces just above and so are not turned into '?' here; "A\nB" then ESC
  // "[2J" becomes "A B?[2J". A lone byte 0x80-0x9F counts as a control here.
  body += controls_replaced(one_line, '?');
  if (s.target.kind == DiagnosticsTarget::Kind::syslog) {
    if (!s.log_probed) {
      s.log_probed = true;
      // Probed once only. A failure is complained of, but the line still goes to syslog below, as
      // every later one does.
      if (const Failure why = log_socket_problem()) complain(s, why);
    }
    ::openlog("pinwex", LOG_PID, LOG_USER);
    ::syslog(LOG_WARNING, "%s", body.c_str());
    ::closelog();
    return;
  }
  if (const Failure why =
          append_record(s.target.path, timestamp() + " " + body + "\n", FolderLinks::refused)) {
    complain(s, why);
  }
}

void diagnose(std::string_view what, const Failure& why) {
  if (!diagnostics_on()) return;
  std::string text(what);
  if (why) text += ": " + why.describe();
  diagnose(text);
}

}  // namespace host
