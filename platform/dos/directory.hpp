#pragma once
// Creating a folder by DOS path (the node TEMP directories).
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

// Creates one folder. None when it was made; else the unmapped drive, or
// the host path with the system's reason (EEXIST when the name is taken).
host::Failure make_directory(std::string_view dos_path);

// True when the DOS path names an existing folder.
bool is_directory(std::string_view dos_path);

}  // namespace dos
