#pragma once
// One run of an lrzsz program over the line: the line (or its telnet
// relay, line_link.hpp) is its standard input and output, its verbose
// report comes back through a pipe and is read while it runs. Started
// through the DOS layer's one process starter.
//
// The run ends early, with lrzsz stopped, when an ending signal comes
// (exit_hooks.hpp's deferred signals: the session still owes its DSZLOG
// lines) or when nothing has moved for the stall limit: no report, no
// relayed byte, no read or write by lrzsz (a listed file swapped for a
// FIFO blocks lrzsz's open for ever).
#include <functional>
#include <string>
#include <vector>

#include "compat/dsz/command_line.hpp"
#include "compat/dsz/lrzsz_report.hpp"
#include "platform/host/process.hpp"
#include "platform/serial/line_link.hpp"

namespace dsz {

// The lrzsz program for a command: sz, sb, sx, rz, rb, rx.
std::string lrzsz_program(const Request& request);

// Its argument vector, argv[0] first: the verbose report, binary
// transfers, 1K blocks where DSZ used them (always for YMODEM, -k for
// XMODEM), CRC for XMODEM receive, lrzsz's restricted mode for every
// receive; then the host paths (send) or the one file's name (rx).
std::vector<std::string> lrzsz_arguments(const Request& request,
                                         const std::vector<std::string>& paths);

// Seconds without progress before a run is given up: 90, or
// DSZ_STALL_SECONDS when it holds a positive number.
int stall_limit_seconds();

struct RunEnd {
  host::ProcessExit exit;
  int signal = 0;          // the ending signal that stopped the run
  bool stalled = false;    // stopped for want of progress
  bool line_lost = false;  // the relay saw the line end
};

// Starts `program` (a path) with `arguments` on the link and feeds its
// report to `report`, calling `progress` after every piece read.
// `folder`: where it runs (a receive's staging folder); empty: here.
RunEnd run_lrzsz(const std::string& program, const std::vector<std::string>& arguments,
                 serial::LineLink& link, ReportReader& report,
                 const std::function<void()>& progress, const std::string& folder = {});

}  // namespace dsz
