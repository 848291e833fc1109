#pragma once
// Why something in a platform layer did not work. A layer that fails
// returns one of these instead of a bare bool, -1 or empty optional, so
// that the cause (what kind, the system's error number, the path or
// program involved) reaches the top, which decides what the sysop sees.
#include <string>
#include <string_view>

namespace host {

struct Failure {
  enum class Kind {
    none,            // no failure
    unmapped_drive,  // the path's drive has no DOSDRIVE_<L>
    open_failed,     // open/create refused; `error` tells why
    not_regular,     // a FIFO, device or folder where a file was expected
    read_failed,
    write_failed,
    not_found,     // no such program on PATH or among the adapters
    spawn_failed,  // the system refused to start the program
    exit_status,   // the program ended with a non-zero status (`status`)
    signalled,     // the program was ended by signal `status`
    timed_out,     // the program ran past its time limit (`status` seconds)
    refused,       // a rule of ours said no (a link in TEMP, `..` past a root)
  };
  Kind kind = Kind::none;
  int error = 0;        // errno, 0 when the system was not asked
  int status = 0;       // exit status, signal number or time limit
  std::string subject;  // the host or DOS path, or the program

  explicit operator bool() const { return kind != Kind::none; }

  static Failure of_errno(Kind kind, int error, std::string subject) {
    return Failure{kind, error, 0, std::move(subject)};
  }

  // One line for a log: "open failed: /srv/temp/TEMP1/X.ZIP: No such file
  // or directory", "unmapped drive: F: (DOSDRIVE_F is not set)".
  std::string describe() const;
};

std::string_view kind_name(Failure::Kind kind);

}  // namespace host
