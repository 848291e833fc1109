#pragma once
#include <string>

#include "stamper/run.hpp"

namespace stamper {

// An archiver that runs longer than this is stopped and the file goes out
// unchanged: a hung program must not keep the caller waiting for ever. A
// 200 MB archive takes seconds; this leaves room for slow disks.
inline constexpr int archiver_time_limit_s = 600;

// Stamp the archive T\fname in the node TEMP directory: the logo text as
// its comment, then the advertisement file as a member when `ad` is on.
void fzip(Run& run, const std::string& fname);
void farj(Run& run, const std::string& fname);

}  // namespace stamper
