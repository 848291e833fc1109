/*
 * Decides from the arguments alone what the program does: `--help` or `--version` given alone
 * print to standard output, `--check` reports on a configuration, the queries answer single
 * questions, and any other argument list is a full node run. Only a full run installs the exit
 * signal handling, places the node screen and runs the restorers afterwards.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/node_number.hpp"
#include "platform/host/exit_hooks.hpp"
#include "platform/video/window.hpp"
#include "stamper/config_check.hpp"
#include "stamper/queries.hpp"
#include "stamper/run_sequence.hpp"
#include "stamper/status_screen.hpp"
#include "stamper/usage.hpp"

int main(int argc, char** argv) {
  // The program name is dropped, so args[0] is the first argument the user gave.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Asked alone, these answer on standard output; any other use is a run.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
    if (args[0] == "--version") {
      std::fputs("pinwex " PINWEX_VERSION "\n", stdout);
    } else {
      std::fwrite(stamper::usage_text.data(), 1, stamper::usage_text.size(), stdout);
      std::fwrite(stamper::help_text.data(), 1, stamper::help_text.size(), stdout);
    }
    return 0;
  }
  // pinwex --check PINWEX.CFG [NODE]: the report on standard output, 0 when
  // a run would go as intended.
  if (!args.empty() && args[0] == "--check") {
    // The node defaults to check_default_node when absent and is validated together with the
    // argument count, so a bad node gives status 2 like any usage error.
    const std::string node = args.size() > 2 ? args[2] : stamper::check_default_node;
    if (args.size() < 2 || args.size() > 3 || !node_number::valid(node)) {
      std::fputs("usage: pinwex --check PINWEX.CFG [NODE]   (NODE: 1 to 3 digits)\n", stderr);
      return 2;
    }
    const stamper::CheckReport report = stamper::check_config(args[1], node);
    const std::string text = stamper::format_report(args[1], report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Exit status 0 means the check passed, 1 that the report found a problem, 2 a usage error.
    return report.ok() ? 0 : 1;
  }
  // A recognised query returns its own exit status; nullopt means the arguments are not a query
  // and the run goes ahead.
  if (const auto status = stamper::answer_query(args)) return *status;
  // Signals are installed before the screen is placed and the run starts, and restorers run once
  // the run returns, in that order.
  host::install_exit_signals();
  video::place_node_screen(video::screen_target(std::getenv(stamper::screen_variable)));
  const int code = stamper::run_pinwex(args);
  host::run_restorers();
  return code;
}
