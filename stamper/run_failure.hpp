#pragma once
// The cause of a command that did not succeed, in the layers' failure
// vocabulary: what the runner knew (exit status, time limit, errno) is
// kept for the sysop's diagnostics.
#include <string>

#include "platform/dos/command_runner.hpp"
#include "platform/host/failure.hpp"

namespace stamper {

host::Failure failure_of(const dos::RunResult& result, const std::string& program);

}  // namespace stamper
