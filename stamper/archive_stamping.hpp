#pragma once
#include <string>

#include "stamper/archiver_time_limit.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Stamp the archive T\fname in the node TEMP directory: the logo text as
// its comment, then the advertisement file as a member when `ad` is on.
// A failed run puts the archive back as it was before that run; the file
// goes out all the same, with "Stamp Failed".
Outcome fzip(Run& run, Progress& progress, const std::string& fname);
Outcome farj(Run& run, Progress& progress, const std::string& fname);

}  // namespace stamper
