#pragma once
// One run of an lrzsz program over the line: the line is its standard
// input and output, its verbose report comes back through a pipe and is
// read while it runs. Started through the DOS layer's one process starter,
// so a signal that ends DSZ ends lrzsz first and waits for it.
#include <functional>
#include <string>
#include <vector>

#include "compat/dsz/command_line.hpp"
#include "compat/dsz/lrzsz_report.hpp"
#include "platform/dos/process.hpp"

namespace dsz {

// The lrzsz program for a command: sz, sb, sx, rz, rb, rx.
std::string lrzsz_program(const Request& request);

// Its argument vector, argv[0] first: the verbose report, binary
// transfers, 1K blocks where DSZ used them (always for YMODEM, -k for
// XMODEM), CRC for XMODEM receive, lrzsz's restricted mode for every
// receive; then the host paths (send) or the one file's name (rx).
std::vector<std::string> lrzsz_arguments(const Request& request,
                                         const std::vector<std::string>& paths);

// Starts `program` (a path) with `arguments` on the line descriptor and
// feeds its report to `report`, calling `progress` after every piece read.
// Returns its exit, or the failure to start it.
// `folder`: where it runs (a receive's staging folder); empty: here.
dos::ProcessExit run_lrzsz(const std::string& program, const std::vector<std::string>& arguments,
                           int line_fd, ReportReader& report, const std::function<void()>& progress,
                           const std::string& folder = {});

}  // namespace dsz
