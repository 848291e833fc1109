#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/copy_builtin.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Trims run.sig, sets run.fname to the name after its last "\" or "/",
// shows the name on the file's row and returns it.
const std::string& gtfname(Run& run, Progress& progress);

// Where the copy of `fname` lies: the node TEMP directory, then the name.
// Every stage that makes or stamps a copy asks here.
std::string temp_copy_path(const Run& run, std::string_view fname);

// Copies run.sig into the node TEMP directory and rewrites run.sig to the
// copy's path; nothing then, and the route goes on. When the copy fails,
// run.sig still names the file where it lies and the result is the end of
// the file's route: sent from there, "Copy Failed", " By-Passed".
std::optional<Outcome> copyf(Run& run, Progress& progress);

// copyf with the copy's contents written by `compose` (an editor that
// stamps while it copies); a failure of `compose` is a failed copy.
std::optional<Outcome> copyf(Run& run, Progress& progress, const dos::Composer& compose);

}  // namespace stamper
