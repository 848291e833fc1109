#pragma once
// The context of one pinwex run: the command-line values and the settings,
// set at start and then only read. The old program kept these as
// program-wide variables; here every stage receives the one Run, and a
// file's route receives it const together with its ListedFile.
#include <cstdint>
#include <string>

#include "common/config_lines.hpp"
#include "platform/dos/command_runner.hpp"
#include "stamper/archiver_time_limit.hpp"
#include "stamper/options.hpp"

namespace stamper {

struct Run {
  std::int32_t start = 0;  // clock ticks at the very start
  std::string com;         // argument 4: COM port selector
  std::string mn;          // argument 2: node number, 1-3 digits
  std::string speed;       // argument 5, when present
  std::string prt;         // argument 6, when present
  bool xmodem = false;     // more than four arguments
  std::string ansiyn;      // the caller's graphics flag from PCBOARD.SYS
  config::Settings cfg;    // loaded, trimmed, `cl` completed
  Options opts;            // cfg interpreted, once, when it is loaded
  dos::CommandRunner* runner = &dos::system_runner();
  int archiver_time_limit = archiver_time_limit_s;  // seconds; see archiver_time_limit.hpp
};

}  // namespace stamper
