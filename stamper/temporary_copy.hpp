#pragma once
#include <optional>

#include "platform/dos/copy_builtin.hpp"
#include "stamper/listed_file.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Copies the file from where it lies to its TEMP copy; nothing then, and
// the route goes on with the copy. When the copy fails the result is the
// end of the file's route: sent from where it lies, "Copy Failed",
// " By-Passed".
std::optional<Outcome> copyf(const Run& run, const ListedFile& file, Progress& progress);

// copyf with the copy's contents written by `compose` (an editor that
// stamps while it copies); a failure of `compose` is a failed copy.
std::optional<Outcome> copyf(const Run& run, const ListedFile& file, Progress& progress,
                             const dos::Composer& compose);

}  // namespace stamper
