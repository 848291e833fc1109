// DSZ for Linux: DSZ's command line, lrzsz over the mapped COM port, the
// DSZLOG lines BBS programs read. See command_line.hpp and session.hpp.
#include <cstdio>
#include <string>
#include <vector>

#include "common/diagnostics_setup.hpp"
#include "compat/dsz/command_line.hpp"
#include "compat/dsz/session.hpp"
#include "platform/host/control_chars.hpp"
#include "platform/host/exit_hooks.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  const dsz::Parsed parsed = dsz::parse_command_line(words);
  diagnostics_setup::start("DSZ", "");
  if (!parsed.request) {
    // The words it quotes may hold anything, a caller's file name among them.
    std::fprintf(stderr, "%s\nDSZ: %s\n", dsz::usage_line,
                 host::controls_replaced(parsed.error, '?').c_str());
    host::diagnose("DSZ command line refused: " + parsed.error);
    return 1;
  }
  switch (parsed.request->kind) {
    case dsz::Request::Kind::help:
      std::fputs(dsz::usage_text().c_str(), stdout);
      return 0;
    case dsz::Request::Kind::version:
      std::fputs(dsz::version_text().c_str(), stdout);
      return 0;
    case dsz::Request::Kind::transfer:
      break;
  }
  // An ending signal stops lrzsz; every file still gets its DSZLOG line
  // before the line is put back as found and DSZ ends by that signal.
  host::defer_exit_signals();
  const int status = dsz::run_session(*parsed.request);
  if (const int sig = host::deferred_signal()) host::end_by_signal(sig);
  host::run_restorers();
  return status;
}
