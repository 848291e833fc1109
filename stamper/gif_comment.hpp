#pragma once
#include <string>

#include "stamper/listed_file.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Puts the BBS's GIF comment into the picture's TEMP copy. A picture that cannot be stamped safely,
// or whose comment file cannot be read, goes out unchanged ("GIF Not Stamped"); one that cannot be
// opened, or may have been damaged, is not listed.
Outcome fgif(const Run& run, const ListedFile& file, Progress& progress);

}  // namespace stamper
