/*
 * Turns a `Failure` into one readable log line: the kind's name, then the subject, then text for
 * the kind's `status`, then the system's error message.
 */
#include "platform/host/failure.hpp"

#include <cctype>
#include <cstring>

namespace host {

std::string_view kind_name(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::none:
      return "no failure";
    case Failure::Kind::unmapped_drive:
      return "unmapped drive";
    case Failure::Kind::open_failed:
      return "cannot open";
    case Failure::Kind::not_regular:
      return "not a regular file";
    case Failure::Kind::read_failed:
      return "read failed";
    case Failure::Kind::write_failed:
      return "write failed";
    case Failure::Kind::not_found:
      return "program not found on PATH or among the adapters";
    case Failure::Kind::spawn_failed:
      return "cannot start";
    case Failure::Kind::exit_status:
      return "exit status";
    case Failure::Kind::signalled:
      return "killed by signal";
    case Failure::Kind::timed_out:
      return "time limit reached";
    case Failure::Kind::refused:
      return "refused";
  }
  // Reached only for a value outside the named kinds.
  return "failure";
}

std::string Failure::describe() const {
  std::string line(kind_name(kind));
  if (!subject.empty()) line += ": " + subject;
  switch (kind) {
    case Kind::unmapped_drive:
      if (!subject.empty()) {
        // Subject "f:\X.ZIP" gives "unmapped drive: f:\X.ZIP (DOSDRIVE_F is not set)".
        line += std::string(" (DOSDRIVE_") +
                static_cast<char>(std::toupper(static_cast<unsigned char>(subject[0]))) +
                " is not set)";
      }
      break;
    case Kind::exit_status:
      // `status` 2 for "arj" gives "exit status: arj ended with status 2".
      line += " ended with status " + std::to_string(status);
      break;
    case Kind::signalled:
      line += " ended by signal " + std::to_string(status);
      if (const char* s = ::strsignal(status)) line += std::string(" (") + s + ")";
      break;
    case Kind::timed_out:
      line += " stopped after " + std::to_string(status) + " s";
      break;
    default:
      break;
  }
  // Last in the line: "cannot open: /srv/x: No such file or directory".
  if (error != 0) line += std::string(": ") + std::strerror(error);
  return line;
}

}  // namespace host
