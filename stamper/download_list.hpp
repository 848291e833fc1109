#pragma once
#include "stamper/run.hpp"

namespace stamper {

// Processes PCBDSZ.LST line by line; false (after logging and printing)
// when the list cannot be opened, which ends the run.
bool multi(Run& run);
// Handles the one file in run.sig: matched drive or passed through.
void single(Run& run);
// Appends run.sig to PINWEX.LST and finishes the caller's line.
void pwx(Run& run);

}  // namespace stamper
