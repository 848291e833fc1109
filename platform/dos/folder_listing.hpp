#pragma once
// Listing a host folder for names compared as DOS compares them: letters
// without regard to case. Where several entries match one name, the first
// in sorted (byte) order is the one DOS paths and program lookup take.
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Every entry name of host folder `dir` ("" is the current folder), in
// no particular order; nothing when it cannot be listed.
bool list_folder(const std::string& dir, std::vector<std::string>& names);

// The entries of `dir` whose names match `name` without regard to case,
// in sorted order; none when there are none or the folder cannot be
// listed.
std::vector<std::string> case_blind_matches(const std::string& dir, std::string_view name);

}  // namespace dos
