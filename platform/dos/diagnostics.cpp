#include "platform/dos/diagnostics.hpp"

#include <syslog.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/dos/record_append.hpp"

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
  append_record(s.path, timestamp() + " " + body + "\n");
}

void diagnose(std::string_view what, const Failure& why) {
  if (!diagnostics_on()) return;
  std::string text(what);
  if (why) text += ": " + why.describe();
  diagnose(text);
}

}  // namespace dos
