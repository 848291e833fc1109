#pragma once
#include <optional>

#include "platform/dos/copy_builtin.hpp"
#include "stamper/listed_file.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Our ARJ editor: the logo text as the archive comment and, when `ad` is
// on, the advertisement file as a stored member (replacing one of that
// name), written in one pass. When the route copies the file, the stamped
// archive is what the copy into TEMP writes; when the list already copied
// it, the TEMP copy is rewritten once. It takes only what it reads with
// certainty: an archive of arj::read_layout, a logo text arj reads as we
// do, a regular AD file. Anything else, or PINWEX_ARCHIVERS=programs,
// gives nothing, with nothing shown: the file then takes arj's route.
// The screen, the caller's texts and the list are those of arj's route.
std::optional<Outcome> farj_in_one_pass(const Run& run, const ListedFile& file, Progress& progress);

// For the list's copy of the file (copy any format on): when the ARJ
// route will take the file to our editor, the writer of the stamped
// archive, so that the copy into TEMP is the only time it is written; the
// route then finds the copy stamped and shows its steps.
std::optional<dos::Composer> arj_stamping_copy(const Run& run, const ListedFile& file);

}  // namespace stamper
