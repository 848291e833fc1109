#pragma once
// The sysop's record of why something failed. Off until the program's
// main says where it goes: a file (appended under the caller log's
// locking rule, so nodes can share one) or syslog (ident "pinwex"). One
// line per event: the time, the node, the program and the cause. Nothing
// here ever reaches the caller's line or the status screen.
#include <string>
#include <string_view>

#include "platform/host/failure.hpp"

namespace host {

struct DiagnosticsTarget {
  enum class Kind { off, file, syslog };
  Kind kind = Kind::off;
  std::string path;     // for Kind::file
  std::string setting;  // how the sysop asked for it, for a complaint
};

// Where every later line goes, and the program and node it names (node
// empty: "-").
void diagnostics_to(DiagnosticsTarget target, std::string_view program, std::string_view node);

// While one lives, lines name `program` in place of the running one: an
// adapter run inside pinwex records its causes as its own program would.
class DiagnosticsAs {
 public:
  explicit DiagnosticsAs(std::string_view program);
  ~DiagnosticsAs();
  DiagnosticsAs(const DiagnosticsAs&) = delete;
  DiagnosticsAs& operator=(const DiagnosticsAs&) = delete;

 private:
  std::string outer_;
};

// A record that cannot be made (the file's folder missing, no permission,
// a link at the name, no system log socket) is said once per program on
// standard error, with the cause, and the program goes on without it.
// Standard error may lead to the caller's line (a door on the caller's
// terminal): the program tells so here, and nothing is said there.
// `stderr_is_caller` is asked when the first record fails.
void diagnostics_stderr_is_caller(bool (*stderr_is_caller)());

// True when lines go somewhere.
bool diagnostics_on();

// Records one cause. `what` says what the program was doing
// ("copying L:\GAMES\X.ARJ to TEMP"), the failure why it did not work.
void diagnose(std::string_view what, const Failure& why);
void diagnose(std::string_view text);

}  // namespace host
