#pragma once
// A whole DSZ run once the command line is read: the files are looked up,
// the port is opened through the serial kit's mapping (and put back as
// found at the end, or by the exit restorers on a signal), lrzsz moves the
// files, and every file gets its DSZLOG line as soon as its outcome is
// known. Returns DSZ's exit status: 0 only when every file went through.
#include "compat/dsz/command_line.hpp"

namespace dsz {

int run_session(const Request& request);

}  // namespace dsz
