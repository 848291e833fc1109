#pragma once
// The state of one pinwex run: the command-line values, the settings and
// the current file. The old program kept these as program-wide variables;
// here every stage receives the one Run it works on.
#include <cstdint>
#include <string>

#include "common/config_lines.hpp"
#include "platform/dos/command_runner.hpp"
#include "stamper/options.hpp"

namespace stamper {

struct Run {
  std::int32_t start = 0;  // clock ticks at the very start
  std::string com;         // argument 4: COM port selector
  std::string mn;          // argument 2: node number, 1-3 digits
  std::string speed;       // argument 5, when present
  std::string prt;         // argument 6, when present
  bool xmodem = false;     // more than four arguments
  std::string sig;         // the current path; what PINWEX.LST receives
  std::string fname;       // file-name part of the current path
  std::string ansiyn;      // the caller's graphics flag from PCBOARD.SYS
  config::Settings cfg;    // loaded, trimmed, `cl` completed
  Options opts;            // cfg interpreted, once, when it is loaded
  dos::CommandRunner* runner = &dos::system_runner();
};

}  // namespace stamper
