#pragma once
#include <string>

#include "stamper/run.hpp"

namespace stamper {

// Trims run.sig, sets run.fname to the name after its last "\" or "/",
// shows the name on the file's row and returns it.
const std::string& gtfname(Run& run);

// Copies run.sig into the node TEMP directory and rewrites run.sig to the
// copy's path. False when the copy failed: run.sig then still names the
// file where it lies.
bool copyf(Run& run);

// The end of a route whose copy failed: the file goes out from where it
// lies, with its own status word and " By-Passed".
void copy_failed(Run& run);

}  // namespace stamper
