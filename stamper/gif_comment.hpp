#pragma once
#include <string>

#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Puts the BBS's GIF comment into the picture T\fname in the node TEMP
// directory. A picture that cannot be stamped safely, or whose comment
// file cannot be read, goes out unchanged ("GIF Not Stamped"); one that
// cannot be opened, or may have been damaged, is not listed.
Outcome fgif(Run& run, Progress& progress, const std::string& fname);

}  // namespace stamper
