/*
 * run_pinwex runs one node's download from arguments to exit code. It validates the node number,
 * starts the diagnostics, takes the node lock and reads the archiver settings from the
 * environment. Only then does it open the caller's line, read the graphics flag and load
 * PINWEX.CFG. It draws the screen and greets the caller before handing the files to multi (an "@"
 * argument) or single. XModem mode runs after a single file's closing.
 */
#include "stamper/run_sequence.hpp"

#include <cstdlib>

#include "common/diagnostics_setup.hpp"
#include "common/node_number.hpp"
#include "common/text.hpp"
#include "platform/dos/clock.hpp"
#include "platform/dos/command_runner.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/path_check.hpp"
#include "stamper/archive_stamping.hpp"
#include "stamper/archiver_time_limit.hpp"
#include "stamper/config_loader.hpp"
#include "stamper/console.hpp"
#include "stamper/download_list.hpp"
#include "stamper/listed_file.hpp"
#include "stamper/node.hpp"
#include "stamper/node_guard.hpp"
#include "stamper/setting_checks.hpp"
#include "stamper/usage.hpp"
#include "stamper/xmodem.hpp"

namespace stamper {

namespace {

// If PCBOARD.SYS cannot be opened, the failure is reported and the line is never given a graphics
// flag. A short read leaves ansiyn empty, and trimming turns a blank flag into an empty one.
void read_graphics_flag(Node& node) {
  host::Failure why;
  auto sys = dos::File::open("pcboard.sys", dos::Mode::read, why);
  if (!sys) {
    node.reporter.report(pcboard_sys_unread(std::move(why)));
    return;
  }
  char flag = 0;
  if (sys->read_at(11, &flag, 1) == 1) node.run.ansiyn.assign(1, flag);
  text::strtrim(node.run.ansiyn);
  node.line.use_graphics_flag(node.run.ansiyn);
}

// Closing lines, the one-second wait, the close and the elapsed time.
void finish(Node& node) {
  node.line.send_closing();
  dos::wait_seconds(1);
  node.line.close_port();
  node.reporter.log(LogCode::elapsed_time, LogWriteText::summary);
}

}  // namespace

// Exit codes: 1 for too few arguments, a bad node number, an unreadable configuration or a failed
// multi run; node_busy_status when the lock is held; otherwise 0, or xmodem's result.
int run_pinwex(const std::vector<std::string>& args) {
  Node node;
  Run& run = node.run;
  run.start = dos::clock_ticks();
  // Argument positions are 0 configuration, 1 node, 2 file or "@", 3 COM port, 4 speed, 5
  // protocol.
  if (args.size() < 4) {
    console(usage_text);
    return 1;
  }
  run.com = args[3];
  run.mn = text::trimmed(args[1]);
  // The node is checked before diagnostics_setup::start, which is given it.
  if (!node_number::valid(run.mn)) {
    console("Invalid node number \"" + args[1] + "\": 1 to 3 digits\n");
    return 1;
  }
  diagnostics_setup::start("pinwex", run.mn);
  // Held until pinwex ends; the caller's line is not touched before.
  const host::NodeLock lock = guard_node(args[0], run.mn);
  // A busy node ends the run before the port is opened, so the other run's caller sees nothing.
  if (lock.state == host::NodeLock::State::busy) {
    console("Node " + run.mn + " is in use by another download...Exiting\n");
    return node_busy_status;
  }
  run.archiver_time_limit = archiver_time_limit(std::getenv(archiver_time_limit_variable.data()));
  dos::run_archivers_as_programs(archivers_as_programs(std::getenv(archivers_variable)));
  // Five arguments give XModem mode with an empty prt, and six also set prt.
  if (args.size() > 4) {
    run.xmodem = true;
    run.speed = args[4];
    run.prt = args.size() > 5 ? args[5] : std::string();
  }

  node.line.open_port(run.com);
  read_graphics_flag(node);
  // A configuration failure closes the port without the closing lines or the elapsed-time entry.
  if (!load_config(run, node.reporter, args[0])) {
    node.line.close_port();
    return 1;
  }
  check_settings(run.cfg, run.mn);
  node.screen.draw(run.opts);
  node.line.send_greeting();
  node.screen.fill_panel(run.opts);
  node.line.send_headers();

  // Any "@" in the argument selects the list run, for example "@" itself.
  if (args[2].find('@') != std::string::npos) {
    if (!multi(node)) {
      node.line.close_port();
      return 1;
    }
    finish(node);
    return 0;
  }
  node.reporter.report(single(run, listed_file(run, args[2]), node.reporter));
  finish(node);
  node.screen.end_single_run();
  // finish and end_single_run have already run, so XModem mode starts after the port is closed.
  if (run.xmodem) return xmodem(run, node.reporter);
  return 0;
}

}  // namespace stamper
