#include "platform/host/diagnostics.hpp"

#include <syslog.h>

#include <ctime>
#include <string>

#include "platform/host/record_append.hpp"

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

}  // namespace

void diagnostics_to(DiagnosticsTarget target, std::string_view program, std::string_view node) {
  Sink& s = sink();
  s.target = std::move(target);
  s.program = std::string(program);
  s.node = std::string(node);
}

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
  append_record(s.target.path, timestamp() + " " + body + "\n");
}

void diagnose(std::string_view what, const Failure& why) {
  if (!diagnostics_on()) return;
  std::string text(what);
  if (why) text += ": " + why.describe();
  diagnose(text);
}

}  // namespace host
