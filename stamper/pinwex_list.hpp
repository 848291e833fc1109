#pragma once
// PINWEX.LST, the list DSZ sends from: one line per file whose route
// reached its label, in the order the files were processed.
#include <string>

#include "platform/host/failure.hpp"

namespace stamper {

// Appends `sig` and a line end to "pinwex.lst" in the current folder,
// creating it when absent. On failure nothing of the entry stays in the
// file (a half-written entry would send DSZ after a path that is not
// there) and the cause comes back.
host::Failure pwx(const std::string& sig);

}  // namespace stamper
