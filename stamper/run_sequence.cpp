#include "stamper/run_sequence.hpp"

#include <algorithm>
#include <cctype>

#include "common/text.hpp"
#include "platform/dos/clock.hpp"
#include "platform/dos/diagnostics.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/path_check.hpp"
#include "stamper/caller_line.hpp"
#include "stamper/caller_log.hpp"
#include "stamper/config_loader.hpp"
#include "stamper/console.hpp"
#include "stamper/download_list.hpp"
#include "stamper/run.hpp"
#include "stamper/setting_checks.hpp"
#include "stamper/status_screen.hpp"
#include "stamper/usage.hpp"
#include "stamper/xmodem.hpp"

namespace stamper {

namespace {

// The node number becomes part of paths: 1 to 3 digits, nothing else.
bool valid_node(const std::string& mn) {
  return !mn.empty() && mn.size() <= 3 &&
         std::all_of(mn.begin(), mn.end(), [](unsigned char c) { return std::isdigit(c); });
}

void read_graphics_flag(Run& run) {
  int err = 0;
  auto sys = dos::File::open("pcboard.sys", dos::Mode::read, &err);
  if (!sys) {
    dos::diagnose("reading PCBOARD.SYS", dos::open_failure("pcboard.sys", err));
    caller(run, 7, 0, 0);
    console("Error reading PCBOARD.SYS..Bypassing\n");
    return;
  }
  char flag = 0;
  if (sys->read_at(11, &flag, 1) == 1) run.ansiyn.assign(1, flag);
  text::strtrim(run.ansiyn);
}

// Closing lines, the one-second wait, the close and the elapsed time.
void finish(Run& run) {
  send_closing(run);
  dos::wait_seconds(1);
  close_port();
  caller(run, 2, 1, 0);
}

}  // namespace

int run_pinwex(const std::vector<std::string>& args) {
  Run run;
  run.start = dos::clock_ticks();
  if (args.size() < 4) {
    console(usage_text);
    return 1;
  }
  run.com = args[3];
  run.mn = text::trimmed(args[1]);
  if (!valid_node(run.mn)) {
    console("Invalid node number \"" + args[1] + "\": 1 to 3 digits\n");
    return 1;
  }
  dos::diagnostics_start("pinwex", run.mn);
  if (args.size() > 4) {
    run.xmodem = true;
    run.speed = args[4];
    run.prt = args.size() > 5 ? args[5] : std::string();
  }

  open_port(run);
  read_graphics_flag(run);
  if (!load_config(run, args[0])) {
    close_port();
    return 1;
  }
  check_settings(run.cfg, run.mn);
  draw_status_screen(run);
  send_greeting(run);
  fill_panel(run);
  send_headers(run);
  run.sig = args[2];

  if (args[2].find('@') != std::string::npos) {
    if (!multi(run)) {
      close_port();
      return 1;
    }
    finish(run);
    return 0;
  }
  single(run);
  finish(run);
  end_single_run();
  if (run.xmodem) return xmodem(run);
  return 0;
}

}  // namespace stamper
