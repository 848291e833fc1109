#pragma once
#include <string>

#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// An archiver that runs longer than this is stopped and the file goes out
// unchanged: a hung program must not keep the caller waiting for ever. A
// 200 MB archive takes seconds; this leaves room for slow disks.
inline constexpr int archiver_time_limit_s = 600;

// Stamp the archive T\fname in the node TEMP directory: the logo text as
// its comment, then the advertisement file as a member when `ad` is on.
// A failed run puts the archive back as it was before that run; the file
// goes out all the same, with "Stamp Failed".
Outcome fzip(Run& run, Progress& progress, const std::string& fname);
Outcome farj(Run& run, Progress& progress, const std::string& fname);

}  // namespace stamper
