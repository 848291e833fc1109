#pragma once
// Creating a folder by DOS path (the node TEMP directories).
#include <string_view>

namespace dos {

// Creates one folder; false (errno in *err) when it exists or cannot be made.
bool make_directory(std::string_view dos_path, int* err = nullptr);

// True when the DOS path names an existing folder.
bool is_directory(std::string_view dos_path);

}  // namespace dos
