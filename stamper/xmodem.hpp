#pragma once
// XModem mode: after a single file, DSZ sends the first file PINWEX.LST
// names over the caller's COM port, once the port has been closed.
#include <string>
#include <string_view>

#include "platform/dos/command.hpp"
#include "stamper/reporter.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Sends the first file of PINWEX.LST with DSZ; the exit code of the run.
int xmodem(const Run& run, Reporter& reporter);

// The DSZ command: "DSZ port <com> <dszi words> sx [flags] <file>". The
// first upper-case SPEED in `dszi` becomes `speed`, inside the word it
// stood in, so that a speed holding blanks cannot add words; `dszi` and
// `prt` have their ends trimmed; O in `prt` adds -k, F adds -k -g.
dos::Command dsz_command(std::string_view com, std::string_view speed, std::string_view dszi,
                         std::string_view prt, const std::string& file);

}  // namespace stamper
