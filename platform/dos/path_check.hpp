#pragma once
// Why a DOS path cannot be used, told as a host::Failure the sysop can act on:
// the drive letter with no DOSDRIVE_<L>, or the host path and the
// system's reason. For the diagnostics; the programs' own texts do not
// change with it.
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

// The cause of a failed open of `dos_path` whose errno was `error`: an
// unmapped drive when the path's drive has no folder, else the host path
// with the error.
host::Failure open_failure(std::string_view dos_path, int error);

// Nothing when `dos_folder` is an existing folder; else an unmapped drive,
// or the host path with ENOENT (absent) or ENOTDIR (not a folder).
host::Failure folder_problem(std::string_view dos_folder);

}  // namespace dos
