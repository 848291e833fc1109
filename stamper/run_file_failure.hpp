#pragma once
// A file the run itself needs that could not be used: PCBOARD.SYS,
// PINWEX.CFG, PCBDSZ.LST, or PINWEX.LST in XModem mode. The node's
// reporter shows it as the old program did: the caller-log entry (whose
// own failure prints first), then the console text; the cause goes to
// the sysop's diagnostics.
#include <string>

#include "platform/host/failure.hpp"
#include "stamper/codes.hpp"

namespace stamper {

struct RunFileFailure {
  LogCode log;
  std::string console;
  std::string what;     // what the run was doing, for the diagnostics
  host::Failure cause;  // none: `what` says it all
};

// PCBOARD.SYS cannot be read: the run goes on without colours.
RunFileFailure pcboard_sys_unread(host::Failure why);
// PINWEX.CFG cannot be read: the run ends.
RunFileFailure configuration_unread(const std::string& path, host::Failure why);
// PCBDSZ.LST cannot be opened: the run ends.
RunFileFailure download_list_unopened(host::Failure why);
// PCBDSZ.LST stopped reading: what was read so far is handled.
RunFileFailure download_list_unread(host::Failure why);
// XModem mode: PINWEX.LST cannot be opened, or names no file first.
RunFileFailure pinwex_list_unopened(host::Failure why);
RunFileFailure pinwex_list_empty();

}  // namespace stamper
