#pragma once
#include <string>

#include "stamper/run.hpp"

namespace stamper {

// Puts the BBS's GIF comment into the picture T\fname in the node TEMP
// directory.
void fgif(Run& run, const std::string& fname);

}  // namespace stamper
