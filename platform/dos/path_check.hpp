#pragma once
// Why a DOS path cannot be used, told as a host::Failure the sysop can act on:
// the drive letter with no DOSDRIVE_<L>, or the host path and the
// system's reason. For the diagnostics; the programs' own texts do not
// change with it.
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

// Nothing when `dos_folder` is an existing folder; else an unmapped drive,
// or the host path with ENOENT (absent) or ENOTDIR (not a folder).
host::Failure folder_problem(std::string_view dos_folder);

// What the running user must be able to do with a file or folder.
enum class Access { read, read_write };

// Nothing when `dos_file` is a regular file the running user may read
// (and write); else the unmapped drive, the host path with the system's
// reason (ENOENT, EACCES, ...), or not_regular for a folder, FIFO or device.
host::Failure file_problem(std::string_view dos_file, Access need);

// folder_problem, and then whether the running user may list and enter the
// folder (and make and remove files in it).
host::Failure folder_access_problem(std::string_view dos_folder, Access need);

}  // namespace dos
