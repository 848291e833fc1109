#pragma once
// The files a send command names: plain names and @LISTFILEs, expanded in
// order. A list file is DOS text (CR LF or LF lines, ^Z ends it), one name
// a line, blank lines skipped. Every name goes through the DOS layer's one
// path mapping, so "F:\TEMP1\UTIL.ZIP" and a host path both work.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/failure.hpp"

namespace dsz {

struct ListedFile {
  std::string listed;     // the name as the command line or list gave it
  std::string host;       // where it is; empty when it cannot be sent
  std::int64_t size = 0;  // bytes, when it can be sent
  host::Failure problem;  // why it cannot be sent
};

// The names of a list file's text (already read in DOS text mode).
std::vector<std::string> list_names(std::string_view text);

// Expands the names of a send command. A list that cannot be read is a
// failure for the whole command: nothing is known about what it names.
struct Expanded {
  std::vector<ListedFile> files;
  host::Failure list_problem;  // set when an @LISTFILE cannot be read
};
Expanded expand_names(const std::vector<std::string>& names);

}  // namespace dsz
