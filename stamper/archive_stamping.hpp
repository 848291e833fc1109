#pragma once
#include <string>

#include "stamper/archiver_time_limit.hpp"
#include "stamper/listed_file.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// The sysop's switch: "programs" (in any case) has every archiver run as a
// program, never our pkzip inside pinwex.
inline constexpr const char* archivers_variable = "PINWEX_ARCHIVERS";

// What the variable's value (null when unset) asks for.
bool archivers_as_programs(const char* value);

// Stamp the file's TEMP copy: the logo text as its comment, then the
// advertisement file as a member when `ad` is on. A failed run puts the
// archive back as it was before that run; the file goes out all the
// same, with "Stamp Failed".
Outcome fzip(const Run& run, const ListedFile& file, Progress& progress);
Outcome farj(const Run& run, const ListedFile& file, Progress& progress);

}  // namespace stamper
