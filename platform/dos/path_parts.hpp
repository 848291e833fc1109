#pragma once
// The parts of a path, taken from its text alone. A DOS path separates
// its folders with "\" or "/"; a host path with "/" only, a backslash
// being part of a host file's name.
#include <string>
#include <string_view>

namespace dos {

// The file-name part of a DOS path: what follows its last "\" or "/".
std::string_view name_part(std::string_view dos_path);

// The file-name part of a host path: what follows its last "/".
std::string_view host_name_part(std::string_view host_path);

// The folder holding a file named by DOS path: what precedes the last
// separator, the drive's root for "F:NAME", else the current directory.
std::string folder_part(std::string_view dos_file);

}  // namespace dos
