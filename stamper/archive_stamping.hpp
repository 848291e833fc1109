#pragma once
#include <string>

#include "stamper/run.hpp"

namespace stamper {

// Stamp the archive T\fname in the node TEMP directory: the logo text as
// its comment, then the advertisement file as a member when `ad` is on.
void fzip(Run& run, const std::string& fname);
void farj(Run& run, const std::string& fname);

}  // namespace stamper
